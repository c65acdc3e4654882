#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/model/StepRowNotation.h"
#include "support/BlockDriver.h"
#include "support/SeededRandom.h"
#include "support/SimulatedHost.h"

// Host transports checked against plain rolls of the same song. A host loops (or relocates)
// with latency, rounding and cycles of its own; the song played plainly (no loop, no latency,
// one block size) says what each pass must sound like, note by note and sample by sample.
// No two steps of a song sound alike, so a step played in another's place shows.
//
// KADRO_HOST_SEQUENCES (how many), KADRO_HOST_SEED and KADRO_HOST_FIRST (the first sequence's
// number) choose the random sequences; a failure prints the three that replay it alone.

namespace
{
    using Kind = SimulatedHost::Kind;

    struct Song
    {
        SongMode::SectionedProject project;
        int sectionStep = 0;   // the "Section" parameter; the section count is "Auto-Advance"
        int speedIndex = 2;    // the "speed" parameter, 0..4
    };

    /** One row's step: mostly rests, then ghost, hit, accent, and ratchets "2".."9". */
    char drawToken (SeededRandom& r)
    {
        const int k = r.below (16);
        return k < 11 ? '.' : k < 12 ? 'g' : k < 13 ? 'x' : k < 15 ? 'a' : (char) ('2' + r.below (8));
    }

    /** 2 or 3 sections of chains with repeat counts, the one that plays first 2..4 patterns long.
        Each step differs from every other step of the song in the five rows besides longRow;
        one pattern's longRow runs 17..32 steps. No chance, humanize, drift or chaos: every
        note stands where the grid puts it. */
    Song makeSong (SeededRandom& r)
    {
        Song song;
        const int sectionCount = r.between (2, 3);
        const bool autoAdvance = r.chance (0.3);
        song.sectionStep = autoAdvance ? sectionCount : r.below (sectionCount);
        song.speedIndex = r.chance (0.5) ? 2 : r.below (5);

        const int longRow = r.below (numInstrumentRows);
        std::set<uint64_t> stepsSoFar;   // each step's five other rows, a byte a row

        for (int s = 0; s < sectionCount; ++s)
        {
            SongMode::Section section;
            section.name = "S" + juce::String (s + 1);
            section.repeatCount = r.between (1, 3);
            section.speedIndex = r.chance (0.6) ? 2 : r.below (5);
            const bool playsFirst = s == (autoAdvance ? 0 : song.sectionStep);

            for (int p = 0, chainLength = playsFirst ? r.between (2, 4) : r.between (1, 3); p < chainLength; ++p)
            {
                std::array<std::string, numInstrumentRows> rows;

                for (int step = 0; step < 16; ++step)
                {
                    std::array<char, numInstrumentRows> tokens {};
                    uint64_t others = 0;
                    bool silent = true;

                    do
                    {
                        others = 0;
                        silent = true;

                        for (int row = 0; row < numInstrumentRows; ++row)
                        {
                            tokens[(size_t) row] = drawToken (r);

                            if (row != longRow)
                            {
                                others = (others << 8) | (uint8_t) tokens[(size_t) row];
                                silent = silent && tokens[(size_t) row] == '.';
                            }
                        }
                    }
                    while (silent || ! stepsSoFar.insert (others).second);

                    for (int row = 0; row < numInstrumentRows; ++row)
                        rows[(size_t) row] += tokens[(size_t) row];
                }

                Kadro::PatternData pattern;
                pattern.name = section.name + "P" + juce::String (p + 1);
                pattern.section = "Tests";
                pattern.repeatCount = r.chance (0.2) ? 2 : 1;

                for (int row = 0; row < numInstrumentRows; ++row)
                    if (rows[(size_t) row].find_first_not_of ('.') != std::string::npos)
                        pattern.instruments[row] = rows[(size_t) row];

                section.sequence.push_back (pattern);
            }

            song.project.sections.push_back (section);
        }

        auto& chain = song.project.sections[(size_t) r.below (sectionCount)].sequence;
        auto& pattern = chain[(size_t) r.below ((int) chain.size())];
        auto steps = pattern.instruments.count (longRow) != 0 ? pattern.instruments[longRow] : juce::String::repeatedString (".", 16);

        for (int extra = r.between (1, 16); extra > 0; --extra)
            steps += juce::String::charToString ((juce::juce_wchar) drawToken (r));

        pattern.instruments[longRow] = steps;
        song.project.activeSectionIndex = autoAdvance ? 0 : song.sectionStep;
        song.project.sectionPlaybackMode = autoAdvance ? SongMode::SectionedProject::advanceSections
                                                       : SongMode::SectionedProject::loopSection;
        return song;
    }

