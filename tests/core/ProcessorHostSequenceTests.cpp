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

// Host transports checked against plain rolls of the same song. A host loops (or relocates,
// or counts in) with latency, rounding and cycles of its own; the song played plainly (no
// loop, no latency, one block size) says what each pass must sound like, note by note, sample
// by sample, and where each note ends. No two steps of the song's patterns sound alike (a
// pattern's repeat plays its own steps again), so a step played in another's place shows.
//
// KADRO_HOST_SEQUENCES (how many), KADRO_HOST_SEED and KADRO_HOST_FIRST (the first sequence's
// number) choose the random sequences; the first failure prints the three that replay it
// alone, and the test says how many failed.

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
    /** The host's rounding, in samples: what its ppq may stand from its sample. */
    double roundingOf (const SimulatedHost& host)
    {
        return host.rounded ? host.samplesPerBeat() / 3840.0 : 0.5;
    }

    /** A loop point as hosts hand it: the ppq of its sample (as most do), the grid beat it
        stands on, or that beat a hair either side (computed another way, in another unit). */
    std::optional<double> drawLoopPpq (double gridBeat, SeededRandom& r)
    {
        switch (r.below (6))
        {
            case 0:  return gridBeat;
            case 1:  return gridBeat + 1.0e-12;
            case 2:  return gridBeat - 1.0e-12;
            case 3:  return std::nextafter (std::nextafter (gridBeat, 1.0e300), 1.0e300);
            default: return std::nullopt;
        }
    }

    /** 44.1, 48 or 96 kHz, 60 to 200 BPM; loops from a quarter bar to 8 bars on any sixteenth,
        short ones more often (they cost fewer blocks a pass), now and then one to three
        sixteenths where the host cuts its cycles at the loop end; loop points handed over as
        hosts compute them. A transport that starts on the loop start, a sixteenth inside the
        loop or up to a bar before it, a sixteenth one to two and a half bars before it (the
        chain's later bars under the loop), or any sample from a bar before it; cycles of 16
        samples up to the maximum block, fixed or drawn per period. Without loop points, now
        and then a loop a few hundredths of a beat long: the host nudging its position back, a
        near relocation. Now and then a count-in of one or two bars to a start on a beat, said
        playing on the start or up to an eighth of a beat after it (every speed has a step on
        each beat and none shorter than an eighth). */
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

        const double spb = host.samplesPerBeat();
        const double sixteenth = spb / 4.0;
        const int firstSixteenth = r.below (64);
        const int lengthClass = r.below (20);
        int sixteenths = lengthClass < 13 ? r.between (4, 12) : lengthClass < 19 ? r.between (13, 32) : r.between (33, 128);

        // a loop shorter than a block, where a jump back is a near relocation unless read as the
        // loop's (a host that wraps inside its blocks would wrap twice in one)
        if (host.kind != Kind::wrapsInside && r.chance (0.3))
            sixteenths = r.between (1, 3);

        // a loop point stands on the sample at or before its sixteenth
        host.loopStart = (int64_t) std::floor (firstSixteenth * sixteenth);
        host.loopEnd = (int64_t) std::floor ((firstSixteenth + sixteenths) * sixteenth);

        if (host.kind == Kind::noLoopPoints && r.chance (0.3))
        {
            // a nudge back by d, ending a little after a sixteenth so that its step plays twice;
            // the step stands clear of both ends, beyond the host's rounding
            const double clear = 2.0 * roundingOf (host) + 4.0;
            const double d = std::max (2.0 * clear + 2.0, std::exp (std::log (0.002 * spb) + r.unit() * std::log (0.2 / 0.002)));
            const double e = d >= 2.0 * clear + 2.0 ? clear + r.unit() * (d - 2.0 * clear) : d / 2.0;
            host.loopEnd = (int64_t) std::floor ((firstSixteenth + sixteenths) * sixteenth + e);
            host.loopStart = host.loopEnd - (int64_t) std::ceil (d);
            host.loopJumps = r.between (2, 5);
        }
        else
        {
            // short passes cost little: more jumps, more ways to meet the loop end
            host.loopJumps = sixteenths <= 3 ? r.between (3, 8) : r.chance (0.85) ? 2 : 3;

            if (host.tellsLoop())
            {
                host.loopStartPpq = drawLoopPpq (firstSixteenth / 4.0, r);
                host.loopEndPpq = drawLoopPpq ((firstSixteenth + sixteenths) / 4.0, r);
            }
        }

        const int64_t barBefore = std::max<int64_t> (0, host.loopStart - (int64_t) (4.0 * spb));

        // over a short loop mostly the chain's later bars
        switch (sixteenths <= 3 && r.chance (0.5) ? 3 : r.below (6))
        {
            case 0:
            case 1:  host.start = host.loopStart; break;
            case 2:  host.start = (int64_t) std::floor (r.between (std::max (0, firstSixteenth - 16), firstSixteenth + sixteenths - 1) * sixteenth); break;
            // the chain's later bars under the loop, for a jump back that is not read as the loop's
            case 3:
            case 4:  host.start = (int64_t) std::floor (std::max (0, firstSixteenth - r.between (17, 40)) * sixteenth); break;
            default: host.start = barBefore + (int64_t) (r.unit() * (double) (host.loopEnd - barBefore)); break;
        }

        // without loop points the song going on after a near jump back is the first roll's;
        // without a pre-roll a start on the loop end by its position plays on past it
        const int64_t latest = host.kind == Kind::noLoopPoints ? host.loopStart
                             : host.kind == Kind::wrapsInside ? host.loopEnd - (int64_t) (2.0 * roundingOf (host)) - 2
                                                              : host.loopEnd - 1;
        host.start = std::max<int64_t> (0, std::min (host.start, latest));

        const int typical[] = { 16, 32, 64, 128, 256, 441, 480, 512, 1000, 1024, 2048, 4096, 8192 };
        const int typicalCycle = r.pick (typical);
        host.cycle = r.chance (0.2) ? 0 : (r.chance (0.5) && typicalCycle <= host.maxBlock ? typicalCycle : r.logBetween (16, host.maxBlock));

        // a loop shorter than two cycles makes each jump back near
        if (sixteenths <= 3 && r.chance (0.6))
            host.cycle = r.between (host.maxBlock / 4, host.maxBlock);
        host.preRollCycle = host.cycle > 0 ? host.cycle : r.logBetween (16, host.maxBlock);
        host.longMiddles = host.loopLength() / (host.cycle > 0 ? host.cycle : host.maxBlock / 4) > 24;
        host.lastPass = (int64_t) (r.unit() * r.unit() * (double) host.loopLength());

        if (r.chance (0.25))
        {
            const int64_t firstBeat = (int64_t) std::ceil ((double) barBefore / spb);
            const int64_t lastBeat = (int64_t) std::floor ((double) (host.kind == Kind::noLoopPoints ? host.loopStart : host.loopEnd - 1) / spb);

            if (lastBeat >= firstBeat)
            {
                host.start = (int64_t) std::floor ((double) r.between ((int) firstBeat, (int) lastBeat) * spb);
                host.countIn = (int64_t) std::floor ((r.chance (0.5) ? 8.0 : 4.0 + r.below (4)) * spb);
                host.cutsAtStart = r.chance (0.7);
                // short of the next step by more than the plug-in's rounding window (a position that
                // far before a step is on it) and the test's tolerance
                const double mostLate = std::min (0.125 * spb - 2.0 * (spb / 1920.0) - 4.0, (double) (host.loopEnd - host.start) - 0.25 * spb);

                if (mostLate >= 1.0 && r.chance (0.8))
                    host.playsLateBy = r.chance (0.5) ? r.between (1, (int) mostLate) : r.logBetween (1, std::max (1, (int) mostLate));
            }
        }

        return host;
    }

    /** Often none; mostly a latency that puts some block's sample 0 on the loop end, a rounding
        step or a sample before it, or a little after it (the transport's blocks do not depend on
        the latency); otherwise any up to 8,192 samples. Either way short of the loop's length,
        and for a host that wraps inside its blocks (it has no pre-roll) clear of the loop end
        from the start: a plug-in started on or past the loop end by its position plays on there. */
    int drawLatency (const SimulatedHost& host, const std::vector<TransportBlock>& transport, SeededRandom& r)
    {
        int64_t most = std::min<int64_t> (8192, host.loopLength() - 1);

        if (host.kind == Kind::wrapsInside)
            most = std::min (most, host.loopEnd - host.start - (int64_t) (2.0 * roundingOf (host)) - 2);

        if (most < 1)
            return 0;

        // without latency a jump back near the loop end is the host's own (a near one when the
        // loop is shorter than two cycles)
        if (r.chance (host.loopLength() < 2 * host.cycle ? 0.6 : 0.3))
            return 0;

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

        return r.chance (0.35) ? 0 : r.between (1, (int) most);
    }

    //==============================================================================
    constexpr double unended = 1.0e300;

    struct Note
    {
        double sample = 0.0;
        int channel = 0, note = 0, velocity = 0;
        int block = -1;           // the host block that sent it; -1 for a plain roll's
        double end = unended;     // where its note-off falls, on the same timeline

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
        out << "sample " << note.sample << " ch " << note.channel << " note " << note.note << " vel " << note.velocity << " ends ";
        if (note.end < unended)
            out << note.end;
        else
            out << "never";
        if (note.block >= 0)
            out << " (block " << note.block << ")";
        return out.str();
    }

    /** Note-ons with where each ends: the next note-off of its note, on one timeline. */
    class NoteTracker
    {
    public:
        explicit NoteTracker (std::vector<Note>& notesToFill) : notes (notesToFill) { open.fill (-1); }

        /** Takes an event at time t; false for a note-on of a note already sounding. */
        bool take (const DecodedMidi& event, double t, int block)
        {
            if (event.kind == DecodedMidi::other)
                return true;

            auto& index = open[(size_t) ((event.channel - 1) * 128 + event.note)];
            const bool wasSounding = index >= 0;

            if (index >= 0)
                notes[(size_t) index].end = t;

            index = -1;

            if (event.kind == DecodedMidi::noteOn)
            {
                index = (int) notes.size();
                notes.push_back ({ t, event.channel, event.note, event.velocity, block });
                return ! wasSounding;
            }

            return true;
        }

    private:
        std::vector<Note>& notes;
        std::array<int, 16 * 128> open {};
    };

    struct HostRun
    {
        std::vector<PluginBlock> blocks;
        std::vector<std::vector<DecodedMidi>> midi;   // each block's
        std::vector<Note> notes;                      // on the timeline pass × loop length + position
        std::string malformed;                        // the first note-on of a note already sounding
    };

    /** A sample of a block on one timeline through every pass: the transport's pass times the
        loop's length plus the plug-in's position. */
    double timelineOf (const SimulatedHost& host, const PluginBlock& block, int offset)
    {
        return (double) block.pass * (double) host.loopLength() + (double) (block.position + offset);
    }

    HostRun playHost (BlockDriver& d, const SimulatedHost& host, std::vector<PluginBlock> blocks)
    {
        HostRun run { std::move (blocks), {}, {}, {} };
        NoteTracker tracker (run.notes);

        for (size_t i = 0; i < run.blocks.size(); ++i)
        {
            const auto& block = run.blocks[i];
            handOver (d, host, block.samples, block.position, host.ppqOf ((double) block.position), block.playing, host.tellsLoop());
            run.midi.push_back (d.runBlock());

            for (const auto& event : run.midi.back())
                if (! tracker.take (event, timelineOf (host, block, event.offset), (int) i) && run.malformed.empty())
                    run.malformed = "block " + std::to_string (i) + ": a note-on of note " + std::to_string (event.note)
                                  + " at offset " + std::to_string (event.offset) + " while it sounds";
        }

        return run;
    }

    /** The song played plainly from ppq for at least samples, after a stop: no loop, no
        latency, blocks of the host's largest size. Each note at its beat's sample, sorted. */
    std::vector<Note> plainRoll (BlockDriver& d, const SimulatedHost& host, double ppq, int64_t samples)
    {
        const double spb = host.samplesPerBeat();
        const auto origin = (int64_t) std::llround (ppq * spb);
        std::vector<Note> notes;
        NoteTracker tracker (notes);

        handOver (d, host, host.maxBlock, origin, ppq, false, false);
        d.runBlock();

        for (int64_t done = 0; done < samples; done += host.maxBlock)
        {
            handOver (d, host, host.maxBlock, origin + done, ppq + (double) done / spb, true, false);

            for (const auto& event : d.runBlock())
                tracker.take (event, ppq * spb + (double) (done + event.offset), -1);
        }

        std::sort (notes.begin(), notes.end());
        return notes;
    }

    /** A roll started where a count-in led, with what lies before the host's first playing
        sample heard on that sample: up to edge (past it by the rounding, clear of the roll's
        notes, so that both sides put a note on the same side of it) a note once, at the
        loudest of its hits, ending where the last of them ends. What the plug-in sent before
        the first playing sample (keepsEarlier) stays, to show. */
    void heardFrom (double firstSample, double edge, bool keepsEarlier, std::vector<Note>& notes)
    {
        std::vector<Note> moved, kept;
        std::sort (notes.begin(), notes.end());

        for (const auto& note : notes)
        {
            if (note.sample >= edge || (keepsEarlier && note.sample < firstSample - 0.5))
            {
                kept.push_back (note);
                continue;
            }

            const auto same = std::find_if (moved.begin(), moved.end(), [&] (const Note& m) { return m.channel == note.channel && m.note == note.note; });

            if (same == moved.end())
            {
                moved.push_back ({ firstSample, note.channel, note.note, note.velocity, note.block, std::max (note.end, firstSample) });
            }
            else
            {
                same->velocity = std::max (same->velocity, note.velocity);
                same->end = std::max (same->end, note.end);
            }
        }

        kept.insert (kept.end(), moved.begin(), moved.end());
        std::sort (kept.begin(), kept.end());
        notes = std::move (kept);
    }

    /** The block that covers sample in pass. */
    size_t blockCovering (const SimulatedHost& host, const HostRun& run, int pass, double sample)
    {
        for (size_t i = 1; i < run.blocks.size(); ++i)
        {
            const auto& block = run.blocks[i];
            const auto end = host.placeOf (block.pass, (double) (block.position + block.samples), 0.0);

            if (end.first > pass || (end.first == pass && end.second > sample))
                return i;
        }

        return run.blocks.size() - 1;
    }

    /** The host's blocks around one, with the notes each sent. */
    std::string blocksAround (const SimulatedHost& host, const HostRun& run, size_t at)
    {
        std::ostringstream out;
        out.precision (10);
        out << "blocks (pass: the transport's; position: the plug-in's, in samples; on note/velocity@offset, off note@offset):";

        for (size_t i = at > 4 ? at - 4 : 0; i < std::min (run.blocks.size(), at + 4); ++i)
        {
            const auto& block = run.blocks[i];
            out << "\n  " << (i == at ? "> " : "  ") << "block " << i << ": pass " << block.pass << ", " << block.samples
                << " samples at " << block.position << " (ppq " << host.ppqOf ((double) block.position) << ")"
                << (block.playing ? "" : ", stopped");

            for (const auto& event : run.midi[i])
                if (event.kind == DecodedMidi::noteOn)
                    out << " on " << event.note << "/" << event.velocity << "@" << event.offset;
                else if (event.kind == DecodedMidi::noteOff)
                    out << " off " << event.note << "@" << event.offset;
        }

        return out.str();
    }

    /** Without loop points, whether each jump back (pass 1 on) restarts a chosen section's
        chain: a relocation does when it goes further than twice the block after it, and a
        quarter beat, from the block before. Nothing when a jump stands too near that line to
        say. */
    std::optional<std::vector<bool>> farJumps (const SimulatedHost& host, const std::vector<PluginBlock>& blocks, int passes)
    {
        std::vector<bool> far ((size_t) passes + 1, true);

        if (host.tellsLoop())
            return far;

        const double spb = host.samplesPerBeat();

        for (size_t i = 1; i < blocks.size(); ++i)
            if (blocks[i].pass > blocks[i - 1].pass && blocks[i].pass <= passes)
            {
                const double distance = std::abs (host.ppqOf ((double) blocks[i].position) - host.ppqOf ((double) blocks[i - 1].position));
                const double line = std::max (2.0 * blocks[i].samples / spb, 0.25);

                if (std::abs (distance - line) < 0.02 * line)
                    return std::nullopt;

                far[(size_t) blocks[i].pass] = distance > line;
            }

        return far;
    }

    /** Plays the host's blocks, then the plain rolls, on the driver's processor: the first
        difference, or nothing when every pass sounds as it must.

        Up to the first loop end the plug-in plays the plain roll from where the host's
        positions start, or from the start a count-in led to, what comes before the first
        playing sample heard on it. Each later pass plays from the loop end's sample on the
        plain roll from the loop start (a jump restarts a chosen section's chain where it
        lands). Without loop points each jump is a relocation: after a far one the plain roll
        from where it lands, after a near one the song going on as it was (the roll it was
        playing). Each note-on on the sample the host's positions put its beat on, within
        twice the host's largest rounding (its ppq and the ppq the section arithmetic meets) and
        a sample; each note ends where the roll's does, or at the pass's end where that comes
        first (a wrap and a relocation end what sounds). */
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
        const auto far = farJumps (host, run.blocks, end.first);

        if (! far.has_value())
            return std::nullopt;

        const int64_t passEnd = host.tellsLoop() ? host.loopEnd : host.loopEnd + host.latency;
        const int64_t laterStart = host.tellsLoop() ? host.loopStart : host.loopStart + host.latency;
        const auto firstPlaying = std::find_if (run.blocks.begin() + 1, run.blocks.end(), [] (const PluginBlock& b) { return b.playing; });
        const int64_t firstPosition = host.countIn > 0 ? host.start : run.blocks[1].position;

        const auto firstRoll = plainRoll (d, host, host.ppqOf ((double) firstPosition), passEnd - firstPosition + host.maxBlock);
        auto firstPassRoll = firstRoll;
        const auto laterRoll = plainRoll (d, host, host.ppqOf ((double) laterStart), host.loopLength() + host.maxBlock);

        const double firstSample = firstPlaying != run.blocks.end() ? (double) firstPlaying->position : 0.0;
        double countInEdge = firstSample + 2.0 * tolerance + 1.0;

        if (host.countIn > 0)
        {
            for (bool moved = true; moved;)
            {
                moved = false;

                for (const auto& note : firstRoll)
                    if (note.sample > firstSample + 0.5 && std::abs (note.sample - countInEdge) <= 2.0 * tolerance)
                    {
                        countInEdge = note.sample + 2.0 * tolerance + 1.0;
                        moved = true;
                    }
            }

            heardFrom (firstSample, countInEdge, false, firstPassRoll);
        }

        // A loop end is a sixteenth, where the grid has a step or nothing near. The run's end
        // and a relocation fall anywhere: those cuts move clear of the expected notes, lest a
        // note heard a sample late land on the other side of the cut than its twin.
        const auto clearOfNotes = [tolerance] (double cut, const std::vector<Note>& notes, double direction)
        {
            for (bool moved = true; moved;)
            {
                moved = false;

                for (const auto& note : notes)
                    if (std::abs (note.sample - cut) <= 2.0 * tolerance)
                    {
                        cut = note.sample + direction * (2.0 * tolerance + 1.0);
                        moved = true;
                    }
            }

            return cut;
        };

        // the roll each pass plays: after a near relocation the one it went on with
        std::vector<const std::vector<Note>*> rollOf ((size_t) end.first + 1, &firstRoll);
        rollOf[0] = &firstPassRoll;
        for (int pass = 1; pass <= end.first; ++pass)
            rollOf[(size_t) pass] = (*far)[(size_t) pass] || rollOf[(size_t) pass - 1] == &laterRoll ? &laterRoll : &firstRoll;

        // a pass that goes on with the first roll starts where the host landed, which that roll
        // does not start on: that cut moves clear of its notes too
        const auto passStartOf = [&] (int pass)
        {
            return pass == 0 || rollOf[(size_t) pass] != &firstRoll ? -unended : clearOfNotes ((double) laterStart, firstRoll, 1.0);
        };
        const auto limitOf = [&] (int pass)
        {
            const auto& roll = *rollOf[(size_t) pass];

            if (pass == end.first)
                return clearOfNotes (end.second - tolerance, roll, -1.0);

            return host.tellsLoop() ? (double) passEnd - tolerance : clearOfNotes ((double) passEnd - tolerance, roll, -1.0);
        };
        // what sounds at a pass's end ends there; at the run's end it is cut off and not compared
        const double runEnd = timelineOf (host, last, last.samples);
        const auto endOf = [&] (int pass, double noteEnd)
        {
            const double cut = pass == end.first ? limitOf (pass) : (double) passEnd + tolerance + 1.0;
            return std::min ({ noteEnd, cut, runEnd - pass * (double) host.loopLength() - tolerance });
        };

        std::vector<std::vector<Note>> heard ((size_t) end.first + 1);
        const double loopLength = (double) host.loopLength();

        for (const auto& note : run.notes)
        {
            const auto& block = run.blocks[(size_t) note.block];
            const auto [pass, sample] = host.placeOf (block.pass, note.sample - block.pass * loopLength, tolerance);
            const double shift = pass * loopLength;

            if (pass <= end.first && sample >= passStartOf (pass) && sample < limitOf (pass))
                heard[(size_t) pass].push_back ({ sample, note.channel, note.note, note.velocity, note.block, endOf (pass, note.end - shift) });
        }

        if (host.countIn > 0)
            heardFrom (firstSample, countInEdge, true, heard[0]);

        for (int pass = 0; pass <= end.first; ++pass)
        {
            auto& h = heard[(size_t) pass];
            std::sort (h.begin(), h.end());

            std::vector<Note> e;
            for (auto note : *rollOf[(size_t) pass])
                if (note.sample >= passStartOf (pass) && note.sample < limitOf (pass))
                {
                    note.end = endOf (pass, pass == end.first ? note.end : std::min (note.end, (double) passEnd));
                    e.push_back (note);
                }

            // each side rounds to its own sample: a hair over one sample apart is still one
            const auto near = [tolerance] (double a, double b) { return std::abs (a - b) <= tolerance + 1.0e-6; };
            size_t k = 0;
            while (k < std::min (h.size(), e.size()) && h[k].channel == e[k].channel && h[k].note == e[k].note
                   && h[k].velocity == e[k].velocity && near (h[k].sample, e[k].sample) && near (h[k].end, e[k].end))
                ++k;

            if (k == h.size() && k == e.size())
                continue;

            std::ostringstream out;
            out << "pass " << pass << " of " << end.first << ", note " << k << ": " << e.size() << " expected, " << h.size()
                << " heard (a note's sample: its block's position plus its offset, a loop less from the loop end on)";

            for (size_t j = k > 3 ? k - 3 : 0; j < std::max (h.size(), e.size()) && j < k + 4; ++j)
                out << "\n  " << (j == k ? "> " : "  ") << j << ": expected " << (j < e.size() ? describe (e[j]) : std::string ("nothing"))
                    << "; heard " << (j < h.size() ? describe (h[j]) : std::string ("nothing"));

            // the blocks where the two part: around the note heard, or where the expected one falls
            const size_t at = k < h.size() ? (size_t) h[k].block : blockCovering (host, run, pass, e[k].sample);
            return out.str() + context() + "\n" + blocksAround (host, run, at);
        }

        return std::nullopt;
    }

    /** A fixed host playing one section's chain: the first difference from the plain rolls. */
    std::optional<std::string> checkChain (const SimulatedHost& host, std::vector<Kadro::PatternData> chain)
    {
        Song song;
        SongMode::Section section;
        section.sequence = std::move (chain);
        song.project.sections = { section };

        BlockDriver d (host.sampleRate, host.maxBlock);
        SeededRandom unused (0, 0);
        return checkSequence (d, host, pluginBlocks (host, transportBlocks (host, unused)), song);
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

    const auto failure = checkChain (host, { rowPattern (SN, "x...x...x...x..."), rowPattern (D1, "x...x...x...x...") });
    EXPECT_FALSE (failure.has_value()) << *failure;
}

