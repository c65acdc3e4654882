#pragma once

#include <array>
#include <optional>

/** How far a beat that a host computed (or section arithmetic added up) may stand from the
    beat it means, such as a loop end of 7.75 that comes out a rounding error past it: a step
    within this of a boundary is taken to lie on it. */
inline double roundingHair (double beat) noexcept
{
    return 1.0e-9 + (beat < 0.0 ? -beat : beat) * 1.0e-14;
}

/** What a host says of one audio block, as the reader takes it. */
struct HostBlock
{
    struct Loop
    {
        double startBeat = 0.0, endBeat = 0.0;   // host beats
    };

    bool playing = false;
    std::optional<double> ppq;    // host beats at the block's sample 0
    double bpm = 120.0;           // the tempo in force; the caller keeps the last good one
    std::optional<Loop> loop;     // while the host loops
    std::optional<double> beatsPerBar;   // the host's time signature, when it gives one
    int numSamples = 0;
    double sampleRate = 0.0;
};

/** A stretch of the song that one block plays, in song beats: the host's beats with its loop
    folded back, so that past the loop end the song is at the loop start again. */
struct SongSpan
{
    double originBeat = 0.0;       // the song beat the host's position puts at the block's sample 0
    double startBeat = 0.0;        // plays [startBeat, endBeat)
    double endBeat = 0.0;
    double lookupBeat = 0.0;       // where the span's section and pattern are looked up
    int firstSample = 0;           // nothing of the span goes before this sample
    bool endsHeldNotes = false;    // what sounds ends at firstSample, after what the block sent before
    bool restartsSection = false;  // the host jumped here: a chosen section starts again at lookupBeat
    /** The host counted in to this song beat, before the block's sample 0, and said playing only
        at sample 0 (Ardour with a latency after this plug-in): the chain starts there, and the
        first step from there sounds at sample 0, late rather than lost. */
    std::optional<double> withheldFrom;
};

/** What one block plays: nothing (the transport stopped or cannot be followed: the caller ends
    what sounds and forgets where it was), or one span, or two when the block reaches past the
    host's loop end. */
struct BlockPlay
{
    bool plays = false;
    int numSpans = 0;
    std::array<SongSpan, 2> spans {};
    double lengthInBeats = 0.0;    // the block's length in host beats
};

/** Reads the host's positions block by block and answers what each block plays.

    A block continues the previous one when it starts where that one ended, within
    continuityBeats; it then plays on from exactly where the previous one stopped rendering, so
    every instant belongs to one block. Any other position is a relocation: held notes end at
    its sample 0 and it plays from where the host says.

    A start out of a count-in plays from where the host started, which its positions do not
    say by themselves. Ardour 7.3, recording with its count-in, runs this plug-in ahead of its
    timeline by the latency L of the plug-ins after it, and hands over, all said stopped: the
    transport standing at the start plus L; then positions from the first bar line at or after
    the start less two bars, plus L, running on; a block cut at the start. It says playing from
    the cycle in which its transport starts (at the start plus L): with L = 0 up to a cycle
    before the start (a pre-roll: 512 samples at 1024-sample cycles from a bar line), with
    L = 765 253 samples after it, with L = 8000 7488 after it. So the start is where the host
    stood less how far past a bar line its count-in began, when a block of the count-in (the
    first playing one too) began there or L is nothing. A chosen section's chain then starts
    there: before it nothing plays (the pre-roll), and of what the host withheld past it the
    caller plays the first step at sample 0 (withheldFrom). Without those marks a start is a
    plain one, at the first playing position: no step the host may not have reached sounds.

    While the host loops, the song wraps at the loop end: from the loop end's sample on a block
    plays the loop start, a chosen section starting again there. Hosts reach the loop end in
    several ways, all read alike:
    - Ardour 7.3 cuts its cycle where the transport meets the loop end. With plug-ins after this
      one reporting a latency below a cycle it runs this one that far ahead, so the block before
      each jump runs past the loop end in the positions it hands over (272 samples at 1024-sample
      cycles). It rounds positions to 1/1920 beat, so a block can start a few samples before the
      loop end while its position says it is on it (765 samples of latency at 1024-sample cycles,
      one bar at 120 BPM). With 2048 samples at 1024-sample cycles it wrapped the crossing block
      inside instead.
    - VST3 lets a host wrap inside a block: the block runs past the loop end and the next one
      starts at the loop start plus the overrun.
    - A host running a plug-in ahead by more than a block would hand positions past the loop end
      for whole blocks until it jumps.
    - A host that does not say it loops: each jump back is a relocation.
    After the song has wrapped, the host's next positions may stand a whole loop ahead of it
    (not yet jumped) or on it (jumped); either continues the song. With a latency near the
    loop's length the song can wrap again before the host jumps: the host may then stand as
    many whole loops ahead as the song has wrapped since it last jumped.

    A block never wraps twice: hosts loop over more than a block.

    Thread: audio thread only (the processor's). Holds nothing but its own few values.
*/
class HostPositionReader
{
public:
    /** The most a host's rounding moves its position (Ardour rounds to 1/1920 beat). */
    static constexpr double hostRoundingBeats = 1.0 / 3840.0;
    /** A block within this of where the previous one ended continues it: about four times
        hostRoundingBeats, as the two positions that meet there may each be rounded that far in
        either direction (Ardour's pre-roll hands a block two samples before the previous one's
        end), yet far below the shortest step (a thirty-second, 0.125 beat). A relocation
        nearer than this is taken as the song going on. */
    static constexpr double continuityBeats = 0.001;

    /** What the block plays. Not playing, no finite position, a rate that is not positive and
        finite, or a tempo that is not, answer plays = false and forget the previous block. */
    BlockPlay read (const HostBlock& block) noexcept;

    /** Forgets the previous block: the next playing one starts afresh. */
    void reset() noexcept   { previous.reset(); stoppedRun.reset(); lastStoppedBeat.reset(); }

private:
    /** Where the last playing block left the song. */
    struct Previous
    {
        double originBeat = 0.0;               // the song beat at its sample 0
        double nextBeat = 0.0;                 // the song beat its end stands at
        double renderedToBeat = 0.0;           // the song beat the next block plays on from
        std::optional<double> hostAheadBy;     // after a wrap: how far (whole loops) the host may still be ahead
        bool endsOnLoopEnd = false;            // it ended on the loop end: the host may jump back next
    };

    /** Where the positions of the stopped blocks since the last playing one ran. */
    struct StoppedRun
    {
        double fromBeat = 0.0;                  // the first one's position
        double nextBeat = 0.0;                  // where the last one ends
        std::optional<double> stoodAt;          // a count-in's: where the host stood before it
        std::optional<double> startEstimate;    // a count-in's: where it leads, by the bar line it began past
        std::optional<double> startBlock;       // the position of the run's block nearest to that, within the rounding
    };

    std::optional<Previous> previous;
    std::optional<StoppedRun> stoppedRun;
    std::optional<double> lastStoppedBeat;      // the last stopped block's position

    void noteStopped (const HostBlock& block) noexcept;
    static void noteStartBlock (StoppedRun& run, double blockBeat) noexcept;
    /** Where a start that goes on from the stopped run began, when the run marks it. */
    static std::optional<double> countedInStart (StoppedRun run, double firstBeat) noexcept;
};
