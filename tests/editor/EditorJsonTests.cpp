#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "data/ProjectLibraryFiles.h"
#include "data/SectionsJson.h"
#include "editor/EditorProjectLibrary.h"

namespace
{
    constexpr int kickNote = 36, snareNote = 38;   // the harness's "gm_standard" kit, channel 10

    Kadro::PatternData pattern (const juce::String& name, int row, const juce::String& steps)
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = "Tests";
        p.instruments = { { row, steps } };
        return p;
    }

    juce::String namesOf (const std::vector<Kadro::PatternData>& chain)
    {
        juce::String names;
        for (const auto& p : chain)
            names << p.name << ' ';
        return names.trimEnd();
    }

    std::vector<int> notesOn (const std::vector<DecodedMidi>& events)
    {
        std::vector<int> notes;
        for (const auto& e : events)
            if (e.kind == DecodedMidi::noteOn)
                notes.push_back (e.note);
        return notes;
    }

    void clickCentre (EditorHarness& h, juce::Component& c)
    {
        h.click (c, c.getLocalBounds().getCentre().toFloat());
        h.pumpPending();
    }

    /** Opens the panel with "{}" at the peer, puts text into its field and presses Apply. The
        pointer then rests in the panel's corner and Apply is clicked without it: a pointer left
        over a control when the panel hides enters that control, whose hover hint takes the
        status line once the message's time is over. */
    void applyThroughThePanel (EditorHarness& h, const juce::String& text)
    {
        auto& panel = h.editor->getSongJsonOverlay();
        clickCentre (h, h.editor->getJsonButton());
        ASSERT_TRUE (panel.isShowing());
        h.move (panel, { 2.0f, 2.0f });
        panel.getEditor().setText (text, false);
        panel.getApplyButton().triggerClick();
        h.pumpPending();
    }

    /** A song of two sections, the first with four patterns, its third slot shown and a
        step clicked in the grid (an open edit with one undo step), then written and taken
        as saved, then edited again: what a user has before pasting JSON over it. */
    void openEditedSong (EditorHarness& h)
    {
        h.driver.setSections ({ { pattern ("A", BD, "x..."), pattern ("B", BD, "x..."), pattern ("C", BD, "x..."),
                                  pattern ("D", BD, "x...") },
                                { pattern ("E", BD, "x...") } });
        h.editor->refreshAfterProjectChange();
        h.editor->getEditSession().selectChainSlot (2, true, false, true, false);
        h.editor->markProjectSaved();
        h.clickCell (SN, 2);
        ASSERT_TRUE (h.processor().projectDirty);
    }
}

