/*
 * Checks the generator that rewrites the end of a pattern into a fill, and the engine switch that
 * puts such a fill in place of the live pattern. The ChaosVariant tests call makeChaosVariant and
 * its helpers on their own: the result depends on category, name, row, row text and step through a
 * hash, so equal input gives equal fills. The ChaoticFill tests run a whole engine, where turning
 * the fill on keeps the pattern before it as the base and turning it off restores that base.
 */
#include <gtest/gtest.h>

#include "core/ChaosVariant.h"
#include "core/EngineTestSupport.h"
#include "core/model/StepRowNotation.h"

namespace
{
    /** The tokens of a canonical row text, so steps can be compared one by one. */
    std::vector<juce::String> tokensOf (const juce::String& text)
    {
        // One token stands for one step: "x[gx]." gives "x", "[gx]" and ".". Indexing the text
        // itself would go wrong after the first ratchet, since "[gx]" takes four characters.
        std::vector<juce::String> tokens;

        for (int i = 0; i < text.length(); ++i)
        {
            if (text[i] == '[')
            {
                // Relies on each '[' having its ']', as canonical text does.
                const int close = text.indexOfChar (i, ']');
                tokens.push_back (text.substring (i, close + 1));
                // The loop's own increment then moves past the bracket.
                i = close;
            }
            else
            {
                tokens.push_back (text.substring (i, i + 1));
            }
        }

        return tokens;
    }
}

