/*
 * Opens the theme picker and the display menu in real windows and checks what they preview, save,
 * restore and lay out. Choosing a family changes the theme of the process at once and, while
 * sharing is on, the settings of installed sibling products; the product's own file is written
 * when the picker is applied. Cancelling puts both back. Closing finishes on a later turn of the
 * message loop, so tests pump pending messages before they look at the picker or open another.
 * DisplayMenuTest builds on the picker's fixture and adds an editor with scaling and optional
 * OpenGL.
 */
#include <gtest/gtest.h>

#include "ScaledEditorFixture.h"
#include "data/KitTestFolder.h"
#include "kit/settings/SettingsStore.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"
#include "kit/theme/ThemeMenu.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/ThemePicker.h"

namespace
{

using namespace ostrel;

// The id is what the settings file holds for a family; the index is not checked.
juce::String familyId (int family)   { return theme::families()[(size_t) family].id; }

/** The editor-like container: a window with a placement host, the theme menu (hidden) and
    the theme button. */
struct ThemePickerTest : public ::testing::Test
{
    KitTestFolder folder;
    SettingsStore own { "OSTREL/Kadro" };
    juce::Component window;
    PopupMenuPlacement::Host host;
    // The button keeps a reference to the menu, so the menu is created first and released last.
    std::unique_ptr<ThemeMenu> menu;
    std::unique_ptr<ThemeButton> button;

    void SetUp() override
    {
        theme::setSystemIsDarkForTesting (true);
        theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);
        window.setBounds (0, 0, 960, 518);
        window.addAndMakeVisible (host);
        // Gives the window a native peer, which the mouse events in the tests are sent through.
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 5000);
    }

    void TearDown() override
    {
        button.reset();
        menu.reset();
        // Lets work queued by the closing picker run before the shared theme state is reset.
        pumpPendingMessages();
        theme::themePreviewDepth() = 0;
        theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);
        theme::setSystemIsDarkForTesting (std::nullopt);
    }

    /** Installs sibling products: each gets its folder, some with a settings file. */
    void installSibling (const juce::String& folderName)
    {
        ASSERT_TRUE (folder.base.getChildFile (folderName).createDirectory());
    }

    ThemePicker& openPicker()
    {
        // The first call builds the menu and button, and later calls reuse them, wherever a test
        // has moved the button. The returned picker lives until it is closed and pending messages
        // have run, so a reference must not be kept past that.
        if (menu == nullptr)
        {
            own.getSettingsFile().getParentDirectory().createDirectory();
            menu = std::make_unique<ThemeMenu> ("OSTREL/Kadro");
            window.addChildComponent (*menu);
            button = std::make_unique<ThemeButton> (*menu);
            window.addAndMakeVisible (*button);
            // Ends at 504 in a window 518 high, so there is no room below and the picker opens
            // above it.
            button->setBounds (800, 480, 90, 24);
        }

        button->showPicker();
        EXPECT_NE (button->getPicker(), nullptr);
        return *button->getPicker();
    }

    static juce::var themeKey (const char* siblingFolder, const char* key)
    {
        // Uses a new store for each read, so the answer does not come from one a test wrote
        // through. A missing key gives a void var.
        return SettingsStore (siblingFolder).get ("ui", key);
    }
};

