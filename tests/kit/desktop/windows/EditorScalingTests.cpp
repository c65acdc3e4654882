/*
 * Exercises EditorScaling on a plain editor: the scale it starts with, how menu results,
 * setScale() and a corner drag change it, and when it reaches the settings store. open() wires the
 * two together so that an editor resize calls followEditorSize(), then calls startUp(), before
 * which changes do not count. Most tests replace the clock with the member now, move it by hand
 * and call saveIfSettled() themselves, so the save delay is checked without waiting.
 */
#include <gtest/gtest.h>

#include "ScaledEditorFixture.h"
#include "data/KitTestFolder.h"
#include "kit/platform/AtomicFile.h"
#include "kit/ui/EditorScaling.h"

namespace
{

using ostrel::EditorScaling;
using ostrel::SettingsStore;

// Base size 960 x 518, smallest scale 0.5, largest 2.0 and default 1.0; the expected sizes and
// fallbacks below follow from these.
constexpr EditorScaling::Config productConfig { 960, 518, 0.5, 2.0, 1.0, false, 0, 0, 0, 0 };

struct EditorScalingTest : public ::testing::Test
{
    KitTestFolder folder;
    SettingsStore store { "OSTREL/Kadro" };
    SilentProcessor processor;
    std::unique_ptr<PlainEditor> editor;
    std::unique_ptr<EditorScaling> scaling;
    // Milliseconds for the replaced clock; time stands still unless a test adds to it.
    juce::uint32 now = 1000;

    /** The editor as the product builds it: scaling made, its duties wired, started. */
    void open (bool onDesktop = true)
    {
        editor = std::make_unique<PlainEditor> (processor);
        scaling = std::make_unique<EditorScaling> (*editor, *editor->getConstrainer(), "OSTREL/Kadro", productConfig);
        scaling->clock = [this] { return now; };
        editor->addChildComponent (*scaling);
        // The null check matters in TearDown, where the editor outlives scaling for a moment.
        editor->onResized = [this] { if (scaling != nullptr) scaling->followEditorSize(); };

        if (onDesktop)
            editor->open();

        // Comes last, because the scale it applies resizes the editor and the wiring above must
        // already be there.
        scaling->startUp();
    }

    void TearDown() override
    {
        // scaling was built on references to the editor and its constrainer, so it goes first.
        // Tests also call TearDown themselves to start over; a second call finds empty pointers
        // and does nothing.
        scaling.reset();
        editor.reset();
    }

    juce::var storedScale() const   { return store.get ("ui", "scale"); }

    /** The popup's presets: text, enabled, ticked. */
    std::vector<std::tuple<juce::String, bool, bool>> presetItems() const
    {
        juce::PopupMenu menu;
        scaling->addSizeItems (menu);
        std::vector<std::tuple<juce::String, bool, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked);
        return items;
    }

    juce::StringArray tickedItems() const
    {
        juce::StringArray ticked;
        for (const auto& [text, enabled, isTicked] : presetItems())
            if (isTicked)
                ticked.add (text);
        return ticked;
    }
};

// The screen this run has (xvfb-run -s "-screen 0 WxHx24" sets it; without a window manager
// the user area is the whole screen) decides the first-run scale. CTest runs this under
// several screen sizes.
TEST_F (EditorScalingTest, FirstRunFitsTheScreenAndSavesNothing)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;

    struct Case { int width, height; double scale; };
    // Room is the screen less 32 in width and 72 in height. The largest preset that fits both ways
    // is expected, but not above 100%: 1280 x 800 would have room for 125% (1200 wide, about 648
    // high) and still gets 1.0.
    const Case cases[] = {
        { 1280, 800, 1.0 },   // room 1248 x 728
        { 1024, 600, 1.0 },   // room 992 x 528: 960 x 518 still fits
        { 900, 600, 0.9 },    // room 868 x 528: 90 % is 864 x 466
        { 800, 480, 0.75 },   // room 768 x 408: 75 % is 720 x 389
        { 640, 400, 0.5 },    // room 608 x 328: no preset fits, the minimum
    };

    const Case* expected = nullptr;
    for (const auto& c : cases)
        if (c.width == area.getWidth() && c.height == area.getHeight())
            expected = &c;

    if (expected == nullptr)
        GTEST_SKIP() << "no expectation for a " << area.getWidth() << " x " << area.getHeight() << " screen";

    open();
    EXPECT_DOUBLE_EQ (scaling->getScale(), expected->scale);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (960 * expected->scale));
    EXPECT_FALSE (scaling->hasStoredScale());
    EXPECT_FALSE (scaling->isDirty());

    // Time passes and a save is requested, yet nothing may be written, since a scale chosen by
    // fitting is not a change by the user.
    now += 1000;
    scaling->saveIfSettled();
    scaling.reset();   // the destructor saves only a pending change
    EXPECT_TRUE (storedScale().isVoid());
}

