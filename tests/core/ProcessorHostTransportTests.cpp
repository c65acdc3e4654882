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

    struct PlayedBlock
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
    std::vector<double> noteOnBeats (BlockDriver& d, const std::vector<PlayedBlock>& blocks,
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
    std::vector<PlayedBlock> ardourRollFrom (double bar, int cycles)
    {
        const auto barSample = (int64_t) (bar * samplesPerBeat);
        std::vector<PlayedBlock> blocks { { maxBlock, bar + 0.011458, false }, { 752, bar - 0.03125 }, { 272, bar } };

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, ppqOfSample (barSample + 272 + (int64_t) k * maxBlock, true) });

        return blocks;
    }

    /** Rolling from beat -1 with the host's rounding: the first block is cut so that a later
        one begins 6 samples after beat 0 while its position rounds down to 0. */
    std::vector<PlayedBlock> countInFromBeatMinusOne (int cycles)
    {
        std::vector<PlayedBlock> blocks { { 454, -1.0 } };

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, ppqOfSample (-24000 + 454 + (int64_t) k * maxBlock, true) });

        return blocks;
    }

    std::vector<PlayedBlock> straightFrom (double beat, int cycles)
    {
        std::vector<PlayedBlock> blocks;

        for (int k = 0; k < cycles; ++k)
            blocks.push_back ({ maxBlock, beat + k * maxBlock / samplesPerBeat });

        return blocks;
    }

    std::vector<PlayedBlock> operator+ (std::vector<PlayedBlock> a, const std::vector<PlayedBlock>& b)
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
        std::vector<PlayedBlock> blocks;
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

namespace
{
    /** A host that loops, block by block. The plug-in is handed positions `latency` samples
        ahead of the transport (a host compensating latency after it); Ardour cuts its cycle
        where the transport meets the loop end, so the block before each jump runs that far
        past the loop end in the plug-in's positions. Other VST3 hosts wrap inside a block. */
    struct LoopingHost
    {
        double bpm = 120.0;
        double loopStart = 0.0, loopEnd = 4.0, startBeat = 0.0;
        int cycle = 1024;
        int latency = 0;
        bool rounded = true;        // positions rounded to 1/1920 beat
        bool wrapsInside = false;   // the host wraps inside a block instead of cutting its cycle
        bool tellsLoop = true;
    };

    /** A note-on as the listener hears it: in which pass of the loop, and where in the loop
        the host's positions put its sample. */
    struct HeardNote
    {
        int pass = 0;
        double sample = 0.0;
    };

    std::vector<HeardNote> playLoopPasses (BlockDriver& d, const LoopingHost& host, int passes)
    {
        const double spb = 48000.0 * 60.0 / host.bpm;
        const auto loopStart = (int64_t) std::llround (host.loopStart * spb);
        const auto loopEnd = (int64_t) std::llround (host.loopEnd * spb);
        std::vector<HeardNote> heard;

        const auto play = [&] (int samples, int64_t position, int pass)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (host.bpm);
            info.setPpqPosition (ppqOfSample (position, host.rounded, host.bpm));

            if (host.tellsLoop)
            {
                info.setIsLooping (true);
                info.setLoopPoints (juce::AudioPlayHead::LoopPoints { host.loopStart, host.loopEnd });
            }

            d.playHead.position = info;
            d.audio.setSize (2, samples, false, false, true);

            // Past the loop end the song is at the loop start again; a note that rounding put
            // just before the loop end is the loop start's, early.
            for (const auto& event : d.runBlock())
                if (event.kind == DecodedMidi::noteOn)
                {
                    const double sample = (double) (position + event.offset);
                    heard.push_back (sample >= (double) loopEnd - spb / 8.0 ? HeardNote { pass + 1, sample - (double) (loopEnd - loopStart) }
                                                                           : HeardNote { pass, sample });
                }
        };

        auto transport = (int64_t) std::llround (host.startBeat * spb) - host.latency;

        for (int pass = 0; pass < passes;)
        {
            if (host.wrapsInside)
            {
                play (host.cycle, transport, pass);
                transport += host.cycle;

                if (transport >= loopEnd)
                {
                    transport = loopStart + (transport - loopEnd);
                    ++pass;
                }

                continue;
            }

            for (int left = host.cycle; left > 0 && pass < passes;)
            {
                const int samples = transport < loopEnd ? (int) std::min<int64_t> (left, loopEnd - transport) : left;
                play (samples, transport + host.latency, pass);
                transport += samples;
                left -= samples;

                if (transport == loopEnd)
                {
                    transport = loopStart;
                    ++pass;
                }
            }
        }

        return heard;
    }
}

