/*
 * Runs a ProjectEditSession against a real processor and pattern engine. An edit changes the
 * engine first; a record call then compares the project with a baseline, sets or clears
 * projectDirty and adds a history step. Write keeps the edits and drops the baseline, Revert puts
 * the baseline back, and undo and redo move between snapshots. The processor's projectDirty means
 * an edit is open against the baseline, while the session's isProjectDirty() means the project
 * differs from the saved one; the two can disagree.
 */
#include <gtest/gtest.h>

#include "core/ParameterLayout.h"
#include "core/PatternComparisons.h"
#include "core/PortableProjectApply.h"
#include "editor/ProjectEditSession.h"
#include "support/BlockDriver.h"

namespace
{
    /** A session over a fresh processor, as a newly opened editor starts it. */
    struct SessionFixture
    {
        SessionFixture()
        {
            // Section 0 has a chain of three slots and section 1 a chain of one. Several tests
            // count on slot 2 being the last of section 0, and on steps such as BD 1 being off.
            d.setSections ({ { rowPattern (BD, "x...x...x...x..."), rowPattern (SN, "....x.......x..."),
                               rowPattern (CH, "x.x.x.x.x.x.x.x.") },
                             { rowPattern (BD, "x.......x.......") } });
            start (session);
        }

        void start (ProjectEditSession& s)
        {
            s.ensureChainNotEmpty();
            s.selectChainSlot (0, false, false, true, false);
            // A reference the processor already has is kept; marking again would make unsaved
            // changes count as saved.
            if (! processor().projectRecord.hasSavedReference())
                s.markProjectSaved();
            // Switched on last, so that filling the chain and selecting the slot leave no step in
            // the history.
            s.recordingEnabled = true;
        }

        KadroAudioProcessor& processor()   { return *d.processor; }
        PatternEngine& engine()            { return d.processor->patternEngine; }

        // The engine must change before the session is told, because recordGridEdit takes no
        // arguments and reads the result from the engine. A velocity of 0 turns the step off.
        void setStep (int row, int step, int velocity)
        {
            engine().setStepVelocity (row, step, velocity);
            session.recordGridEdit();
        }

        // Works on a copy, so sanitising for a comparison leaves the engine's own project as it
        // is.
        SongMode::SectionedProject project()
        {
            auto p = engine().getProject();
            sanitizeProject (p);
            return p;
        }

        // The order of these members matters: the session is built from d and its clock reads
        // time, so both come first. Destruction runs in reverse, so the session goes before the
        // processor it refers to.
        BlockDriver d;
        // The session's clock in milliseconds. It stands still until a test assigns a new value.
        uint32_t time = 1000;
        ProjectEditSession session { *d.processor, [this] { return time; } };
    };

    // Gives the step text of one row, or an empty string when the pattern has no such row, since
    // at() would throw. The section and slot are not checked and must exist.
    juce::String firstRow (const SongMode::SectionedProject& project, int section, int slot, int row)
    {
        return project.sections[(size_t) section].sequence[(size_t) slot].instruments.count (row) > 0
                 ? project.sections[(size_t) section].sequence[(size_t) slot].instruments.at (row)
                 : juce::String();
    }
}

TEST (ProjectEditSession, AnEditBackToTheBaselineEndsItself)
{
    SessionFixture f;
    // BD starts as x...x...x...x..., so step 1 is off and this is a real change. It opens the
    // edit, with the project from before it as the baseline.
    f.setStep (BD, 1, 100);
    EXPECT_TRUE (f.processor().projectDirty);
    ASSERT_TRUE (f.processor().dirtyBaseline.has_value());
    EXPECT_EQ (f.session.getHistory().getNumUndo(), 1u);

    f.setStep (BD, 1, 0);
    EXPECT_FALSE (f.processor().projectDirty) << "the step off again: the project equals the baseline";
    EXPECT_FALSE (f.processor().dirtyBaseline.has_value());
    // The baseline is held twice, by the processor and by the session, and both copies have to go
    // when the edit ends.
    EXPECT_FALSE (f.session.editBaseline.has_value());
    EXPECT_FALSE (f.session.isProjectDirty());
}

