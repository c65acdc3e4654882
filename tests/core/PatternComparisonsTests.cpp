/*
 * Pins down when two patterns, or two song sections, count as the same. Both tests begin with a
 * pair that is written differently but must compare equal, then alter one thing at a time and
 * expect the comparison to fail. The engine is passed in because defaults such as a row's note
 * come from it.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/PatternComparisons.h"

TEST (PatternComparisons, EquivalentPatternsIgnoreBlanksAndSpelledOutDefaults)
{
    EngineHarness h;
    const auto& engine = *h.engine;

    auto a = patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "X.......g......." } }, "Groove ", "Funk");
    auto b = patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "x.......g......." } }, "Groove", " Funk");
    b.clock_divisions[BD] = 2;          // absent counts as "1/16"
    b.note_mappings[SN] = 38;           // the kit's default note, written out
    // A layer list that repeats the default note collapses to that single note, which is why the
    // row's notes below are just 36.
    b.note_layers[BD] = { 36, 36 };

    EXPECT_TRUE (patternsEquivalent (a, b, engine));
    EXPECT_TRUE (patternNotesEqual (a, b, engine));
    EXPECT_EQ (patternRowNotes (b, BD, engine), (std::vector<int> { 36 }));
    EXPECT_EQ (defaultRowNotesOf (engine, D2), (std::vector<int> { 37 }));

    struct Change { const char* what; std::function<void (Kadro::PatternData&)> apply; };
    const Change changes[] = {
        { "name", [] (auto& p) { p.name = "Groove 2"; } },
        { "category", [] (auto& p) { p.section = "Funky"; } },
        { "repeat", [] (auto& p) { p.repeatCount = 2; } },
        { "a step", [] (auto& p) { p.instruments[BD] = "x...x...x...x.x."; } },
        { "a chance", [] (auto& p) { p.probabilities[BD] = std::vector<int> (16, 50); } },
        { "a clock division", [] (auto& p) { p.clock_divisions[SN] = 3; } },
        { "a note", [] (auto& p) { p.note_mappings[CH] = 44; } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        // A fresh copy for each case keeps the changes from adding up, so a failure points at one
        // field.
        auto changed = b;
        change.apply (changed);
        EXPECT_FALSE (patternsEquivalent (a, changed, engine));
    }
}

TEST (PatternComparisons, SectionsCompareFeelWithinATenthOfAPercent)
{
    EngineHarness h;
    const auto& engine = *h.engine;

    SongMode::Section a, b;
    a.sequence.push_back (patternWithRows ({ { BD, "x..............." } }));
    b.sequence = a.sequence;
    // 0.3 and 0.3005 differ by 0.0005, inside the 0.001 tolerance. The drift and speed pairs are
    // equal only once limited to their ranges: -0.5 becomes 0 and 9 becomes 4.
    a.humanize = 0.3f;
    b.humanize = 0.3005f;
    a.drift = -0.5f;
    b.drift = 0.0f;
    a.speedIndex = 9;
    b.speedIndex = 4;
    EXPECT_TRUE (sectionsEqual (a, b, engine));

    auto c = b;
    // Twice the tolerance away from the chaos value both sections started with, so this must count
    // as a change.
    c.chaos = 0.002f;
    EXPECT_FALSE (sectionsEqual (a, c, engine));

    c = b;
    c.repeatCount = 2;
    EXPECT_FALSE (sectionsEqual (a, c, engine));

    c = b;
    c.sequence.push_back (c.sequence.front());
    EXPECT_FALSE (sectionsEqual (a, c, engine));
}
