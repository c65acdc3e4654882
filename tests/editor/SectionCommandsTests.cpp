/*
 * Tests the section commands through the real editor and processor: picking, moving, deleting,
 * renaming, duplicating and repeating sections, and switching auto-advance. SectionsEditor loads a
 * small song of named sections into a harness; a test then calls a command or clicks in the
 * window, and reads the outcome from the pattern engine, the sequencer, the section parameter and
 * the status line. load() starts the song afresh, so one editor can serve a whole table of cases.
 * Playback is either set by hand on the processor or made by playing blocks on a second thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "core/SectionParameter.h"
#include "editor/SectionCommands.h"
#include "kit/services/SharedAutoAdvance.h"

namespace
{
    // Gives each section a single pattern, four hits in even places and eight in odd ones, so
    // neighbours differ in more than their names. active must be a valid index into names.
    SongMode::SectionedProject songOf (const juce::StringArray& names, int active)
    {
        SongMode::SectionedProject project;

        for (int i = 0; i < names.size(); ++i)
        {
            SongMode::Section section;
            section.name = names[i];
            section.sequence = { rowPattern (BD, i % 2 == 0 ? "x...x...x...x..." : "x.x.x.x.x.x.x.x.") };
            project.sections.push_back (section);
        }

        project.activeSectionIndex = active;
        return project;
    }

    // Keeps song order, so the names joined with spaces check order, count and spelling in one
    // comparison.
    juce::StringArray namesOf (const SongMode::SectionedProject& project)
    {
        juce::StringArray names;
        for (const auto& section : project.sections)
            names.add (section.name);
        return names;
    }

    /** The real editor over a song of named sections, as the host left it: nothing edited. */
    struct SectionsEditor
    {
        explicit SectionsEditor (const juce::StringArray& names = { "S1", "S2", "S3" }, int active = 0)
        {
            load (names, active);
        }

        void load (const juce::StringArray& names, int active)
        {
            // A dirty flag left by the case before would carry over into the next, whose checks
            // expect it to tell of their own command alone.
            if (p().projectDirty)
                h.editor->revertProjectChanges (false);
            // Goes straight to the engine and past the commands, so loading counts as no edit.
            p().patternEngine.setProject (songOf (names, active));
            p().activeSectionName = names[active];   // as a loaded song leaves it
            h.editor->refreshAfterProjectChange();
        }

        KadroAudioProcessor& p()            { return h.processor(); }
        SectionCommands& commands()         { return h.editor->getSectionCommands(); }
        // Returns a copy: changing it does nothing to the song until it is handed back with
        // setProject().
        SongMode::SectionedProject song()   { return p().patternEngine.getProject(); }
        juce::StringArray names()           { return namesOf (song()); }
        int active()                        { return p().patternEngine.getActiveSectionIndex(); }
        // In a song of three sections, steps 0 to 2 name the sections and step 3 is Auto-Advance.
        int parameterStep()                 { return p().sectionParameter->getIndex(); }
        juce::String status()               { return h.editor->getStatusLabel().getText(); }
        juce::Colour statusColour()         { return h.editor->getStatusLabel().findColour (juce::Label::textColourId); }

        /** Plays count blocks on a thread of its own, as a host's audio thread does. */
        void playOnAudioThread (int count)
        {
            // The join ends the audio thread before the caller goes on, so the checks that follow
            // do not race with the blocks.
            std::thread audio ([this, count] { h.driver.playBlocks (count); });
            audio.join();
        }

        EditorHarness h;
    };

    // A function and not a constant, so the colour is looked up while a test runs and not during
    // static initialisation.
    const auto peach = [] { return KadroAudioProcessorEditor::statusColour ("peach"); };
}