TEST (EditorJson, TheButtonShowsTheWholeProjectOfAFreshInstance)
{
    EditorHarness h;
    auto& button = h.editor->getJsonButton();
    auto& panel = h.editor->getSongJsonOverlay();
    ASSERT_TRUE (button.isShowing());
    EXPECT_EQ (button.getButtonText(), "{}");
    EXPECT_FALSE (panel.isVisible());

    h.move (button, button.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (h.editor->getHoverHint(), "Import or export project and pattern JSON");

    clickCentre (h, button);
    ASSERT_TRUE (panel.isShowing());
    EXPECT_EQ (panel.getTitle(), "JSON Project");
    EXPECT_EQ (panel.getBounds(), h.editor->getContent().getLocalBounds());
    EXPECT_TRUE (panel.getEditor().hasKeyboardFocus (false));
    EXPECT_TRUE (h.editor->isAnyOverlayVisible()) << "hints, following and shortcuts wait";

    SongMode::SectionedProject shown;
    juce::String error;
    ASSERT_TRUE (parseSectionsJson (shown, panel.getEditor().getText(), error)) << error;
    ASSERT_EQ (shown.sections.size(), 1u);
    EXPECT_EQ (shown.sections[0].name, "Section 1");
    EXPECT_EQ (namesOf (shown.sections[0].sequence), "Init");

    // Escape closes it and changes nothing; Apply of the text as shown gives the same song back
    const auto before = h.processor().patternEngine.getProject();
    h.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (panel.isVisible());

    applyThroughThePanel (h, h.editor->getJsonLoader().projectJsonText());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (h.processor().patternEngine.getProject(), before);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: JSON applied");
    EXPECT_FALSE (h.editor->isProjectDirty()) << "the same song as the saved one";

    // the document carries no output routing (a pattern's note layers)
    auto layered = pattern ("Layered", BD, "x...");
    layered.note_layers[BD] = { 36, 35 };
    h.driver.setSections ({ { layered } });
    h.editor->refreshAfterProjectChange();
    clickCentre (h, button);
    EXPECT_TRUE (panel.getEditor().getText().contains ("\"Layered\""));
    EXPECT_FALSE (panel.getEditor().getText().contains ("note_layers"));
}

TEST (EditorJson, AnAppliedDocumentIsPlayedIsOneUndoStepAndStaysUnsaved)
{
    struct Case
    {
        const char* label;
        juce::String text;
        juce::String firstSectionChain, secondSectionChain;   // names after the apply
        juce::String sectionNames;
        int activeSection;
        int playedNote, silentNote;                          // by the first block from beat 0
    };

    const Case cases[] = {
        { "a pattern replaces the active chain",
          R"({"name": "Snare Only", "section": "Verse", "instruments": {"SN": "x..............."}})",
          "Snare Only", "E", "Verse S2", 0, snareNote, kickNote },
        { "a sequence replaces the active chain",
          R"({"section": "Chorus", "sequence": [{"name": "Q", "instruments": {"SN": "x..............."}}, {"name": "R", "instruments": {"BD": "x..............."}}]})",
          "Q R", "E", "Chorus S2", 0, snareNote, kickNote },
        { "an empty sequence leaves one Init pattern; no section name keeps the name",
          R"({"section": "   ", "sequence": []})",
          "Init", "E", "S1 S2", 0, -1, kickNote },
        { "a project replaces everything; an empty section gets Init",
          R"({"activeSectionIndex": 1, "sections": [{"name": "Intro", "sequence": []},
                                                    {"name": "Drop", "sequence": [{"name": "S", "instruments": {"SN": "x..............."}}]}]})",
          "Init", "S", "Intro Drop", 1, snareNote, kickNote },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EditorHarness h;
        auto& p = h.processor();
        auto& session = h.editor->getEditSession();
        openEditedSong (h);

        const auto beforeApply = p.patternEngine.getProject();
        const auto undoSteps = session.getHistory().getNumUndo();
        applyThroughThePanel (h, c.text);

        EXPECT_FALSE (h.editor->getSongJsonOverlay().isVisible());
        EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: JSON applied");

        const auto project = p.patternEngine.getProject();
        ASSERT_EQ (project.sections.size(), 2u);
        EXPECT_EQ (namesOf (project.sections[0].sequence), c.firstSectionChain);
        EXPECT_EQ (namesOf (project.sections[1].sequence), c.secondSectionChain);
        EXPECT_EQ (project.sections[0].name + " " + project.sections[1].name, c.sectionNames);
        EXPECT_EQ (p.activeSectionName, project.sections[(size_t) c.activeSection].name);
        EXPECT_EQ (p.patternEngine.getActiveSectionIndex(), c.activeSection);
        EXPECT_EQ (p.selectedSongSlotIndex, 0);
        EXPECT_EQ (p.patternEngine.getLivePattern().name, project.sections[(size_t) c.activeSection].sequence[0].name)
            << "the grid shows the first pattern";
        EXPECT_EQ (namesOf (h.editor->getSongRow().getChain()), namesOf (project.sections[(size_t) c.activeSection].sequence));

        // not an open edit, one undo step, and still unsaved: no file holds what was applied
        EXPECT_FALSE (p.projectDirty);
        EXPECT_FALSE (h.editor->getWriteButton().isEnabled()) << "no edit to write";
        EXPECT_FALSE (h.editor->getRevertButton().isEnabled());
        EXPECT_EQ (session.getHistory().getNumUndo(), undoSteps + 1);
        EXPECT_TRUE (h.editor->isProjectDirty());
        h.waitTicks (2);
        EXPECT_TRUE (session.hasUnsavedChanges());

        const auto played = notesOn (h.driver.playAt (0.0));
        if (c.playedNote >= 0)
        {
            EXPECT_NE (std::find (played.begin(), played.end(), c.playedNote), played.end());
        }
        EXPECT_EQ (std::find (played.begin(), played.end(), c.silentNote), played.end());

        // undo brings back the song with its grid edit, as an edit of the applied one:
        // Revert takes the applied song back
        const auto applied = p.patternEngine.getProject();
        ASSERT_TRUE (h.editor->undo());
        EXPECT_EQ (p.patternEngine.getProject().sections, beforeApply.sections);
        EXPECT_TRUE (p.projectDirty);
        h.editor->revertProjectChanges (false);
        EXPECT_EQ (p.patternEngine.getProject().sections, applied.sections);
        EXPECT_FALSE (p.projectDirty);
    }
}