    std::string describe (const Song& song)
    {
        static const char* const speeds[] = { "1/8", "1/8T", "1/16", "1/16T", "1/32" };
        const int count = (int) song.project.sections.size();
        std::ostringstream out;
        out << "song: " << (song.sectionStep >= count ? std::string ("Auto-Advance") : "section " + std::to_string (song.sectionStep + 1))
            << ", speed " << speeds[song.speedIndex];

        for (const auto& section : song.project.sections)
        {
            out << "\n  " << section.name << " x" << section.repeatCount << " at " << speeds[section.speedIndex] << ":";

            for (const auto& pattern : section.sequence)
            {
                out << "\n    x" << pattern.repeatCount;
                for (const auto& [row, steps] : pattern.instruments)
                    out << "  " << instrumentRowKey (row) << " " << steps;
            }
        }

        return out.str();
    }

    //==============================================================================
    /** 44.1, 48 or 96 kHz, 60 to 200 BPM; loops from a quarter bar to 8 bars on any sixteenth,
        short ones more often (they cost fewer blocks a pass); a transport that starts on the
        loop start, a sixteenth inside the loop or up to a bar before it, or any sample between;
        cycles of 16 samples up to the maximum block, fixed or drawn per period. */
    SimulatedHost makeHost (SeededRandom& r)
    {
        SimulatedHost host;
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const int maxBlocks[] = { 4096, 8192 };
        const Kind kinds[] = { Kind::cutsAtLoopEnd, Kind::cutsAtLoopEnd, Kind::wrapsInside, Kind::noLoopPoints };
        host.kind = r.pick (kinds);
        host.sampleRate = r.pick (rates);
        host.bpm = r.chance (0.5) ? (double) r.between (60, 200) : 60.0 + 140.0 * r.unit();
        host.maxBlock = r.pick (maxBlocks);
        host.rounded = r.chance (host.kind == Kind::cutsAtLoopEnd ? 0.85 : 0.6);

        const double sixteenth = host.samplesPerBeat() / 4.0;
        const int firstSixteenth = r.below (64);
        const int lengthClass = r.below (20);
        int sixteenths = lengthClass < 13 ? r.between (4, 12) : lengthClass < 19 ? r.between (13, 32) : r.between (33, 128);

        // Without loop points a jump is a relocation, and the processor restarts a chosen
        // section's chain only on a jump longer than twice the block after it (and a quarter
        // beat): a loop longer than three of the longest blocks makes every jump one.
        if (host.kind == Kind::noLoopPoints)
            sixteenths = std::max (sixteenths, (int) std::ceil (3.0 * host.maxBlock / sixteenth) + 2);

        // a loop point stands on the sample at or before its sixteenth
        host.loopStart = (int64_t) std::floor (firstSixteenth * sixteenth);
        host.loopEnd = (int64_t) std::floor ((firstSixteenth + sixteenths) * sixteenth);
        const int64_t barBefore = std::max<int64_t> (0, host.loopStart - (int64_t) (4.0 * host.samplesPerBeat()));

        switch (r.below (4))
        {
            case 0:
            case 1:  host.start = host.loopStart; break;
            case 2:  host.start = (int64_t) std::floor (r.between (std::max (0, firstSixteenth - 16), firstSixteenth + sixteenths - 1) * sixteenth); break;
            default: host.start = barBefore + (int64_t) (r.unit() * (double) (host.loopEnd - barBefore)); break;
        }

        host.start = std::min (host.start, host.loopEnd - 1);

        const int typical[] = { 16, 32, 64, 128, 256, 441, 480, 512, 1000, 1024, 2048, 4096, 8192 };
        const int typicalCycle = r.pick (typical);
        host.cycle = r.chance (0.2) ? 0 : (r.chance (0.5) && typicalCycle <= host.maxBlock ? typicalCycle : r.logBetween (16, host.maxBlock));
        host.preRollCycle = host.cycle > 0 ? host.cycle : r.logBetween (16, host.maxBlock);
        host.longMiddles = host.loopLength() / (host.cycle > 0 ? host.cycle : host.maxBlock / 4) > 24;
        host.loopJumps = r.chance (0.85) ? 2 : 3;
        host.lastPass = (int64_t) (r.unit() * r.unit() * (double) host.loopLength());
        return host;
    }

