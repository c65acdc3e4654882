/*
 * Drives a PatternEngine through its public calls and compares what it reports with values worked
 * out by hand. Loading a pattern fills the live rows and, unless loadPatternPair is given a second
 * pattern, the reference too; edits then touch the live side, and the added, removed and changed
 * marks come from comparing the two. Each test builds its own EngineHarness, so nothing carries
 * over between tests. Inside a test the calls share one engine, so an expectation depends on the
 * edits and loads above it, and moving a line can change its meaning.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/EngineTestSupport.h"
#include "data/PatternLibrary.h"

namespace
{
    // Copies one step's sub-hits into a vector, which can be compared with a literal list. An
    // empty result means the step is silent or a single hit. The step is cast without a check, so
    // pass a real index: -1 would become a huge one.
    std::vector<int> subHitsOf (const StepRow& row, int step)
    {
        const auto& list = row.subHits[(size_t) step];
        return { list.begin(), list.end() };
    }
}

TEST (PatternEngine, SetStepVelocityCreatesTheRowAndMarksAddedSteps)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // No pattern has been loaded, so this one call has to make a 16-step row and put the hit in
    // it. The reference has nothing on step 3, which is what makes the step count as added.
    engine.setStepVelocity (SN, 3, 110);
    ASSERT_TRUE (engine.hasLiveRow (SN));
    EXPECT_EQ (engine.getRowLength (SN), 16);
    EXPECT_EQ (engine.getLiveRow (SN).velocity[3], 110);
    EXPECT_TRUE (engine.isStepAdded (SN, 3));

    // Velocity 0 takes the hit away, so live and reference agree again and the mark goes.
    engine.setStepVelocity (SN, 3, 0);
    EXPECT_FALSE (engine.isStepAdded (SN, 3));

    // Outside the row's 16 steps only the row is created.
    engine.setStepVelocity (CH, 20, 110);
    EXPECT_TRUE (engine.hasLiveRow (CH));
    EXPECT_FALSE (engine.rowHasHits (CH));
    // The velocity array reaches past the row's length, so index 20 can be read and shows that the
    // 110 was dropped, not stored out of sight.
    EXPECT_EQ (engine.getLiveRow (CH).velocity[20], 0);

    // A hit the reference also has is not "added".
    engine.loadPattern (patternWithRows ({ { BD, "x..............." } }));
    // The load replaced live and reference alike, so both have a hit on step 0. Raising it from
    // 110 to 127 changes its loudness, and "added" looks at whether there is a hit.
    engine.setStepVelocity (BD, 0, 127);
    EXPECT_FALSE (engine.isStepAdded (BD, 0));
}

TEST (PatternEngine, EditsOfRowsOutsideTheSixChangeNothing)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." } }));
    // The comparison further down covers the whole pattern, so a stray row or a changed name would
    // show up as well as a changed step.
    const auto before = engine.getLivePattern();

    // -1 and 6 sit right beside the valid rows 0 to 5; 7 and 1000 lie further out.
    for (const int row : { -1, 6, 7, 1000 })
    {
        SCOPED_TRACE (row);
        engine.setStepVelocity (row, 0, 110);
        engine.adjustStepHits (row, 1, 2);
        EXPECT_FALSE (engine.hasLiveRow (row));
    }

    EXPECT_EQ (engine.getLivePattern(), before);

    // the fill counts only real rows: nothing to add where there was nothing
    ASSERT_TRUE (engine.setChaoticFill (true));
    for (const auto& [row, steps] : engine.getLivePattern().instruments)
        EXPECT_TRUE (isInstrumentRow (row)) << row;
}

TEST (PatternEngine, SetStepVelocityZeroClearsSubHits)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "3..............." } }));

    // The notation 3 loads as three sub-hits of 110. A new step velocity of 70 does not rescale
    // them, because sub-hits carry velocities of their own.
    engine.setStepVelocity (BD, 0, 70);
    EXPECT_EQ (subHitsOf (engine.getLiveRow (BD), 0), (std::vector<int> { 110, 110, 110 })) << "a hit keeps its sub-hits";

    // A negative velocity counts as 0. The sub-hits have to go with it, or the step would be
    // silent by its velocity and still hold a ratchet.
    engine.setStepVelocity (BD, 0, -5);
    EXPECT_EQ (engine.getLiveRow (BD).velocity[0], 0);
    EXPECT_TRUE (subHitsOf (engine.getLiveRow (BD), 0).empty());
}

TEST (PatternEngine, AdjustStepHitsWalksThroughRatchets)
{
    EngineHarness h;
    auto& engine = *h.engine;

    struct Step { int delta; int velocity; std::vector<int> subHits; };
    // Every entry starts from the state the one before it left, so the order matters. The hit
    // count runs 1, 2, 9, 9, 1, 2, 1, 0, 9, 0. A count of 1 is a plain velocity without sub-hits;
    // from 2 up each hit is listed. The two extreme deltas must end at the limits 9 and 0.
    const Step walk[] = {
        { +1, 110, {} },
        { +1, 110, { 110, 110 } },
        { +7, 110, { 110, 110, 110, 110, 110, 110, 110, 110, 110 } },
        { +1, 110, { 110, 110, 110, 110, 110, 110, 110, 110, 110 } },    // 9 is the most
        { -8, 110, {} },
        { +1, 110, { 110, 110 } },
        { -1, 110, {} },
        { -5, 0, {} },
        { std::numeric_limits<int>::max(), 110, { 110, 110, 110, 110, 110, 110, 110, 110, 110 } },
        { std::numeric_limits<int>::min(), 0, {} },
    };

    for (const auto& step : walk)
    {
        SCOPED_TRACE (step.delta);
        engine.adjustStepHits (D1, 5, step.delta);
        const auto row = engine.getLiveRow (D1);
        EXPECT_EQ (row.velocity[5], step.velocity);
        EXPECT_EQ (subHitsOf (row, 5), step.subHits);
        // No pattern was loaded, so the reference has no hit here and the step is "added" exactly
        // while it sounds.
        EXPECT_EQ (engine.isStepAdded (D1, 5), step.velocity > 0);
    }

    // A ratchet grows from its own sub-hits and keeps a single hit's velocity.
    engine.loadPattern (patternWithRows ({ { SN, "[gx]g.............." } }));
    // Step 0 holds 70 and 110. The third sub-hit comes out as 70, so it does not simply repeat the
    // last one.
    engine.adjustStepHits (SN, 0, 1);
    EXPECT_EQ (subHitsOf (engine.getLiveRow (SN), 0), (std::vector<int> { 70, 110, 70 }));
    // A single soft hit of 70 splits into two of 70, not into two at the default 110.
    engine.adjustStepHits (SN, 1, 1);
    EXPECT_EQ (subHitsOf (engine.getLiveRow (SN), 1), (std::vector<int> { 70, 70 }));
    EXPECT_EQ (engine.getLiveRow (SN).velocity[1], 70);
}

TEST (PatternEngine, SetStepChanceAcceptsMultiplesOfFive)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "x..............." } }));

    // 42 is no multiple of five; 105 and -5 are, but fall outside 0 to 100. After a refusal the
    // chance is still the 100 it was loaded with.
    EXPECT_FALSE (engine.setStepChance (BD, 0, 42));
    EXPECT_FALSE (engine.setStepChance (BD, 0, 105));
    EXPECT_FALSE (engine.setStepChance (BD, 0, -5));
    EXPECT_EQ (engine.getLiveRow (BD).chance[0], 100);

    // The result says whether something changed, so the same value a second time gives false
    // although it is valid.
    EXPECT_TRUE (engine.setStepChance (BD, 0, 45));
    EXPECT_FALSE (engine.setStepChance (BD, 0, 45)) << "unchanged";
    EXPECT_EQ (engine.getLiveRow (BD).chance[0], 45);

    // Step 16 is the first one past a 16-step row. Unlike setStepVelocity, this call does not
    // create a missing row, so SN is refused.
    EXPECT_FALSE (engine.setStepChance (BD, 16, 50)) << "beyond the row";
    EXPECT_FALSE (engine.setStepChance (SN, 0, 50)) << "no such row";

    // One chance other than 100 makes the built pattern list the chances of the whole row, 16
    // entries with 45 in front.
    const auto live = engine.getLivePattern();
    ASSERT_EQ (live.probabilities.count (BD), 1u);
    EXPECT_EQ (live.probabilities.at (BD).size(), 16u);
    EXPECT_EQ (live.probabilities.at (BD)[0], 45);
}

TEST (PatternEngine, RevertAndChangeMarks)
{
    EngineHarness h;
    auto& engine = *h.engine;
    auto pattern = patternWithRows ({ { BD, "x...3..........." } });
    engine.loadPattern (pattern);

    EXPECT_FALSE (engine.isStepChanged (BD, 0));
    EXPECT_FALSE (engine.revertStep (BD, 0)) << "nothing to revert";

    // Removing needs a hit in the reference and none in the live row. Step 1, checked below, is
    // empty on both sides and so is not "removed".
    engine.setStepVelocity (BD, 0, 0);
    EXPECT_TRUE (engine.isStepRemoved (BD, 0));
    EXPECT_TRUE (engine.isStepChanged (BD, 0));
    EXPECT_TRUE (engine.revertStep (BD, 0));
    EXPECT_EQ (engine.getLiveRow (BD).velocity[0], 110);
    EXPECT_FALSE (engine.isStepRemoved (BD, 0));
    EXPECT_FALSE (engine.isStepRemoved (BD, 1)) << "the reference has no hit there";

    // Three sub-hits become four. The step's hit is still there, so the change shows in the
    // sub-hits, and the revert has to bring back the list of three.
    engine.adjustStepHits (BD, 4, 1);
    EXPECT_TRUE (engine.isStepChanged (BD, 4));
    EXPECT_TRUE (engine.revertStep (BD, 4));
    EXPECT_EQ (subHitsOf (engine.getLiveRow (BD), 4), (std::vector<int> { 110, 110, 110 }));

    // Step 8 has no hit in either pattern, yet a chance of 50 is enough to mark it changed.
    engine.setStepChance (BD, 8, 50);
    EXPECT_TRUE (engine.isStepChanged (BD, 8));
    EXPECT_TRUE (engine.revertStep (BD, 8));
    EXPECT_EQ (engine.getLiveRow (BD).chance[8], 100);

    // A row the reference lacks: the step is cleared and its chance reset.
    engine.setStepVelocity (OH, 2, 110);
    // The velocity has to be set first: it creates the OH row, without which setStepChance would
    // refuse.
    engine.setStepChance (OH, 2, 35);
    EXPECT_TRUE (engine.isStepAdded (OH, 2));
    EXPECT_TRUE (engine.revertStep (OH, 2));
    const auto oh = engine.getLiveRow (OH);
    EXPECT_EQ (oh.velocity[2], 0);
    EXPECT_EQ (oh.chance[2], 100);
    EXPECT_FALSE (engine.isStepAdded (OH, 2));

    // Indexes outside the row give false instead of being used to look up a step.
    EXPECT_FALSE (engine.revertStep (BD, 32));
    EXPECT_FALSE (engine.isStepChanged (BD, -1));
}

TEST (PatternEngine, ResetLiveToReference)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto pattern = patternWithRows ({ { BD, "x...x...x...x..." } });
    engine.loadPattern (pattern);

    // One edit adds a row the reference lacks, the other empties a step it has, so the reset must
    // both drop and restore.
    engine.setStepVelocity (SN, 4, 110);
    engine.setStepVelocity (BD, 0, 0);
    engine.resetLiveToReference();

    EXPECT_FALSE (engine.hasLiveRow (SN));
    EXPECT_FALSE (engine.isStepAdded (SN, 4));
    EXPECT_EQ (engine.getLivePattern().instruments, pattern.instruments);
}

TEST (PatternEngine, LoadingNamesThePatternAndBuildsItBack)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto unnamed = patternWithRows ({ { BD, "x..............." } }, "", "");
    // With index -1 and no name of its own, the pattern gets the fallback name.
    engine.loadPatternPair (unnamed, std::nullopt, -1);
    EXPECT_EQ (engine.getLivePattern().name, "Custom Pattern");

    // An unnamed pattern from library index 5 takes that pattern's name and category;
    // an index past the library names nothing.
    const auto fifth = loadBuiltinPatterns().at (5);
    engine.loadPatternPair (unnamed, std::nullopt, 5);
    EXPECT_EQ (engine.getLivePattern().name, fifth.name);
    EXPECT_EQ (engine.getLivePattern().section, fifth.section);
    EXPECT_EQ (engine.getLivePattern().instruments, unnamed.instruments) << "the rows stay the loaded ones";

    // The library size is one past the last valid index, the closest value that must not be looked
    // up.
    engine.loadPatternPair (unnamed, std::nullopt, engine.getLibrarySize());
    EXPECT_EQ (engine.getLivePattern().name, "Custom Pattern");

    // The name "Unknown" is treated like no name at all, even with a section given.
    engine.loadPattern (patternWithRows ({ { BD, "x..............." } }, "Unknown", "Tests"));
    EXPECT_EQ (engine.getLivePattern().name, "Custom Pattern");

    auto groove = patternWithRows ({ { BD, "x.x.x.x.x.x.x.x.x.x.x.x." }, { CH, "xgxgxgxgxgxgxgxg" } }, "Groove", "Funk");
    // 12 repeats come back as 8, the most the engine keeps here, while the rows return exactly as
    // written. BD has 24 steps beside CH's 16, so each row keeps its own length.
    groove.repeatCount = 12;
    groove.clock_divisions[BD] = 5;
    engine.loadPattern (groove);

    const auto live = engine.getLivePattern();
    EXPECT_EQ (live.name, "Groove");
    EXPECT_EQ (live.section, "Funk");
    EXPECT_EQ (live.repeatCount, 8);
    EXPECT_EQ (live.instruments, groove.instruments);
    EXPECT_TRUE (live.probabilities.empty()) << "all chances are 100";
    EXPECT_TRUE (live.clock_divisions.empty()) << "the engine keeps no clock divisions";
    EXPECT_TRUE (engine.getClockDivisions().empty());
    EXPECT_EQ (engine.getRowLength (BD), 24);
    EXPECT_EQ (live.note_mappings.at (BD), 36);
    EXPECT_EQ (live.note_layers.at (CH), (std::vector<int> { 42 }));
}

TEST (PatternEngine, ReferencePatternKeepsTheLiveIdentity)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto live = patternWithRows ({ { BD, "x...x...x...x..." } }, "Edited", "Mine");
    const auto reference = patternWithRows ({ { BD, "x.......x......." } }, "Original", "Theirs");
    engine.loadPatternPair (live, reference, -1);

    // The rows come from the reference, the name and section from the live pattern. Live has hits
    // on 0, 4, 8 and 12, the reference on 0 and 8, so step 4 is added and step 0 is not.
    const auto built = engine.getReferencePattern();
    EXPECT_EQ (built.name, "Edited");
    EXPECT_EQ (built.section, "Mine");
    EXPECT_EQ (built.instruments.at (BD), "x.......x.......");
    EXPECT_TRUE (engine.isStepAdded (BD, 4));
    EXPECT_FALSE (engine.isStepAdded (BD, 0));
}

TEST (PatternEngine, RowStepAtBeatFollowsThePlayhead)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "x..............." }, { SN, "x.......................x......." } }));

    struct Case { int row; double beat; int step; };
    // A beat holds four steps, and the step wraps at the row's own length. For BD with 16 steps,
    // 3.99 gives 15.96 and so 15, while -0.25 gives -1, which wraps to 15. For SN with 32 steps,
    // beat 8 is step 32 and so 0 again. A beat that is not finite has no step and gives -1.
    const Case cases[] = {
        { BD, 4.0, 0 }, { BD, -0.25, 15 }, { BD, 3.99, 15 }, { BD, 0.5, 2 },
        { SN, 7.99, 31 }, { SN, 8.0, 0 },
        { OH, 1.0, 4 },    // an absent row counts 16 steps
        { BD, std::numeric_limits<double>::quiet_NaN(), -1 },
        { BD, std::numeric_limits<double>::infinity(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " beat " << c.beat);
        EXPECT_EQ (engine.getRowStepAtBeat (c.row, c.beat), c.step);
        EXPECT_EQ (engine.getRowStepsAtBeat (c.beat)[(size_t) c.row], c.step) << "all rows at once";
    }
}

TEST (PatternEngine, FindLibraryPatternIndex)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto builtin = loadBuiltinPatterns();
    // The indexes expected below come from the built-in list alone, so extra user patterns would
    // blur what a failure means.
    ASSERT_EQ (engine.getLibrarySize(), (int) builtin.size()) << "no user file in the test folder";

    // -2 stands for the init pattern and -1 for no match. The other patterns here have no rows, so
    // the lookup must go by name and section, and a blank name or section matches nothing.
    EXPECT_EQ (engine.findLibraryPatternIndex (makeInitPattern()), -2);
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, "  ", "Tests")), -1);
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, "Groove", "")), -1);
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, "Groove", "Funk")), -1);

    // Trimmed but case-sensitive.
    const auto& seventh = builtin.at (7);
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, " " + seventh.name + " ", seventh.section + " ")), 7);
    // This needs a pattern whose name has a lower-case letter; otherwise the upper-cased name
    // would be the same and be found.
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, seventh.name.toUpperCase(), seventh.section)), -1);
}

TEST (PatternEngine, GridViewCopiesRowsAndEveryMarkAtOnce)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "x...3...x...x..." }, { CH, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." } }));

    // Each edit produces a different kind of mark, so the comparison below meets marks that are
    // set as well as clear ones. Step 30 checks that marks reach past the first 16 steps.
    engine.setStepVelocity (BD, 0, 0);      // removed
    engine.setStepVelocity (BD, 2, 127);    // added
    engine.adjustStepHits (BD, 4, 1);       // changed ratchet
    engine.setStepChance (CH, 30, 40);      // changed chance, beyond 16
    engine.setStepVelocity (SN, 5, 70);     // a row the reference lacks

    const auto view = engine.getGridView();
    // The longest row decides the width: CH has 32 steps, BD and SN have 16.
    EXPECT_EQ (view.stepsShown(), 32);

    // The view is held against the single-step queries for every row and step, absent rows and
    // steps past a row's end included, so the two ways of asking cannot drift apart.
    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& r = view.rows[(size_t) row];
        EXPECT_EQ (r.present, engine.hasLiveRow (row)) << row;
        EXPECT_EQ (r.steps, engine.getLiveRow (row)) << row;

        for (int step = 0; step < maxStepsPerRow; ++step)
        {
            EXPECT_EQ (PatternGridView::has (r.added, step), engine.isStepAdded (row, step)) << row << "/" << step;
            EXPECT_EQ (PatternGridView::has (r.removed, step), engine.isStepRemoved (row, step)) << row << "/" << step;
            EXPECT_EQ (PatternGridView::has (r.changed, step), engine.isStepChanged (row, step)) << row << "/" << step;
            EXPECT_EQ (PatternGridView::has (r.chaos, step), engine.isChaosStep (row, step)) << row << "/" << step;
        }
    }

    // The first pass ran before the fill was switched on, so the chaos marks are compared again
    // with a fresh view; the earlier one is a copy and would not follow.
    ASSERT_TRUE (engine.setChaoticFill (true));
    const auto fill = engine.getGridView();
    for (int row = 0; row < numInstrumentRows; ++row)
        for (int step = 0; step < maxStepsPerRow; ++step)
            EXPECT_EQ (PatternGridView::has (fill.rows[(size_t) row].chaos, step), engine.isChaosStep (row, step));

    EXPECT_EQ (PatternEngine().getGridView().stepsShown(), 16) << "rows of 16 or no rows show 16 columns";
}