TEST (ProcessorHostSequence, HostsThatCountInAndSayPlayingLateKeepTheDownbeatAndEveryPatternsFirstStep)
{
    // Ardour 7.3 recording with a two-bar count-in and 765 samples of latency after the
    // plug-in at 1024-sample cycles: "253 samples at ppq 0.000000, not playing", then "512 at
    // ppq 0.010417, playing". Beat 0's step sounds on that first playing sample, and the chain of
    // three different bars keeps its bar lines. The same without latency, and at 3,000 samples
    // (said playing 2,488 samples late), with the cycles cut at the start or not.
    struct Case
    {
        int latency, playsLateBy;
        bool cutsAtStart;
    };

    const Case cases[] = { { 765, 253, true }, { 0, 0, true }, { 3000, 2488, true }, { 1000, 488, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("latency " + std::to_string (c.latency));
        SimulatedHost host;
        host.kind = Kind::noLoopPoints;
        host.loopEnd = 12 * 24000;
        host.countIn = 8 * 24000;
        host.latency = c.latency;
        host.playsLateBy = c.playsLateBy;
        host.cutsAtStart = c.cutsAtStart;
        host.loopJumps = 1;
        host.lastPass = 24000;

        const auto failure = checkChain (host, { rowPattern (BD, "a...x...x...x..."), rowPattern (D1, "x..x..x..x..x..."),
                                                 rowPattern (SN, "g.x.g.x.g.x.g.x.") });
        EXPECT_FALSE (failure.has_value()) << *failure;
    }
}

TEST (ProcessorHostSequence, AJumpBackAfterABlockEndingJustBeforeTheLoopEndByItsPositionRestartsTheChain)
{
    // 200 BPM: the block at sample 71,898 ends on the loop end, but its rounded ppq puts its end 3
    // samples before it; the host then jumps back with the rest of its 8,192-sample cycle. The
    // chain began before the loop start, so going on with it plays the wrong bar.
    SimulatedHost host;
    host.bpm = 200.0;
    host.maxBlock = host.cycle = host.preRollCycle = 8192;
    host.loopStart = 57600;
    host.loopEnd = 72000;
    host.start = 6362;
    host.loopJumps = 3;
    host.lastPass = 7200;

    const auto failure = checkChain (host, { rowPattern (SN, "x...x...x...x..."), rowPattern (D1, "x...x...x...x...") });
    EXPECT_FALSE (failure.has_value()) << *failure;
}

TEST (ProcessorHostSequence, AStepBeforeAPatternsStartInTheSliverBeforeABlockIsNotPlayedWithThatPattern)
{
    // Ardour's pre-roll starts the chain 1,582 samples before beat 0, so the second bar begins
    // at 3.928646; a block at 87,213 samples has the rounded ppq 3.928645833, a sample past the
    // sub-hit at 3.928571 of the ratchet on step 16 (the first bar's: a rest). The block before
    // stopped rendering before that sub-hit, so it lies in the sliver before sample 0.
    SimulatedHost host;
    host.bpm = 129.73125033687768;
    host.maxBlock = 8192;
    host.cycle = host.preRollCycle = 2537;
    host.loopStart = 88798;
    host.loopEnd = 122098;
    host.loopEndPpq = 5.5;
    host.latency = 6029;
    host.lastPass = 29345;

    const auto failure = checkChain (host, { rowPattern (BD, "x..............."), rowPattern (BD, "x..............7") });
    EXPECT_FALSE (failure.has_value()) << *failure;
}

TEST (ProcessorHostSequence, RandomHostsPlayEachPassAsThePlainRollFromWhereItBegins)
{
    const auto seed = (uint64_t) fromEnvironment ("KADRO_HOST_SEED", 20240611);
    const auto count = fromEnvironment ("KADRO_HOST_SEQUENCES", 2000);
    const auto first = fromEnvironment ("KADRO_HOST_FIRST", 0);

    // one processor for all: making one costs more than a sequence
    BlockDriver d (48000.0, 8192);
    std::vector<int64_t> failed;

    // the first failure in full, then how many failed (how widely a fault shows) and which
    for (int64_t sequence = first; sequence < first + count; ++sequence)
    {
        SeededRandom r (seed, (uint64_t) sequence);
        const auto song = makeSong (r);
        auto host = makeHost (r);
        const auto transport = transportBlocks (host, r);

        host.latency = drawLatency (host, transport, r);

        if (const auto failure = checkSequence (d, host, pluginBlocks (host, transport), song))
        {
            if (failed.empty())
                ADD_FAILURE() << "seed " << seed << ", sequence " << sequence << " (KADRO_HOST_SEED=" << seed << " KADRO_HOST_FIRST=" << sequence
                              << " KADRO_HOST_SEQUENCES=1)\n" << *failure;

            failed.push_back (sequence);
        }
    }

    std::ostringstream which;
    for (size_t i = 0; i < failed.size() && i < 20; ++i)
        which << (i > 0 ? ", " : "") << failed[i];

    EXPECT_TRUE (failed.empty()) << failed.size() << " of " << count << " sequences failed: " << which.str() << (failed.size() > 20 ? ", ..." : "");
}