//==============================================================================
TEST (SectionCommands, ChoosingASectionQueuesItOnlyWhileTheHostPlaysInLoopMode)
{
    // Differs from each message expected below, so a line that still shows it proves that the pick
    // wrote no status.
    const juce::String before = "Status: before";

    struct Case
    {
        const char* name;
        bool playing, autoAdvance;
        // Section indices from 0; a playingSection of -1 means that none plays.
        int playingSection, clicked;
        const char* status;   // nullptr: the line keeps what it showed
        // The section left waiting in the sequencer, -1 for none.
        int queued;
        // When false, the parameter must still stand on step 3, Auto-Advance.
        bool parameterOnClicked;
    };

    // Section 0 is active at the start of each row. The last two rows click that same tile: with
    // section 0 playing nothing is queued, with section 1 playing section 0 is, so during playback
    // the section that plays decides and not the one on show.
    const Case cases[] = {
        { "the active tile while stopped", false, false, -1, 0, nullptr, -1, true },
        { "another tile while stopped", false, false, -1, 2, nullptr, 2, true },
        { "another tile while playing in loop mode", true, false, 0, 2, "Status: Queued: S3 after the current section", 2, true },
        { "another tile with auto-advance", true, true, 0, 2, "Status: Editing Section: S3; playback follows the DAW", -1, false },
        { "the active tile while it plays", true, false, 0, 0, nullptr, -1, true },
        { "the active tile while another plays", true, false, 1, 0, "Status: Queued: S1 after the current section", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor for each row, as the queue and the parameter would carry over.
        SectionsEditor e;
        if (c.autoAdvance)
            e.h.driver.setSectionStep (3);
        ASSERT_EQ (e.p().isAutoAdvance(), c.autoAdvance);

        // Playback is only pretended: no block runs after the pick, so the queue stays as the
        // command left it.
        e.p().playing = c.playing;
        e.p().sequencer.playingSection = c.playingSection;
        e.h.editor->showTransientStatus (before, juce::Colours::orange);
        // Picking a section is not an edit, so neither the undo history nor the dirty flag may
        // change.
        const auto historyBefore = e.h.editor->getEditSession().getHistory().getNumUndo();

        e.commands().editSection (c.clicked, true);

        EXPECT_EQ (e.active(), c.clicked);
        EXPECT_EQ (e.p().activeSectionName, "S" + juce::String (c.clicked + 1));
        EXPECT_EQ (e.status(), c.status != nullptr ? juce::String (c.status) : before);
        EXPECT_EQ (e.statusColour(), juce::Colours::orange) << "the status line keeps its colour";
        EXPECT_EQ (e.p().sequencer.queuedSection.load(), c.queued);
        EXPECT_EQ (e.parameterStep(), c.parameterOnClicked ? c.clicked : 3);
        EXPECT_EQ (e.p().selectedSongSlotIndex, 0);
        EXPECT_FALSE (e.p().projectDirty);
        EXPECT_EQ (e.h.editor->getEditSession().getHistory().getNumUndo(), historyBefore);
        e.p().playing = false;
    }
}

TEST (SectionCommands, AQueuedSectionPlaysWhenThePlayingOneEnds)
{
    SectionsEditor e;
    // Real blocks here, unlike the table above: the sequencer itself has to start section 0 before
    // a pick can wait behind it.
    e.playOnAudioThread (2);
    ASSERT_TRUE (e.p().playing.load());
    ASSERT_EQ (e.p().sequencer.playingSection.load(), 0);

    e.commands().selectSectionFromStrip (1);
    EXPECT_EQ (e.status(), "Status: Queued: S2 after the current section");
    EXPECT_EQ (e.active(), 1) << "the editor shows the chosen section at once";

    // One block is enough for the sequencer to take the pick into its cursor, while section 0 goes
    // on sounding.
    e.playOnAudioThread (1);
    EXPECT_EQ (e.p().sequencer.cursor.pendingSection, 1);
    EXPECT_EQ (e.p().sequencer.playingSection.load(), 0) << "the playing section plays to its end";

    int blocks = 0;
    // The limit of 200 turns a switch that never comes into a failed check instead of an endless
    // loop. The count leaves out the block played above, and must pass 4 so that a switch made at
    // once fails.
    while (e.p().sequencer.playingSection.load() != 1 && blocks < 200)
    {
        e.playOnAudioThread (1);
        ++blocks;
    }

    EXPECT_EQ (e.p().sequencer.playingSection.load(), 1);
    EXPECT_GT (blocks, 4) << "not before the pass ended";
}

TEST (SectionCommands, AutoAdvanceFromTheEditorAndFromTheSectionParameter)
{
    SectionsEditor e;
    const auto file = ostrel::SharedAutoAdvance::defaultFile();
    // Reads the file anew on each call, so a check sees what the last command wrote.
    const auto shared = [&file] { return ostrel::parseSharedAutoAdvance (file.loadFileAsString()); };
    // Puts the parameter on section 1 first. When auto-advance is switched off below it must go to
    // 0, which could not be told from simply going back if it had started there.
    e.commands().editSection (1, true);
    ASSERT_EQ (e.parameterStep(), 1);

    e.commands().setAutoAdvance (true);
    EXPECT_TRUE (e.p().isAutoAdvance());
    EXPECT_EQ (e.p().patternEngine.getSectionPlaybackMode(), (int) SongMode::SectionedProject::advanceSections);
    EXPECT_EQ (e.parameterStep(), 3) << "the last step, Auto-Advance";
    EXPECT_EQ (e.status(), "Status: Following the DAW playhead through Sections");
    EXPECT_TRUE (shared().valid);
    EXPECT_TRUE (shared().autoAdvance);
    // Switching the mode names no section, hence -1; the pick further down writes section 2 and
    // leaves the mode on.
    EXPECT_EQ (shared().section, -1);

    e.commands().setAutoAdvance (false);
    EXPECT_FALSE (e.p().isAutoAdvance());
    EXPECT_EQ (e.p().patternEngine.getSectionPlaybackMode(), (int) SongMode::SectionedProject::loopSection);
    EXPECT_EQ (e.parameterStep(), 0) << "back on the playing section (none plays: the first)";
    EXPECT_EQ (e.status(), "Status: This section will repeat");
    EXPECT_FALSE (shared().autoAdvance);

    // the host moves the parameter onto Auto-Advance: a pick while it plays only edits
    e.h.driver.setSectionStep (3);
    EXPECT_TRUE (e.p().isAutoAdvance());
    e.p().playing = true;
    // The first pick, made while stopped, left section 1 in the queue. Emptied by hand, the -1
    // checked below shows that this pick queued nothing.
    e.p().sequencer.queuedSection = -1;
    e.commands().selectSectionFromStrip (2);
    EXPECT_EQ (e.status(), "Status: Editing Section: S3; playback follows the DAW");
    EXPECT_EQ (e.p().sequencer.queuedSection.load(), -1);
    EXPECT_EQ (e.parameterStep(), 3);
    EXPECT_TRUE (shared().autoAdvance);
    EXPECT_EQ (shared().section, 2);
    e.p().playing = false;
}

TEST (SectionCommands, APickReachesAnotherInstanceThroughTheSharedFile)
{
    SectionsEditor e;
    KadroAudioProcessor other;   // made while the harness's per-user folder is the user's
    // Both instances need the same song, as a pick made in another song is not taken.
    other.patternEngine.setProject (songOf ({ "S1", "S2", "S3" }, 0));
    const auto file = ostrel::SharedAutoAdvance::defaultFile();

    // a tile click here: the other instance (no editor) queues it and moves its parameter
    e.commands().selectSectionFromStrip (2);
    // Polled by hand, so the test need not wait for a timer.
    other.sharedAutoAdvance.poll();
    EXPECT_EQ (other.sequencer.queuedSection.load(), 2);
    EXPECT_EQ (other.sectionParameter->getIndex(), 2);

    // a pick there reaches this editor through the processor's callback, which writes nothing
    other.sharedAutoAdvance.write (false, 1);
    // Kept from before the poll: if this editor answered by writing the pick again, the text would
    // change and the source would no longer be the other instance.
    const auto written = file.loadFileAsString();
    e.p().sharedAutoAdvance.poll();
    EXPECT_EQ (e.active(), 1);
    EXPECT_EQ (e.p().activeSectionName, "S2");
    EXPECT_EQ (e.parameterStep(), 1);
    EXPECT_EQ (file.loadFileAsString(), written);
    EXPECT_EQ (ostrel::parseSharedAutoAdvance (written).source, other.sharedAutoAdvance.getInstanceId());

    // a section the other song lacks, or another song, is not taken
    other.sharedAutoAdvance.write (false, 7);
    // Index 7 does not exist in a song of three, so section 1 stays active.
    e.p().sharedAutoAdvance.poll();
    EXPECT_EQ (e.active(), 1);

    // The processor has to hear of the editor's end while the editor still exists, so this comes
    // before the reset.
    e.h.editor->removeFromDesktop();
    e.p().editorBeingDeleted (e.h.editor.get());
    e.h.editor.reset();
    EXPECT_FALSE (e.p().onSelectSection) << "the closed editor is no longer reached";
}

TEST (SectionCommands, MovingASectionKeepsTheActiveSectionAndIsOneUndoStep)
{
    // The target is a gap between tiles, counted before the section is taken out. Moving 1 to 3 in
    // A B C D takes out B and puts it in the gap before D, giving A C B D, so B ends at index 2. A
    // section's own place is therefore both gaps beside it, from and from + 1.
    struct Case { int from, to, active; const char* order; int activeAfter; bool edited; };
    // The active section is followed by identity and not by index: with C active at 2, moving B
    // behind it leaves C active at 1. Targets outside the song are clamped, 99 to the end and -5
    // to the front.
    const Case cases[] = {
        { 0, 4, 0, "B C D A", 3, true },
        { 3, 0, 0, "D A B C", 1, true },
        { 1, 3, 2, "A C B D", 1, true },
        { 2, 0, 1, "C A B D", 2, true },
        { 3, 2, 3, "A B D C", 2, true },
        { 0, 99, 1, "B C D A", 0, true },
        { 1, -5, 3, "B A C D", 3, true },
        { 0, 1, 2, "A B C D", 2, false },   // dropped back on its own place
        { 1, 1, 0, "A B C D", 0, false },
        { 5, 0, 0, "A B C D", 0, false },   // no such section
    };

    SectionsEditor e;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to) + ", active " + juce::String (c.active));
        e.load ({ "A", "B", "C", "D" }, c.active);

        e.commands().moveSection (c.from, c.to);
        EXPECT_EQ (e.names().joinIntoString (" "), c.order);
        EXPECT_EQ (e.active(), c.activeAfter);
        EXPECT_EQ (e.p().activeSectionName, e.names()[c.activeAfter]);
        EXPECT_EQ (e.p().projectDirty, c.edited);
    }

    e.load ({ "A", "B", "C" }, 0);
    e.commands().moveSection (0, 3);
    ASSERT_EQ (e.names().joinIntoString (" "), "B C A");
    // A single undo brings back the order and the active section together: A had gone from 0 to 2
    // and is at 0 again.
    EXPECT_TRUE (e.h.editor->undo());
    EXPECT_EQ (e.names().joinIntoString (" "), "A B C");
    EXPECT_EQ (e.active(), 0);
}

