/*
 * Checks how an attachment keeps the process-wide theme in step with a settings file, whether the
 * change comes from this process, another one or the desktop's dark mode. A test stores a choice,
 * creates the attachment, which applies it, then changes the file and either calls
 * syncFromSettings() or pumps messages until the change is noticed. Expected variants are twice
 * the family number, plus one for light. Because theme, preview depth and dark mode override
 * outlive a test, the fixture sets or resets them around each one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "data/KitTestFolder.h"
#include "kit/platform/AtomicFile.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"
#include "support/TextPixels.h"

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{

using namespace ostrel;

/** Runs the message loop until done() or the deadline; true when done. */
template <typename Condition>
bool pumpUntil (Condition&& done, int deadlineMs = 5000)
{
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // deadline of 0. The unsigned difference stays right when the millisecond counter wraps.
    const auto start = juce::Time::getMillisecondCounter();

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) deadlineMs)
            return false;

        // Asks for a message without blocking and naps for 2 ms when there is none, so the
        // deadline is still checked on an idle queue.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

struct ThemeAttachmentTest : public ::testing::Test
{
    // Declared before the store, so the folder exists first and is removed last.
    KitTestFolder folder;
    SettingsStore store { "OSTREL/Kadro" };
    juce::Component target;

    void SetUp() override
    {
        // Pins the desktop's answer, so the results do not depend on the machine that runs them.
        theme::setSystemIsDarkForTesting (true);
        theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);
    }

    void TearDown() override
    {
        // A test that stops early may leave the depth above zero, and later attachments would then
        // hold back their changes.
        theme::themePreviewDepth() = 0;
        theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);
        theme::setSystemIsDarkForTesting (std::nullopt);
    }

    void writeFromAnotherProcess (const char* key, const char* value) const
    {
        // Runs a real second process on the same settings and lock folders. Reading its output to
        // the end waits for the write, so the file has its new value on return. A failed start
        // leaves just this helper; the calling test goes on.
        juce::ChildProcess worker;
        ASSERT_TRUE (worker.start (juce::StringArray { KADRO_SETTINGS_WORKER, folder.base.getFullPathName(),
                                                       folder.base.getChildFile ("locks").getFullPathName(),
                                                       "set", "ui", key, value }));
        EXPECT_TRUE (worker.readAllProcessOutput().trim().endsWith ("done"));   // after JUCE's debug banner
    }
};

TEST_F (ThemeAttachmentTest, AppliesTheStoredChoiceAndFollowsAnotherProcess)
{
    // The family is stored by its id, not its number, and dark family 3 becomes variant 3 * 2 = 6.
    ASSERT_TRUE (saveThemeChoice (store, { 3, theme::ThemeMode::dark }));
    EXPECT_EQ (store.get ("ui", "theme"), juce::var ("gruvbox"));

    ThemeAttachment attachment (target, "OSTREL/Kadro");
    EXPECT_EQ (theme::current().variant, 6);

    int changes = 0;
    attachment.onThemeChanged = [&] { ++changes; };

    // Nothing here calls syncFromSettings(): the attachment has to notice the file by itself while
    // messages are pumped. One write must give one notification, and the default look and feel
    // must have the new colours too.
    writeFromAnotherProcess ("themeMode", "light");
    EXPECT_TRUE (pumpUntil ([] { return theme::current().variant == 7; }));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
               theme::current().base);
}

TEST_F (ThemeAttachmentTest, ParsesOnlyChangedTextAndAppliesOnlyThemeChanges)
{
    ASSERT_TRUE (saveThemeChoice (store, { 1, theme::ThemeMode::light }));
    ThemeAttachment attachment (target, "OSTREL/Kadro");
    EXPECT_EQ (theme::current().variant, 3);

    const auto file = store.getSettingsFile();
    const auto text = file.loadFileAsString();
    const auto parsesBefore = attachment.getParseCountForTesting();

    // The file is written again with the same text, so a check based on its time or identity alone
    // would parse it for nothing.
    ASSERT_TRUE (SafeFile::replaceFileContent (file, text).wasOk());   // identical rewrite
    attachment.syncFromSettings();
    EXPECT_EQ (attachment.getParseCountForTesting(), parsesBefore);

    int changes = 0;
    attachment.onThemeChanged = [&] { ++changes; };
    // Another key changes the text, which costs one parse, but the theme read from it is the same
    // and no listener is called.
    ASSERT_TRUE (store.set ("telemetry", "enabled", true));   // unrelated key
    attachment.syncFromSettings();
    EXPECT_EQ (attachment.getParseCountForTesting(), parsesBefore + 1);
    EXPECT_EQ (changes, 0);

    // An open picker holds external changes back until it closes.
    theme::themePreviewDepth() = 1;
    ASSERT_TRUE (saveThemeChoice (store, { 6, theme::ThemeMode::dark }));
    attachment.syncFromSettings();
    EXPECT_EQ (theme::current().variant, 3);
    theme::themePreviewDepth() = 0;
    // The file has not changed since the sync that was held back, so that sync must not have
    // marked it as handled. Family 6 dark gives 12, and the single notification shows that nothing
    // was announced during the preview.
    attachment.syncFromSettings();
    EXPECT_EQ (theme::current().variant, 12);
    EXPECT_EQ (changes, 1);
}

