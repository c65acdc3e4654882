/*
 * Renders the audio thread's own pattern from arrays filled beforehand, so a block needs neither
 * the engine's lock nor a kit lookup. The row outputs and their octave must be set before a
 * render. The caller passes the override words to both methods, so the note check follows the same
 * override rule as the rendering.
 */
#include "core/PlayingPattern.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Zero is free to mean none because notes are stored as note + 1: even note 0 on channel 1
    // gives 1 + 256 = 257.
    constexpr int32_t noOverride = 0;

    int overrideNote (int32_t word) noexcept      { return (word & 0xFF) - 1; }
    int overrideChannel (int32_t word) noexcept   { return word >> 8; }
}

void PlayingPattern::renderBlock (double endBeat, double startBeat, double originBeat, float humanize, float drift,
                                  float chaos, double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                                  const Overrides& overrides, NoteEventList& events) const noexcept
{
    auto timing = BlockTiming::make (endBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples);

    // sample 0 may stand a rounding step after the start: what lies between goes to sample 0
    if (! timing.has_value() || ! (std::abs (startBeat - originBeat) <= BlockTiming::maxBeatsPerBlock))
        return;

    timing->originBeat = originBeat;

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        // A row is skipped when the pattern lacks it or its mute bit is set.
        if ((pattern.presentRows & (1u << row)) == 0 || (muteMask & (1u << row)) != 0)
            continue;

        const auto& steps = pattern.rows[(size_t) row];

        if (const int32_t word = overrides[(size_t) row]; word != noOverride)
        {
            // The override goes into a temporary, so the kit's notes in outputs survive and sound
            // again once the word returns to 0. The row's octave still applies.
            RowOutput single;
            single.octaveOffset = outputs[(size_t) row].octaveOffset;
            single.addNote (overrideNote (word));
            single.channel = overrideChannel (word);
            renderRowSteps (steps, row, single, *timing, events);
            continue;
        }

        renderRowSteps (steps, row, outputs[(size_t) row], *timing, events);
    }
}

bool PlayingPattern::isRowOutputNote (int row, int note, int channel, const Overrides& overrides) const noexcept
{
    if (! isInstrumentRow (row))
        return false;

    const int octave = outputs[(size_t) row].octaveOffset;
    // Shifted notes are held at the MIDI limits: 120 one octave up would be 132 and becomes 127.
    const auto shifted = [octave] (int n) { return std::clamp (n + 12 * octave, 0, 127); };

    // An override replaces all the row's notes and its channel, so the kit's outputs are not
    // consulted.
    if (const int32_t word = overrides[(size_t) row]; word != noOverride)
        return channel == overrideChannel (word) && note == shifted (overrideNote (word));

    const auto& output = outputs[(size_t) row];

    if (channel != output.channel)
        return false;

    for (int n = 0; n < output.numNotes; ++n)
        if (shifted (output.notes[(size_t) n]) == note)
            return true;

    return false;
}