TEST (ProjectEditSession, SectionChangeIsUnsavedButNoEditAndKnobToleranceIsEqual)
{
    SessionFixture f;
    ASSERT_TRUE (f.engine().selectSection (1));
    f.session.refreshProjectEditState();
    EXPECT_FALSE (f.processor().projectDirty) << "the active section is not compared";
    EXPECT_TRUE (f.session.isProjectDirty()) << "but the saved project had another active section";

    // A second fixture has its first section active and nothing unsaved, so the knob alone decides
    // these results.
    SessionFixture g;
    g.d.setParameter (ParameterIds::humanize, 0.0005f);
    g.session.recordSectionSettingsEdit();
    EXPECT_FALSE (g.processor().projectDirty) << "within 0.001 of the baseline";
    g.d.setParameter (ParameterIds::humanize, 0.3f);
    g.session.recordSectionSettingsEdit();
    EXPECT_TRUE (g.processor().projectDirty);
}

TEST (ProjectEditSession, SuppressedRecordingRecordsNothing)
{
    SessionFixture f;
    {
        // The setter puts the old value back when the block ends, so the second half of the test
        // depends on recordingEnabled alone.
        const juce::ScopedValueSetter<bool> quiet (f.session.suppressEditRecording, true);
        f.setStep (BD, 1, 100);
        f.d.setParameter (ParameterIds::chaos, 0.7f);
        f.session.recordSectionSettingsEdit();
    }
    EXPECT_FALSE (f.processor().projectDirty);
    EXPECT_EQ (f.session.getHistory().getNumUndo(), 0u);

    f.session.recordingEnabled = false;   // the editor still being built
    f.setStep (BD, 2, 100);
    EXPECT_FALSE (f.processor().projectDirty);
}

TEST (ProjectEditSession, WriteKeepsTheEditsAndDropsTheBaseline)
{
    SessionFixture f;
    // without an open edit Write still commits the grid and the knobs and records a step
    f.engine().setStepVelocity (SN, 0, 100);
    // Neither this nor the step before it goes through a record call, so no edit is open and Write
    // has to pick up both changes by itself.
    f.d.setParameter (ParameterIds::drift, 0.4f);
    f.session.writeProjectChanges();
    EXPECT_FALSE (f.processor().projectDirty);
    EXPECT_EQ (firstRow (f.project(), 0, 0, SN).substring (0, 1), "x");
    EXPECT_NEAR (f.project().sections[0].drift, 0.4f, 1.0e-6);
    EXPECT_EQ (f.session.getHistory().getNumUndo(), 1u);

    f.setStep (BD, 3, 100);
    ASSERT_TRUE (f.processor().projectDirty);
    f.session.writeProjectChanges();
    EXPECT_FALSE (f.processor().projectDirty);
    EXPECT_FALSE (f.processor().dirtyBaseline.has_value());
    // The end index is exclusive, so substring (3, 4) is the single character of step 3.
    EXPECT_EQ (firstRow (f.project(), 0, 0, BD).substring (3, 4), "x") << "the edit stays in the project";
    // Write only ends the edit. The saved reference stays as it was, and the project still differs
    // from it.
    EXPECT_TRUE (f.session.isProjectDirty()) << "written is not saved";
}

