#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "support/BlockDriver.h"

// Block sequences as real hosts hand them over: pre-rolls that start before beat 0, positions
// rounded to the host's tick, loops split at the loop end or wrapped inside a block. 48 kHz,
// 120 BPM (24000 samples a beat) unless a case says otherwise.

namespace
{
    constexpr double samplesPerBeat = 24000.0;
    constexpr int maxBlock = 1024;

    struct HostBlock
    {
        int samples = maxBlock;
        double ppq = 0.0;
        bool playing = true;
    };

    struct HostLoop
    {
        double start = 0.0, end = 0.0;
    };

    /** A host's position of a sample, through seconds; rounded to 1/1920 beat, as Ardour does. */
    double ppqOfSample (int64_t sample, bool rounded, double bpm = 120.0)
    {
        const double exact = (double) sample / 48000.0 * bpm / 60.0;
        return rounded ? std::round (exact * 1920.0) / 1920.0 : exact;
    }

    /** Each note-on the driver's processor sends for the blocks, as a host beat: its block's
        position plus its offset. */
    std::vector<double> noteOnBeats (BlockDriver& d, const std::vector<HostBlock>& blocks,
                                     std::optional<HostLoop> loop = {})
    {
        std::vector<double> beats;

        for (const auto& block : blocks)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (block.playing);
            info.setBpm (d.bpm);
            info.setPpqPosition (block.ppq);

            if (loop.has_value())
            {
                info.setIsLooping (true);
                info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loop->start, loop->end });
            }

            d.playHead.position = info;
            d.audio.setSize (2, block.samples, false, false, true);

            for (const auto& event : d.runBlock())
                if (event.kind == DecodedMidi::noteOn)
                    beats.push_back (block.ppq + event.offset * d.bpm / (d.sampleRate * 60.0));
        }

        return beats;
    }

    /** Ardour rolling from a bar line with 272 samples of output latency: its first cycle is
        split into 752 samples a 1/32 beat before the bar line and 272 at it. */
    std::vector<HostBlock> ardourRollFrom (double bar, int cycles)
    {
        const auto barSample = (int64_t) (bar * samplesPerBeat);
        std::vector<HostBlock> blocks { { maxBlock, bar + 0.011458, false }, { 752, bar - 0.03125 }, { 272, bar } };

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, ppqOfSample (barSample + 272 + (int64_t) k * maxBlock, true) });

        return blocks;
    }

    /** Rolling from beat -1 with the host's rounding: the first block is cut so that a later
        one begins 6 samples after beat 0 while its position rounds down to 0. */
    std::vector<HostBlock> countInFromBeatMinusOne (int cycles)
    {
        std::vector<HostBlock> blocks { { 454, -1.0 } };

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, ppqOfSample (-24000 + 454 + (int64_t) k * maxBlock, true) });

        return blocks;
    }

    std::vector<HostBlock> straightFrom (double beat, int cycles)
    {
        std::vector<HostBlock> blocks;

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, beat + k * maxBlock / samplesPerBeat });

        return blocks;
    }

    std::vector<HostBlock> operator+ (std::vector<HostBlock> a, const std::vector<HostBlock>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }
}