    /** Mostly a latency that puts some block's sample 0 on the loop end, a rounding step or a
        sample before it, or a little after it (the transport's blocks do not depend on the
        latency); otherwise any up to 8,192 samples. Either way short of the loop's length. */
    int drawLatency (const SimulatedHost& host, const std::vector<TransportBlock>& transport, SeededRandom& r)
    {
        const int64_t most = std::min<int64_t> (8192, host.loopLength() - 1);

        if (r.chance (0.6))
        {
            const int rounding = host.rounded ? std::max (1, (int) (host.samplesPerBeat() / 3840.0)) : 1;
            std::vector<int64_t> starts;

            for (const auto& block : transport)
                if (block.start >= host.loopEnd - most - rounding)
                    starts.push_back (block.start);

            for (int attempt = 0; attempt < 16 && ! starts.empty(); ++attempt)
            {
                const int where = r.below (3);
                const int before = where == 0 ? 0 : where == 1 ? r.between (1, rounding) : -r.between (1, 2 * rounding + 2);
                const int64_t latency = host.loopEnd - before - starts[(size_t) r.below ((int) starts.size())];

                if (latency >= 0 && latency <= most)
                    return (int) latency;
            }
        }

        return r.chance (0.2) ? 0 : r.between (1, (int) most);
    }

    //==============================================================================
    struct Note
    {
        double sample = 0.0;
        int channel = 0, note = 0, velocity = 0;
        int block = -1;   // the host block that sent it; -1 for a plain roll's

        bool operator< (const Note& other) const
        {
            if (sample != other.sample)     return sample < other.sample;
            if (channel != other.channel)   return channel < other.channel;
            if (note != other.note)         return note < other.note;
            return velocity < other.velocity;
        }
    };

    std::string describe (const Note& note)
    {
        std::ostringstream out;
        out.precision (10);
        out << "sample " << note.sample << " ch " << note.channel << " note " << note.note << " vel " << note.velocity;
        if (note.block >= 0)
            out << " (block " << note.block << ")";
        return out.str();
    }

    struct HostRun
    {
        std::vector<PluginBlock> blocks;
        std::vector<std::vector<DecodedMidi>> midi;   // each block's
        std::string malformed;                        // the first note-on of a note already sounding
    };

    HostRun playHost (BlockDriver& d, const SimulatedHost& host, std::vector<PluginBlock> blocks)
    {
        HostRun run { std::move (blocks), {}, {} };
        std::array<bool, 16 * 128> sounding {};

        for (size_t i = 0; i < run.blocks.size(); ++i)
        {
            const auto& block = run.blocks[i];
            handOver (d, host, block.samples, block.position, host.ppqOf ((double) block.position), block.playing, host.tellsLoop());
            run.midi.push_back (d.runBlock());

            for (const auto& event : run.midi.back())
            {
                if (event.kind == DecodedMidi::other)
                    continue;

                auto& isSounding = sounding[(size_t) ((event.channel - 1) * 128 + event.note)];

                if (event.kind == DecodedMidi::noteOn && isSounding && run.malformed.empty())
                    run.malformed = "block " + std::to_string (i) + ": a note-on of note " + std::to_string (event.note)
                                  + " at offset " + std::to_string (event.offset) + " while it sounds";

                isSounding = event.kind == DecodedMidi::noteOn;
            }
        }

        return run;
    }

    /** The song played plainly from ppq for at least samples, after a stop: no loop, no
        latency, blocks of the host's largest size. Each note-on at its beat's sample, sorted. */
    std::vector<Note> plainRoll (BlockDriver& d, const SimulatedHost& host, double ppq, int64_t samples)
    {
        const double spb = host.samplesPerBeat();
        const auto origin = (int64_t) std::llround (ppq * spb);
        std::vector<Note> notes;

        handOver (d, host, host.maxBlock, origin, ppq, false, false);
        d.runBlock();

        for (int64_t done = 0; done < samples; done += host.maxBlock)
        {
            handOver (d, host, host.maxBlock, origin + done, ppq + (double) done / spb, true, false);

            for (const auto& event : d.runBlock())
                if (event.kind == DecodedMidi::noteOn)
                    notes.push_back ({ ppq * spb + (double) (done + event.offset), event.channel, event.note, event.velocity });
        }

        std::sort (notes.begin(), notes.end());
        return notes;
    }