TEST_F (EditorScalingTest, AStoredScaleWinsAndOddValuesFallBack)
{
    struct Case { juce::var stored; double scale; const char* text; };
    // Only a positive number below the minimum is raised to it; 0 and -1 are below it too but give
    // the default.
    const Case cases[] = {
        { 1.5, 1.5, "UI 150%" },
        { 0.3, 0.5, "UI 50%" },        // below the minimum: raised to it
        { 2.5, 1.0, "UI 100%" },       // above the maximum: the default
        { 0, 1.0, "UI 100%" },
        { -1, 1.0, "UI 100%" },
        { "1.5", 1.0, "UI 100%" },     // not a number: the default
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString().toStdString());
        // Must precede open(), which is where the stored value is picked up.
        ASSERT_TRUE (store.set ("ui", "scale", c.stored));
        open (false);
        // True for the unusable values as well: it tells that something is stored, not that it was
        // accepted.
        EXPECT_TRUE (scaling->hasStoredScale());
        EXPECT_DOUBLE_EQ (scaling->getScale(), c.scale);
        EXPECT_EQ (scaling->getButtonText(), c.text);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (960 * c.scale));
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (518 * c.scale));
        TearDown();
    }
}

TEST_F (EditorScalingTest, LimitsAndPresets)
{
    open (false);
    auto& constrainer = *editor->getConstrainer();
    // Base size times the scale limits: 960 x 0.5 = 480 and 518 x 0.5 = 259, up to 960 x 2 = 1920
    // and 518 x 2 = 1036.
    EXPECT_EQ (constrainer.getMinimumWidth(), 480);
    EXPECT_EQ (constrainer.getMinimumHeight(), 259);
    EXPECT_EQ (constrainer.getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer.getMaximumHeight(), 1036);
    EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), 960.0 / 518.0);

    EXPECT_EQ (presetItems().size(), 8u);
    EXPECT_EQ (tickedItems(), juce::StringArray ("100%"));

    // A preset's menu id is presetIdBase plus its percentage.
    scaling->handleMenuResult (EditorScaling::presetIdBase + 200);
    EXPECT_EQ (editor->getBounds().getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1036);
    EXPECT_EQ (scaling->getButtonText(), "UI 200%");
    EXPECT_EQ (tickedItems(), juce::StringArray ("200%"));

    // 0 is what a PopupMenu returns when dismissed; 80 is not a preset and 300 lies above the
    // maximum. The scale must stay at the 2.0 just chosen.
    for (const int ignored : { 0, 2001, EditorScaling::presetIdBase + 80, EditorScaling::presetIdBase + 300 })
    {
        scaling->handleMenuResult (ignored);
        EXPECT_DOUBLE_EQ (scaling->getScale(), 2.0);
    }

    // 960 x 1.23 is 1180.8, which rounds to 1181 pixels; the scale is then read back from that
    // width as 1181 / 960, about 1.2302.
    scaling->setScale (1.23);   // between presets: none ticked, the size reflects back
    EXPECT_EQ (editor->getWidth(), 1181);
    EXPECT_DOUBLE_EQ (scaling->getScale(), 1181.0 / 960.0);
    EXPECT_TRUE (tickedItems().isEmpty());

    // A product that allows only part of the range disables the presets outside it.
    TearDown();
    editor = std::make_unique<PlainEditor> (processor);
    // Built by hand because open() uses productConfig. The preset items need no startUp().
    scaling = std::make_unique<EditorScaling> (*editor, *editor->getConstrainer(), "OSTREL/Kadro",
                                               EditorScaling::Config { 960, 518, 0.9, 1.5, 1.0, false, 0, 0, 0, 0 });
    juce::StringArray enabled;
    for (const auto& [text, isEnabled, ticked] : presetItems())
        if (isEnabled)
            enabled.add (text);
    EXPECT_EQ (enabled, juce::StringArray ({ "90%", "100%", "115%", "125%", "150%" }));
}

