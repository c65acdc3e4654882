#include <gtest/gtest.h>

#include <set>

#include "core/KadroAudioProcessor.h"
#include "core/model/DrumNoteTables.h"
#include "editor/EditorHarness.h"
#include "editor/RowExportButton.h"
#include "kit/services/MidiExportFolder.h"
#include "kit/theme/EmbeddedFonts.h"
#include "support/DisplayEvents.h"
#include "support/FindComponents.h"

namespace
{
/** Save dialogs that never open: the test answers them. */
struct FakeSaveDialogs
{
    std::vector<std::pair<juce::File, juce::String>> asked;   // initial file, title
    std::vector<ostrel::MidiFileSaveController::SelectionCallback> answers;

    ostrel::MidiFileSaveController::Backend backend()
    {
        ostrel::MidiFileSaveController::Backend b;
        b.chooseDestination = [this] (juce::Component&, const juce::File& initial, const juce::String& title, auto answer)
        {
            asked.emplace_back (initial, title);
            answers.push_back (std::move (answer));
        };
        b.confirmReplace = [] (juce::Component&, const juce::File&, auto answer) { answer (true); };
        b.dismissDialogs = [] {};
        return b;
    }
};

struct EditorExportTest : public ::testing::Test
{
    juce::File cache = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kadro-editor-export-" + juce::Uuid().toString());

    void SetUp() override      { ostrel::setMidiExportCacheForTesting (cache); }
    void TearDown() override
    {
        ostrel::setMidiExportCacheForTesting ({});
        cache.deleteRecursively();
    }
};
} // namespace

TEST_F (EditorExportTest, TheToggleSwapsRowExportsAndMutes)
{
    EditorHarness h;
    auto& editor = *h.editor;
    auto& toggle = editor.getVoiceExportToggle();

    EXPECT_EQ (toggle.getName(), "IndividualExportToggle");
    EXPECT_TRUE (editor.getAllRowsExportButton().isVisible());

    for (const bool shown : { false, true, false })
    {
        SCOPED_TRACE (shown ? "shown" : "hidden");

        for (int row = 0; row < 6; ++row)
        {
            EXPECT_EQ (editor.getRowExportButton (row).isVisible(), shown);
            EXPECT_EQ (editor.getMuteButton (row).isVisible(), ! shown);
        }

        EXPECT_TRUE (editor.getAllRowsExportButton().isVisible());
        EXPECT_EQ (toggle.getTooltip(), shown ? "Hide individual voice exports" : "Show individual voice exports");
        h.click (toggle, toggle.getLocalBounds().getCentre().toFloat());
        h.pumpPending();
    }
}

TEST_F (EditorExportTest, SavingShowsTheOutcomeAndNothingAfterTheEditorCloses)
{
    EditorHarness h;
    FakeSaveDialogs dialogs;
    h.editor->setMidiSaveBackend (dialogs.backend());

    const auto folder = ostrel::createMidiExportFolder ("Kadro");
    const auto prepared = exportSectionMidi (h.processor(), folder, 0, false);
    ASSERT_TRUE (prepared.existsAsFile());

    h.editor->onMidiSaveRequested (prepared, "Kick Drum row", "Kadro-" + prepared.getFileName());
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].first.getFileName(), "Kadro-" + prepared.getFileName());
    EXPECT_EQ (dialogs.asked[0].second, "Save Pattern MIDI");

    const auto destination = cache.getChildFile ("Saved.mid");
    dialogs.answers[0] (destination);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern MIDI saved to " + destination.getFullPathName());
    EXPECT_EQ (destination.getSize(), prepared.getSize());

    // A cancelled dialog says nothing; an unreadable prepared file says so in red.
    h.editor->onMidiSaveRequested (prepared, "Kick Drum row", "Kadro-Saved.mid");
    dialogs.answers.back() (juce::File());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern MIDI saved to " + destination.getFullPathName());

    h.editor->onMidiSaveRequested (folder.getChildFile ("gone.mid"), "All rows", "Kadro-gone.mid");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Could not prepare MIDI clip for saving.");

    // The dialog is still open when the editor goes: its late answer reaches nobody.
    h.editor->onMidiSaveRequested (prepared, "Kick Drum row", "Kadro-Saved.mid");
    auto lateAnswer = dialogs.answers.back();
    h.processor().editorBeingDeleted (h.editor.get());
    h.editor.reset();
    lateAnswer (cache.getChildFile ("Late.mid"));
    EXPECT_FALSE (cache.getChildFile ("Late.mid").exists());
}