TEST (ProcessorHostTransport, PreRollsAndCountInsPlayTheFirstStepOnceAndRelocationsPlayItAgain)
{
    struct Case
    {
        const char* name;
        std::vector<HostBlock> blocks;
        std::vector<double> kicks;
    };

    const Case cases[] = {
        { "pre-roll at 0", ardourRollFrom (0.0, 200), { 0.0, 4.0, 8.0 } },
        { "pre-roll at bar 2", ardourRollFrom (4.0, 200), { 4.0, 8.0, 12.0 } },
        { "count-in from beat -1", countInFromBeatMinusOne (220), { 0.0, 4.0, 8.0 } },
        { "relocation to 0 while playing", straightFrom (0.0, 250) + straightFrom (0.0, 100), { 0.0, 4.0, 8.0, 0.0, 4.0 } },
        { "relocation to 0 during a count-in", straightFrom (-1.0, 3) + straightFrom (0.0, 100), { 0.0, 4.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockDriver d (48000.0, maxBlock);
        d.setSections ({ { rowPattern (BD, "x...............") } });

        const auto kicks = noteOnBeats (d, c.blocks);
        EXPECT_EQ (kicks.size(), c.kicks.size());
        for (size_t i = 0; i < std::min (kicks.size(), c.kicks.size()); ++i)
            EXPECT_NEAR (kicks[i], c.kicks[i], 0.001) << "kick " << i;
    }
}

TEST (ProcessorHostTransport, AJumpFromACountInRestartsTheSection)
{
    BlockDriver d;
    d.setSections ({ { rowPattern (BD, "x...x...x...x...") }, { rowPattern (SN, "x...x...x...x...") } });
    d.setSectionStep (0);
    d.playAt (-2.0);
    d.playAt (-1.75);

    d.playAt (3.0);
    EXPECT_DOUBLE_EQ (d.processor->sequencer.sectionStartBeat, 3.0);
    EXPECT_DOUBLE_EQ (d.processor->playheadRecord.read()->beatInSection, 0.0);
}

TEST (ProcessorHostTransport, EachStepOfAHostLoopPlaysOncePerPass)
{
    struct Case
    {
        double bpm, loopStart, loopEnd, startBeat;
        int cycle;
        bool rounded;        // positions rounded to 1/1920 beat
        bool splits = true;  // the host cuts its cycle at the loop end; otherwise it wraps inside the block
                             // and a step it wrapped over sounds (late) at the start of the next block
        bool tellsLoop = true;
    };

    const Case cases[] = {
        { 120.0, 0.0, 4.0, 0.0, 1024, true },
        { 100.0, 0.0, 4.0, 0.0, 640, false },
        { 100.0, 0.0, 4.0, 0.0, 441, false },
        { 120.0, 4.0, 8.0, 0.0, 1024, true },
        { 150.0, 4.0, 8.0, 4.0, 400, false },
        { 120.0, 0.0, 8.0, 0.0, 997, true },
        { 90.0, 4.0, 12.0, 4.0, 512, false },
        { 100.0, 4.0, 12.0, 2.5, 333, false },
        { 120.0, 4.0, 12.0, 4.0, 1021, true },
        { 120.0, 0.0, 4.0, 0.0, 999, true, false },
        { 128.0, 4.0, 8.0, 6.0, 777, false, false },
        { 100.0, 0.0, 4.0, 0.0, 640, false, true, false },
        { 150.0, 4.0, 12.0, 4.0, 1021, false, true, false },
    };
    constexpr int passes = 6;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, loop " << c.loopStart << " .. " << c.loopEnd << " from " << c.startBeat
                                         << ", " << c.cycle << "-sample cycles, " << (c.rounded ? "rounded" : "exact")
                                         << (c.splits ? ", split" : ", wrapped") << (c.tellsLoop ? "" : ", no loop points"));
        BlockDriver d (48000.0, maxBlock);
        d.bpm = c.bpm;
        d.setSections ({ { rowPattern (BD, "xxxxxxxxxxxxxxxx") } });

        const double spb = 48000.0 * 60.0 / c.bpm;
        const auto loopStart = (int64_t) (c.loopStart * spb), loopEnd = (int64_t) (c.loopEnd * spb);
        auto position = (int64_t) (c.startBeat * spb);
        std::map<int, std::vector<int>> stepsByPass;

        const auto play = [&] (int samples, int pass)
        {
            const HostBlock block { samples, ppqOfSample (position, c.rounded, c.bpm) };
            std::optional<HostLoop> loop;
            if (c.tellsLoop)
                loop = HostLoop { c.loopStart, c.loopEnd };

            for (double beat : noteOnBeats (d, { block }, loop))
                stepsByPass[pass].push_back ((int) std::lround (beat * 4.0));
        };

        for (int pass = 0; pass < passes;)
        {
            if (c.splits)
            {
                for (int left = c.cycle; left > 0 && pass < passes;)
                {
                    const int samples = (int) std::min<int64_t> (left, loopEnd - position);
                    play (samples, pass);
                    position += samples;
                    left -= samples;

                    if (position == loopEnd)
                    {
                        position = loopStart;
                        ++pass;
                    }
                }
            }
            else
            {
                play (c.cycle, pass);
                position += c.cycle;

                if (position >= loopEnd)
                {
                    position = loopStart + (position - loopEnd);
                    ++pass;
                }
            }
        }

        for (int pass = 0; pass < passes; ++pass)
        {
            const int first = (int) std::ceil ((pass == 0 ? c.startBeat : c.loopStart) * 4.0);
            const int end = (int) (c.loopEnd * 4.0);
            std::vector<int> expected;
            for (int step = first; step < end; ++step)
                expected.push_back (step);

            EXPECT_EQ (stepsByPass[pass], expected) << "pass " << pass;
        }
    }
}