TEST (ProjectEditSession, RevertPutsTheBaselineBackAndKeepsTheSlotWhereItCan)
{
    SessionFixture f;
    const auto before = f.project();
    // Shows the last slot, the CH pattern, so that Revert has a slot other than 0 to return to.
    f.session.selectChainSlot (2, false, false, true, false);
    f.setStep (CH, 1, 100);

    // the chain shrinks below the shown slot during the edit
    f.session.beginProjectEdit();
    f.engine().setActiveSectionChain ({ f.engine().getActiveSectionChain().front() });
    // The chain now has one slot, so index 2 would point past its end when the session refreshes.
    f.processor().selectedSongSlotIndex = 0;
    f.session.refreshProjectEditState();

    f.processor().selectedSongSlotIndex = 2;   // what the editor showed when Revert was pressed
    f.session.revertProjectChanges();
    EXPECT_EQ (f.project(), before);
    EXPECT_EQ (f.processor().selectedSongSlotIndex, 2) << "the restored chain has the old slot again";
    EXPECT_FALSE (f.processor().projectDirty);
    // Revert also clears the history, so undo cannot lead back into the edit that was thrown away.
    EXPECT_EQ (f.session.getHistory().getNumUndo(), 0u);
    // The grid must show the restored slot too; a correct project with stale steps in the live
    // pattern would fail here.
    EXPECT_EQ (patternRowSteps (f.engine().getLivePattern(), CH), patternRowSteps (before.sections[0].sequence[2], CH));

    // a slot beyond the restored chain falls back to its last slot
    f.setStep (BD, 2, 100);
    auto chain = f.engine().getActiveSectionChain();
    chain.push_back (rowPattern (OH, "..x."));
    chain.push_back (rowPattern (OH, ".x.."));
    f.session.beginProjectEdit();
    f.engine().setActiveSectionChain (chain);
    // Three slots plus two make 4 the last index. The restored chain has three again, so Revert
    // settles on 3 - 1 = 2.
    f.processor().selectedSongSlotIndex = 4;
    f.session.revertProjectChanges();
    EXPECT_EQ (f.processor().selectedSongSlotIndex, 2);

    // without a baseline: the slot is selected again, nothing else
    f.session.revertProjectChanges();
    EXPECT_EQ (f.processor().selectedSongSlotIndex, 2);
    EXPECT_EQ (f.project(), before);
}

TEST (ProjectEditSession, AnOutsideReplacementIsNeverRevertedAway)
{
    SessionFixture f;
    f.setStep (BD, 1, 100);
    ASSERT_TRUE (f.processor().projectDirty);

    // the assistant replaces the project while the edit is open
    auto replacement = f.processor().getPortableProject();
    // Copies of a juce::var share the object they hold, so setting the name through the returned
    // value changes replacement itself.
    replacement.getProperty ("sections", {})[0].getDynamicObject()->setProperty ("name", "From the assistant");
    ASSERT_TRUE (f.processor().applyPortableProject (replacement).wasOk());
    // The session has to be told after the project was replaced from outside. From here on the
    // open edit and its history step are gone, and the applied project is the new starting point.
    f.session.refreshAfterProjectChange();
    const auto applied = f.project();
    EXPECT_FALSE (f.processor().projectDirty);
    EXPECT_EQ (f.session.getHistory().getNumUndo(), 0u);

    f.session.revertProjectChanges();
    EXPECT_EQ (f.project(), applied) << "Revert never brings back the project from before the replacement";
    EXPECT_EQ (f.project().sections[0].name, "From the assistant");

    // a later edit starts a fresh baseline from the applied project
    f.setStep (SN, 3, 100);
    ASSERT_TRUE (f.processor().dirtyBaseline.has_value());
    // The name shows which project the baseline was copied from: the applied one, not the one the
    // fixture began with.
    EXPECT_EQ (f.processor().dirtyBaseline->sections[0].name, "From the assistant");
}

TEST (ProjectEditSession, AHostStateWithAnOpenEditIsAdoptedAsItIs)
{
    SessionFixture f;
    f.setStep (BD, 1, 100);
    juce::MemoryBlock state;
    // Taken while the edit is open, so the state has to carry the baseline as well as the edited
    // project.
    f.processor().getStateInformation (state);
    const auto savedBaseline = f.processor().dirtyBaseline;
    const auto savedProject = f.project();

    f.session.writeProjectChanges();
    // Write dropped the first baseline and this step opens another, so processor and state now
    // disagree on both project and baseline. Otherwise the checks below could pass with nothing
    // loaded.
    f.setStep (SN, 5, 100);   // something else, then the host loads its state
    f.processor().setStateInformation (state.getData(), (int) state.getSize());
    f.session.refreshAfterProjectChange();

    EXPECT_TRUE (f.processor().projectDirty) << "no implicit Write";
    ASSERT_TRUE (f.processor().dirtyBaseline.has_value());
    EXPECT_EQ (*f.processor().dirtyBaseline, *savedBaseline);
    EXPECT_EQ (f.project(), savedProject);

    // Revert has to use the baseline that came with the state, not the one the session held before
    // loading.
    f.session.revertProjectChanges();
    EXPECT_EQ (f.project(), *savedBaseline);
}

