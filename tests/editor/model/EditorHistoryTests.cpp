/*
 * Pushes small snapshots into an EditorHistory and checks which ones come back, in which order,
 * and how many entries each stack holds. The caller passes its live state to undo and redo, which
 * hand back the state to show and move the live one to the other stack. Pushing depends on
 * snapshot equality, because a state equal to the current one adds no step, so the last test pins
 * down which differences count.
 */
#include <gtest/gtest.h>

#include "core/model/InstrumentRow.h"
#include "editor/EditorHistory.h"

namespace
{
    /** A snapshot told apart by its selected slot. */
    EditorSnapshot numbered (int n)
    {
        EditorSnapshot s;
        s.selectedSlot = n;
        return s;
    }

    // The equality cases index sections[0].sequence[0] and sections[1], so both sections and the
    // first one's single pattern must exist.
    SongMode::SectionedProject twoSections()
    {
        SongMode::SectionedProject project;
        project.sections.resize (2);
        project.sections[0].name = "Section 1";
        project.sections[1].name = "Verse";
        Kadro::PatternData pattern;
        pattern.name = "Beat";
        pattern.instruments[BD] = "x...x...x...x...";
        project.sections[0].sequence = { pattern };
        return project;
    }
}

TEST (EditorHistory, KeepsSixtyFourStepsAndDropsTheOldest)
{
    EditorHistory history;
    for (int i = 0; i <= 65; ++i)   // the first push only sets the current state
        history.push (numbered (i));

    // The 66 pushes make 0 the current state and then stack 0 to 64, which is 65 entries. The
    // limit of 64 drops state 0 and leaves 1 to 64.
    EXPECT_EQ (history.getNumUndo(), 64u);

    EditorSnapshot result;
    std::vector<int> seen;
    auto live = numbered (65);
    // Each restored state becomes the live one for the next undo, so every round moves one entry
    // to redo. The loop ends when undo finds its stack empty and returns false.
    while (history.undo (live, result))
    {
        seen.push_back (result.selectedSlot);
        live = result;
    }

    ASSERT_EQ (seen.size(), 64u);
    EXPECT_EQ (seen.front(), 64);
    EXPECT_EQ (seen.back(), 1) << "state 0 was the 65th entry back and went first";
    EXPECT_EQ (history.getNumRedo(), 64u);
}

TEST (EditorHistory, UndoRedoAndANewEditEmptiesRedo)
{
    EditorHistory history;
    history.push (numbered (0));
    history.push (numbered (1));
    history.push (numbered (1));   // equal to the current state: ignored
    history.push (numbered (2));
    // Pushing 1 stacked 0, and pushing 2 stacked 1; the repeated 1 in between added nothing.
    EXPECT_EQ (history.getNumUndo(), 2u);

    EditorSnapshot result;
    ASSERT_TRUE (history.undo (numbered (2), result));
    EXPECT_EQ (result.selectedSlot, 1);
    EXPECT_EQ (history.getNumRedo(), 1u);

    ASSERT_TRUE (history.redo (numbered (1), result));
    EXPECT_EQ (result.selectedSlot, 2);
    EXPECT_EQ (history.getNumRedo(), 0u);

    ASSERT_TRUE (history.undo (numbered (2), result));
    // Makes the restored state 1 the current one, so that pushing 7 stacks 1 on top of 0. The last
    // undo of this test needs 1 as the top entry.
    history.setCurrent (result);
    history.push (numbered (7));
    EXPECT_EQ (history.getNumRedo(), 0u) << "a push after an undo empties redo";
    EXPECT_FALSE (history.redo (numbered (7), result));

    // the live state already equals the popped entry: restored without growing redo
    const auto redoBefore = history.getNumRedo();
    ASSERT_TRUE (history.undo (numbered (1), result));
    EXPECT_EQ (result.selectedSlot, 1);
    EXPECT_EQ (history.getNumRedo(), redoBefore);
}