TEST (SectionCommands, TheSectionParameterStaysOnItsSectionWhenSectionsMoveWhileStopped)
{
    SectionsEditor e ({ "A", "B", "C", "D" }, 1);
    // The parameter stands on B, and the checks below follow B through the moves. The transport
    // must be stopped, as the parameter follows only then.
    e.h.driver.setSectionStep (1);
    ASSERT_FALSE (e.p().playing.load());

    e.commands().moveSection (1, 4);   // B to the end
    ASSERT_EQ (e.names().joinIntoString (" "), "A C D B");
    EXPECT_EQ (e.parameterStep(), 3);

    e.commands().moveSection (0, 4);   // A past B: B moves up one place
    ASSERT_EQ (e.names().joinIntoString (" "), "C D B A");
    EXPECT_EQ (e.parameterStep(), 2);

    // The first block starts playback, so from here on the song counts as playing.
    e.playOnAudioThread (1);
    EXPECT_EQ (e.p().sequencer.playingSection.load(), 2) << "the next start plays the section the parameter named";

    // while playing, a parameter move would restart the section: it stays where it is
    e.commands().moveSection (3, 0);
    // The move gives A C D B, with B now at 3, yet the parameter keeps step 2.
    EXPECT_EQ (e.parameterStep(), 2);
}