TEST (ProjectEditSession, ReopeningKeepsTheEditAndTheUnsavedState)
{
    SessionFixture f;
    f.setStep (BD, 1, 100);
    f.session.writeProjectChanges();
    // Leaves both conditions at once: the BD step is written but not saved, and the SN step is an
    // open edit whose baseline already contains the BD step.
    f.setStep (SN, 2, 100);
    const auto baseline = f.processor().dirtyBaseline;

    // a second editor on the same processor starts as the editor's constructor does
    ProjectEditSession reopened (f.processor(), [&f] { return f.time; });
    reopened.ensureChainNotEmpty();
    // Handed over before the refresh, so that the new session compares the project with the open
    // edit's baseline and the edit survives the reopening.
    reopened.editBaseline = f.processor().dirtyBaseline;
    reopened.refreshProjectEditState();
    // The reference lives in the processor and outlasts a session, so markProjectSaved is not
    // called here; it would hide the unsaved BD and SN steps.
    ASSERT_TRUE (f.processor().projectRecord.hasSavedReference());
    reopened.recordingEnabled = true;

    EXPECT_TRUE (f.processor().projectDirty);
    EXPECT_EQ (reopened.editBaseline, baseline);
    EXPECT_TRUE (reopened.isProjectDirty());
    reopened.writeProjectChanges();
    EXPECT_TRUE (reopened.isProjectDirty()) << "the first editor's saved reference still holds";
}

TEST (ProjectEditSession, UnsavedPollEveryHalfSecondAcrossTheWrap)
{
    SessionFixture f;
    int told = 0;
    f.session.hooks.unsavedStateChanged = [&told] (bool) { ++told; };
    f.time = 0xFFFFFF00u;
    f.session.markProjectSaved();
    ASSERT_TRUE (f.engine().selectSection (1));

    // 0xF0 is 240 ms after the save, too early for a check, so the section change goes unnoticed.
    f.time = 0xFFFFFFF0u;
    f.session.pollUnsavedState();
    EXPECT_FALSE (f.session.hasUnsavedChanges()) << "checked at most every 500 ms";
    f.time = 0x00000100u;   // 512 ms later, past the wrap
    // In unsigned 32-bit arithmetic 0x100 - 0xFFFFFF00 is 0x200, or 512. Only 272 ms have passed
    // since the skipped poll, so a skipped poll must not restart the interval.
    f.session.pollUnsavedState();
    EXPECT_TRUE (f.session.hasUnsavedChanges());
    // That is more calls than the one change from false to true seen here, so the hook also fires
    // with an unchanged value and its receiver must cope with repeats.
    EXPECT_EQ (told, 3);
}

TEST (ProjectEditSession, UndoRedoRoundTripsAndKeepsThePlaybackMode)
{
    SessionFixture f;
    const auto start = f.session.makeSnapshot();
    f.setStep (BD, 1, 100);
    f.setStep (SN, 2, 100);
    const auto edited = f.session.makeSnapshot();

    f.engine().setRowChannel (SN, 5);   // a channel pick is a row edit
    f.session.recordGridEdit();
    ASSERT_EQ (f.session.getHistory().getNumUndo(), 3u);

    ASSERT_TRUE (f.session.undo());
    EXPECT_EQ (f.engine().getRowChannel (SN), 10) << "the channel pick is undone";
    EXPECT_TRUE (f.session.makeSnapshot() == edited);

    // the playback mode changes outside the history: undo must not write the old one back
    auto project = f.engine().getProject();
    project.sectionPlaybackMode = SongMode::SectionedProject::advanceSections;
    // Goes straight to the engine with no record call, so the stored snapshots still hold the old
    // mode.
    f.engine().setProject (project);

    ASSERT_TRUE (f.session.undo());
    // These two undos take back the SN step and then the BD step, which leads to the state in
    // start.
    ASSERT_TRUE (f.session.undo());
    EXPECT_FALSE (f.session.undo()) << "nothing more to undo";
    // The grid's patterns come back exactly; the chain slot holds the grid's pattern again,
    // which carries the kit's notes the chain's copy left out: the same song.
    const auto back = f.session.makeSnapshot();
    EXPECT_EQ (back.livePattern, start.livePattern);
    EXPECT_EQ (back.referencePattern, start.referencePattern);
    EXPECT_EQ (back.selectedSlot, start.selectedSlot);
    EXPECT_EQ (back.rowChannels, start.rowChannels);
    for (size_t i = 0; i < start.project.sections.size(); ++i)
        EXPECT_TRUE (sectionsEqual (back.project.sections[i], start.project.sections[i], f.engine()));
    // Checked on its own because snapshot equality ignores the playback mode; the comparisons with
    // edited would not notice a wrong one.
    EXPECT_EQ (f.engine().getSectionPlaybackMode(), (int) SongMode::SectionedProject::advanceSections);

    ASSERT_TRUE (f.session.redo());
    ASSERT_TRUE (f.session.redo());
    EXPECT_TRUE (f.session.makeSnapshot() == edited);
    EXPECT_EQ (f.engine().getLivePattern(), edited.livePattern);
    // The third redo brings back the channel pick, the newest of the three steps.
    ASSERT_TRUE (f.session.redo());
    EXPECT_EQ (f.engine().getRowChannel (SN), 5);
    EXPECT_FALSE (f.session.redo());
}

