/*
 * Turns small patterns into note events and compares row, note, velocity, sample offset and
 * channel with fixed values. A test loads a pattern into an EngineHarness, asks for a span of grid
 * beats and gets back the events whose grid position falls in that span, with offsets counted from
 * the start of the block. Events come in the order they were emitted, which need not be the order
 * of their offsets. Tests about block size, list capacity or allocation call renderBlock directly,
 * own the NoteEventList and clear it before using it again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/EngineTestSupport.h"
#include "core/RenderHashes.h"
#include "core/SpeedTable.h"
#include "support/AllocationCounter.h"

// Expected values marked "reference" come from tools/reference/render_reference.py, a
// second renderer written from the rules, not from this code. The others are worked by
// hand: at 120 grid bpm and 48 kHz a grid beat is 24000 samples and a step 6000.

namespace
{
    // Row index 1, which plays note 38 until an override is set. It also gives the bit for the row
    // in the mute mask.
    constexpr int SN_ = 1;
    // Notes and channel that events carry while no override or octave offset applies. Channels
    // count from 1, so 10 is the General MIDI percussion channel.
    constexpr int kick = 36, snare = 38, closedHat = 42, openHat = 46, gmChannel = 10;

    std::vector<int> offsetsOf (const std::vector<NoteEvent>& events)
    {
        std::vector<int> offsets;

        for (const auto& e : events)
            offsets.push_back (e.sampleOffset);

        return offsets;
    }
}

// The hash takes the absolute sixteenth besides row and step, so a step draws anew on each pass:
// sixteenths 3, 19 and 35 are step 3 in three passes of 16 and give 46, 79 and 27. The case at -16
// fixes the result for positions before beat 0.
TEST (BlockRenderer, ChanceHashMatchesReferenceValues)
{
    struct Case { int row, step; int64_t sixteenth; uint64_t percent; };
    const Case cases[] = {
        { 1, 3, 3, 46 }, { 1, 3, 19, 79 }, { 1, 3, 35, 27 }, { 1, 3, 51, 66 }, { 1, 3, 67, 66 },
        { 0, 0, -16, 89 }, { 0, 0, 0, 35 }, { 0, 0, 16, 95 }, { 0, 0, 1000000, 47 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " step " << c.step << " at " << c.sixteenth);
        EXPECT_EQ (RenderHashes::chanceHash (c.row, c.step, c.sixteenth) % 100, c.percent);
        // A step passes when hash % 100 is below its chance. The remainder runs from 0 to 99, so
        // 100 passes and 0 fails whatever the hash gives.
        EXPECT_EQ (RenderHashes::chancePasses (50, c.row, c.step, c.sixteenth), c.percent < 50);
        EXPECT_TRUE (RenderHashes::chancePasses (100, c.row, c.step, c.sixteenth));
        EXPECT_FALSE (RenderHashes::chancePasses (0, c.row, c.step, c.sixteenth));
    }
}

// A step that loses its draw still emits an event, with velocity 0, so a note that is sounding
// ends there. In this pass that happens at step 2 (2 x 6000 = 12000) and step 14 (84000); the
// other six hits keep velocity 110.
TEST (BlockRenderer, ChanceFiftyPlaysTheStepsTheHashPicksAndEndsTheOthers)
{
    EngineHarness h;
    auto pattern = patternWithRows ({ { SN_, "x.x.x.x.x.x.x.x." } });
    pattern.probabilities[SN_] = std::vector<int> (16, 50);
    h.engine->loadPattern (pattern);

    // reference: the second pass (beats 4..8) in one block
    const std::vector<NoteEvent> expected {
        { 1, 38, 110, 0, 10 },     { 1, 38, 0, 12000, 10 },   { 1, 38, 110, 24000, 10 }, { 1, 38, 110, 36000, 10 },
        { 1, 38, 110, 48000, 10 }, { 1, 38, 110, 60000, 10 }, { 1, 38, 110, 72000, 10 }, { 1, 38, 0, 84000, 10 },
    };
    EXPECT_EQ (h.render (4.0, 8.0), expected);
}

TEST (BlockRenderer, RatchetOfThreeSplitsTheStepIntoThirds)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { SN_, "....3..........." } }));

    // step 4 sits at beat 1.0; thirds of a step are 2000 samples apart
    const std::vector<NoteEvent> expected {
        { SN_, snare, 110, 24000, gmChannel }, { SN_, snare, 110, 26000, gmChannel }, { SN_, snare, 110, 28000, gmChannel },
    };
    EXPECT_EQ (h.render (0.0, 4.0), expected);

    // A block from beat 1.05 misses the first sub-hit and places the others from its start.
    EXPECT_EQ (offsetsOf (h.render (1.05, 1.2, 120.0, 3600)), (std::vector<int> { 800, 2800 }));
}

// Within a ratchet the delay scales with the length of a sub-hit, not of the step: 27000 + 2250 =
// 29250. The first sub-hit stays on the grid at 24000.
TEST (BlockRenderer, HumanizeDelaysTheOddSubHitOfARatchet)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { SN_, "....[xx]..........." } }));

    // second sub-hit at beat 1.125, delayed by 0.75 x 0.125 beats = 2250 samples
    EXPECT_EQ (offsetsOf (h.render (0.0, 4.0, 120.0, 96000, 1.0f)), (std::vector<int> { 24000, 29250 }));
}

TEST (BlockRenderer, HumanizeDriftAndChaosMatchTheReferenceRenderer)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { SN_, "x.g.a3..x.[gxa].x.." } }));

    // Step 5 shows why this list must not be sorted. Its sub-hits start at 30000, 32000 and 34000;
    // the middle one is delayed by 0.75 x 2000 = 1500, and the small random shifts then put it at
    // 33948, behind the third at 33657. The step is odd, yet its first sub-hit gets no swing of
    // its own.
    const std::vector<NoteEvent> snareAllOne {
        { 1, 38, 105, 0, 10 },     { 1, 38, 62, 11551, 10 },  { 1, 38, 121, 23593, 10 }, { 1, 38, 94, 30425, 10 },
        { 1, 38, 94, 33948, 10 },  { 1, 38, 94, 33657, 10 },  { 1, 38, 116, 47732, 10 }, { 1, 38, 77, 60182, 10 },
        { 1, 38, 117, 63560, 10 }, { 1, 38, 127, 64022, 10 }, { 1, 38, 113, 71621, 10 },
    };
    EXPECT_EQ (h.render (4.0, 8.0, 120.0, 96000, 1.0f, 1.0f, 1.0f), snareAllOne);

    h.engine->loadPattern (patternWithRows ({ { CH, "xxxxxxxxxxxxxxxx" } }));

    // With humanize at 0.5 the odd steps are late by half of 4500 samples: step 1 moves from 6000
    // to 8250, and the other feel values bring it to 8169. Even steps only get the small shifts.
    const std::vector<NoteEvent> hatMixed {
        { 4, 42, 97, 145, 10 },   { 4, 42, 100, 8169, 10 }, { 4, 42, 98, 11978, 10 }, { 4, 42, 97, 20231, 10 },
        { 4, 42, 92, 23934, 10 }, { 4, 42, 94, 32248, 10 }, { 4, 42, 88, 36169, 10 }, { 4, 42, 82, 44122, 10 },
        { 4, 42, 86, 48092, 10 }, { 4, 42, 94, 56147, 10 }, { 4, 42, 84, 59907, 10 }, { 4, 42, 96, 68170, 10 },
        { 4, 42, 100, 71896, 10 }, { 4, 42, 105, 80220, 10 }, { 4, 42, 97, 84056, 10 }, { 4, 42, 88, 92398, 10 },
    };
    EXPECT_EQ (h.render (4.0, 8.0, 120.0, 96000, 0.5f, 0.25f, 1.0f), hatMixed);
}

// Beats and tempo are scaled together, so the block still lasts 48000 samples while the grid gets
// denser or wider. A step takes 6000 / m samples and 8 x m steps fit: with m = 0.75 that is 8000
// samples and 6 steps.
TEST (BlockRenderer, SpeedScalesTheStepGrid)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, "xxxxxxxxxxxxxxxx" } }));

    // Two host beats at 120 bpm (48000 samples); the processor hands over beats and tempo
    // multiplied by the speed.
    struct SpeedCase { int speedIndex; int samplesPerStep; int steps; };
    const SpeedCase cases[] = {
        { 0, 12000, 4 },   // 1/8
        { 1, 8000, 6 },    // 1/8T
        { 2, 6000, 8 },    // 1/16
        { 3, 4000, 12 },   // 1/16T
        { 4, 3000, 16 },   // 1/32
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (SpeedTable[(size_t) c.speedIndex].label);
        const double m = SpeedTable[(size_t) c.speedIndex].multiplier;
        std::vector<int> expected;

        for (int k = 0; k < c.steps; ++k)
            expected.push_back (k * c.samplesPerStep);

        EXPECT_EQ (offsetsOf (h.render (0.0 * m, 2.0 * m, 120.0 * m, 48000)), expected);
    }
}

TEST (BlockRenderer, BlockBoundaryInsideAStep)
{
    EngineHarness h;
    // Hits on the last and the first step make a wrong wrap at the pattern end visible, either as
    // an extra event or as a missing one.
    h.engine->loadPattern (patternWithRows ({ { BD, "x..............x" } }));

    // [3.9, 4.1) covers sixteenths 15 and 16: step 15 at beat 3.75 lies before the block,
    // step 0 of the second pass at beat 4.0 sounds 0.1 beats in.
    const std::vector<NoteEvent> expected { { BD, kick, 110, 2400, gmChannel } };
    EXPECT_EQ (h.render (3.9, 4.1, 120.0, 4800), expected);
}

// Feel values stay 0 here. A shifted hit is clamped to the block it starts in, so with humanize
// its offset would depend on the block size.
TEST (BlockRenderer, SameEventsWhateverTheBlockSize)
{
    EngineHarness h;
    auto pattern = patternWithRows ({ { BD, "x...4...x.2.[gxa.]..." }, { SN_, "..x...x...x...x." }, { CH, "x.x.x.x.x.x.x.x." } });
    pattern.probabilities[SN_] = std::vector<int> (16, 50);
    h.engine->loadPattern (pattern);

    constexpr double spb = 24000.0;
    constexpr int totalSamples = 8 * 24000;   // two passes

    // Beats are derived from the sample position instead of being summed up. The end of one block
    // is then exactly the same double as the start of the next, and no hit on a boundary is lost
    // or doubled by rounding.
    const auto renderInBlocks = [&] (int blockSize)
    {
        std::vector<NoteEvent> absolute;
        NoteEventList events (4096);

        for (int position = 0; position < totalSamples; position += blockSize)
        {
            const int n = std::min (blockSize, totalSamples - position);

            // Position 96000 is beat 4.0, where the kick has a hit, so an empty span must not pick
            // it up. Only block sizes that divide 96000 get here: 1, 64 and 480, but not 512 or
            // 4096.
            if (position == totalSamples / 2)
            {
                events.clear();   // a zero-length block in the middle renders nothing
                h.engine->renderBlock (position / spb, position / spb, 0, 0, 0, 48000.0, 120.0, 0, 0, events);
                EXPECT_TRUE (events.empty());
            }

            events.clear();
            // renderBlock takes the end beat before the start beat, the reverse of the harness's
            // render.
            h.engine->renderBlock ((position + n) / spb, position / spb, 0, 0, 0, 48000.0, 120.0, n, 0, events);

            for (auto e : events)
            {
                e.sampleOffset += position;
                absolute.push_back (e);
            }
        }

        // Sorting by offset removes the differences in order that come from cutting the time into
        // blocks. The sort has to be stable so that events on the same sample keep the order in
        // which they were emitted.
        std::stable_sort (absolute.begin(), absolute.end(),
                          [] (const NoteEvent& a, const NoteEvent& b) { return a.sampleOffset < b.sampleOffset; });
        return absolute;
    };

    const auto whole = renderInBlocks (totalSamples);
    // Without this check, a renderer that emits nothing would pass every comparison below.
    ASSERT_FALSE (whole.empty());

    for (const int blockSize : { 1, 64, 480, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (renderInBlocks (blockSize), whole);
    }
}

// Scaled velocities are rounded: 110 x 0.85 = 93.5 gives 94 and 127 x 0.85 = 107.95 gives 108. The
// snare accent keeps its full 127.
TEST (BlockRenderer, HiHatsPlayAtEightyFivePercent)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { SN_, "a..............." }, { CH, "xa.............." }, { OH, "..a............." } }));

    const std::vector<NoteEvent> expected {
        { SN_, snare, 127, 0, gmChannel },
        { CH, closedHat, 94, 0, gmChannel }, { CH, closedHat, 108, 6000, gmChannel },
        { OH, openHat, 108, 12000, gmChannel },
    };
    EXPECT_EQ (h.render (0.0, 4.0), expected);
}

// With chance 0 the one event left is the velocity 0 at step 2, 2 x 6000 = 12000 samples in.
TEST (BlockRenderer, ChanceZeroEndsTheNoteWithoutANoteOn)
{
    EngineHarness h;
    auto pattern = patternWithRows ({ { SN_, "..x............." } });
    pattern.probabilities[SN_] = std::vector<int> (16, 0);
    h.engine->loadPattern (pattern);

    const std::vector<NoteEvent> expected { { SN_, snare, 0, 12000, gmChannel } };
    EXPECT_EQ (h.render (0.0, 4.0), expected);
}

// The octave offset also moves overridden notes, and clamping comes after the sum: 120 + 48 = 168
// becomes 127, and 40 - 48 = -8 becomes 0. The override's channel is kept.
TEST (BlockRenderer, OctaveOffsetAndOverridesClampToMidi)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, "x..............." }, { SN_, "x..............." } }));

    ASSERT_TRUE (h.engine->setNoteOverride (SN_, 120, 2));
    h.engine->setOctaveOffset (4);
    EXPECT_EQ (h.render (0.0, 1.0), (std::vector<NoteEvent> { { BD, 84, 110, 0, gmChannel }, { SN_, 127, 110, 0, 2 } }));

    ASSERT_TRUE (h.engine->setNoteOverride (SN_, 40, 3));
    h.engine->setOctaveOffset (-4);
    EXPECT_EQ (h.render (0.0, 1.0), (std::vector<NoteEvent> { { BD, 0, 110, 0, gmChannel }, { SN_, 0, 110, 0, 3 } }));

    h.engine->setOctaveOffset (9);   // clamps to 4
    // Clearing brings back both note and channel: 38 + 48 = 86 on channel 10.
    h.engine->clearNoteOverrides();
    EXPECT_EQ (h.render (0.0, 1.0), (std::vector<NoteEvent> { { BD, 84, 110, 0, gmChannel }, { SN_, 86, 110, 0, gmChannel } }));
}

TEST (BlockRenderer, MuteMaskSilencesItsRows)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, "x..............." }, { SN_, "x..............." }, { CH, "x..............." } }));

    // Bit n of the mask mutes row n. Rows 1 and 4 give 2 + 16 = 18.
    const auto events = h.render (0.0, 1.0, 120.0, 24000, 0, 0, 0, 48000.0, (1u << SN_) | (1u << CH));
    EXPECT_EQ (events, (std::vector<NoteEvent> { { BD, kick, 110, 0, gmChannel } }));
}

// A hit belongs to the block that holds its unswung position, so it has to sound there even when
// the delay carries it further. It lands on the last valid index, 1200 - 1 = 1199.
TEST (BlockRenderer, OffsetsPushedOutOfTheBlockAreClamped)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, ".x.............." } }));

    // Step 1 at beat 0.25 swings by 0.75 x 0.25 beats = 4500 samples, past this 1200-sample block.
    const auto events = h.render (0.25, 0.3, 120.0, 1200, 1.0f);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].sampleOffset, 1199);
}

TEST (BlockRenderer, UntrustedHostValuesRenderNothing)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, "xxxxxxxxxxxxxxxx" } }));

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct HostCase { const char* what; double start, end, bpm, sampleRate; int numSamples; };
    // At 1.0e300 adding 1.0 changes nothing in a double, so start and end are equal, and the
    // position is far outside the range of a 64-bit step counter.
    const HostCase cases[] = {
        { "start NaN", nan, 1.0, 120.0, 48000.0, 512 },
        { "end infinite", 0.0, inf, 120.0, 48000.0, 512 },
        { "start minus infinite", -inf, 1.0, 120.0, 48000.0, 512 },
        { "tempo 0", 0.0, 1.0, 0.0, 48000.0, 512 },
        { "tempo negative", 0.0, 1.0, -120.0, 48000.0, 512 },
        { "tempo NaN", 0.0, 1.0, nan, 48000.0, 512 },
        { "tempo absurd", 0.0, 1.0, 1.0e30, 48000.0, 512 },
        { "sample rate 0", 0.0, 1.0, 120.0, 0.0, 512 },
        { "sample rate NaN", 0.0, 1.0, 120.0, nan, 512 },
        { "no samples", 0.0, 1.0, 120.0, 48000.0, 0 },
        { "a billion beats in one block", 0.0, 1.0e9, 120.0, 48000.0, 512 },
        { "beat far beyond any song", 1.0e300, 1.0e300 + 1.0, 120.0, 48000.0, 512 },
        { "end before start", 4.0, 0.0, 120.0, 48000.0, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE (h.render (c.start, c.end, c.bpm, c.numSamples, 1.0f, 1.0f, 1.0f, c.sampleRate).empty());
        // Guards against walking the span step by step: a billion beats hold four billion
        // sixteenths.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    }

    // Feel values that are not finite count as 0.
    const auto plain = h.render (0.0, 1.0, 120.0, 24000);
    EXPECT_EQ (h.render (0.0, 1.0, 120.0, 24000, (float) nan, (float) -inf, (float) nan), plain);
}

// Four hits meet a list for two. The surplus is counted and the capacity stays at 2, since growing
// the list would allocate during rendering.
TEST (BlockRenderer, AFullEventListCountsWhatDidNotFit)
{
    EngineHarness h;
    h.engine->loadPattern (patternWithRows ({ { BD, "xxxx............" } }));

    NoteEventList events (2);
    h.engine->renderBlock (1.0, 0.0, 0, 0, 0, 48000.0, 120.0, 24000, 0, events);
    EXPECT_EQ (events.size(), 2);
    EXPECT_EQ (events.getNumDropped(), 2);
    EXPECT_EQ (events.capacity(), 2);
}

TEST (BlockRenderer, RenderingDoesNotAllocate)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    EngineHarness h;
    // Dense ratchets, a chance of 55 and a note override take the renderer through its busier
    // paths. At 240 bpm a beat is 12000 samples, so 1200 samples match 0.1 beats, and 200 blocks
    // cover 20 beats.
    auto pattern = patternWithRows ({ { BD, "9[gxa]9x9.9x9g9a9x9.9x9g9a9x9.9x" }, { SN_, "[gxag]9x9.9x9g9a9x9.9x9g9a9x9.9x" },
                                      { CH, "99999999999999999999999999999999" } });
    pattern.probabilities[SN_] = std::vector<int> (32, 55);
    h.engine->loadPattern (pattern);
    h.engine->setNoteOverride (CH, 44, 11);

    NoteEventList events (4096);
    long allocations = 0;
    int rendered = 0;

    {
        // Counting starts after the engine, the pattern and the event list are set up, because
        // those may allocate.
        ScopedAllocationCount count;

        for (int block = 0; block < 200; ++block)
        {
            events.clear();
            const double start = block * 0.1;
            h.engine->renderBlock (start + 0.1, start, 1.0f, 1.0f, 1.0f, 48000.0, 240.0, 1200, 0, events);
            rendered += events.size();
        }

        // Read inside the scope and checked outside it, so allocations made by the assertions are
        // not counted.
        allocations = count.count();
    }

    EXPECT_GT (rendered, 0);
    EXPECT_EQ (allocations, 0);
}
