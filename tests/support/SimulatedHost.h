#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/BlockDriver.h"
#include "support/SeededRandom.h"

/** A host transport that loops, as the plug-in sees it block by block. Positions are counted
    in samples; the loop points stand on samples, and their ppq is the host's ppq of those
    samples. The transport starts at start, jumps from loopEnd back to loopStart loopJumps
    times, then plays lastPass samples on.

    A host may count in as Ardour 7.3 does when it records with its count-in (logged with
    latencies of 0 to 8000 samples, cycles of 256 to 1024, playheads on and off the beat):
    saying it is stopped, it stands at start + latency, then runs its positions on from the
    first bar line at or after start less two bars, plus the latency, in cycles of
    preRollCycle (which keep their phase to the end), cut at start and at start + latency; it
    says playing from the last cycle boundary before start + latency, or from start when that
    comes later (with no latency a pre-roll of up to a cycle before start). Without its marks
    (no time signature, or no block where it stood) a count-in gives the plug-in no start.

    The loop points handed over are the ppq of the loop's samples unless loopStartPpq or
    loopEndPpq say otherwise (a host that computes them another way, a hair off the grid).

    Three kinds:
    - cutsAtLoopEnd: Ardour. Its cycles are cut where the transport meets the loop end. With
      latency after the plug-in it runs the plug-in that far ahead of its timeline, so the
      positions of the block before each jump run past the loop end. Its pre-roll, captured
      with 272 samples of latency and 1024-sample cycles rolling from a bar line: a stopped
      block, 752 samples at bar - 0.03125, 272 at bar, then cycles from bar + 272.
    - wrapsInside: the position wraps inside a block; the next block starts past the loop start.
      A period that ends just short of the loop end, within the rounding or a sample, now and
      then (drawn periods only), so that the next one starts there.
    - noLoopPoints: cut like Ardour but says nothing of the loop, so each jump is a relocation,
      far or near (a loop a few hundredths of a beat long is a host nudging its position back).
*/
struct SimulatedHost
{
    enum class Kind { cutsAtLoopEnd, wrapsInside, noLoopPoints };

    Kind kind = Kind::cutsAtLoopEnd;
    double sampleRate = 48000.0, bpm = 120.0;
    int maxBlock = 1024;
    bool rounded = true;              // ppq rounded to 1/1920 beat, as Ardour does
    int64_t loopStart = 0, loopEnd = 96000;
    int64_t start = 0;
    int latency = 0;                  // samples the plug-in runs ahead of the transport; below the loop's length
    int cycle = 1024;                 // the host's period; 0: drawn anew for each period
    int preRollCycle = 1024;          // the period the pre-roll is cut from
    bool longMiddles = false;         // periods near maxBlock away from the ends of a pass
    int loopJumps = 2;
    int64_t lastPass = 0;
    bool countsIn = false;
    bool standsBeforeCountIn = true;  // with a count-in: a stopped block at start + latency before it
    bool tellsTimeSignature = true;
    int beatsPerBar = 4;              // 4/4 or 3/4
    std::optional<double> loopStartPpq, loopEndPpq;

    double samplesPerBeat() const noexcept   { return sampleRate * 60.0 / bpm; }
    /** With a count-in, whether the plug-in is given what marks where the host started. */
    bool marksCountIn() const noexcept       { return countsIn && standsBeforeCountIn && tellsTimeSignature; }
    /** With a count-in, where the plug-in's positions begin to say playing. */
    int64_t countInPlaysFrom() const noexcept;
    int64_t loopLength() const noexcept      { return loopEnd - loopStart; }
    bool tellsLoop() const noexcept          { return kind != Kind::noLoopPoints; }
    double ppqOf (double sample) const noexcept;
    double loopStartBeat() const noexcept    { return loopStartPpq.value_or (ppqOf ((double) loopStart)); }
    double loopEndBeat() const noexcept      { return loopEndPpq.value_or (ppqOf ((double) loopEnd)); }

    /** The pass a plug-in position of a block in the transport's pass belongs to, and where
        in that pass it stands: from the loop end on (or early by up to early samples) the
        host is at the next pass's loop start, and so on past each further loop's length.
        Without loop points positions are what they say. */
    std::pair<int, double> placeOf (int pass, double position, double early) const noexcept;

    std::string describe() const;
};

/** A stretch the transport plays in one block: transport samples, before the latency. */
struct TransportBlock
{
    int64_t start = 0;
    int samples = 0;
    int pass = 0;   // loop jumps so far
};

/** One block as the plug-in is handed it. */
struct PluginBlock
{
    int samples = 0;
    int64_t position = 0;   // of sample 0, exact; the ppq handed over may be rounded
    int pass = 0;           // the transport's
    bool playing = true;
};

/** The transport's blocks from start to the end of its run. Within four periods of a pass's
    ends the host's own period; in between, when longMiddles, periods near maxBlock (a long
    loop at short periods would take too many blocks). */
std::vector<TransportBlock> transportBlocks (const SimulatedHost& host, SeededRandom& random);

/** The blocks the plug-in is handed: a stopped block, the pre-roll (Ardour's kinds: the
    plug-in's positions start a cycle before start + latency, that cycle cut where the
    transport starts) or the count-in (with no stopped block first when it does not stand
    before it), then the transport's blocks shifted by the latency. */
std::vector<PluginBlock> pluginBlocks (const SimulatedHost& host, const std::vector<TransportBlock>& transport);

/** Sets the driver's play head to a block at position (exact samples) and ppq, and its
    buffer to the block's length. */
void handOver (BlockDriver& driver, const SimulatedHost& host, int samples, int64_t position, double ppq,
               bool playing, bool looping);