// Save to Disk from a section with a long name, through each export button's menu: the
// export, the name the dialog suggests and the saved copy all fit a file name's 255 bytes:
// a name that fits is suggested whole, a longer one has the section's part cut and the
// row's kept whole, so no two buttons suggest one name.
TEST_F (EditorExportTest, LongSectionNamesSaveToDisk)
{
    EditorHarness h;
    FakeSaveDialogs dialogs;
    h.editor->setMidiSaveBackend (dialogs.backend());
    const auto times = [] (const char* utf8, int count) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count); };

    const juce::String names[] = { "Verse", times ("\xf0\x9f\x8e\xb5", 64), times ("\xe3\x81\x82", 80), times ("\xe3\x81\x82", 85),
                                   juce::String::repeatedString ("a", 200), juce::String::repeatedString ("a", 255),
                                   times ("\xd0\x96\xe3\x81\x82\xf0\x9f\xa5\x81 x", 23) };
    const auto saved = cache.getChildFile ("saved");
    ASSERT_TRUE (saved.createDirectory().wasOk());

    std::vector<RowExportButton*> buttons { &h.editor->getAllRowsExportButton() };
    for (int row = 0; row < 6; ++row)
        buttons.push_back (&h.editor->getRowExportButton (row));

    auto& toggle = h.editor->getVoiceExportToggle();   // the row buttons show in the mutes' place
    h.click (toggle, toggle.getLocalBounds().getCentre().toFloat());
    h.pumpPending();

    for (auto* button : buttons)
        button->showMenu = [] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> chosen)
        {
            chosen (RowExportButton::saveItem);
        };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        auto project = h.processor().patternEngine.getProject();
        project.sections[0].name = name;
        h.processor().patternEngine.setProject (project);
        std::set<juce::String> suggestions;

        for (auto* button : buttons)
        {
            const int row = button->getRow();
            SCOPED_TRACE (row);
            const auto rowPart = row < 0 ? juce::String (".mid")
                                         : " - " + InstrumentRowNames.at (row).upToFirstOccurrenceOf (" (", false, false) + ".mid";

            const auto asked = dialogs.asked.size();
            h.click (*button, button->getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
            ASSERT_EQ (dialogs.asked.size(), asked + 1);

            const auto suggested = dialogs.asked.back().first.getFileName();
            EXPECT_TRUE (suggested.startsWith ("Kadro-" + name.substring (0, 20))) << suggested;
            EXPECT_TRUE (suggested.endsWith (rowPart)) << suggested;
            EXPECT_LE (suggested.getNumBytesAsUTF8(), 255u);
            if (("Kadro-" + name + rowPart).getNumBytesAsUTF8() <= 255)
            {
                EXPECT_EQ (suggested, "Kadro-" + name + rowPart) << "a name that fits is suggested whole";
            }
            EXPECT_TRUE (suggestions.insert (suggested).second) << "suggested twice: " << suggested;

            const auto destination = saved.getChildFile (suggested);
            dialogs.answers.back() (destination);
            EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern MIDI saved to " + destination.getFullPathName());
            EXPECT_TRUE (destination.existsAsFile());
        }
    }
}