TEST (ChaosVariant, HashMatchesTheReferenceFnv)
{
    struct Case { const char* category; const char* name; int row, step, salt; const char* text; uint32_t hash; };
    // The last name and category hold characters beyond ASCII, which checks that text is hashed
    // the same way as in the reference. Their literals are split because a hex escape swallows the
    // hex digits after it, here the "b" and "e" of "ber" and the final "e".
    const Case cases[] = {
        { "Funk", "Groove", 1, 13, 103, "....x.......x...", 1950350686u },
        { "Basic Patterns", "Init", 0, 0, 177, "x...............", 2295202159u },
        { "", "", -1, -7, 81, "", 396100452u },
        { "\xc3\x9c" "ber", "Stra\xc3\x9f" "e", 5, 31, 195, "[gxa]3.x", 1608811019u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // fromUTF8 is needed for the bytes above 127; the plain char constructor of juce::String
        // is meant for ASCII.
        const auto pattern = patternWithRows ({}, juce::String::fromUTF8 (c.name), juce::String::fromUTF8 (c.category));
        EXPECT_EQ (chaosHash (pattern, c.row, c.text, c.step, c.salt), c.hash);
    }
}

// The same rows go in under two names, and the fills differ because name and category feed the
// hash. Hits can be added, split or removed. In the second case row D1 gains a ghost at step 17,
// one step before its tail of 18..23.
TEST (ChaosVariant, RowsMatchTheReferenceGenerator)
{
    // Expected texts from tools/reference/chaos_reference.py, a second implementation.
    const std::map<int, juce::String> rows {
        { BD, "x...x...x...x..." }, { SN, "....x..g....x..g" }, { D1, "x.x.x.x.x.x.x.x.x.x.x.x." },
        { D2, "..3...[gx]...x..." }, { CH, "xxxxxxxxxxxxxxxx" }, { OH, "..x...x...x...x.x...x...x...x..." },
    };

    struct Case { const char* category; const char* name; std::map<int, juce::String> expected; };
    const Case cases[] = {
        { "Funk", "Groove", {
            { BD, "x...x...x...[gxgx]..." }, { SN, "....x..g....xg.g" }, { D1, "x.x.x.x.x.x.x.x.x.[ggx]..g.g" },
            { D2, "..3...[gx]...x...g." }, { CH, "xxxxxxxxxxxx..g." }, { OH, "..x...x...x...x.x...x...[ggx]...[gx]..." } } },
        { "Breakbeats", "Amen", {
            { BD, "x...x...x...[xg]..." }, { SN, "....x..g....xg.g" }, { D1, "x.x.x.x.x.x.x.x.xg.g.g[gx]g" },
            { D2, "..3...[gx]...x....g" }, { CH, "xxxxxxxxxxxxx.x." }, { OH, "..x...x...x...x.x...x...[ggxgx]...x..." } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto variant = makeChaosVariant (patternWithRows (rows, c.name, c.category));

        for (const auto& [row, text] : c.expected)
            EXPECT_EQ (variant.instruments.at (row), text) << "row " << row;
    }
}

// The low part of the seed picks the shape: 5 and 11 give the same five sub-hits, and both leave 5
// when divided by 6. The step's velocity must follow its first sub-hit, so for seed 0 it is 70,
// not the louder 127.
TEST (ChaosVariant, RatchetShapes)
{
    struct Case { uint32_t seed; std::vector<int> subHits; };
    const Case cases[] = {
        { 0, { 70, 127 } }, { 1, { 127, 70 } }, { 2, { 70, 70, 127 } }, { 3, { 127, 70, 127 } },
        { 4, { 70, 127, 70, 127 } }, { 5, { 70, 70, 127, 70, 127 } }, { 11, { 70, 70, 127, 70, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        StepRow row;
        setChaosRatchet (row, 3, 127, 70, c.seed);
        EXPECT_EQ (std::vector<int> (row.subHits[3].begin(), row.subHits[3].end()), c.subHits);
        EXPECT_EQ (row.velocity[3], c.subHits.front());
    }

    StepRow row;
    setChaosRatchet (row, 16, 127, 70, 0);   // beyond the row's 16 steps
    // An empty list of sub-hits is ignored as well, so after both calls the row still equals a
    // fresh one.
    setStepSubHits (row, 2, {});
    EXPECT_EQ (row, StepRow {});
}

// The tail is the last quarter of a row, 16 / 4 = 4 steps or 24 / 4 = 6, and the step just before
// it may change too. For 16 steps that leaves 0..10 fixed. Forty names are tried because each
// seeds the hash differently.
TEST (ChaosVariant, OnlyTheTailAndTheStepBeforeItChange)
{
    struct Case { int length; int firstChangeable; };
    const Case cases[] = { { 16, 11 }, { 24, 17 }, { 32, 23 } };   // tails 12..15, 18..23, 24..31

    for (const auto& c : cases)
    {
        const auto text = juce::String::repeatedString ("x", c.length);

        for (int seed = 0; seed < 40; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "length " << c.length << " name " << seed);
            const auto pattern = patternWithRows ({ { SN, text }, { CH, text } }, "P" + juce::String (seed));
            const auto variant = makeChaosVariant (pattern);

            for (const int row : { (int) SN, (int) CH })
            {
                const auto before = tokensOf (text);
                const auto after = tokensOf (variant.instruments.at (row));
                // Equal token counts mean the row kept its length. This also has to hold before
                // the loop below may index both lists.
                ASSERT_EQ (after.size(), before.size());

                for (int k = 0; k < c.firstChangeable; ++k)
                    EXPECT_EQ (after[(size_t) k], before[(size_t) k]) << "row " << row << " step " << k;
            }
        }
    }
}

// Kick steps 0 and 8 and snare steps 4 and 12 must survive. Only snare step 12 lies in the tail of
// a 16-step row, so it is the one that needs protection beyond the tail rule.
TEST (ChaosVariant, AnchorsAreNeverTouched)
{
    for (int seed = 0; seed < 100; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto pattern = patternWithRows ({ { BD, "x.......x......." }, { SN, "....x.......x..." } }, "Beat " + juce::String (seed));
        const auto variant = makeChaosVariant (pattern);
        const auto kick = tokensOf (variant.instruments.at (BD));
        const auto snare = tokensOf (variant.instruments.at (SN));

        EXPECT_EQ (kick[0], "x");
        EXPECT_EQ (kick[8], "x");
        EXPECT_EQ (snare[4], "x");
        EXPECT_EQ (snare[12], "x");
    }
}

TEST (ChaosVariant, NamesAndSilentRows)
{
    const auto groove = patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "................" } }, "Groove", "Funk");
    const auto variant = makeChaosVariant (groove);

    EXPECT_EQ (variant.name, "Groove - Chaos");
    EXPECT_EQ (variant.section, "Funk");
    EXPECT_EQ (variant.instruments.at (SN), "................") << "a row without hits stays";
    EXPECT_NE (variant.instruments.at (BD), groove.instruments.at (BD)) << "a row with hits always changes";

    // The suffix is not added twice, and an existing one is recognised whatever its case.
    EXPECT_EQ (makeChaosVariant (variant).name, "Groove - Chaos");
    EXPECT_EQ (makeChaosVariant (patternWithRows ({}, "Fill - CHAOS")).name, "Fill - CHAOS");

    const auto silent = patternWithRows ({ { BD, "................" }, { CH, "...." } }, "Quiet");
    // Comparing the whole pattern shows that only the name changes when there is nothing to build
    // a fill from.
    auto expected = silent;
    expected.name = "Quiet - Chaos";
    EXPECT_EQ (makeChaosVariant (silent), expected);
}

// Two names can lead to the same fill, so the test asks for more than half of the ten to differ,
// not for all of them.
TEST (ChaosVariant, SamePatternSameFillAndRenamingChangesIt)
{
    const auto pattern = patternWithRows ({ { BD, "x..x..x.x..x..x." }, { SN, "....x..g....x..g" }, { CH, "xxxxxxxxxxxxxxxx" } },
                                          "Break", "Breakbeats");
    EXPECT_EQ (makeChaosVariant (pattern), makeChaosVariant (pattern));

    int differing = 0;

    for (int i = 0; i < 10; ++i)
    {
        auto renamed = pattern;
        renamed.name = "Break " + juce::String (i);
        auto variant = makeChaosVariant (renamed);
        // Only the rows are compared, because the names of the two variants differ in any case.
        differing += variant.instruments != makeChaosVariant (pattern).instruments ? 1 : 0;
    }

    EXPECT_GT (differing, 5);
}

TEST (ChaoticFill, OnThenOffGivesBackExactlyThePatternBefore)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto live = patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "....x.......x..g" }, { CH, "x.x.x.x.x.x.x.x.x.x.x.x." } },
                                 "Groove", "Funk");
    // Chances, repeat count and a reference that lacks the ghost at snare step 15 are set so that
    // the comparisons after switching off cover more than the row texts.
    live.probabilities[CH] = std::vector<int> (24, 85);
    live.repeatCount = 3;
    auto reference = live;
    reference.instruments[SN] = "....x.......x...";
    engine.loadPatternPair (live, reference, -1);
    engine.setStepVelocity (OH, 14, 127);   // an edit before the fill is part of the pattern

    // Taken after the edit above, so the restored pattern has to contain the added step too.
    const auto liveBefore = engine.getLivePattern();
    const auto referenceBefore = engine.getReferencePattern();

    ASSERT_TRUE (engine.setChaoticFill (true));
    EXPECT_TRUE (engine.isChaoticFillOn());
    EXPECT_EQ (engine.getLivePattern().name, "Groove - Chaos");
    EXPECT_NE (engine.getLivePattern().instruments, liveBefore.instruments);
    ASSERT_TRUE (engine.getFillBasePattern().has_value());
    EXPECT_EQ (*engine.getFillBasePattern(), liveBefore);

    // Which steps are marked depends on the hash, so all six rows are searched. Steps up to 31 are
    // asked for even where a row has only 16.
    bool anyMarked = false;

    for (int row = 0; row < 6; ++row)
        for (int step = 0; step < 32; ++step)
            anyMarked = anyMarked || engine.isChaosStep (row, step);

    EXPECT_TRUE (anyMarked);

    engine.setStepVelocity (BD, 2, 127);   // edits to the fill are dropped
    // Switching on again must succeed without taking the edited fill as the new base; otherwise
    // switching off would bring back the fill.
    ASSERT_TRUE (engine.setChaoticFill (true)) << "already on";

    ASSERT_TRUE (engine.setChaoticFill (false));
    EXPECT_FALSE (engine.isChaoticFillOn());
    EXPECT_EQ (engine.getLivePattern(), liveBefore);
    EXPECT_EQ (engine.getReferencePattern(), referenceBefore);
    EXPECT_TRUE (engine.isStepAdded (OH, 14));
    // The reference generator turns this step into a ratchet for the same name, category and row,
    // so the check shows that the marks go away with the fill.
    EXPECT_FALSE (engine.isChaosStep (BD, 12));
    EXPECT_FALSE (engine.getFillBasePattern().has_value());
    EXPECT_FALSE (engine.getFillBaseReference().has_value());

    EXPECT_TRUE (engine.setChaoticFill (false)) << "off twice is fine";
}

