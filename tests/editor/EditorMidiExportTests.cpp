#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "editor/EditorHarness.h"
#include "kit/services/MidiExportFolder.h"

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

    h.editor->onMidiSaveRequested (prepared, "Kick Drum row");
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].first.getFileName(), "Kadro-" + prepared.getFileName());
    EXPECT_EQ (dialogs.asked[0].second, "Save Pattern MIDI");

    const auto destination = cache.getChildFile ("Saved.mid");
    dialogs.answers[0] (destination);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern MIDI saved to " + destination.getFullPathName());
    EXPECT_EQ (destination.getSize(), prepared.getSize());

    // A cancelled dialog says nothing; an unreadable prepared file says so in red.
    h.editor->onMidiSaveRequested (prepared, "Kick Drum row");
    dialogs.answers.back() (juce::File());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern MIDI saved to " + destination.getFullPathName());

    h.editor->onMidiSaveRequested (folder.getChildFile ("gone.mid"), "All rows");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Could not prepare MIDI clip for saving.");

    // The dialog is still open when the editor goes: its late answer reaches nobody.
    h.editor->onMidiSaveRequested (prepared, "Kick Drum row");
    auto lateAnswer = dialogs.answers.back();
    h.processor().editorBeingDeleted (h.editor.get());
    h.editor.reset();
    lateAnswer (cache.getChildFile ("Late.mid"));
    EXPECT_FALSE (cache.getChildFile ("Late.mid").exists());
}