TEST_F (ThemePickerTest, SiblingsAreTheInstalledProductsOfTheTable)
{
    EXPECT_TRUE (findInstalledSiblings ("OSTREL/Kadro", {}).empty());

    installSibling ("OSTREL/Quintrel");
    installSibling ("OSTREL/Varsk");
    // The product itself, a name the table does not know and a plain file in place of a folder
    // must all be left out, which leaves Quintrel and Varsk.
    installSibling ("OSTREL/Kadro");
    installSibling ("OSTREL/Nobody");
    ASSERT_TRUE (folder.base.getChildFile ("OSTREL/Pennix").replaceWithText ("a file, not a product folder"));

    const auto siblings = findInstalledSiblings ("OSTREL/Kadro", {});
    ASSERT_EQ (siblings.size(), 2u);
    EXPECT_EQ (siblings[0].settingsFolder, "OSTREL/Quintrel");
    EXPECT_EQ (siblings[0].displayName, "Quintrel");
    EXPECT_EQ (siblings[1].settingsFolder, "OSTREL/Varsk");

    // A suffixed folder (a test or beta installation) finds the siblings with the same suffix.
    installSibling ("OSTREL/Skelda/beta");
    // Quintrel and Varsk are installed without the suffix, so the beta product does not see them.
    const auto beta = findInstalledSiblings ("OSTREL/Kadro/beta", {});
    ASSERT_EQ (beta.size(), 1u);
    EXPECT_EQ (beta[0].settingsFolder, "OSTREL/Skelda/beta");

    EXPECT_TRUE (findInstalledSiblings ("Elsewhere/Kadro", {}).empty());
    // "KadroX" merely starts like a known folder; a suffix has to follow a slash.
    EXPECT_TRUE (findInstalledSiblings ("OSTREL/KadroX", {}).empty());
}

TEST_F (ThemePickerTest, WithoutSiblingsOnlyTheOwnFileIsWrittenAndTheHeightIsTenRows)
{
    auto& picker = openPicker();
    EXPECT_FALSE (picker.getShareToggle().isVisible());
    EXPECT_GT (theme::themePreviewDepth(), 0);

    // Ten rows plus 16: 18 gives 196 and 24 gives 256.
    for (int r = 18; r <= 24; ++r)
        EXPECT_EQ (picker.preferredSize (r).y, 10 * r + 16) << r;

    picker.selectFamily (3);
    EXPECT_EQ (theme::current().family, 3);
    EXPECT_TRUE (own.get ("ui", "theme").isVoid());   // a preview saves nothing

    picker.finish (true);
    EXPECT_EQ (own.get ("ui", "theme"), juce::var (familyId (3)));
    EXPECT_TRUE (menu->didLastSaveSucceed());

    // Lists the product folders on disk, because saving must not create one for a sibling that is
    // not installed.
    juce::StringArray products;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.base.getChildFile ("OSTREL"), false, "*", juce::File::findDirectories))
        products.add (entry.getFile().getFileName());
    EXPECT_EQ (products, juce::StringArray ("Kadro"));

    pumpPendingMessages();   // the closed picker goes on a later turn
    EXPECT_EQ (button->getPicker(), nullptr);
    EXPECT_EQ (theme::themePreviewDepth(), 0);
}

TEST_F (ThemePickerTest, SharingPreviewsInSiblingsAndCancelPutsBackExactlyWhatTheyHad)
{
    installSibling ("OSTREL/Quintrel");   // had a theme, with another key beside it
    installSibling ("OSTREL/Varsk");      // had none
    // The scale stands beside the two theme keys to show that sharing and restoring leave the rest
    // of the section alone.
    ASSERT_TRUE (SettingsStore ("OSTREL/Quintrel").updateSection ("ui", [] (juce::DynamicObject& ui)
    {
        ui.setProperty ("theme", "dracula");
        ui.setProperty ("themeMode", "light");
        ui.setProperty ("scale", 1.5);
    }));

    auto& picker = openPicker();
    ASSERT_TRUE (picker.getShareToggle().isVisible());
    EXPECT_TRUE (picker.getShareToggle().getToggleState());
    // The same heights as without siblings: the visible toggle must not make the panel taller.
    for (int r = 18; r <= 24; ++r)
        EXPECT_EQ (picker.preferredSize (r).y, 10 * r + 16) << r;

    // Siblings are written during the preview, before anything is applied. Both keys go out
    // together, so Varsk receives the mode as well, though just the family was chosen.
    picker.selectFamily (3);
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "theme"), juce::var (familyId (3)));
    EXPECT_EQ (themeKey ("OSTREL/Varsk", "theme"), juce::var (familyId (3)));
    EXPECT_EQ (themeKey ("OSTREL/Varsk", "themeMode"), juce::var ("dark"));

    // The same preview again writes nothing: a sibling's own change survives it.
    ASSERT_TRUE (SettingsStore ("OSTREL/Varsk").set ("ui", "theme", "changed by Varsk"));
    picker.selectFamily (3);
    EXPECT_EQ (themeKey ("OSTREL/Varsk", "theme"), juce::var ("changed by Varsk"));

    // Toggle off: every sibling back at once; on again: the current preview.
    picker.getShareToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "theme"), juce::var ("dracula"));
    EXPECT_TRUE (themeKey ("OSTREL/Varsk", "theme").isVoid());
    picker.getShareToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "theme"), juce::var (familyId (3)));

    // Changes the mode too, so the cancel below has both keys to put back, here and in the
    // siblings.
    picker.selectMode (theme::ThemeMode::light);
    picker.finish (false);

    EXPECT_EQ (theme::current().family, 0);
    EXPECT_EQ (theme::current().mode, theme::ThemeMode::dark);
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "theme"), juce::var ("dracula"));
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "themeMode"), juce::var ("light"));
    EXPECT_EQ (themeKey ("OSTREL/Quintrel", "scale"), juce::var (1.5));
    // The sibling that had no theme is left with none, not with a theme it never chose.
    EXPECT_TRUE (themeKey ("OSTREL/Varsk", "theme").isVoid());
    EXPECT_TRUE (themeKey ("OSTREL/Varsk", "themeMode").isVoid());
    EXPECT_TRUE (own.get ("ui", "theme").isVoid());
}