    /** The host's blocks around the one that covers sample in pass, with the note-ons each sent. */
    std::string blocksAround (const SimulatedHost& host, const HostRun& run, int pass, double sample)
    {
        size_t at = run.blocks.size() - 1;

        for (size_t i = 1; i < run.blocks.size(); ++i)
        {
            const auto& block = run.blocks[i];
            const auto end = host.placeOf (block.pass, (double) (block.position + block.samples), 0.0);

            if (end.first > pass || (end.first == pass && end.second > sample))
            {
                at = i;
                break;
            }
        }

        std::ostringstream out;
        out.precision (10);
        out << "blocks (pass: the transport's; position: the plug-in's, in samples; on note/velocity@offset):";

        for (size_t i = at > 4 ? at - 4 : 0; i < std::min (run.blocks.size(), at + 4); ++i)
        {
            const auto& block = run.blocks[i];
            out << "\n  " << (i == at ? "> " : "  ") << "block " << i << ": pass " << block.pass << ", " << block.samples
                << " samples at " << block.position << " (ppq " << host.ppqOf ((double) block.position) << ")"
                << (block.playing ? "" : ", stopped");

            for (const auto& event : run.midi[i])
                if (event.kind == DecodedMidi::noteOn)
                    out << " on " << event.note << "/" << event.velocity << "@" << event.offset;
        }

        return out.str();
    }

    /** Plays the host's blocks, then the two plain rolls, on the driver's processor: the first
        difference, or nothing when every pass sounds as it must.

        Up to the first loop end the plug-in plays the plain roll from where the host's
        positions start; each later pass, the plain roll from the loop start (a jump restarts a
        chosen section's chain where it lands), from the loop end's sample on. Without loop
        points each jump is a relocation: after it, the plain roll from where it lands. Each
        note-on on the sample the host's positions put its beat on, within the host's rounding
        and a sample. */
    std::optional<std::string> checkSequence (BlockDriver& d, const SimulatedHost& host, const std::vector<PluginBlock>& blocks,
                                              const Song& song)
    {
        d.sampleRate = host.sampleRate;
        d.bpm = host.bpm;
        d.processor->setRateAndBufferSizeDetails (host.sampleRate, host.maxBlock);
        d.processor->prepareToPlay (host.sampleRate, host.maxBlock);
        d.processor->patternEngine.setProject (song.project);
        d.setSectionStep (song.sectionStep);
        d.setParameter ("speed", (float) song.speedIndex);

        const auto run = playHost (d, host, blocks);
        const double tolerance = (host.rounded ? host.samplesPerBeat() / 1920.0 : 0.0) + 1.0;
        const auto context = [&]
        {
            std::ostringstream out;
            out << "\n" << host.describe() << "; tolerance " << tolerance << " samples\n" << describe (song);
            return out.str();
        };

        if (! run.malformed.empty())
            return run.malformed + context();

        const auto& last = run.blocks.back();
        const auto end = host.placeOf (last.pass, (double) (last.position + last.samples), 0.0);
        const int64_t passEnd = host.tellsLoop() ? host.loopEnd : host.loopEnd + host.latency;
        const int64_t laterStart = host.tellsLoop() ? host.loopStart : host.loopStart + host.latency;
        const int64_t firstPosition = run.blocks[1].position;

        const auto firstRoll = plainRoll (d, host, host.ppqOf ((double) firstPosition), passEnd - firstPosition + host.maxBlock);
        const auto laterRoll = plainRoll (d, host, host.ppqOf ((double) laterStart), host.loopLength() + host.maxBlock);

        // A loop end is a sixteenth, where the grid has a step or nothing near. The run's end
        // and a relocation fall anywhere: those cuts move back clear of the expected notes, lest
        // a note heard a sample late land on the other side of the cut than its twin.
        const auto clearOfNotes = [tolerance] (double cut, const std::vector<Note>& notes)
        {
            for (bool moved = true; moved;)
            {
                moved = false;

                for (const auto& note : notes)
                    if (std::abs (note.sample - cut) <= 2.0 * tolerance)
                    {
                        cut = note.sample - 2.0 * tolerance - 1.0;
                        moved = true;
                    }
            }

            return cut;
        };

        const double runEnd = clearOfNotes (end.second - tolerance, end.first == 0 ? firstRoll : laterRoll);
        const double firstPassEnd = host.tellsLoop() ? (double) passEnd - tolerance : clearOfNotes ((double) passEnd - tolerance, firstRoll);
        const double laterPassEnd = host.tellsLoop() ? (double) passEnd - tolerance : clearOfNotes ((double) passEnd - tolerance, laterRoll);
        const auto limitOf = [&] (int pass) { return pass == end.first ? runEnd : pass == 0 ? firstPassEnd : laterPassEnd; };

        std::vector<std::vector<Note>> heard ((size_t) end.first + 1);

        for (size_t i = 0; i < run.blocks.size(); ++i)
            for (const auto& event : run.midi[i])
                if (event.kind == DecodedMidi::noteOn)
                {
                    const auto [pass, sample] = host.placeOf (run.blocks[i].pass, (double) (run.blocks[i].position + event.offset), tolerance);

                    if (pass <= end.first && sample < limitOf (pass))
                        heard[(size_t) pass].push_back ({ sample, event.channel, event.note, event.velocity, (int) i });
                }

        for (int pass = 0; pass <= end.first; ++pass)
        {
            auto& h = heard[(size_t) pass];
            std::sort (h.begin(), h.end());

            std::vector<Note> e;
            for (const auto& note : pass == 0 ? firstRoll : laterRoll)
                if (note.sample < limitOf (pass))
                    e.push_back (note);

            // each side rounds to its own sample: a hair over one sample apart is still one
            size_t k = 0;
            while (k < std::min (h.size(), e.size()) && h[k].channel == e[k].channel && h[k].note == e[k].note
                   && h[k].velocity == e[k].velocity && std::abs (h[k].sample - e[k].sample) <= tolerance + 1.0e-6)
                ++k;

            if (k == h.size() && k == e.size())
                continue;

            std::ostringstream out;
            out << "pass " << pass << " of " << end.first << ", note " << k << ": " << e.size() << " expected, " << h.size()
                << " heard (a note's sample: its block's position plus its offset, a loop less from the loop end on)";

            for (size_t j = k > 3 ? k - 3 : 0; j < std::max (h.size(), e.size()) && j < k + 4; ++j)
                out << "\n  " << (j == k ? "> " : "  ") << j << ": expected " << (j < e.size() ? describe (e[j]) : std::string ("nothing"))
                    << "; heard " << (j < h.size() ? describe (h[j]) : std::string ("nothing"));

            return out.str() + context() + "\n" + blocksAround (host, run, pass, k < e.size() ? e[k].sample : h[k].sample);
        }

        return std::nullopt;
    }

