#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/HostPositionReader.h"
#include "support/SeededRandom.h"
#include "support/SimulatedHost.h"

// Block shapes real hosts hand over, read alone. 48 kHz and 120 BPM (24000 samples a beat)
// unless a case says otherwise.

namespace
{
    constexpr double samplesPerBeat = 24000.0;

    double beatOf (double samples)   { return samples / samplesPerBeat; }

    /** A host's position of a sample, rounded to 1/1920 beat as Ardour rounds it. */
    double rounded (double samples)   { return std::round (beatOf (samples) * 1920.0) / 1920.0; }

    HostBlock playingAt (double ppq, int samples, std::optional<HostBlock::Loop> loop = {})
    {
        HostBlock block;
        block.playing = true;
        block.ppq = ppq;
        block.bpm = 120.0;
        block.numSamples = samples;
        block.sampleRate = 48000.0;
        block.loop = loop;
        return block;
    }

    /** What a span is expected to be; beats within a tenth of a sample. */
    struct Expected
    {
        double origin, start, end, lookup;
        int firstSample;
        bool endsHeldNotes, restarts;
    };

    void expectSpan (const SongSpan& span, const Expected& e)
    {
        const double beatTolerance = 0.1 / samplesPerBeat;
        EXPECT_NEAR (span.originBeat, e.origin, beatTolerance);
        EXPECT_NEAR (span.startBeat, e.start, beatTolerance);
        EXPECT_NEAR (span.endBeat, e.end, beatTolerance);
        EXPECT_NEAR (span.lookupBeat, e.lookup, beatTolerance);
        EXPECT_EQ (span.firstSample, e.firstSample);
        EXPECT_EQ (span.endsHeldNotes, e.endsHeldNotes);
        EXPECT_EQ (span.restartsSection, e.restarts);
    }

    /** The end of a block's rendering: half a sample before its last sample's end. */
    double renderEnd (double originBeat, int samples)   { return originBeat + beatOf (samples - 0.5); }

    const HostBlock::Loop oneBar { 0.0, 4.0 };
    const double loopEnd = 96000.0;   // the one-bar loop's end in samples
}

TEST (HostPositionReader, BlocksThatContinuePlayOnFromWhereTheLastStopped)
{
    HostPositionReader reader;

    // Ardour's pre-roll before beat 0: the second block starts two samples before the first's
    // end by its rounded position, and plays on from where the first stopped rendering
    auto play = reader.read (playingAt (-0.03125, 752));
    ASSERT_TRUE (play.plays);
    ASSERT_EQ (play.numSpans, 1);
    expectSpan (play.spans[0], { -0.03125, -0.03125, renderEnd (-0.03125, 752), -0.03125, 0, false, false });

    play = reader.read (playingAt (0.0, 272));
    ASSERT_EQ (play.numSpans, 1);
    expectSpan (play.spans[0], { 0.0, renderEnd (-0.03125, 752), renderEnd (0.0, 272), renderEnd (-0.03125, 752), 0, false, false });

    // a long block then a short one: still the song going on, not a jump
    reader.read (playingAt (beatOf (272), 8192));
    play = reader.read (playingAt (beatOf (272 + 8192), 16));
    expectSpan (play.spans[0], { beatOf (8464), renderEnd (beatOf (272), 8192), renderEnd (beatOf (8464), 16), beatOf (8464), 0, false, false });

    // a block of no samples plays nothing and keeps the place
    play = reader.read (playingAt (beatOf (8480), 0));
    EXPECT_EQ (play.spans[0].startBeat, play.spans[0].endBeat);
    play = reader.read (playingAt (beatOf (8480), 512));
    EXPECT_NEAR (play.spans[0].startBeat, renderEnd (beatOf (8464), 16), 0.1 / samplesPerBeat);
}