TEST_F (EditorScalingTest, ACornerDragSetsTheScaleAndItIsSavedAQuarterSecondLater)
{
    open();
    auto& corner = *editor->corner;
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // Events enter at the peer in window coordinates, so a point inside the corner is converted
    // first.
    const auto start = peer->globalToLocal (corner.localPointToGlobal (juce::Point<float> (9.0f, 9.0f)));
    const auto send = [peer] (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    // Press, two moves and a release. The whole move of 480 x 259 takes 960 x 518 to 1440 x 777,
    // which is 150%.
    send (start, juce::ModifierKeys::leftButtonModifier);
    send (start + juce::Point<float> (240.0f, 130.0f), juce::ModifierKeys::leftButtonModifier);
    send (start + juce::Point<float> (480.0f, 259.0f), juce::ModifierKeys::leftButtonModifier);
    send (start + juce::Point<float> (480.0f, 259.0f), {});

    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_DOUBLE_EQ (scaling->getScale(), 1.5);
    EXPECT_EQ (scaling->getButtonText(), "UI 150%");
    EXPECT_TRUE (scaling->isDirty());

    // One millisecond short of the delay nothing is saved; at exactly the delay it is.
    now += EditorScaling::saveDelayMs - 1;
    scaling->saveIfSettled();
    EXPECT_TRUE (storedScale().isVoid());

    now += 1;
    scaling->saveIfSettled();
    EXPECT_EQ (storedScale(), juce::var (1.5));
    EXPECT_FALSE (scaling->isDirty());

    // Below the minimum the constrainer stops the corner.
    const auto bigStart = peer->globalToLocal (corner.localPointToGlobal (juce::Point<float> (9.0f, 9.0f)));
    send (bigStart, juce::ModifierKeys::leftButtonModifier);
    // Asks for a width of 1440 - 1400 = 40, far below the limit of 480.
    send (bigStart - juce::Point<float> (1400.0f, 760.0f), juce::ModifierKeys::leftButtonModifier);
    send (bigStart - juce::Point<float> (1400.0f, 760.0f), {});
    EXPECT_EQ (editor->getWidth(), 480);
    EXPECT_DOUBLE_EQ (scaling->getScale(), 0.5);
}

TEST_F (EditorScalingTest, TheTimerSavesWithTheRealClock)
{
    open (false);
    // With the fixture's clock standing still the delay would never pass. Nobody calls
    // saveIfSettled() here, so the save has to come from the timer while messages are pumped.
    scaling->clock = [] { return juce::Time::getMillisecondCounter(); };
    scaling->setScale (1.25);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return storedScale() == juce::var (1.25); }));
}

TEST_F (EditorScalingTest, DestroyingSavesAPendingChange)
{
    open (false);
    scaling->setScale (0.75);
    EXPECT_TRUE (storedScale().isVoid());
    // The clock has not moved since the change, so the destructor saves without waiting for the
    // delay.
    scaling.reset();
    EXPECT_EQ (storedScale(), juce::var (0.75));
}

TEST_F (EditorScalingTest, AFailedSaveStaysDirtyAndIsTriedAgain)
{
    open (false);
    const auto productFolder = store.getSettingsFile().getParentDirectory();
    // Puts a plain file where the settings folder belongs, which makes the write fail until the
    // file is deleted below.
    productFolder.deleteRecursively();
    ASSERT_TRUE (productFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (productFolder.replaceWithText ("a file where the folder belongs"));

    scaling->setScale (1.5);
    now += 1000;
    scaling->saveIfSettled();
    EXPECT_TRUE (scaling->isDirty());
    EXPECT_TRUE (scaling->hasStoredScale());   // an attempt was made

    ASSERT_TRUE (productFolder.deleteFile());
    // Moves the clock on again so that the next attempt is due.
    now += 1000;
    scaling->saveIfSettled();
    EXPECT_FALSE (scaling->isDirty());
    EXPECT_EQ (storedScale(), juce::var (1.5));
}

TEST_F (EditorScalingTest, NothingChangesBeforeReady)
{
    editor = std::make_unique<PlainEditor> (processor);
    scaling = std::make_unique<EditorScaling> (*editor, *editor->getConstrainer(), "OSTREL/Kadro", productConfig);
    editor->onResized = [this] { scaling->followEditorSize(); };

    // startUp() has not been called, so neither a direct request nor a resize to the 150% size may
    // alter the scale or leave something to save.
    scaling->setScale (2.0);
    editor->setSize (1440, 777);
    EXPECT_DOUBLE_EQ (scaling->getScale(), 1.0);
    EXPECT_FALSE (scaling->isDirty());
    scaling.reset();
    EXPECT_TRUE (storedScale().isVoid());
}

} // namespace
