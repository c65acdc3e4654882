#include <gtest/gtest.h>

#include <limits>

#include "core/EngineTestSupport.h"
#include "core/SectionTiming.h"

namespace
{
    SongMode::Section sectionOf (std::vector<int> patternRepeats, int sectionRepeat = 1)
    {
        SongMode::Section section;
        section.repeatCount = sectionRepeat;

        for (const int repeats : patternRepeats)
        {
            Kadro::PatternData pattern;
            pattern.repeatCount = repeats;
            section.sequence.push_back (pattern);
        }

        return section;
    }

    void expectPosition (const SectionPosition& p, int pattern, double beatInPattern, double patternLength,
                         double beatInSection, double sectionLength)
    {
        EXPECT_EQ (p.patternIndex, pattern);
        EXPECT_DOUBLE_EQ (p.beatInPattern, beatInPattern);
        EXPECT_DOUBLE_EQ (p.patternLengthBeats, patternLength);
        EXPECT_DOUBLE_EQ (p.beatInSection, beatInSection);
        EXPECT_DOUBLE_EQ (p.sectionLengthBeats, sectionLength);
        EXPECT_FLOAT_EQ (p.patternProgress, (float) (beatInPattern / patternLength));
        EXPECT_FLOAT_EQ (p.sectionProgress, (float) (beatInSection / sectionLength));
    }
}

TEST (SectionTiming, SectionLengthCountsFourBeatsPerPatternRepeat)
{
    struct Case { const char* what; std::vector<int> patterns; int sectionRepeat; double beats; };
    const Case cases[] = {
        { "repeat 2 of patterns 1 and 3", { 1, 3 }, 2, 32.0 },
        { "empty chain, repeat 3", {}, 3, 12.0 },
        { "empty chain, repeat 0 counts 1", {}, 0, 4.0 },
        { "repeats clamp to 1..8", { 0, 9 }, 12, 8 * (1 + 8) * 4.0 },
        { "one plain pattern", { 1 }, 1, 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_DOUBLE_EQ (sectionLengthInBeats (sectionOf (c.patterns, c.sectionRepeat)), c.beats);
    }
}

TEST (SectionTiming, SectionPositionAcrossPatternsAndRepeats)
{
    const auto once = sectionOf ({ 1, 2 });        // 12 beats: pattern 0 for 4, pattern 1 for 8
    const auto twice = sectionOf ({ 1, 2 }, 2);    // the same chain played twice: 24 beats

    { SCOPED_TRACE ("beat 6"); expectPosition (sectionPositionAt (once, 6.0), 1, 2.0, 8.0, 6.0, 12.0); }
    { SCOPED_TRACE ("beat 6, progress"); EXPECT_FLOAT_EQ (sectionPositionAt (once, 6.0).patternProgress, 0.25f); }
    { SCOPED_TRACE ("beat 0"); expectPosition (sectionPositionAt (once, 0.0), 0, 0.0, 4.0, 0.0, 12.0); }
    { SCOPED_TRACE ("beat 3.5"); expectPosition (sectionPositionAt (once, 3.5), 0, 3.5, 4.0, 3.5, 12.0); }
    { SCOPED_TRACE ("beat 13 wraps"); expectPosition (sectionPositionAt (once, 13.0), 0, 1.0, 4.0, 1.0, 12.0); }
    { SCOPED_TRACE ("second chain pass"); expectPosition (sectionPositionAt (twice, 18.0), 1, 2.0, 8.0, 18.0, 24.0); }
    { SCOPED_TRACE ("second pass, first pattern"); expectPosition (sectionPositionAt (twice, 13.0), 0, 1.0, 4.0, 13.0, 24.0); }
    { SCOPED_TRACE ("negative beat"); expectPosition (sectionPositionAt (twice, -1.0), 1, 7.0, 8.0, 23.0, 24.0); }
    { SCOPED_TRACE ("next section loop"); expectPosition (sectionPositionAt (twice, 28.0), 1, 0.0, 8.0, 4.0, 24.0); }

    EXPECT_EQ (sectionPositionAt (sectionOf ({}), 1.0), SectionPosition {});
    EXPECT_EQ (sectionPositionAt (once, std::numeric_limits<double>::quiet_NaN()), SectionPosition {});
    EXPECT_EQ (sectionPositionAt (once, std::numeric_limits<double>::infinity()), SectionPosition {});
}

TEST (SectionTiming, SongPositionAcrossSectionsAndLoops)
{
    const std::vector<SongMode::Section> song { sectionOf ({ 4 }), sectionOf ({ 4 }, 2) };   // 16 and 32 beats

    struct Case { double beat; SongPosition expected; };
    const Case cases[] = {
        { 40.0, { 1, 16.0, 24.0 } },
        { -4.0, { 1, -32.0, 28.0 } },
        { 0.0, { 0, 0.0, 0.0 } },
        { 15.5, { 0, 0.0, 15.5 } },
        { 16.0, { 1, 16.0, 0.0 } },
        { 48.0, { 0, 48.0, 0.0 } },        // the song loops
        { 100.0, { 0, 96.0, 4.0 } },
        { 130.0, { 1, 112.0, 18.0 } },
    };

    // the audio thread works from the lengths, prepared with the project: same answers
    const std::vector<double> lengths { sectionLengthInBeats (song[0]), sectionLengthInBeats (song[1]) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beat);
        EXPECT_EQ (songPositionAt (song, c.beat), c.expected);
        EXPECT_EQ (songPositionFromLengths (lengths, c.beat), c.expected);
    }

    EXPECT_EQ (songPositionAt ({}, 3.0), SongPosition {});
    EXPECT_EQ (songPositionAt (song, std::numeric_limits<double>::quiet_NaN()), SongPosition {});
    EXPECT_EQ (songPositionFromLengths ({}, 3.0), SongPosition {});
    EXPECT_EQ (songPositionFromLengths ({ 16.0, 0.0 }, 3.0), SongPosition {}) << "a section without length";
}

TEST (SectionTiming, EnginePositionsUseItsProject)
{
    EngineHarness h;
    SongMode::SectionedProject project;
    project.sections = { sectionOf ({ 1, 2 }), sectionOf ({ 1 }, 3) };
    h.engine->setProject (project);

    EXPECT_DOUBLE_EQ (h.engine->getSectionLengthBeats (0), 12.0);
    EXPECT_DOUBLE_EQ (h.engine->getSectionLengthBeats (1), 12.0);
    EXPECT_DOUBLE_EQ (h.engine->getSectionLengthBeats (2), 4.0);
    EXPECT_DOUBLE_EQ (h.engine->getSectionLengthBeats (-1), 4.0);

    expectPosition (h.engine->locateInSection (0, 6.0), 1, 2.0, 8.0, 6.0, 12.0);
    EXPECT_EQ (h.engine->locateInSection (2, 6.0), SectionPosition {});
    EXPECT_EQ (h.engine->locateInSection (-1, 6.0), SectionPosition {});

    EXPECT_EQ (h.engine->locateSongPosition (18.0), (SongPosition { 1, 12.0, 6.0 }));
    EXPECT_EQ (h.engine->locateSongPosition (30.0), (SongPosition { 0, 24.0, 6.0 }));
}