TEST_F (ThemePickerTest, EveryWayToApplySavesAndEveryWayToCancelRestores)
{
    installSibling ("OSTREL/Quintrel");
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Sends a press with the left button and a release without it, as the window system would. Two
    // rounds follow so closely that they count as a double click. The window sits at 0, 0, so
    // screen and window positions are the same.
    const auto clickAt = [peer] (juce::Point<float> at, int clicks)
    {
        for (int i = 0; i < clicks; ++i)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }
    };

    struct Way { const char* name; bool applies; std::function<void (ThemePickerTest&, ThemePicker&)> act; };
    // The point 20, 20 is far from the panel beside the button and so hits the backdrop. On a row,
    // the 8 is the padding above the list, and half a row more lands in the middle of the first
    // family.
    const Way ways[] = {
        { "Apply button", true, [] (ThemePickerTest&, ThemePicker& p) { p.getApplyButton().triggerClick(); } },
        { "Return", true, [] (ThemePickerTest&, ThemePicker& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "backdrop click", true, [clickAt] (ThemePickerTest&, ThemePicker&) { clickAt ({ 20.0f, 20.0f }, 1); } },
        { "double click on a row", true, [clickAt] (ThemePickerTest&, ThemePicker& p)
            {
                // the first family row, as the window's peer sees it
                clickAt (p.localPointToGlobal (juce::Point<int> (20, 8 + p.getRowHeight() / 2)).toFloat(), 2);
            } },
        { "the theme button again", true, [] (ThemePickerTest& t, ThemePicker&) { t.button->triggerClick(); } },
        { "Cancel button", false, [] (ThemePickerTest&, ThemePicker& p) { p.getCancelButton().triggerClick(); } },
        { "Escape", false, [] (ThemePickerTest&, ThemePicker& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "editor closed", false, [] (ThemePickerTest& t, ThemePicker&) { t.button.reset(); t.menu.reset(); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // Starts from family 1, in the file and in the process, so that a cancel has something to
        // return to that differs from both previews used below.
        ASSERT_TRUE (own.set ("ui", "theme", familyId (1)));
        theme::setCurrent ({ 1, theme::ThemeMode::dark }, true);

        auto& picker = openPicker();
        // The double click lands on the first row and selects family 0 itself, so 0 is previewed
        // beforehand; otherwise the value read next would not be the one applied. The other ways
        // use 4.
        picker.selectFamily (way.applies && juce::String (way.name).startsWith ("double") ? 0 : 4);
        const int previewed = theme::current().family;
        way.act (*this, picker);
        // triggerClick() posts its click instead of running it, so both the action and the removal
        // of the picker happen here.
        pumpPendingMessages();

        // Closing the editor destroys the button as well, and then there is no picker to ask for.
        EXPECT_EQ (button == nullptr || button->getPicker() == nullptr, true);
        EXPECT_EQ (theme::themePreviewDepth(), 0);
        EXPECT_EQ (theme::current().family, way.applies ? previewed : 1);
        EXPECT_EQ (own.get ("ui", "theme"), juce::var (familyId (way.applies ? previewed : 1)));
        EXPECT_EQ (themeKey ("OSTREL/Quintrel", "theme"), way.applies ? juce::var (familyId (previewed)) : juce::var());
        // Clears what was shared, so the next way again finds a sibling without a theme.
        SettingsStore ("OSTREL/Quintrel").replaceSection ("ui", new juce::DynamicObject());
    }
}

TEST_F (ThemePickerTest, AShortContainerShrinksTheRowsAndThePanelStaysInside)
{
    window.setSize (960, 200);
    auto& picker = openPicker();
    // The button exists only after the first opening, so it is moved now and the picker opened
    // again to be laid out from the new place.
    button->setBounds (800, 170, 90, 24);
    button->closePicker();
    pumpPendingMessages();
    auto& shrunk = openPicker();
    (void) picker;

    // Ten rows of 18 need 196 units, but 200 - 8 leaves 192. The rows stop at their minimum, and
    // the panel is cut to 192 with 4 free above and below.
    EXPECT_EQ (shrunk.getRowHeight(), 18);           // even 18 does not fit 192 units
    EXPECT_EQ (shrunk.getHeight(), 192);             // clamped to the container less 8
    EXPECT_EQ (shrunk.getY(), 4);
    EXPECT_TRUE (window.getLocalBounds().contains (shrunk.getBounds()));

    window.setSize (960, 518);
    button->closePicker();
    pumpPendingMessages();
    // With 518 units the full rows fit: the button ends at 194, so the panel runs from 198 to 198
    // + 256 = 454.
    auto& full = openPicker();
    EXPECT_EQ (full.getRowHeight(), 24);
    EXPECT_EQ (full.getY(), button->getBottom() + 4);   // below the button: there is room
    EXPECT_EQ (full.getRight(), button->getRight());    // right-aligned with it

    button->closePicker();
    pumpPendingMessages();
    button->setBounds (800, 480, 90, 24);
    auto& above = openPicker();
    // With the button at 480 the panel ends at 476 and starts at 220, where below the button it
    // would have left the window.
    EXPECT_EQ (above.getBottom(), button->getY() - 4);  // low in the window: above it
}

//==============================================================================
struct DisplayMenuTest : public ThemePickerTest
{
    // The editor is built on the processor, and the display menu on the parts above it, so the
    // order of these members matters for building and destruction.
    SilentProcessor processor;
    std::unique_ptr<PlainEditor> editor;
    std::unique_ptr<EditorScaling> scaling;
    std::unique_ptr<OpenGLRendering> rendering;
    std::unique_ptr<DisplayMenu> display;

    void build (bool withRendering)
    {
        editor = std::make_unique<PlainEditor> (processor);
        scaling = std::make_unique<EditorScaling> (*editor, *editor->getConstrainer(), "OSTREL/Kadro",
                                                   EditorScaling::Config { 960, 518, 0.5, 2.0, 1.0, false, 0, 0, 0, 0 });
        editor->addChildComponent (*scaling);
        menu = std::make_unique<ThemeMenu> ("OSTREL/Kadro");
        editor->addChildComponent (*menu);
        if (withRendering)
        {
            rendering = std::make_unique<OpenGLRendering> (*editor, "OSTREL/Kadro");
            editor->addChildComponent (*rendering);
        }
        // Gets a null pointer when there is no rendering object, which is how the menu knows to
        // leave out its OpenGL entry.
        display = std::make_unique<DisplayMenu> (*scaling, *menu, rendering.get());
        editor->addAndMakeVisible (*display);
        scaling->startUp();
    }

    void TearDown() override
    {
        // Releases the menu that refers to the others first, then the parts attached to the
        // editor, then the editor. The base class follows, since it owns the theme menu and resets
        // the theme.
        display.reset();
        rendering.reset();
        scaling.reset();
        editor.reset();
        ThemePickerTest::TearDown();
    }

    std::vector<std::pair<int, juce::String>> items() const
    {
        std::vector<std::pair<int, juce::String>> result;
        // Kept in a named variable because the iterator refers to the menu while it walks it.
        // Separators have no text of their own, so they are listed as "---".
        const auto menuShown = display->buildMenu();
        for (juce::PopupMenu::MenuItemIterator it (menuShown); it.next();)
            result.emplace_back (it.getItem().itemID, it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);
        return result;
    }
};

TEST_F (DisplayMenuTest, ThePopupHasTheSizesAndOpenGLOnlyWithARenderingObject)
{
    build (false);
    auto without = items();
    // One heading and eight sizes. A size's id is 1000 plus its percentage: 1075 is 75%, and 1150
    // below sets a scale of 1.5.
    ASSERT_EQ (without.size(), 9u);
    EXPECT_EQ (without[0].second, "UI size");
    EXPECT_EQ (without[1], std::make_pair (1075, juce::String ("75%")));
    EXPECT_EQ (without[8], std::make_pair (1200, juce::String ("200%")));

    display->handleMenuResult (DisplayMenu::openGLItemId);   // nothing to switch
    display->handleMenuResult (1150);
    EXPECT_DOUBLE_EQ (scaling->getScale(), 1.5);
    // Called by hand to drop the first editor before a second is built. The test runner calls it
    // again at the end, which works because it just empties the pointers once more.
    TearDown();

    build (true);
    const auto with = items();
    // The nine entries from before, a separator and the OpenGL item.
    ASSERT_EQ (with.size(), 11u);
    EXPECT_EQ (with[9].second, "---");
    EXPECT_EQ (with[10], std::make_pair (DisplayMenu::openGLItemId, juce::String ("OpenGL rendering")));
}

TEST_F (DisplayMenuTest, LayoutTakesTheTwoButtonsOffTheRightAndHidesTheRest)
{
    build (true);
    // The three parts are shown first, so that finding them hidden afterwards is the work of
    // placeIn().
    scaling->setVisible (true);
    menu->setVisible (true);
    rendering->setVisible (true);

    // Not const, because placeIn() cuts the space it uses off the right. The row ends at 22 + 916
    // = 938, where the display button must end too.
    juce::Rectangle<int> statusRow (22, 474, 916, 24);
    display->placeIn (statusRow, true);

    EXPECT_FALSE (scaling->isVisible());
    EXPECT_FALSE (menu->isVisible());
    EXPECT_FALSE (rendering->isVisible());
    auto& themeButton = display->getThemeButton();
    // The theme button is a child of the editor and not of the display menu, so the positions of
    // both can be compared directly.
    EXPECT_EQ (themeButton.getParentComponent(), editor.get());
    EXPECT_TRUE (themeButton.isVisible());

    EXPECT_EQ (display->getRight(), 938);
    EXPECT_EQ (display->getHeight(), 24);
    EXPECT_EQ (themeButton.getRight(), display->getX() - 8);
    EXPECT_EQ (statusRow.getRight(), themeButton.getX() - 8);
    EXPECT_GT (themeButton.getWidth(), display->getWidth());   // the swatch icon's room

    // In the header without keepRightEdge the buttons stay 24 units off the editor's edge.
    juce::Rectangle<int> header (700, 12, 260, 30);
    // The header reaches the editor's edge at 700 + 260 = 960, so the button ends at 936. Its top
    // is 12 + (30 - 24) / 2 = 15.
    display->layoutInHeader (header, false);
    EXPECT_EQ (display->getRight(), 960 - 24);
    EXPECT_EQ (display->getY(), 15);   // 24 high, centred in 30
}

} // namespace