TEST (SectionCommands, DeletingASection)
{
    // The new active index comes from the deleted place and not from the old active one: with D
    // active, deleting index 1 makes C active, as C has moved into 1. Deleting index 3 leaves no
    // such place, so the last index, 2, is taken.
    struct Case { int deleted, active; const char* order; int activeAfter; };
    const Case cases[] = {
        { 1, 3, "A C D", 1 },   // the section that moved into its place
        { 3, 0, "A B C", 2 },   // the new last one
        { 0, 0, "B C D", 0 },
        { 9, 2, "A B C D", 2 }, // no such section
        { -1, 2, "A B C D", 2 },
    };

    SectionsEditor e;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deleted) + ", active " + juce::String (c.active));
        e.load ({ "A", "B", "C", "D" }, c.active);
        // An index outside 0 to 3 must leave the names, the active section and the dirty flag
        // alone.
        const bool removes = c.deleted >= 0 && c.deleted < 4;

        e.commands().deleteSection (c.deleted);
        EXPECT_EQ (e.names().joinIntoString (" "), c.order);
        EXPECT_EQ (e.active(), c.activeAfter);
        EXPECT_EQ (e.p().projectDirty, removes);

        if (removes)
        {
            EXPECT_EQ (e.p().activeSectionName, e.names()[c.activeAfter]);
            EXPECT_EQ (e.p().selectedSongSlotIndex, 0);
            EXPECT_EQ (e.parameterStep(), c.activeAfter);
            EXPECT_TRUE (e.h.editor->undo());
            EXPECT_EQ (e.names().joinIntoString (" "), "A B C D");
        }
    }

    // the last section stays
    e.load ({ "Only" }, 0);
    // The refusal comes before the question: the overlay does not open and the status line gives
    // the reason.
    e.commands().confirmDeleteSection (0);
    EXPECT_FALSE (e.h.editor->getConfirmationOverlay().isVisible());
    EXPECT_EQ (e.status(), "Status: Cannot delete the last section");
    EXPECT_EQ (e.statusColour(), peach());
    // The command refuses by itself too, so a caller that skips the question cannot empty the song
    // either.
    e.commands().deleteSection (0);
    EXPECT_EQ (e.names().joinIntoString (" "), "Only");
    EXPECT_FALSE (e.p().projectDirty);
}