TEST (ChaoticFill, NeedsRowsAndFollowsLoads)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // A refused switch returns false and leaves the state off.
    EXPECT_FALSE (engine.setChaoticFill (true)) << "Init has no rows";
    EXPECT_FALSE (engine.isChaoticFillOn());

    const auto first = patternWithRows ({ { BD, "x...x...x...x..." } }, "First");
    const auto second = patternWithRows ({ { SN, "....x.......x..." } }, "Second");
    engine.loadPattern (first);
    ASSERT_TRUE (engine.setChaoticFill (true));

    // A load keeps the fill: the loaded pattern becomes the new base.
    engine.loadPattern (second);
    EXPECT_TRUE (engine.isChaoticFillOn());
    EXPECT_EQ (engine.getLivePattern().name, "Second - Chaos");
    EXPECT_TRUE (engine.hasLivePattern());
    ASSERT_TRUE (engine.setChaoticFill (false));
    // The rows must be those of the second pattern; the base of the first load is gone.
    EXPECT_EQ (engine.getLivePattern().instruments, second.instruments);

    // A load without rows switches it off.
    ASSERT_TRUE (engine.setChaoticFill (true));
    // With no rows there is nothing to fill, so the load drops the base as well and leaves no live
    // pattern.
    engine.loadPattern (patternWithRows ({}, "Empty"));
    EXPECT_FALSE (engine.isChaoticFillOn());
    EXPECT_FALSE (engine.getFillBasePattern().has_value());
    EXPECT_FALSE (engine.hasLivePattern());
}