TEST (EditorHistory, EmptyStacksChangeNothingAndPopUndoIfEqual)
{
    EditorHistory history;
    EditorSnapshot result = numbered (42);
    EXPECT_FALSE (history.undo (numbered (0), result));
    EXPECT_FALSE (history.redo (numbered (0), result));
    // A failed undo or redo leaves the caller's result untouched, so it still holds 42.
    EXPECT_EQ (result.selectedSlot, 42);
    EXPECT_FALSE (history.isInitialised());

    history.push (numbered (0));
    history.push (numbered (1));
    // The stack holds only state 0 here. Asking for 5 must leave it there, and asking for 0 takes
    // it off without restoring anything.
    EXPECT_FALSE (history.popUndoIfEqual (numbered (5)));
    EXPECT_TRUE (history.popUndoIfEqual (numbered (0)));
    EXPECT_EQ (history.getNumUndo(), 0u);

    // Gives reset an undo entry to clear, so the zero below is its doing.
    history.push (numbered (2));
    history.reset (numbered (9));
    EXPECT_EQ (history.getNumUndo(), 0u);
    EXPECT_EQ (history.getCurrent().selectedSlot, 9);
}

TEST (EditorSnapshot, EqualityFollowsTheHistorysRules)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorSnapshot&)> change;
        bool equal;
    };

    const std::vector<Case> cases {
        { "first section named Init is Section 1", [] (EditorSnapshot& s) { s.project.sections[0].name = " Init "; }, true },
        { "a second section named Init is not", [] (EditorSnapshot& s) { s.project.sections[1].name = "Init"; }, false },
        { "humanize 0.501 vs 0.499 (both 50 %)", [] (EditorSnapshot& s) { s.project.sections[0].humanize = 0.501f; }, true },
        { "humanize 0.51", [] (EditorSnapshot& s) { s.project.sections[0].humanize = 0.51f; }, false },
        { "drift beyond 1 is 100 %", [] (EditorSnapshot& s) { s.project.sections[0].drift = 7.0f; }, false },
        { "repeat 0 equals 1", [] (EditorSnapshot& s) { s.project.sections[0].repeatCount = 0; }, true },
        { "repeat 2", [] (EditorSnapshot& s) { s.project.sections[0].repeatCount = 2; }, false },
        { "speed 7 equals 4", [] (EditorSnapshot& s) { s.project.sections[1].speedIndex = 7; }, true },
        { "playback mode only", [] (EditorSnapshot& s) { s.project.sectionPlaybackMode = 1; }, true },
        { "active index -1 is 0", [] (EditorSnapshot& s) { s.project.activeSectionIndex = -1; }, true },
        { "active index 1", [] (EditorSnapshot& s) { s.project.activeSectionIndex = 1; }, false },
        { "chain pattern repeat 0 equals 1", [] (EditorSnapshot& s) { s.project.sections[0].sequence[0].repeatCount = 0; }, true },
        { "chain pattern repeat 3", [] (EditorSnapshot& s) { s.project.sections[0].sequence[0].repeatCount = 3; }, false },
        { "a step", [] (EditorSnapshot& s) { s.project.sections[0].sequence[0].instruments[BD] = "x..............."; }, false },
        { "live pattern", [] (EditorSnapshot& s) { s.livePattern.name = "Other"; }, false },
        { "fill base present in one", [] (EditorSnapshot& s) { s.fillBaseLive = Kadro::PatternData(); }, false },
        { "a row channel (channel picks are undoable)", [] (EditorSnapshot& s) { s.rowChannels[SN] = 3; }, false },
    };

    // The base values are picked for the cases: 0.499 rounds to 50 % just as 0.501 does, while
    // 0.51 gives 51 %, and the second section has speedIndex 4 because 7 has to compare as 4.
    EditorSnapshot base;
    base.project = twoSections();
    base.project.sections[0].humanize = 0.499f;
    base.project.sections[1].speedIndex = 4;

    for (const auto& c : cases)
    {
        // A fresh copy for each case, so one change alone decides the result and nothing carries
        // over to the next.
        auto changed = base;
        c.change (changed);
        EXPECT_EQ (changed == base, c.equal) << c.what;
    }

    // without sections both sides compare as their sanitised copies
    EditorSnapshot empty, defaulted;
    defaulted.project.sections.resize (1);
    EXPECT_TRUE (empty == defaulted);
}