TEST (ProjectEditSession, UndoOfChaoticFillBringsTheFillBack)
{
    SessionFixture f;
    ASSERT_TRUE (f.engine().setChaoticFill (true));
    f.d.setParameter (ParameterIds::fillMode, 1.0f);
    // A chaotic fill is both an engine flag and the fillMode parameter. Recording once after both
    // are set puts them into one step, so a single undo has to restore the two together.
    f.session.recordGridEdit();
    const auto filled = f.session.makeSnapshot();
    ASSERT_TRUE (filled.chaoticFill);

    f.engine().setChaoticFill (false);
    f.d.setParameter (ParameterIds::fillMode, 0.0f);
    f.session.recordGridEdit();

    ASSERT_TRUE (f.session.undo());
    EXPECT_TRUE (f.engine().isChaoticFillOn());
    EXPECT_GT (f.processor().parameters.getRawParameterValue (ParameterIds::fillMode)->load(), 0.5f);
    EXPECT_EQ (f.engine().getFillBasePattern(), filled.fillBaseLive);
}

TEST (ProjectEditSession, ASlotIsComparedWithItsOwnPatternAfterAReorder)
{
    // The category goes into the pattern's own section field, which is text and has nothing to do
    // with the section index in the cases.
    const auto pattern = [] (const char* name, const char* category, const char* kick)
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = category;
        p.instruments[BD] = kick;
        return p;
    };

    SongMode::SectionedProject baseline;
    // Two patterns are called Intro and differ only in category, so a match by name alone would
    // pick the wrong one for slot 2.
    baseline.sections.resize (1);
    baseline.sections[0].sequence = { pattern ("Intro", "House", "x..."), pattern ("Verse", "House", "x.x."),
                                      pattern ("Intro", "Techno", "xxxx") };

    // The live patterns all have an empty kick row, so a match can only come from name and
    // category. A null expectedKick means that no reference may be found.
    struct Case { int section; int slot; Kadro::PatternData live; const char* expectedKick; };
    const Case cases[] = {
        { 0, 1, pattern ("Verse", "House", "...."), "x.x." },        // same place, same pattern
        { 0, 0, pattern ("Verse", "House", "...."), "x.x." },        // moved to the front: its own steps
        { 0, 1, pattern (" intro ", "HOUSE", "...."), "x..." },      // names compare trimmed, any case
        { 0, 2, pattern ("Intro", "Techno", "...."), "xxxx" },       // same name, other category
        { 0, 1, pattern ("Chorus", "House", "...."), nullptr },      // not in the baseline: nothing to revert to
        { 1, 0, pattern ("Intro", "House", "...."), nullptr },       // a section the baseline lacks
        { 0, -1, pattern ("Intro", "House", "...."), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.section) + "/" + juce::String (c.slot) + " " + c.live.name);
        const auto reference = baselinePatternFor (baseline, c.section, c.slot, c.live);

        if (c.expectedKick == nullptr)
        {
            EXPECT_FALSE (reference.has_value());
            // Skips the rest of the loop body, which reads the reference and would compare it with
            // a null text.
            continue;
        }

        ASSERT_TRUE (reference.has_value());
        EXPECT_EQ (reference->instruments.at (BD), c.expectedKick);
    }
}
