#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "editor/PlayheadProgress.h"

namespace
{
    /** Section 1 is playing its pattern 2: one beat into the 4-beat pattern, five beats into
        the 16-beat section, at 2 beats per second with 10 ms blocks, stamped at 1000 ms. */
    PlayheadSnapshot playing()
    {
        PlayheadSnapshot s;
        s.section = 1;
        s.pattern = 2;
        s.beatInPattern = 1.0;
        s.patternLengthBeats = 4.0;
        s.beatInSection = 5.0;
        s.sectionLengthBeats = 16.0;
        s.hostBeatsPerSecond = 2.0;
        s.blockSeconds = 0.01;
        s.timestampMs = 1000.0;
        return s;
    }

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
}

TEST (PlayheadProgress, ExtrapolatesFromTheStampButNeverPastTwoBlocksAndFiftyMs)
{
    struct Case { double nowMs; double blockSeconds; double expectedSeconds; };
    const Case cases[] {
        { 1000.0, 0.01, 0.0 },
        { 1010.0, 0.01, 0.010 },     // written 10 ms ago
        { 1070.0, 0.01, 0.070 },     // exactly the cap: 2 x 10 ms + 50 ms
        { 1500.0, 0.01, 0.070 },     // a stalled audio thread: the playhead waits at the cap
        { 1500.0, 0.0,  0.050 },
        { 1500.0, -1.0, 0.050 },     // a broken block length counts as none
        { 990.0,  0.01, 0.0 },       // a stamp from the future moves nothing back
        { nan,    0.01, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto s = playing();
        s.blockSeconds = c.blockSeconds;
        EXPECT_NEAR (PlayheadProgress::extrapolationSeconds (s, c.nowMs), c.expectedSeconds, 1.0e-9)
            << "now " << c.nowMs << ", block " << c.blockSeconds;
    }
}

TEST (PlayheadProgress, RowAndStripFollowTheSnapshot)
{
    // 10 ms after the stamp at 2 beats/s: 0.02 beats on
    const auto view = PlayheadProgress::from (playing(), 1010.0, 1);
    EXPECT_EQ (view.rowSlot, 2);
    EXPECT_NEAR (view.rowProgress, 1.02 / 4.0, 1.0e-6);
    EXPECT_EQ (view.stripSection, 1);
    EXPECT_NEAR (view.stripFraction, 5.02 / 16.0, 1.0e-6);

    // long after the stamp the cap holds: at most 0.07 s x 2 beats/s
    const auto late = PlayheadProgress::from (playing(), 61000.0, 1);
    EXPECT_NEAR (late.rowProgress, 1.14 / 4.0, 1.0e-6);
    EXPECT_NEAR (late.stripFraction, 5.14 / 16.0, 1.0e-6);
}

TEST (PlayheadProgress, NothingShowsForBrokenOrForeignSnapshots)
{
    struct Case
    {
        const char* what;
        std::function<void (PlayheadSnapshot&)> change;
        int displayed;
        int rowSlot, stripSection;
    };
    const Case cases[] {
        { "another section is shown", [] (PlayheadSnapshot&) {}, 0, -1, 1 },
        { "no pattern", [] (PlayheadSnapshot& s) { s.pattern = -1; }, 1, -1, 1 },
        { "no section", [] (PlayheadSnapshot& s) { s.section = -1; }, -1, -1, -1 },
        { "empty pattern", [] (PlayheadSnapshot& s) { s.patternLengthBeats = 0.0; }, 1, -1, 1 },
        { "empty section", [] (PlayheadSnapshot& s) { s.sectionLengthBeats = 0.0; }, 1, 2, -1 },
        { "beat in pattern not finite", [] (PlayheadSnapshot& s) { s.beatInPattern = nan; }, 1, -1, 1 },
        { "beat in section not finite", [] (PlayheadSnapshot& s) { s.beatInSection = inf; }, 1, 2, -1 },
        { "stamp not finite", [] (PlayheadSnapshot& s) { s.timestampMs = nan; }, 1, -1, -1 },
    };

    for (const auto& c : cases)
    {
        auto s = playing();
        c.change (s);
        const auto view = PlayheadProgress::from (s, 1010.0, c.displayed);
        EXPECT_EQ (view.rowSlot, c.rowSlot) << c.what;
        EXPECT_EQ (view.stripSection, c.stripSection) << c.what;
    }

    EXPECT_EQ (PlayheadProgress::from (std::nullopt, 1010.0, 1), PlayheadProgress {}) << "stopped";

    // limits: a negative beat counts from 0, a tempo below 0 moves nothing, the end stays at 1
    auto s = playing();
    s.beatInPattern = -3.0;
    s.hostBeatsPerSecond = -5.0;
    s.beatInSection = 40.0;
    const auto view = PlayheadProgress::from (s, 1010.0, 1);
    EXPECT_FLOAT_EQ (view.rowProgress, 0.0f);
    EXPECT_FLOAT_EQ (view.stripFraction, 1.0f);
}