    int64_t fromEnvironment (const char* name, int64_t fallback)
    {
        const char* value = std::getenv (name);
        return value != nullptr && *value != 0 ? std::strtoll (value, nullptr, 10) : fallback;
    }
}

TEST (ProcessorHostSequence, ArdourRunningAheadOfAOneBarLoopPlaysTheChainsFirstBarFromTheLoopEnd)
{
    // Ardour 7.3 with 765 samples of latency after the plug-in: before every fourth jump it
    // hands over "768 samples at ppq 4.000000" (3 samples before the loop end, rounded), then
    // "256 samples at ppq 0.031771". The chain is a snare bar, then a tom bar.
    SimulatedHost host;
    host.latency = 765;
    host.loopJumps = 13;
    host.lastPass = 48000;

    Song song;
    SongMode::Section section;
    section.sequence = { rowPattern (SN, "x...x...x...x..."), rowPattern (D1, "x...x...x...x...") };
    song.project.sections = { section };

    BlockDriver d (host.sampleRate, host.maxBlock);
    SeededRandom unused (0, 0);
    const auto failure = checkSequence (d, host, pluginBlocks (host, transportBlocks (host, unused)), song);
    EXPECT_FALSE (failure.has_value()) << *failure;
}

TEST (ProcessorHostSequence, RandomHostsPlayEachPassAsThePlainRollFromWhereItBegins)
{
    const auto seed = (uint64_t) fromEnvironment ("KADRO_HOST_SEED", 20240611);
    const auto count = fromEnvironment ("KADRO_HOST_SEQUENCES", 2000);
    const auto first = fromEnvironment ("KADRO_HOST_FIRST", 0);

    // one processor for all: making one costs more than a sequence
    BlockDriver d (48000.0, 8192);

    for (int64_t sequence = first; sequence < first + count; ++sequence)
    {
        SeededRandom r (seed, (uint64_t) sequence);
        const auto song = makeSong (r);
        auto host = makeHost (r);
        const auto transport = transportBlocks (host, r);

        if (host.kind != Kind::wrapsInside)
            host.latency = drawLatency (host, transport, r);

        if (const auto failure = checkSequence (d, host, pluginBlocks (host, transport), song))
            FAIL() << "seed " << seed << ", sequence " << sequence << " (KADRO_HOST_SEED=" << seed << " KADRO_HOST_FIRST=" << sequence
                   << " KADRO_HOST_SEQUENCES=1)\n" << *failure;
    }
}
