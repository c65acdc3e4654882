#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/NoteEvent.h"
#include "core/model/StepRow.h"

/*  Turning one row of steps into the note events of one audio block.

    Time is in grid beats: the caller has already multiplied host beats and tempo by the
    speed, so one step is always a quarter of a grid beat. Every decision (chance, chaos,
    humanize, drift) is an integer hash of row, step and pass (RenderHashes.h).

    Thread: audio (no allocation, no locks; the caller holds the engine's lock).
*/

/** A block of grid beats whose host values passed the sanity checks. */
struct BlockTiming
{
    double startBeat = 0.0;
    double endBeat = 0.0;
    double originBeat = 0.0;   // the beat of sample 0: startBeat, or earlier for a later part of a block
    double sampleRate = 0.0;
    double samplesPerBeat = 0.0;
    int numSamples = 1;
    float humanize = 0.0f;   // 0..1
    float drift = 0.0f;      // 0..1
    float chaos = 0.0f;      // 0..1
    int64_t firstSixteenth = 0;
    int64_t endSixteenth = 0;   // one past the last sixteenth the block touches

    /** Beats beyond this (either sign) are not a position any host plays at. */
    static constexpr double maxAbsoluteBeat = 1.0e12;
    /** A single block never spans more grid beats than this. */
    static constexpr double maxBeatsPerBlock = 256.0;
    static constexpr double minBpm = 0.01, maxBpm = 100000.0;
    static constexpr double minSampleRate = 1.0, maxSampleRate = 10000000.0;

    /** Checks the host's values. Returns nothing, so that the block renders nothing, when a
        beat, the tempo or the sample rate is not finite or out of the ranges above, when
        numSamples is below 1, or when the block is longer than maxBeatsPerBlock. Humanize,
        drift and chaos are clamped to 0..1, a non-finite one counting as 0. A block whose
        end is not after its start is valid and simply holds no step. */
    static std::optional<BlockTiming> make (double endBeat, double startBeat,
                                            float humanize, float drift, float chaos,
                                            double sampleRate, double bpm, int numSamples) noexcept;

    /** The sample of a beat in this block, counted from originBeat: rounded half to even,
        clamped to the block. */
    int baseOffsetOf (double beat) const noexcept;
};

/** What a row sends: its notes (octave offset not yet applied) and channel. */
struct RowOutput
{
    static constexpr int maxNotes = 128;

    std::array<int, maxNotes> notes;   // only the first numNotes are meaningful
    int numNotes = 0;
    int channel = 1;        // 1..16
    int octaveOffset = 0;   // -4..4

    /** Adds a note while room is left; notes past maxNotes are ignored. */
    void addNote (int note) noexcept      { if (numNotes < maxNotes) notes[(size_t) numNotes++] = note; }
};

/** Appends the events of one row for one block, in time order (sub-hits in order, notes in
    list order). A row without notes or with a length below 1 renders nothing; a length
    above 32 plays 32 steps. Events that do not fit in the list are counted by the list. */
void renderRowSteps (const StepRow& steps, int row, const RowOutput& output,
                     const BlockTiming& timing, NoteEventList& events) noexcept;