TEST (EditorJson, RefusedTextChangesNothing)
{
    juce::String sections33 (R"({"sections": [)");
    for (int i = 0; i < 33; ++i)
        sections33 << (i > 0 ? "," : "") << R"({"sequence": [{"instruments": {"BD": "x"}}]})";
    sections33 << "]}";

    struct Case { const char* label; juce::String text; juce::String error; };
    const Case cases[] = {
        { "not JSON",           "{\"sections\": [",                               "Invalid JSON syntax." },
        { "a million brackets", juce::String::repeatedString ("[", 1000000),      "Invalid JSON syntax." },
        { "deep objects",       juce::String::repeatedString ("{\"a\":", 100000), "Invalid JSON syntax." },
        { "over 4 MiB",         R"({"instruments": {"SN": "x"}})" + juce::String::repeatedString (juce::String::repeatedString (" ", 63) + "\n", 1 << 16),
                                "JSON text is too large (over 4 MB)." },
        { "33 sections",        sections33,                                       "Project Error: A song holds at most 32 sections." },
        { "a bad chain",        R"({"sequence": [{"repeatCount": 0}]})",          "Sequence Error: Pattern repeatCount must be an integer from 1 to 8." },

        // read, but what a project file could not hold: the file check's own reason
        { "a pattern of 32 steps", R"({"name":"Len32","instruments":{"BD":"x.......x.......x.......x.......","SN":"....x.......x..."}})",
                                "Each Kadro instrument row must contain exactly 16 valid steps" },
        { "a pattern of 4 steps", R"({"name": "Short", "instruments": {"BD": "x..."}})", "Each Kadro instrument row must contain exactly 16 valid steps" },
        { "a nameless pattern", R"({"instruments": {"BD": "x..............."}})", "Each Kadro pattern requires a valid name" },
        { "a chain with a short row", R"({"sequence": [{"name": "Q", "instruments": {"SN": "x..............."}}, {"name": "R", "instruments": {"BD": "x..."}}]})",
                                "Each Kadro instrument row must contain exactly 16 valid steps" },
        { "a section name too long", R"({"section": ")" + juce::String::repeatedString ("n", 257) + R"(", "name": "A", "instruments": {"BD": "x..............."}})",
                                "Each Kadro section requires a canonical name of at most 256 bytes in UTF-8" },
        { "a project with a long row in its second section",
                                R"({"sections": [{"name": "A", "sequence": []}, {"name": "B", "sequence": [{"name": "L", "instruments": {"CH": "x.x.x.x.x.x.x.x.x"}}]}]})",
                                "Each Kadro instrument row must contain exactly 16 valid steps" },
    };

    EditorHarness h;
    auto& p = h.processor();
    auto& panel = h.editor->getSongJsonOverlay();
    openEditedSong (h);
    const auto project = p.patternEngine.getProject();
    const auto revision = p.patternEngine.getRevision();
    const auto undoSteps = h.editor->getEditSession().getHistory().getNumUndo();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        applyThroughThePanel (h, c.text);
        EXPECT_TRUE (panel.isVisible()) << "the panel stays open with the reason";
        EXPECT_EQ (panel.getStatusLabel().getText(), c.error);
        EXPECT_EQ (p.patternEngine.getRevision(), revision);
        EXPECT_EQ (p.patternEngine.getProject(), project);
        EXPECT_TRUE (p.projectDirty) << "the open edit stays open";
        EXPECT_EQ (h.editor->getEditSession().getHistory().getNumUndo(), undoSteps);
        EXPECT_NE (h.editor->getStatusLabel().getText(), "Status: JSON applied");
        h.key (juce::KeyPress::escapeKey);
    }
}

TEST (EditorJson, APasteAProjectFileCouldNotHoldIsRefusedAndTheSongStillSaves)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& panel = h.editor->getSongJsonOverlay();

    applyThroughThePanel (h, R"({"name":"Len32","instruments":{"BD":"x.......x.......x.......x.......","SN":"....x.......x..."}})");
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getStatusLabel().getText(), "Each Kadro instrument row must contain exactly 16 valid steps");
    EXPECT_EQ (p.patternEngine.getLivePattern().name, "Init");
    EXPECT_EQ (h.grid().getStepsShown(), 16);
    h.key (juce::KeyPress::escapeKey);

    // the same groove in 16 steps goes in, and the library saves the song holding it
    applyThroughThePanel (h, R"({"name":"Len16","instruments":{"BD":"x.......x.......","SN":"....x.......x..."}})");
    ASSERT_FALSE (panel.isVisible());
    EXPECT_EQ (p.patternEngine.getLivePattern().name, "Len16");

    const auto file = *projectFileFor (projectsFolder(), "Len16");
    (void) file.deleteFile();
    h.editor->getProjectLibrary().getController().saveProjectAs ("Len16", {});
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project saved - Len16");
    EXPECT_TRUE (file.existsAsFile());
}
