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

#include "core/SectionTiming.h"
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
        near relocation. A quarter count in, as Ardour does (SimulatedHost), to a start on a bar
        line, a beat, a sixteenth or any sample, now and then just after a sixteenth (a pre-roll
        that holds its step) or, when the song advances through its sections, up to a beat before
        one of them (the step the host withheld there is its section's), in 4/4 or 3/4; now and
        then without the marks of where it started. */
    SimulatedHost makeHost (SeededRandom& r, const Song& song)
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
        host.countsIn = r.chance (0.25);

        // a count-in's loop may stand far from 0 (where bar lines are far from 0 too), or a
        // little after where the song's next section begins
        std::optional<double> sectionStart;
        int firstSixteenth = r.below (64) + (host.countsIn && r.chance (0.5) ? 16 * r.between (1, 40) : 0);

        if (const int sections = (int) song.project.sections.size(); host.countsIn && song.sectionStep >= sections && r.chance (0.8))
        {
            double beat = 0.0;
            for (int k = 0, count = r.between (1, 2 * sections); k < count; ++k)
                beat += sectionLengthInBeats (song.project.sections[(size_t) (k % sections)]);

            sectionStart = beat;
            firstSixteenth = (int) std::llround (4.0 * beat) + r.between (0, 12);
        }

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

        if (host.countsIn)
        {
            host.beatsPerBar = r.chance (0.25) ? 3 : 4;
            host.standsBeforeCountIn = r.chance (0.9);
            host.tellsTimeSignature = r.chance (0.9);

            // where it counts in to: a bar line, a beat, a sixteenth or any sample
            const double units[] = { host.beatsPerBar * spb, spb, sixteenth, 1.0 };
            const double unit = r.pick (units);
            const auto first = (int64_t) std::ceil ((double) barBefore / unit);
            const auto last = (int64_t) std::floor ((double) latest / unit);

            if (last >= first)
                host.start = std::min (latest, (int64_t) std::floor ((double) r.between ((int) first, (int) last) * unit));

            if (sectionStart.has_value() && r.chance (0.8))
                host.start = (int64_t) std::floor ((*sectionStart - 0.6 * r.unit()) * spb);
            else if (r.chance (0.15))
                host.start += r.between (1, 2048);

            host.start = std::clamp (host.start, barBefore, latest);
        }

        return host;
    }

    /** With a count-in: none (a pre-roll before the start), whole cycles, or any up to 12,000
        samples (more than a step withheld, several at short steps), the start plus the latency
        short of the loop end. */
    int drawCountInLatency (const SimulatedHost& host, SeededRandom& r)
    {
        int64_t most = std::min<int64_t> ({ 12000, host.loopLength() - 1, host.loopEnd - host.start - 1 });

        if (host.kind == Kind::wrapsInside)
            most = std::min (most, host.loopEnd - host.start - (int64_t) (2.0 * roundingOf (host)) - 2);

        if (most < 1)
            return 0;

        switch (r.below (4))
        {
            case 0:  return 0;
            case 1:  return most >= host.preRollCycle ? host.preRollCycle * r.between (1, (int) std::min<int64_t> (8, most / host.preRollCycle)) : 0;
            case 2:  return r.logBetween (1, (int) most);
            default: return r.between (1, (int) most);
        }
    }

    /** Often none; mostly a latency that puts some block's sample 0 on the loop end, a rounding
        step or a sample before it, or a little after it (the transport's blocks do not depend on
        the latency); otherwise any up to 8,192 samples. Either way short of the loop's length,
        and for a host that wraps inside its blocks (it has no pre-roll) clear of the loop end
        from the start: a plug-in started on or past the loop end by its position plays on there. */
    int drawLatency (const SimulatedHost& host, const std::vector<TransportBlock>& transport, SeededRandom& r)
    {
        if (host.countsIn)
            return drawCountInLatency (host, r);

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
            if (velocity != other.velocity) return velocity < other.velocity;
            return end < other.end;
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
        latency, blocks of the host's largest size. Each note at its beat's sample, sorted.
        speedAtStart, when given, is set to the speed it played at from ppq (its step is a
        quarter scaled beat). */
    std::vector<Note> plainRoll (BlockDriver& d, const SimulatedHost& host, double ppq, int64_t samples,
                                 double* speedAtStart = nullptr)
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

            if (done == 0 && speedAtStart != nullptr)
                if (const auto transport = d.processor->transportRecord.read())
                    *speedAtStart = transport->beatsPerSecond * 60.0 / host.bpm;
        }

        std::sort (notes.begin(), notes.end());
        return notes;
    }

    /** What the plug-in must play from a count-in's start when the host said playing only after
        it: the plain roll from the start, less what lies before the first playing position, but
        for the notes of the first step from the start (firstStep, on the grid of the section at
        the start, stepBeats long, as the section there plays), heard once each on the first
        playing sample, at the loudest of their hits, ending where the last of their kind before
        it ends (or there). Positions in beats are the host's. Nothing when a note stands too near
        a boundary to say on which side the plug-in puts it (the roll places notes to half a
        sample). */
    std::optional<std::vector<Note>> withheldAsHeard (const std::vector<Note>& roll, double firstStep, double stepBeats,
                                                      double firstBeat, double firstSample, int firstSamples, double samplesPerBeat)
    {
        const double stepFrom = firstStep * samplesPerBeat;
        const double stepTo = std::min (firstStep + stepBeats, firstBeat) * samplesPerBeat;
        const double keptFrom = firstBeat * samplesPerBeat;
        const bool firstOnStep = std::abs (firstBeat / stepBeats - std::round (firstBeat / stepBeats)) < 1.0e-9;

        // a note within a sample of a step's boundary is on it; the first position may fall anywhere
        const auto from = [] (double sample, double boundary) { return sample >= boundary - 0.75; };
        const auto unclear = [] (double sample, double boundary, double window) { return std::abs (sample - boundary) > 0.75 && std::abs (sample - boundary) < window; };

        std::vector<Note> heard, moved;

        for (const auto& note : roll)
        {
            if (unclear (note.sample, stepFrom, 1.5) || unclear (note.sample, stepTo, 1.5)
                || unclear (note.sample, keptFrom, 1.5) || (! firstOnStep && std::abs (note.sample - keptFrom) <= 1.5))
                return std::nullopt;

            if (from (note.sample, keptFrom))
            {
                // the first block places its notes from its position as the host rounded it, the
                // moved ones too: one within a sample of that position sounds beside them
                heard.push_back (note);
                if (note.sample < keptFrom + firstSamples)
                    heard.back().sample = firstSample + (note.sample < keptFrom + 0.75 ? 0.0 : note.sample - keptFrom);
                continue;
            }

            const auto same = std::find_if (moved.begin(), moved.end(), [&] (const Note& m) { return m.channel == note.channel && m.note == note.note; });
            const bool inFirstStep = from (note.sample, stepFrom) && ! from (note.sample, stepTo);

            if (same != moved.end())
            {
                same->end = std::max (same->end, note.end);

                if (inFirstStep)
                    same->velocity = std::max (same->velocity, note.velocity);
            }
            else if (inFirstStep)
            {
                moved.push_back ({ firstSample, note.channel, note.note, note.velocity, note.block, std::max (note.end, firstSample) });
            }
        }

        heard.insert (heard.end(), moved.begin(), moved.end());
        std::sort (heard.begin(), heard.end());
        return heard;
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
        positions start, or from where a count-in led to (as withheldAsHeard says when the host
        said playing after it; a count-in without its marks is a start where the host says
        playing). Each later pass plays from the loop end's sample on the
        plain roll from the loop start (a jump restarts a chosen section's chain where it
        lands). Without loop points each jump is a relocation: after a far one the plain roll
        from where it lands, after a near one the song going on as it was (the roll it was
        playing). Each note-on on the sample the host's positions put its beat on, within
        twice the host's largest rounding (its ppq and the ppq the section arithmetic meets) and
        a sample; each note ends where the roll's does, or at the pass's end where that comes
        first (a wrap and a relocation end what sounds). A sequence the rolls cannot judge
        (a jump or a note too near a line to say) passes and sets unjudged. */
    std::optional<std::string> checkSequence (BlockDriver& d, const SimulatedHost& host, const std::vector<PluginBlock>& blocks,
                                              const Song& song, bool* unjudged = nullptr)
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

        const auto cannotJudge = [unjudged]
        {
            if (unjudged != nullptr)
                *unjudged = true;

            return std::nullopt;
        };

        if (! far.has_value())
            return cannotJudge();

        const int64_t passEnd = host.tellsLoop() ? host.loopEnd : host.loopEnd + host.latency;
        const int64_t laterStart = host.tellsLoop() ? host.loopStart : host.loopStart + host.latency;
        const auto firstPlaying = std::find_if (run.blocks.begin(), run.blocks.end(), [] (const PluginBlock& b) { return b.playing; });
        const double firstSample = firstPlaying != run.blocks.end() ? (double) firstPlaying->position : 0.0;
        // a count-in without its marks is a plain start where the host says playing
        const int64_t firstPosition = host.marksCountIn() ? host.start : host.countsIn ? (int64_t) firstSample : run.blocks[1].position;

        double speedAtStart = 1.0;
        const auto firstRoll = plainRoll (d, host, host.ppqOf ((double) firstPosition), passEnd - firstPosition + host.maxBlock, &speedAtStart);
        auto firstPassRoll = firstRoll;
        const auto laterRoll = plainRoll (d, host, host.ppqOf ((double) laterStart), host.loopLength() + host.maxBlock);

        if (host.marksCountIn() && host.ppqOf (firstSample) > host.ppqOf ((double) host.start) + 1.0e-9)
        {
            // the first step from the start on the grid of the section there, as long as the
            // section it plays in makes it (a plain start there says)
            const double grid = 0.25 / speedAtStart;
            const double firstStep = std::ceil ((host.ppqOf ((double) host.start) - 1.0e-9) / grid) * grid;
            double speedAtStep = speedAtStart;
            plainRoll (d, host, firstStep + 1.0e-9, 1, &speedAtStep);

            const auto withheld = withheldAsHeard (firstRoll, firstStep, 0.25 / speedAtStep, host.ppqOf (firstSample), firstSample,
                                                   firstPlaying->samples, host.samplesPerBeat());

            if (! withheld.has_value())
                return cannotJudge();

            firstPassRoll = *withheld;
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

    /** A fixed host playing a song: the first difference from the plain rolls. */
    std::optional<std::string> checkSong (const SimulatedHost& host, const Song& song)
    {
        BlockDriver d (host.sampleRate, host.maxBlock);
        SeededRandom unused (0, 0);
        return checkSequence (d, host, pluginBlocks (host, transportBlocks (host, unused)), song);
    }

    /** A fixed host playing one section's chain. */
    std::optional<std::string> checkChain (const SimulatedHost& host, std::vector<Kadro::PatternData> chain)
    {
        Song song;
        SongMode::Section section;
        section.sequence = std::move (chain);
        song.project.sections = { section };
        return checkSong (host, song);
    }

    /** Three one-bar patterns of different rows, no two steps alike. */
    std::vector<Kadro::PatternData> threeDifferentBars()
    {
        return { rowPattern (BD, "a2x3g4x5a6x7g8x9"), rowPattern (D1, "x2g3a4x5g6a7x8g9"), rowPattern (SN, "g2a3x4g5a6x7g8a9") };
    }

    /** A host that records with Ardour's count-in to start and plays twelve beats on from there. */
    SimulatedHost countingIn (int64_t start, int latency, int cycle)
    {
        SimulatedHost host;
        host.kind = Kind::noLoopPoints;
        host.start = host.loopStart = start;
        host.loopEnd = start + 12 * 24000;
        host.countsIn = true;
        host.latency = latency;
        host.cycle = host.preRollCycle = cycle;
        host.loopJumps = 1;
        host.lastPass = 24000;
        return host;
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

TEST (ProcessorHostSequence, CountInsStartWhereTheHostStartedWhateverItWithholds)
{
    // Ardour 7.3 recording with its count-in, as logged (see SimulatedHost): with no latency it
    // says playing half a cycle before the start (a pre-roll: nothing of it sounds); with 765
    // samples after the plug-in at 1024-sample cycles 253 samples after it, with 8,000 7,488
    // after it (more than a step: the first step sounds there, the rest not). Playheads on beat
    // 0, on bar 5, between steps (1.1, 2.45), 240 samples after one (its pre-roll holds that
    // step). Three bars of different rows, no two steps alike: every bar line plays its own
    // pattern's first step wherever the chain starts.
    struct Case
    {
        int64_t start;
        int latency, cycle;
    };

    const Case cases[] = {
        { 0, 0, 1024 },     { 0, 0, 256 },       { 384000, 0, 512 },  { 26400, 0, 1024 },   { 58800, 0, 256 },
        { 0, 765, 1024 },   { 26400, 765, 256 }, { 384000, 765, 512 }, { 0, 3000, 1024 },  { 58800, 3000, 512 },
        { 0, 8000, 1024 },  { 384000, 8000, 256 }, { 26400, 12000, 1024 }, { 0, 512, 1024 }, { 0, 200, 256 },
        { 24240, 0, 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("start " + std::to_string (c.start) + ", latency " + std::to_string (c.latency) + ", cycles of "
                      + std::to_string (c.cycle));
        const auto failure = checkChain (countingIn (c.start, c.latency, c.cycle), threeDifferentBars());
        EXPECT_FALSE (failure.has_value()) << *failure;
    }
}

TEST (ProcessorHostSequence, AStepWithheldAtTheEndOfASectionIsOfThatSectionsSpeed)
{
    // With Auto-Advance, a bar of thirty-seconds, then a bar of eighths: counted in to beat 3.85
    // with 10,800 samples of latency, the host says playing at about 4.26, in the second bar.
    // The first step the host withheld is the thirty-second at 3.875 (the first bar's last), not
    // the eighth at 4.0 (on the second bar's grid).
    Song song;
    SongMode::Section fast, slow;
    fast.name = "Fast";
    fast.speedIndex = 4;
    auto fastBar = rowPattern (BD, "x..............a");
    fastBar.instruments[SN] = ".gx.............";
    fast.sequence = { fastBar };
    slow.name = "Slow";
    slow.speedIndex = 0;
    slow.sequence = { rowPattern (D1, "x2g3a4x5a6x7g8x9") };
    song.project.sections = { fast, slow };
    song.project.sectionPlaybackMode = SongMode::SectionedProject::advanceSections;
    song.sectionStep = 2;

    const auto host = countingIn (92400, 10800, 1024);
    const auto failure = checkSong (host, song);
    EXPECT_FALSE (failure.has_value()) << *failure;

    // the other way round: the eighth's grid has its next step on the second bar's start, and
    // that step is a thirty-second (not an eighth, which would take in two more)
    std::swap (song.project.sections[0], song.project.sections[1]);
    const auto swapped = checkSong (host, song);
    EXPECT_FALSE (swapped.has_value()) << *swapped;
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

TEST (ProcessorHostSequence, AJumpBackAfterABlockEndingTwoRoundingsBeforeTheLoopEndRestartsTheChain)
{
    // A loop of one sixteenth at 187.66 BPM, reached by the chain's third bar, the host's cycles
    // longer than the loop: a block's rounded position puts its end 1.1 of the host's roundings
    // before the loop end (its own rounding and the loop end's add up), and the host then jumps
    // back. The jump is the loop's: the chain starts again on its first bar.
    SimulatedHost host;
    host.sampleRate = 44100.0;
    host.bpm = 187.65675434082993;
    host.maxBlock = 4096;
    host.cycle = host.preRollCycle = 2045;
    host.loopStart = 176252;
    host.loopEnd = 179777;
    host.loopEndPpq = 12.75 - 1.0e-12;
    host.start = 38775;
    host.loopJumps = 4;
    host.lastPass = 246;

    const auto failure = checkChain (host, threeDifferentBars());
    EXPECT_FALSE (failure.has_value()) << *failure;
}

TEST (ProcessorHostSequence, WhatLiesInTheSliverBeforeAPatternsStartPlaysOnceWithThePatternBefore)
{
    // Ardour's pre-roll starts the chain 1,582 samples before beat 0, so the second bar begins
    // at 3.928646; a block at 87,213 samples has the rounded ppq 3.928645833, a sample past the
    // pattern's start. The block before stopped rendering before it, so the last sub-hits of the
    // first bar's ratchet on step 16 and the sub-hit at 3.928571 of the second bar's (a rest in
    // the first) lie in the sliver before that block's sample 0: the first bar's play there, once,
    // the second's not.
    SimulatedHost host;
    host.bpm = 129.73125033687768;
    host.maxBlock = 8192;
    host.cycle = host.preRollCycle = 2537;
    host.loopStart = 88798;
    host.loopEnd = 122098;
    host.loopEndPpq = 5.5;
    host.latency = 6029;
    host.lastPass = 29345;

    const auto failure = checkChain (host, { rowPattern (BD, "x..............7"), rowPattern (SN, "x..............7") });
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
    int64_t unjudged = 0;

    // the first failure in full, then how many failed (how widely a fault shows) and which
    for (int64_t sequence = first; sequence < first + count; ++sequence)
    {
        SeededRandom r (seed, (uint64_t) sequence);
        const auto song = makeSong (r);
        auto host = makeHost (r, song);
        const auto transport = transportBlocks (host, r);

        host.latency = drawLatency (host, transport, r);

        bool skipped = false;
        const auto blocks = pluginBlocks (host, transport);
        auto failure = checkSequence (d, host, blocks, song, &skipped);

        // Where the host started, the plug-in reads off its count-in's blocks to within two of
        // the host's roundings (exactly on its grid): when another block stands that near, a
        // start there is as good a reading.
        if (failure.has_value() && host.marksCountIn())
            for (const auto& block : blocks)
                if (block.position != host.start && block.pass == 0
                    && std::abs (host.ppqOf ((double) block.position) - host.ppqOf ((double) host.start)) <= 3.0 / 1920.0)
                {
                    auto startedThere = host;
                    startedThere.start = block.position;

                    if (! checkSequence (d, startedThere, blocks, song, &skipped).has_value())
                    {
                        failure.reset();
                        break;
                    }
                }

        if (failure.has_value())
        {
            if (failed.empty())
                ADD_FAILURE() << "seed " << seed << ", sequence " << sequence << " (KADRO_HOST_SEED=" << seed << " KADRO_HOST_FIRST=" << sequence
                              << " KADRO_HOST_SEQUENCES=1)\n" << *failure;

            failed.push_back (sequence);
        }

        unjudged += skipped ? 1 : 0;
    }

    // the lines the rolls cannot judge near must stay rare, or the test checks little
    EXPECT_LE (unjudged * 20, count) << unjudged << " of " << count << " sequences could not be judged";

    std::ostringstream which;
    for (size_t i = 0; i < failed.size() && i < 20; ++i)
        which << (i > 0 ? ", " : "") << failed[i];

    EXPECT_TRUE (failed.empty()) << failed.size() << " of " << count << " sequences failed: " << which.str() << (failed.size() > 20 ? ", ..." : "");
}