TEST (HostPositionReader, RelocationsEndHeldNotesAndRestartASectionOnlyWhenTheyGoFar)
{
    struct Case
    {
        const char* name;
        double to;
        bool restarts;
    };

    const Case cases[] = {
        { "back to 0", 0.0, true },
        { "on to bar 3", 8.0, true },
        { "a tenth of a beat back", 1.9, false },
        { "a fifth of a beat on", 2.2, false },
        { "just over a quarter beat on from the last block", 2.2501, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionReader reader;
        reader.read (playingAt (2.0, 1024));

        const auto play = reader.read (playingAt (c.to, 1024));
        ASSERT_EQ (play.numSpans, 1);
        expectSpan (play.spans[0], { c.to, c.to, renderEnd (c.to, 1024), c.to, 0, true, c.restarts });
    }

    // a stop forgets the last block: the next one is a start, not a relocation
    HostPositionReader reader;
    reader.read (playingAt (2.0, 1024));
    auto stopped = playingAt (2.0, 1024);
    stopped.playing = false;
    EXPECT_FALSE (reader.read (stopped).plays);
    const auto play = reader.read (playingAt (0.0, 1024));
    EXPECT_FALSE (play.spans[0].endsHeldNotes);
    EXPECT_FALSE (play.spans[0].restartsSection);
}

TEST (HostPositionReader, TransportsThatCannotBeFollowedPlayNothingAndAreForgotten)
{
    auto noPosition = playingAt (0.0, 512);
    noPosition.ppq.reset();
    auto infinitePosition = playingAt (INFINITY, 512);
    auto noRate = playingAt (0.0, 512);
    noRate.sampleRate = 0.0;
    auto nanRate = playingAt (0.0, 512);
    nanRate.sampleRate = NAN;
    auto noTempo = playingAt (0.0, 512);
    noTempo.bpm = -1.0;

    for (const auto& block : { noPosition, infinitePosition, noRate, nanRate, noTempo })
    {
        HostPositionReader reader;
        reader.read (playingAt (0.0, 512));
        EXPECT_FALSE (reader.read (block).plays);
        EXPECT_FALSE (reader.read (playingAt (beatOf (1024), 512)).spans[0].endsHeldNotes) << "forgotten";
    }
}

TEST (HostPositionReader, FromTheLoopEndsSampleOnTheLoopStartPlays)
{
    // A block that ends on the loop end plays up to its own end; the next starts the loop at its
    // first sample, whether the host has jumped back (no latency) or not yet (positions ahead by
    // latency). A note the host's rounding left in between still plays, at that sample.
    for (const double next : { 0.0, 4.0 })
    {
        SCOPED_TRACE (next);
        HostPositionReader reader;
        reader.read (playingAt (beatOf (loopEnd - 2048), 1024, oneBar));
        auto play = reader.read (playingAt (beatOf (loopEnd - 1024), 1024, oneBar));
        ASSERT_EQ (play.numSpans, 1);
        EXPECT_DOUBLE_EQ (play.spans[0].endBeat, renderEnd (beatOf (loopEnd - 1024), 1024));

        play = reader.read (playingAt (next, 1024, oneBar));
        ASSERT_EQ (play.numSpans, 2);
        const double leftOver = renderEnd (beatOf (loopEnd - 1024), 1024);
        expectSpan (play.spans[0], { 4.0, leftOver, 4.0, leftOver, 0, false, false });
        expectSpan (play.spans[1], { 0.0, 0.0, renderEnd (0.0, 1024), 0.0, 0, true, true });
    }

    // Ardour with 272 samples of latency: the block before the jump runs 272 samples past the
    // loop end in its rounded positions, and from the loop end's sample on it is the loop start.
    HostPositionReader reader;
    const int latency = 272;
    const double before = rounded (loopEnd - 1024 - 752), origin = rounded (loopEnd - 752);
    reader.read (playingAt (before, 1024, oneBar));
    auto play = reader.read (playingAt (origin, 1024, oneBar));
    ASSERT_EQ (play.numSpans, 2);
    const double start = renderEnd (before, 1024);
    const int loopEndSample = (int) std::nearbyint ((4.0 - origin) * samplesPerBeat);
    EXPECT_NEAR (loopEndSample, 752, 3);
    expectSpan (play.spans[0], { origin, start, 4.0, std::max (start, origin), 0, false, false });
    expectSpan (play.spans[1], { origin - 4.0, 0.0, renderEnd (origin, 1024) - 4.0, 0.0, loopEndSample, true, true });

    // the host jumps back and goes on from where the tail stopped
    play = reader.read (playingAt (rounded (latency), 1024, oneBar));
    ASSERT_EQ (play.numSpans, 1);
    expectSpan (play.spans[0], { rounded (latency), renderEnd (origin, 1024) - 4.0, renderEnd (rounded (latency), 1024),
                                 rounded (latency), 0, false, false });
}

TEST (HostPositionReader, ABlockAtOrJustBeforeTheLoopEndPlaysTheLoopStartFromItsFirstSample)
{
    // Ardour with 765 samples of latency at 1024-sample cycles: 768 samples from 3 samples
    // before the loop end, whose rounded position is the loop end itself, then after the jump
    // 256 samples at the loop start plus 765. And the same a sample later: exactly on it.
    struct Case
    {
        const char* name;
        double lastStart;    // the block before, in samples; it ends where the next starts
    };

    const Case cases[] = { { "3 samples before", loopEnd - 3 - 1024 }, { "on the loop end", loopEnd - 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionReader reader;
        reader.read (playingAt (rounded (c.lastStart - 1024), 1024, oneBar));
        auto play = reader.read (playingAt (rounded (c.lastStart), 1024, oneBar));
        ASSERT_EQ (play.numSpans, 1);
        EXPECT_FALSE (play.spans[0].restartsSection);

        const double start = c.lastStart + 1024;
        const int samples = (int) (loopEnd + 765 - start);
        play = reader.read (playingAt (rounded (start), samples, oneBar));
        ASSERT_EQ (play.numSpans, 2) << "the whole block is the loop start's";
        EXPECT_NEAR (play.spans[0].endBeat, 4.0, 0.1 / samplesPerBeat);
        expectSpan (play.spans[1], { 0.0, 0.0, renderEnd (0.0, samples), 0.0, 0, true, true });

        play = reader.read (playingAt (rounded (765), 256, oneBar));
        ASSERT_EQ (play.numSpans, 1);
        EXPECT_FALSE (play.spans[0].endsHeldNotes) << "the jump continues the song";
        EXPECT_FALSE (play.spans[0].restartsSection);
        EXPECT_NEAR (play.spans[0].startBeat, renderEnd (0.0, samples), 0.1 / samplesPerBeat);
    }

    // an exact host's 4-sample blocks: one ending 5 samples before the loop end (within the
    // rounding) does not make the next, which ends a sample before it, play the loop start; the
    // one after wraps on the loop end's sample
    HostPositionReader reader;
    reader.read (playingAt (beatOf (loopEnd - 9), 4, oneBar));
    auto play = reader.read (playingAt (beatOf (loopEnd - 5), 4, oneBar));
    EXPECT_EQ (play.numSpans, 1);
    play = reader.read (playingAt (beatOf (loopEnd - 1), 4, oneBar));
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_EQ (play.spans[1].firstSample, 1);
}

TEST (HostPositionReader, PositionsAheadOfTheLoopForWholeBlocksWrapUntilTheHostJumps)
{
    // 2048 samples of latency at 1024-sample cycles: after the loop end the positions stay a
    // loop ahead of the song for two more blocks, then the jump lands on the song itself.
    HostPositionReader reader;
    const int latency = 2048;
    reader.read (playingAt (beatOf (loopEnd - 1024 - 512), 1024, oneBar));
    auto play = reader.read (playingAt (beatOf (loopEnd - 512), 1024, oneBar));
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_EQ (play.spans[1].firstSample, 512);

    for (int k = 0; k < 2; ++k)
    {
        play = reader.read (playingAt (beatOf (loopEnd + 512 + k * 1024), 1024, oneBar));
        ASSERT_EQ (play.numSpans, 1);
        expectSpan (play.spans[0], { beatOf (512 + k * 1024), renderEnd (beatOf (512 + (k - 1) * 1024), 1024),
                                     renderEnd (beatOf (512 + k * 1024), 1024), beatOf (512 + k * 1024), 0, false, false });
    }

    play = reader.read (playingAt (beatOf (latency + 512), 1024, oneBar));
    expectSpan (play.spans[0], { beatOf (2560), renderEnd (beatOf (1536), 1024), renderEnd (beatOf (2560), 1024),
                                 beatOf (2560), 0, false, false });

    // a host that stops looping while ahead is taken at its word
    HostPositionReader stopsLooping;
    stopsLooping.read (playingAt (beatOf (loopEnd - 1024 - 512), 1024, oneBar));
    stopsLooping.read (playingAt (beatOf (loopEnd - 512), 1024, oneBar));
    play = stopsLooping.read (playingAt (beatOf (loopEnd + 512), 1024));
    expectSpan (play.spans[0], { beatOf (loopEnd + 512), beatOf (loopEnd + 512), renderEnd (beatOf (loopEnd + 512), 1024),
                                 beatOf (loopEnd + 512), 0, true, true });

    // a latency 18 samples short of the loop's length: the song wraps again while the host is
    // still a loop ahead, which puts it two ahead until it jumps back, then one
    HostPositionReader twoAhead;
    twoAhead.read (playingAt (beatOf (loopEnd - 16), 16, oneBar));
    ASSERT_EQ (twoAhead.read (playingAt (4.0, 95982, oneBar)).numSpans, 2);
    play = twoAhead.read (playingAt (beatOf (2.0 * loopEnd - 18), 20, oneBar));
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_EQ (play.spans[1].firstSample, 18);
    for (const double at : { 2.0 * loopEnd + 2, loopEnd + 18 })
    {
        SCOPED_TRACE (at);
        play = twoAhead.read (playingAt (beatOf (at), 16, oneBar));
        ASSERT_EQ (play.numSpans, 1);
        EXPECT_FALSE (play.spans[0].endsHeldNotes) << "the song goes on";
        EXPECT_NEAR (play.spans[0].originBeat, beatOf (at) - std::floor (at / loopEnd) * 4.0, 1.0e-9);
    }

    // a block a sample longer than the loop plays the whole loop from the loop end: the song has
    // reached the loop end again, so the next block plays the loop start from its first sample
    HostPositionReader wholeLoop;
    wholeLoop.read (playingAt (beatOf (loopEnd - 2400), 2400, oneBar));
    play = wholeLoop.read (playingAt (4.0, 96001, oneBar));
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_NEAR (play.spans[1].endBeat, 4.0, 1.0e-6);
    play = wholeLoop.read (playingAt (beatOf (2.0 * loopEnd + 1), 1024, oneBar));
    ASSERT_EQ (play.numSpans, 2) << "the song is at the loop end, not past it";
    expectSpan (play.spans[1], { beatOf (1), 0.0, renderEnd (beatOf (1), 1024), 0.0, 0, true, true });
}

TEST (HostPositionReader, HostsThatWrapInsideABlockOrStartPastTheLoopEnd)
{
    // a host that wraps inside its block: the next block starts at the loop start plus the overrun
    const HostBlock::Loop barTwo { 4.0, 8.0 };
    HostPositionReader reader;
    reader.read (playingAt (beatOf (2 * loopEnd - 1500), 999, barTwo));
    auto play = reader.read (playingAt (beatOf (2 * loopEnd - 501), 999, barTwo));
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_EQ (play.spans[1].firstSample, 501);
    EXPECT_NEAR (play.spans[1].startBeat, 4.0, 0.1 / samplesPerBeat);

    play = reader.read (playingAt (4.0 + beatOf (498), 999, barTwo));
    EXPECT_FALSE (play.spans[0].endsHeldNotes);
    EXPECT_NEAR (play.spans[0].startBeat, renderEnd (beatOf (2 * loopEnd - 501), 999) - 4.0, 0.1 / samplesPerBeat);

    // playing from past the loop end: the host plays on there, and so does the song
    HostPositionReader past;
    past.read (playingAt (9.0, 1024, barTwo));
    play = past.read (playingAt (9.0 + beatOf (1024), 1024, barTwo));
    ASSERT_EQ (play.numSpans, 1);
    EXPECT_NEAR (play.spans[0].originBeat, 9.0 + beatOf (1024), 0.1 / samplesPerBeat);
}

namespace
{
    /** What Ardour 7.3 hands a plug-in `latency` samples ahead of its timeline when it records
        with its count-in from the playhead at `start`, at cycles of `cycle` samples, up to a
        block or two past where its transport starts (SimulatedHost's count-in, as logged), with
        a time signature of 4/4; over the one-bar loop when `loops`. */
    std::vector<HostBlock> ardourCountIn (int64_t start, int latency, int cycle, bool loops = false)
    {
        SimulatedHost host;
        host.kind = loops ? SimulatedHost::Kind::cutsAtLoopEnd : SimulatedHost::Kind::noLoopPoints;
        host.start = start;
        host.loopStart = loops ? 0 : start;
        host.loopEnd = loops ? (int64_t) loopEnd : start + 2 * cycle;
        host.loopJumps = 0;
        host.lastPass = loops ? 0 : 2 * cycle;
        host.countsIn = true;
        host.latency = latency;
        host.cycle = host.preRollCycle = cycle;

        SeededRandom unused (0, 0);
        std::vector<HostBlock> blocks;

        for (const auto& b : pluginBlocks (host, transportBlocks (host, unused)))
        {
            auto block = playingAt (host.ppqOf ((double) b.position), b.samples, loops ? std::optional (oneBar) : std::nullopt);
            block.playing = b.playing;
            block.beatsPerBar = 4.0;
            blocks.push_back (block);
        }

        return blocks;
    }

    /** Reads blocks up to the first playing one: that block's play. */
    BlockPlay readToFirstPlaying (HostPositionReader& reader, const std::vector<HostBlock>& blocks, size_t& index)
    {
        for (index = 0; index < blocks.size(); ++index)
        {
            const auto play = reader.read (blocks[index]);

            if (blocks[index].playing)
                return play;

            EXPECT_FALSE (play.plays);
        }

        ADD_FAILURE() << "no playing block";
        return {};
    }
}

TEST (HostPositionReader, AStartOutOfACountInIsWhereTheHostStarted)
{
    // Where the host started is where it stood, less how far past a bar line its count-in began
    // (the latency after the plug-in), when a block begins there. A first playing block before it
    // is a pre-roll: nothing before the start; one after it starts a span whose chain starts at
    // the start (withheldFrom); one on it is a plain start.
    struct Case
    {
        int64_t start;
        int latency, cycle;
    };

    const Case cases[] = {
        { 0, 0, 1024 }, { 0, 0, 256 }, { 384000, 0, 512 }, { 26400, 0, 1024 }, { 26400, 0, 256 },
        { 0, 765, 1024 }, { 26400, 765, 256 }, { 93600, 765, 1024 }, { 0, 8000, 1024 }, { 58800, 3000, 512 },
        { 384000, 512, 1024 }, { 0, 512, 256 }, { 0, 200, 1024 }, { 2400, 200, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("start " + std::to_string (c.start) + ", latency " + std::to_string (c.latency) + ", cycles of "
                      + std::to_string (c.cycle));
        const auto blocks = ardourCountIn (c.start, c.latency, c.cycle);
        HostPositionReader reader;
        size_t index = 0;
        const auto play = readToFirstPlaying (reader, blocks, index);
        ASSERT_EQ (play.numSpans, 1);

        const auto& span = play.spans[0];
        const double start = rounded ((double) c.start);
        const double first = *blocks[index].ppq;
        const double tolerance = 0.1 / samplesPerBeat;

        EXPECT_NEAR (span.originBeat, first, tolerance);
        EXPECT_FALSE (span.restartsSection);
        EXPECT_FALSE (span.endsHeldNotes);

        if (first < start - tolerance)
        {
            // a pre-roll: what the block plays starts at the start, and the next block goes on from there
            EXPECT_NEAR (span.startBeat, start, tolerance);
            EXPECT_NEAR (span.lookupBeat, start, tolerance);
            EXPECT_FALSE (span.withheldFrom.has_value());
            const auto next = reader.read (blocks[index + 1]);
            EXPECT_NEAR (next.spans[0].startBeat, std::max (start, renderEnd (first, blocks[index].numSamples)), tolerance);
        }
        else
        {
            EXPECT_NEAR (span.startBeat, first, tolerance);
            EXPECT_NEAR (span.lookupBeat, first, tolerance);
            ASSERT_EQ (span.withheldFrom.has_value(), first > start + tolerance);
            EXPECT_NEAR (span.withheldFrom.value_or (start), start, tolerance);
        }
    }
}

TEST (HostPositionReader, APreRollToAStartTheHostPutsOnTheLoopEndWraps)
{
    // Counted in to 5 samples before the loop end, which the host's rounding puts on it, at
    // 256-sample cycles: the pre-roll block at 95,744 samples, rounded to 95,750, ends past the
    // loop end by its position. It plays nothing before the start, and from the loop end's
    // sample the loop start.
    const auto blocks = ardourCountIn (95995, 0, 256, true);

    HostPositionReader reader;
    size_t index = 0;
    const auto play = readToFirstPlaying (reader, blocks, index);
    const double first = *blocks[index].ppq;
    ASSERT_LT (first, 4.0);
    ASSERT_EQ (play.numSpans, 2);
    EXPECT_LE (play.spans[0].endBeat, play.spans[0].startBeat);
    expectSpan (play.spans[1], { first - 4.0, 0.0, renderEnd (first, blocks[index].numSamples) - 4.0, 0.0,
                                 (int) std::lround ((4.0 - first) * samplesPerBeat), true, true });
}

TEST (HostPositionReader, AStartWithoutTheMarksOfACountInIsAPlainStart)
{
    // Ardour's count-in at 765 samples of latency, 1024-sample cycles, said playing 253 samples
    // past the start, changed so that a mark is missing: the start is then where play begins.
    const auto ardour = ardourCountIn (0, 765, 1024);
    const auto without = [&] (auto change)
    {
        auto blocks = ardour;
        change (blocks);
        return blocks;
    };
    const auto firstPlaying = [] (std::vector<HostBlock>& blocks) -> HostBlock&
    {
        return *std::find_if (blocks.begin(), blocks.end(), [] (const HostBlock& b) { return b.playing; });
    };

    struct Case
    {
        const char* name;
        std::vector<HostBlock> blocks;
    };

    const Case cases[] = {
        { "no block where the host stood", without ([] (auto& b) { b.erase (b.begin()); }) },
        { "no time signature", without ([] (auto& b) { for (auto& block : b) block.beatsPerBar.reset(); }) },
        { "a count-in off the bar lines, not cut at the start", without ([] (auto& b)
          {
              const auto cut = std::find_if (b.begin() + 1, b.end(), [] (const HostBlock& block) { return *block.ppq == 0.0; });
              (cut - 1)->numSamples += cut->numSamples;
              b.erase (cut);
              for (auto block = b.begin() + 1; block != b.end(); ++block)
                  *block->ppq -= 0.3;
          }) },
        { "a block without a position before playing", without ([&] (auto& b)
          {
              auto lost = firstPlaying (b);
              lost.playing = false;
              lost.ppq.reset();
              b.insert (std::find_if (b.begin(), b.end(), [] (const HostBlock& block) { return block.playing; }), lost);
          }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionReader reader;
        size_t index = 0;
        const auto play = readToFirstPlaying (reader, c.blocks, index);
        const double first = *c.blocks[index].ppq;
        EXPECT_NEAR (play.spans[0].startBeat, first, 1.0e-6);
        EXPECT_NEAR (play.spans[0].lookupBeat, first, 1.0e-6);
        EXPECT_FALSE (play.spans[0].withheldFrom.has_value());
    }

    // standing still, then playing there or elsewhere; a count-in, then playing elsewhere
    const std::vector<std::vector<std::pair<double, bool>>> plain = {
        { { 2.0, false }, { 2.0, false }, { 2.0, true } },
        { { 2.0, false }, { 2.0, false }, { 1.0, true } },
        { { 2.0, false }, { -4.0, false }, { -4.0 + beatOf (1024.0), false }, { 1.0, true } },
    };

    for (const auto& blocks : plain)
    {
        HostPositionReader reader;
        BlockPlay play;

        for (const auto& [ppq, playing] : blocks)
        {
            auto block = playingAt (ppq, 1024);
            block.playing = playing;
            block.beatsPerBar = 4.0;
            play = reader.read (block);
        }

        EXPECT_NEAR (play.spans[0].startBeat, blocks.back().first, 1.0e-6);
        EXPECT_FALSE (play.spans[0].withheldFrom.has_value());
    }
}
