/*
 * Tests the step rows and patterns of the sequencer and the helpers that convert and compare them.
 * A pattern stores a row as text, with chances in a separate map; stepRowFromPattern joins the two
 * into a StepRow with fixed arrays of 32 steps and a length. Two kinds of equality are kept apart:
 * rowsEqual asks whether two rows play the same, while patternsEqual compares the stored fields
 * exactly. The rest covers silence, the blank starting pattern, the velocity grid and small map,
 * text and list helpers.
 */
#include <gtest/gtest.h>

#include "core/model/ModelText.h"
#include "core/model/PatternData.h"

namespace
{
// Replaces the whole instruments map but keeps the name and category of the init pattern. Because
// of that, a pattern made here with only rests still counts as the blank init pattern.
Kadro::PatternData patternWithRows (std::map<int, juce::String> rows)
{
    auto pattern = makeInitPattern();
    pattern.instruments = std::move (rows);
    return pattern;
}
} // namespace

TEST (StepRow, NewRowIsSixteenRestsAtFullChance)
{
    const StepRow row;
    EXPECT_EQ (row.length, 16);
    // Runs over all 32 slots, not just the 16 in use, since a row that is made longer later brings
    // the hidden ones into play.
    for (size_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ (row.velocity[i], 0);
        EXPECT_EQ (row.chance[i], 100);
        EXPECT_TRUE (row.subHits[i].empty());
    }

    StepRow changed;
    changed.chance.fill (5);
    fillDefaultChances (changed);
    EXPECT_EQ (changed, row);
}

TEST (StepRow, SubHitListRefusesMoreThanNine)
{
    SubHitList list;
    for (int i = 0; i < maxSubHitsPerStep; ++i)
        EXPECT_TRUE (list.add (110));
    // The tenth entry is refused and the list stays as it was: still nine long, with 110 and not
    // 70 at the end.
    EXPECT_FALSE (list.add (70));
    EXPECT_EQ (list.size(), 9);
    EXPECT_EQ (list[8], 110);
}

TEST (StepRow, RowsEqualComparesWhatPlays)
{
    StepRow plain;
    plain.velocity[3] = 110;

    StepRow withLoneSubHit = plain;
    // A single sub-hit with the step's own velocity sounds like the plain step, so the two are
    // equal. With 70 instead of 110 they differ, and two sub-hits are a ratchet even when both
    // have the step's velocity.
    withLoneSubHit.subHits[3] = { 110 };
    EXPECT_TRUE (rowsEqual (plain, withLoneSubHit));
    EXPECT_TRUE (rowsEqual (withLoneSubHit, plain));

    StepRow loneSubHitDiffers = plain;
    loneSubHitDiffers.subHits[3] = { 70 };
    EXPECT_FALSE (rowsEqual (plain, loneSubHitDiffers));

    StepRow ratchet = plain;
    ratchet.subHits[3] = { 110, 110 };
    EXPECT_FALSE (rowsEqual (plain, ratchet));

    // A rest is a rest whatever its sub-hits hold.
    StepRow restWithSubHits;
    restWithSubHits.subHits[5] = { 0, 110 };
    EXPECT_TRUE (rowsEqual (StepRow {}, restWithSubHits));

    // Steps past a row's length count as rests, but chances count whatever the length.
    StepRow longRow;
    longRow.length = 24;
    StepRow shortRowWithHiddenHit;
    shortRowWithHiddenHit.velocity[20] = 110;
    // Steps are compared up to the longer length, here 24. Step 20 is a rest in the long row and
    // lies past the end of the 16-step row, so its 110 is not heard and both count as rests.
    EXPECT_TRUE (rowsEqual (longRow, shortRowWithHiddenHit));

    StepRow hiddenChance;
    hiddenChance.chance[20] = 50;
    // Step 20 lies within the 24 compared steps, so a chance of 50 against 100 counts although one
    // row ends at 16.
    EXPECT_FALSE (rowsEqual (longRow, hiddenChance));
    EXPECT_TRUE (rowsEqual (StepRow {}, hiddenChance));   // both 16 long: step 20 is not compared

    StepRow chanceDiffers;
    chanceDiffers.chance[0] = 95;
    EXPECT_FALSE (rowsEqual (StepRow {}, chanceDiffers));
}

TEST (PatternData, StepRowFromPatternCopiesChancesOverTheRow)
{
    auto pattern = patternWithRows ({ { SN, "x...x..." } });
    // The list may be shorter than the row: steps 0 to 4 take these five values and the others
    // stay at 100. The row text has only 8 steps, yet the resulting length is 16.
    pattern.probabilities[SN] = { 50, 100, 100, 100, 25 };
    pattern.probabilities[BD] = { 5 };

    const auto snare = stepRowFromPattern (pattern, SN);
    EXPECT_EQ (snare.velocity[0], 110);
    EXPECT_EQ (snare.velocity[4], 110);
    EXPECT_EQ (snare.chance[0], 50);
    EXPECT_EQ (snare.chance[4], 25);
    EXPECT_EQ (snare.chance[5], 100);
    EXPECT_EQ (snare.length, 16);

    // No row text: a new row, whatever chances the pattern holds for it.
    EXPECT_EQ (stepRowFromPattern (pattern, BD), StepRow {});
    EXPECT_EQ (patternRowSteps (pattern, SN), snare);

    pattern.probabilities[SN] = std::vector<int> (40, 35);   // longer than a row: the first 32 count
    const auto clipped = stepRowFromPattern (pattern, SN);
    // The last slot, 31, is filled although the row is 16 long, so chances are copied without
    // regard to the length.
    EXPECT_EQ (clipped.chance[31], 35);
}