TEST (ProcessorHostTransport, EachStepOfAHostLoopPlaysOncePerPassOnItsSample)
{
    const auto ardour = [] (double bpm, double loopStart, double loopEnd, double startBeat, int cycle, int latency)
    {
        return LoopingHost { bpm, loopStart, loopEnd, startBeat, cycle, latency };
    };
    const auto exact = [] (LoopingHost host) { host.rounded = false; return host; };
    const auto wrapping = [] (LoopingHost host) { host.wrapsInside = true; return host; };
    const auto silent = [] (LoopingHost host) { host.tellsLoop = false; return host; };

    const LoopingHost cases[] = {
        // cut at the loop end
        ardour (120.0, 0.0, 4.0, 0.0, 1024, 0),
        exact (ardour (100.0, 0.0, 4.0, 0.0, 640, 0)),
        exact (ardour (100.0, 0.0, 4.0, 0.0, 441, 0)),
        ardour (120.0, 4.0, 8.0, 0.0, 1024, 0),
        exact (ardour (150.0, 4.0, 8.0, 4.0, 400, 0)),
        ardour (120.0, 0.0, 8.0, 0.0, 997, 0),
        exact (ardour (90.0, 4.0, 12.0, 4.0, 512, 0)),
        exact (ardour (100.0, 4.0, 12.0, 2.5, 333, 0)),
        ardour (120.0, 4.0, 12.0, 4.0, 1021, 0),
        // with latency to compensate: the block before each jump runs past the loop end
        ardour (120.0, 0.0, 4.0, 0.0, 1024, 272),
        ardour (120.0, 0.0, 4.0, 0.0, 512, 272),
        ardour (120.0, 0.0, 4.0, 0.0, 999, 272),
        ardour (112.5, 0.0, 4.0, 272.0 / 25600.0, 1024, 272),   // a transport whose cycles meet the loop end
        ardour (120.0, 0.0, 8.0, 0.0, 1024, 272),
        ardour (120.0, 4.0, 8.0, 0.0, 1024, 272),
        ardour (120.0, 4.0, 8.0, 4.0, 1024, 272),
        ardour (120.0, 0.0, 4.0, 0.0, 1024, 16),
        ardour (120.0, 0.0, 4.0, 0.0, 1024, 64),
        ardour (120.0, 0.0, 4.0, 0.0, 1024, 2048),  // positions past the loop end for whole blocks
        exact (ardour (100.0, 4.0, 12.0, 2.5, 333, 3000)),
        // wrapped inside a block
        wrapping (ardour (120.0, 0.0, 4.0, 0.0, 999, 0)),
        exact (wrapping (ardour (128.0, 4.0, 8.0, 6.0, 777, 0))),
        // looping without saying so: each jump is a relocation
        exact (silent (ardour (100.0, 0.0, 4.0, 0.0, 640, 0))),
        exact (silent (ardour (150.0, 4.0, 12.0, 4.0, 1021, 0))),
    };
    constexpr int passes = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, loop " << c.loopStart << " .. " << c.loopEnd << " from " << c.startBeat
                                         << ", " << c.cycle << "-sample cycles, " << c.latency << " samples ahead, "
                                         << (c.rounded ? "rounded" : "exact") << (c.wrapsInside ? ", wrapped inside blocks" : "")
                                         << (c.tellsLoop ? "" : ", no loop points"));
        BlockDriver d (48000.0, maxBlock);
        d.bpm = c.bpm;
        d.setSections ({ { rowPattern (BD, "xxxxxxxxxxxxxxxx") } });

        // a sixteenth's sample, within the host's rounding of its position and our own of the offset
        const double spb = 48000.0 * 60.0 / c.bpm;
        const double tolerance = (c.rounded ? spb / 1920.0 : 0.0) + 1.0;
        std::map<int, std::vector<double>> heardByPass;

        for (const auto& note : playLoopPasses (d, c, passes))
            heardByPass[note.pass].push_back (note.sample);

        for (int pass = 0; pass < passes; ++pass)
        {
            const auto& heard = heardByPass[pass];
            const int first = (int) std::ceil ((pass == 0 ? c.startBeat : c.loopStart) * 4.0);
            const int end = (int) std::lround (c.loopEnd * 4.0);
            std::vector<int> steps;

            for (double sample : heard)
                steps.push_back ((int) std::lround (sample / spb * 4.0));

            std::vector<int> expected;
            for (int step = first; step < end; ++step)
                expected.push_back (step);

            ASSERT_EQ (steps, expected) << "pass " << pass;

            for (size_t i = 0; i < heard.size(); ++i)
                EXPECT_NEAR (heard[i], steps[i] * spb / 4.0, tolerance) << "pass " << pass << ", step " << steps[i];
        }
    }
}