TEST (SectionCommands, ADeleteConfirmationDeletesOnlyTheSectionItNamed)
{
    SectionsEditor e;
    auto& overlay = e.h.editor->getConfirmationOverlay();

    e.load ({ "A", "B", "C" }, 0);
    e.commands().confirmDeleteSection (1);
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_FALSE (e.p().projectDirty) << "asking changes nothing";
    overlay.confirm();
    EXPECT_EQ (e.names().joinIntoString (" "), "A C");

    // Meanwhile the song changes under the open question.
    struct Case { const char* name; std::function<void()> meanwhile; const char* order; };
    // After the undo only the repeat count of C differs and index 1 is still B, yet nothing may be
    // deleted: the question holds for the song as it was when asked, not just for a name. In the
    // other two rows index 1 has become A, which a delete by index would remove.
    const Case cases[] = {
        { "undo", [&] { e.h.editor->undo(); }, "A B C" },
        { "an assistant edit", [&]
          {
              auto project = e.song();
              std::swap (project.sections[0], project.sections[1]);
              e.p().patternEngine.setProject (project);
              e.h.editor->refreshAfterProjectChange();
          }, "B A C" },
        { "a section moved", [&] { e.commands().moveSection (0, 2); }, "B A C" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.load ({ "A", "B", "C" }, 0);
        // Done before the question opens, since an edit made afterwards would itself count as a
        // change of the song.
        e.commands().setSectionRepeat (2, 3);   // something to undo

        e.commands().confirmDeleteSection (1);
        ASSERT_TRUE (overlay.isVisible());
        c.meanwhile();
        overlay.confirm();

        EXPECT_EQ (e.names().joinIntoString (" "), c.order) << "nothing deleted";
        EXPECT_EQ (e.status(), "Status: The song changed; no section was deleted");
        EXPECT_EQ (e.statusColour(), peach());
    }
}

TEST (SectionCommands, RenamingTrimsIgnoresBlankNamesAndIsOneUndoStep)
{
    SectionsEditor e ({ "A", "B", "C" }, 1);

    // Refused in turn: a blank name, a section that does not exist, a name of 257 characters and
    // the name Init. None of them is shortened or replaced, and the song stays unedited.
    e.commands().renameSection (1, "   ");
    e.commands().renameSection (7, "Bridge");
    e.commands().renameSection (1, juce::String::repeatedString ("x", 257));
    e.commands().renameSection (0, "Init");
    EXPECT_EQ (e.names().joinIntoString (" "), "A B C") << "nothing a project cannot hold";
    EXPECT_FALSE (e.p().projectDirty);

    // Spaces and tabs go from both ends. Section 1 is the active one, so the processor's own copy
    // of the name has to follow.
    e.commands().renameSection (1, "  Chorus \t");
    EXPECT_EQ (e.names().joinIntoString (" "), "A Chorus C");
    EXPECT_EQ (e.p().activeSectionName, "Chorus");
    EXPECT_TRUE (e.p().projectDirty);
    EXPECT_TRUE (e.h.editor->undo());
    EXPECT_EQ (e.names().joinIntoString (" "), "A B C");

    // through the name dialog, which offers the current name (or a numbered one for a blank)
    auto& dialog = e.h.editor->getChainNameOverlay();
    e.commands().showRenameSectionDialog (2);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Rename Section");
    EXPECT_EQ (dialog.getNameEditor().getText(), "C");
    dialog.getNameEditor().setText (" Outro ");
    dialog.submit();
    EXPECT_EQ (e.names().joinIntoString (" "), "A B Outro");
    // Section 2 was renamed while section 1 is active, so the active name must not change.
    EXPECT_EQ (e.p().activeSectionName, "B");

    auto project = e.song();
    project.sections[0].name = "  ";
    // Set straight in the engine, because renameSection() would refuse a blank name. The number
    // offered counts from 1, so index 0 becomes Section 1.
    e.p().patternEngine.setProject (project);
    e.commands().showRenameSectionDialog (0);
    EXPECT_EQ (dialog.getNameEditor().getText(), "Section 1");
    dialog.cancel();

    // a dialog answered after the sections moved renames nothing
    e.load ({ "A", "B", "C" }, 0);
    e.commands().showRenameSectionDialog (0);
    // A goes to index 2 and B takes index 0, so a rename by the remembered index would hit B.
    e.commands().moveSection (0, 3);
    dialog.getNameEditor().setText ("Intro");
    dialog.submit();
    EXPECT_EQ (e.names().joinIntoString (" "), "B C A");
}

TEST (SectionCommands, TheLoadersRenameTheActiveSectionWithoutAnEdit)
{
    SectionsEditor e ({ "A", "B" }, 1);
    const auto canUndo = e.h.editor->getEditSession().getHistory().getNumUndo();

    e.commands().renameActiveSection ("  ");
    EXPECT_EQ (e.names().joinIntoString (" "), "A B");

    // Trims as renameSection() does, but leaves no undo step and does not mark the project as
    // changed.
    e.commands().renameActiveSection ("  Verse ");
    EXPECT_EQ (e.names().joinIntoString (" "), "A Verse");
    EXPECT_EQ (e.p().activeSectionName, "Verse");
    EXPECT_FALSE (e.p().projectDirty);
    EXPECT_EQ (e.h.editor->getEditSession().getHistory().getNumUndo(), canUndo);
}

TEST (SectionCommands, DuplicatingASection)
{
    SectionsEditor e ({ "A", "B", "C" }, 0);
    auto project = e.song();
    // B gets a second pattern, a repeat count and a chaos value of its own, so a copy that dropped
    // any of them would fail the comparison below.
    project.sections[1].sequence.push_back (rowPattern (SN, "....x.......x..."));
    project.sections[1].repeatCount = 3;
    project.sections[1].chaos = 0.5f;
    e.p().patternEngine.setProject (project);
    e.h.editor->refreshAfterProjectChange();

    // The copy goes in right behind its original, at index 2, and becomes the active section; C
    // moves on to 3.
    e.commands().duplicateSection (1);
    auto song = e.song();
    EXPECT_EQ (namesOf (song).joinIntoString (" "), "A B B C");
    EXPECT_EQ (e.active(), 2);
    EXPECT_EQ (song.sections[2], song.sections[1]) << "name, settings, chain and repeats";
    EXPECT_TRUE (e.p().projectDirty);
    EXPECT_EQ (e.p().selectedSongSlotIndex, 0);
    EXPECT_EQ (e.parameterStep(), 2);
    // The song row must show the copy's chain: the pattern from songOf() and the one added above.
    EXPECT_EQ (e.h.editor->getSongRow().getChain().size(), 2u);

    e.commands().duplicateSection (9);
    EXPECT_EQ (e.song().sections.size(), 4u);

    // a section without patterns: the copy gets the Init pattern
    e.load ({ "A", "B" }, 0);
    project = e.song();
    project.sections[0].sequence.clear();
    e.p().patternEngine.setProject (project);
    e.commands().duplicateSection (0);
    song = e.song();
    ASSERT_EQ (song.sections.size(), 3u);
    ASSERT_EQ (song.sections[1].sequence.size(), 1u);
    EXPECT_EQ (song.sections[1].sequence[0].name, "Init");
    EXPECT_EQ (song.sections[1].name, "A");

    // at most 32 sections
    juce::StringArray many;
    // Fills the song exactly to the limit, so that the next copy is the first one too many.
    for (int i = 0; i < SectionCommands::maxSections; ++i)
        many.add ("S" + juce::String (i + 1));
    e.load (many, 4);
    e.commands().duplicateSection (4);
    EXPECT_EQ ((int) e.song().sections.size(), SectionCommands::maxSections);
    EXPECT_EQ (e.status(), "Status: A song holds at most 32 sections");
    EXPECT_EQ (e.statusColour(), peach());
    EXPECT_FALSE (e.p().projectDirty);
}

TEST (SectionCommands, RepeatCountsAreUndoSteps)
{
    SectionsEditor e;

    e.commands().setSectionRepeat (2, 4);
    EXPECT_EQ (e.song().sections[2].repeatCount, 4);
    EXPECT_TRUE (e.p().projectDirty);
    // Clamped to the highest count, 8.
    e.commands().setSectionRepeat (1, 99);
    EXPECT_EQ (e.song().sections[1].repeatCount, 8);
    // There is no section 5, so this must add no undo step; if it did, the first undo below would
    // leave section 1 at 8.
    e.commands().setSectionRepeat (5, 2);
    EXPECT_EQ (e.song().sections.size(), 3u);

    // Steps come back newest first: section 1 goes from 8 to 1, then section 2 from 4 to 1.
    EXPECT_TRUE (e.h.editor->undo());
    EXPECT_EQ (e.song().sections[1].repeatCount, 1);
    EXPECT_TRUE (e.h.editor->undo());
    EXPECT_EQ (e.song().sections[2].repeatCount, 1);
}

TEST (SectionCommands, TheStripAndTheAutoAdvanceButtonReachTheCommands)
{
    SectionsEditor e ({ "A", "B", "C" }, 0);
    auto& strip = e.h.editor->getSectionStrip();
    // Worked out anew on each call, since tiles shift as sections are added, moved and removed.
    const auto tile = [&strip] (int section) { return strip.sectionTileBounds (section).getCentre(); };

    std::function<void (int)> answerMenu;
    juce::PopupMenu shownMenu;
    // Stands in for the popup: the menu is copied and its callback kept, so the test can look
    // through the items and answer later.
    strip.showMenu = [&] (juce::PopupMenu& menu, juce::PopupMenu::Options, std::function<void (int)> chosen)
    {
        shownMenu = menu;
        answerMenu = std::move (chosen);
    };
    const auto choose = [&] (int section, const juce::String& text)
    {
        // Without this, a right click that opened no menu would be answered through the previous
        // one.
        answerMenu = nullptr;
        e.h.click (strip, tile (section), juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (answerMenu != nullptr);
        // The second argument makes the search go into submenus. Answering with the item's ID is
        // what a real choice does. A failed ASSERT or FAIL leaves just this lambda, so the test
        // itself goes on.
        for (juce::PopupMenu::MenuItemIterator it (shownMenu, true); it.next();)
            if (it.getItem().text == text)
                return answerMenu (it.getItem().itemID);
        FAIL() << "no menu item " << text;
    };

    e.h.click (strip, tile (2));
    EXPECT_EQ (e.active(), 2);
    EXPECT_EQ (e.parameterStep(), 2);

    // A is pressed, moved in two steps and dropped at x 800, which puts it behind C. C, active at
    // 2, thereby moves to 1.
    const auto start = tile (0);
    e.h.press (strip, start);
    e.h.drag (strip, start + juce::Point<float> (0.0f, 8.0f));
    e.h.drag (strip, { 800.0f, 15.0f });
    e.h.release (strip, { 800.0f, 15.0f });
    EXPECT_EQ (e.names().joinIntoString (" "), "B C A");
    EXPECT_EQ (e.active(), 1) << "C stays active";

    choose (0, "Duplicate");
    EXPECT_EQ (e.names().joinIntoString (" "), "B B C A");
    // The 3 is a separate literal because a hex escape takes in every hex digit that follows, so
    // it would become part of the escape.
    choose (2, juce::String::fromUTF8 ("\xc3\x97") + "3");
    EXPECT_EQ (e.song().sections[2].repeatCount, 3);

    choose (3, "Rename");
    auto& dialog = e.h.editor->getChainNameOverlay();
    ASSERT_TRUE (dialog.isVisible());
    dialog.getNameEditor().setText ("Outro");
    dialog.submit();
    EXPECT_EQ (e.names().joinIntoString (" "), "B B C Outro");

    // Index 1 is the copy of B made above.
    choose (1, "Delete Section");
    auto& question = e.h.editor->getConfirmationOverlay();
    ASSERT_TRUE (question.isVisible());
    question.confirm();
    EXPECT_EQ (e.names().joinIntoString (" "), "B C Outro");

    // the button turns Auto-Advance on and off; the tick shows the processor's mode
    auto& button = e.h.editor->getAutoAdvanceButton();
    const auto centre = button.getLocalBounds().toFloat().getCentre();
    e.h.click (button, centre);
    EXPECT_TRUE (e.p().isAutoAdvance());
    EXPECT_EQ (e.status(), "Status: Following the DAW playhead through Sections");
    // The click changes the processor's mode at once, but the button's tick is brought up to date
    // by the editor's timer, hence the wait.
    e.h.waitTicks (2);
    EXPECT_TRUE (button.getToggleState());
    e.h.click (button, centre);
    EXPECT_FALSE (e.p().isAutoAdvance());
    EXPECT_EQ (e.status(), "Status: This section will repeat");

    // moved onto Auto-Advance by the host, the button follows within a tick
    e.h.driver.setSectionStep (3);
    EXPECT_TRUE (e.h.waitTicks (2));
    EXPECT_TRUE (button.getToggleState());

    // the add tile appends a section and asks for its pattern
    e.h.click (strip, strip.addTileBounds (strip.layoutTiles()).getCentre());
    // The new section is named after its place, the fourth, and becomes active at index 3.
    EXPECT_EQ (e.names().joinIntoString (" "), "B C Outro Section 4");
    EXPECT_EQ (e.active(), 3);
}