// A settings file that a dotfile manager keeps elsewhere behind a link is the user's file:
// the stored choice applies at opening and later changes through the link are followed.
TEST_F (ThemeAttachmentTest, FollowsASettingsFileBehindALink)
{
    const auto file = store.getSettingsFile();
    const auto kept = folder.base.getChildFile ("dotfiles/settings.json");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (kept.replaceWithText (R"({"ui": {"theme": "gruvbox", "themeMode": "dark"}, "schema": 1})"));
    // Nothing has been saved through the store yet, so the folder for the link must be made by
    // hand.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::symlink (kept.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    ThemeAttachment attachment (target, "OSTREL/Kadro");
    EXPECT_EQ (theme::current().variant, 6);

    writeFromAnotherProcess ("themeMode", "light");
    EXPECT_TRUE (pumpUntil ([] { return theme::current().variant == 7; }));
    // The writer must change the file behind the link; replacing the link with a plain file would
    // cut the user's copy off. Variant 7 above also shows that the stored family survived the
    // write.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (kept.loadFileAsString().contains ("\"themeMode\": \"light\""));
}

// A pipe or a huge file at the path must not stall the message thread: the poll looks
// and moves on, keeping the theme.
TEST_F (ThemeAttachmentTest, APipeOrAnOversizedFileLeavesTheThemeAlone)
{
    ASSERT_TRUE (saveThemeChoice (store, { 2, theme::ThemeMode::dark }));
    ThemeAttachment attachment (target, "OSTREL/Kadro");
    const auto file = store.getSettingsFile();

    // The path has to be free, because mkfifo fails on an existing name. Opening a pipe to read
    // normally blocks until a writer appears, and none ever does here.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    attachment.syncFromSettings();
    EXPECT_EQ (theme::current().variant, 4);

    ASSERT_TRUE (file.deleteFile());
    // One byte above the limit, the smallest size that must be turned away. Family 2 dark stays at
    // variant 4.
    juce::MemoryBlock big (SettingsStore::maxFileBytes + 1, true);
    ASSERT_TRUE (file.replaceWithData (big.getData(), big.getSize()));
    attachment.syncFromSettings();
    EXPECT_EQ (theme::current().variant, 4);
}

TEST_F (ThemeAttachmentTest, FollowSystemFollowsTheDesktopWithoutAFileChange)
{
    ASSERT_TRUE (saveThemeChoice (store, { 7, theme::ThemeMode::system }));
    ThemeAttachment attachment (target, "OSTREL/Kadro");
    EXPECT_EQ (theme::current().variant, 14);

    // No sync and no pumping in between: the switch from 14 to 15 has to be complete when the
    // setter returns.
    theme::setSystemIsDarkForTesting (false);
    EXPECT_EQ (theme::current().variant, 15);
    theme::setSystemIsDarkForTesting (true);
    EXPECT_EQ (theme::current().variant, 14);
}

// Text left to JUCE's default fonts (widgets, popup menus, alert windows, the dialogs JUCE
// opens itself) is drawn in the embedded faces, with their fallback for the characters they
// lack, once an editor's attachment is up: as the embedded faces draw it, not as JUCE's box.
TEST_F (ThemeAttachmentTest, JucesDefaultFontsDrawWhatTheEmbeddedFacesLackAsThoseFacesDo)
{
    // Must come before the fonts are fetched below, since the attachment is what makes JUCE's
    // defaults use the embedded faces.
    ThemeAttachment attachment (target, "OSTREL/Kadro");
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::TextButton button;
    juce::Label label;
    juce::TextEditor field;
    juce::ComboBox combo;
    combo.setSize (160, 24);   // its font follows its height
    const auto text = juce::String::fromUTF8 ("Kadro-\xe3\x82\xb5\xe3\x83\x93 \xf0\x9f\x8e\xb5");   // "Kadro-" katakana "sabi", a note

    const auto regular = EmbeddedFonts::regular(), bold = EmbeddedFonts::bold(), fixedWidth = EmbeddedFonts::monospacedRegular();
    struct Case { const char* what; juce::Font font; juce::Typeface::Ptr face; };
    // Pairs a font as JUCE hands it out with the face expected to draw it. The last two rows ask
    // for a style and for the default monospaced name directly, without a widget.
    const Case cases[] {
        { "text button",   lookAndFeel.getTextButtonFont (button, 24),  regular },
        { "label",         lookAndFeel.getLabelFont (label),            regular },
        { "text field",    field.getFont(),                             regular },
        { "combo box",     lookAndFeel.getComboBoxFont (combo),         regular },
        { "popup menu",    lookAndFeel.getPopupMenuFont(),              regular },
        { "alert title",   lookAndFeel.getAlertWindowTitleFont(),       bold },
        { "alert message", lookAndFeel.getAlertWindowMessageFont(),     regular },
        { "bold",          juce::Font (15.0f, juce::Font::bold),        bold },
        { "monospaced",    juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain), fixedWidth },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Takes its height from the font under test, so a difference in the pixels comes from the
        // face or its fallback and not from the size.
        const auto embedded = juce::Font (c.face).withHeight (c.font.getHeight());
        EXPECT_TRUE (textpixels::samePixels (textpixels::render (c.font, text), textpixels::render (embedded, text)));
    }
}

} // namespace