// "Save to Disk" for a section named in characters the embedded faces lack: the save dialog
// (JUCE's own, where the system has none) suggests the file name with every character kept,
// and its name field draws them as the embedded faces' fallback does, not as boxes.
TEST_F (EditorExportTest, SaveToDiskSuggestsAJapaneseSectionNameWholeAndTheDialogDrawsIt)
{
    for (const auto* program : { "/usr/bin/zenity", "/usr/bin/kdialog" })
        if (juce::File (program).existsAsFile())
            GTEST_SKIP() << "the system's save dialog would open instead of JUCE's";

    EditorHarness h;
    const auto section = juce::String::fromUTF8 ("\xe3\x82\xb5\xe3\x83\x93 \xf0\x9f\x8e\xb5");   // katakana "sabi", a note
    auto project = h.processor().patternEngine.getProject();
    project.sections[0].name = section;
    h.processor().patternEngine.setProject (project);

    auto& exportButton = h.editor->getAllRowsExportButton();
    exportButton.showMenu = [] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> chosen)
    {
        chosen (RowExportButton::saveItem);
    };
    h.click (exportButton, exportButton.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (h.pumpUntil ([&] { return (dialog = findcomponents::onDesktop<juce::FileChooserDialogBox>()) != nullptr; }));
    auto* field = findcomponents::child<juce::TextEditor> (*dialog, [] (juce::TextEditor& e) { return e.getText().endsWith (".mid"); });
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Kadro-" + section + ".mid");

    field->setCaretVisible (false);
    const auto snapshot = [field] { return field->createComponentSnapshot (field->getLocalBounds()); };
    const auto drawn = snapshot();
    const auto font = field->getFont();

    field->applyFontToAllText (ostrel::EmbeddedFonts::font (font.getHeight(), font.isBold()));
    const auto asTheEmbeddedFacesDraw = snapshot();
    EXPECT_TRUE (differenceBounds (drawn, asTheEmbeddedFacesDraw).isEmpty()) << differenceBounds (drawn, asTheEmbeddedFacesDraw).toString();

    const auto noFontHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
    field->setText ("Kadro-" + noFontHasIt + noFontHasIt + " " + noFontHasIt + ".mid", false);
    EXPECT_FALSE (differenceBounds (drawn, snapshot()).isEmpty()) << "the name is drawn as boxes";

    auto* cancel = findcomponents::buttonLabelled (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (h.pumpUntil ([] { return findcomponents::onDesktop<juce::FileChooserDialogBox>() == nullptr; }));
}

// Escape cancels the Save to Disk dialog (JUCE's own, where the system has none) as it
// cancels every other dialog: pressed at the dialog's window as it opens, and after a click
// into its name field. The dialog goes, and nothing is saved under the name it showed.
TEST_F (EditorExportTest, EscapeCancelsTheSaveToDiskDialog)
{
    for (const auto* program : { "/usr/bin/zenity", "/usr/bin/kdialog" })
        if (juce::File (program).existsAsFile())
            GTEST_SKIP() << "the system's save dialog would open instead of JUCE's";

    EditorHarness h;
    auto& exportButton = h.editor->getAllRowsExportButton();
    exportButton.showMenu = [] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> chosen)
    {
        chosen (RowExportButton::saveItem);
    };

    struct Spot
    {
        const char* where;
        bool clickNameField;
    };

    for (const auto& spot : { Spot { "as it opens", false }, Spot { "in the name field", true } })
    {
        SCOPED_TRACE (spot.where);
        h.click (exportButton, exportButton.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);

        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (h.pumpUntil ([&] { return (dialog = findcomponents::onDesktop<juce::FileChooserDialogBox>()) != nullptr; }));
        auto* browser = findcomponents::child<juce::FileBrowserComponent> (*dialog);
        auto* field = findcomponents::child<juce::TextEditor> (*dialog, [] (juce::TextEditor& e) { return e.getText().endsWith (".mid"); });
        ASSERT_NE (browser, nullptr);
        ASSERT_NE (field, nullptr);
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        // the dialog's window has the display's keyboard focus, as a window that opens does
        ASSERT_TRUE (DisplayEvents::takeFocus (*peer));
        ASSERT_TRUE (h.pumpUntil ([&] { return dialog->hasKeyboardFocus (true); }));

        // a name of its own: a save under it would leave a file behind
        const auto name = "kadro-escape-" + juce::Uuid().toString() + ".mid";
        field->setText (name, true);
        const auto unsaved = browser->getRoot().getChildFile (name);

        if (spot.clickNameField)
        {
            // a click at the dialog's window: down, then up
            const auto at = peer->getComponent().getLocalPoint (field, field->getLocalBounds().getCentre()).toFloat();
            const auto time = juce::Time::currentTimeMillis();
            for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time + (mods.isAnyMouseButtonDown() ? 0 : 100));
            h.pumpPending();
            ASSERT_TRUE (field->hasKeyboardFocus (false));
        }

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (h.pumpUntil ([] { return findcomponents::onDesktop<juce::FileChooserDialogBox>() == nullptr; })) << "the dialog is still open";
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_FALSE (unsaved.exists());
        // the status line may show the hint under the mouse, but no command's report
        EXPECT_FALSE (h.editor->getStatusLabel().getText().startsWith ("Status:")) << "a cancel says nothing";

        unsaved.deleteFile();
        if (auto* open = findcomponents::onDesktop<juce::FileChooserDialogBox>())
            open->exitModalState (0);
        h.pumpUntil ([] { return findcomponents::onDesktop<juce::FileChooserDialogBox>() == nullptr; });
    }
}