TEST (PatternData, PatternsEqualComparesEveryField)
{
    const auto base = patternWithRows ({ { BD, "x..." } });
    EXPECT_TRUE (patternsEqual (base, base));

    // Each entry changes a single field. The name gains only a trailing blank and the row text
    // only another case, which is enough: nothing is trimmed or normalised here.
    const std::vector<std::pair<const char*, std::function<void (Kadro::PatternData&)>>> changes = {
        { "name",      [] (auto& p) { p.name = "Init "; } },
        { "category",  [] (auto& p) { p.section = "User"; } },
        { "tag order", [] (auto& p) { p.tags = { "b", "a" }; } },
        { "row text",  [] (auto& p) { p.instruments[BD] = "X..."; } },
        { "chances",   [] (auto& p) { p.probabilities[BD] = { 50 }; } },
        { "division",  [] (auto& p) { p.clock_divisions[BD] = 2; } },
        { "layer",     [] (auto& p) { p.note_layers[BD] = { 36 }; } },
        { "mapping",   [] (auto& p) { p.note_mappings[BD] = 36; } },
        { "repeats",   [] (auto& p) { p.repeatCount = 2; } },
    };

    // Gives the pattern two tags, so that the "tag order" entry differs in their order and in
    // nothing else.
    auto tagged = base;
    tagged.tags = { "a", "b" };

    for (const auto& [what, change] : changes)
    {
        auto changed = tagged;
        change (changed);
        EXPECT_FALSE (patternsEqual (tagged, changed)) << what;
    }
}

TEST (PatternData, SilenceAndTheBlankInitPattern)
{
    EXPECT_TRUE (patternIsSilent (makeInitPattern()));
    EXPECT_TRUE (isBlankInitPattern (makeInitPattern()));

    struct Case { const char* label; Kadro::PatternData pattern; bool silent; bool blankInit; };
    auto padded = makeInitPattern();
    padded.name = " Init\t";
    padded.section = " Basic Patterns ";

    auto lowerCase = makeInitPattern();
    lowerCase.name = "init";

    auto otherCategory = makeInitPattern();
    otherCategory.section = "User";

    auto hitOnStep17 = patternWithRows ({ { BD, "................x" } });   // 17 steps: the hit is in use

    // Blank init means silent, with the name "Init" and the category "Basic Patterns" once blanks
    // around them are trimmed; case counts. A bracket group of rests is still silent. Key 9 is no
    // drum row, but a hit in it keeps the pattern from being silent.
    const Case cases[] = {
        { "one hit",           patternWithRows ({ { BD, "x" } }),         false, false },
        { "only rests",        patternWithRows ({ { BD, "...." }, { SN, "[..]" } }), true, true },
        { "padded names",      padded,                                    true, true },
        { "lower-case name",   lowerCase,                                 true, false },
        { "other category",    otherCategory,                             true, false },
        { "hit on step 17",    hitOnStep17,                                 false, false },
        { "non-row entry",     patternWithRows ({ { 9, "x" } }),          false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (patternIsSilent (c.pattern), c.silent);
        EXPECT_EQ (isBlankInitPattern (c.pattern), c.blankInit);
    }
}

TEST (PatternData, VelocityGridTakesTheLongestRow)
{
    EXPECT_EQ (patternVelocityGrid (makeInitPattern()).stepCount, 16);

    // The SN text is 24 steps long, one 'g' and 23 rests, and sets the step count; the one-step OH
    // row doesn't shorten it. Key 7 would have made it 32. The letters stand for velocities: 'g'
    // is 70, 'x' 110 and 'a' 127.
    const auto grid = patternVelocityGrid (patternWithRows ({
        { SN, "g" + juce::String::repeatedString (".", 23) },
        { OH, "a" },
        { 7, juce::String::repeatedString ("x", 32) },   // not a row: skipped
    }));

    EXPECT_EQ (grid.stepCount, 24);
    EXPECT_EQ (grid.velocity[SN][0], 70);
    EXPECT_EQ (grid.velocity[OH][0], 127);
    EXPECT_EQ (grid.velocity[BD][0], 0);

    // 40 steps are cut to the 32 a row can hold, and the last one kept still has its hit.
    const auto longest = patternVelocityGrid (patternWithRows ({ { BD, juce::String::repeatedString ("x", 40) } }));
    EXPECT_EQ (longest.stepCount, 32);
    EXPECT_EQ (longest.velocity[BD][31], 110);
}

TEST (PatternData, SmallHelpers)
{
    std::map<int, Kadro::PatternData> cache { { 1, makeInitPattern() }, { 2, makeInitPattern() } };
    eraseMapEntriesWithKey (cache, 1);
    // Erasing a key that isn't there leaves the map alone.
    eraseMapEntriesWithKey (cache, 5);
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_EQ (cache.count (2), 1u);

    // Only blanks at the ends are dropped; one inside the word or a different case makes the texts
    // differ.
    EXPECT_TRUE (trimmedEquals (" Init\n", "Init"));
    EXPECT_FALSE (trimmedEquals ("In it", "Init"));
    EXPECT_FALSE (trimmedEquals ("init", "Init"));

    // A negative number such as -1 is sorted in like any other and not dropped.
    EXPECT_EQ (sortedUnique ({ 42, 36, 42, -1, 36 }), (std::vector<int> { -1, 36, 42 }));
    EXPECT_TRUE (sortedUnique ({}).empty());
}
