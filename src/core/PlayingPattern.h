#pragma once

#include <array>
#include <cstdint>

#include "core/BlockRenderer.h"
#include "core/NoteEvent.h"
#include "core/PreparedSong.h"

/** The pattern the audio thread is playing, with each row's notes and channel already
    looked up in the kit: rendering it takes no lock, finds nothing by name and allocates
    nothing.

    The rows come from a PreparedPattern copied in when the pattern loads; the outputs are
    filled by PatternEngine::resolveRowOutputs when the pattern loads and again whenever
    the edited engine's kit, selection or channels move (its output revision).

    Thread: audio thread only. Fixed size.
*/
class PlayingPattern
{
public:
    /** Per row: the note override word (0 none, else (note + 1) + channel * 256). */
    using Overrides = std::array<int32_t, numInstrumentRows>;

    PreparedPattern pattern;
    std::array<RowOutput, numInstrumentRows> outputs {};

    /** The octave offset every row's notes are shifted by (each block, from the edited engine). */
    void setOctave (int octave) noexcept
    {
        for (auto& output : outputs)
            output.octaveOffset = octave;
    }

    /** Appends the events of the grid beats [startBeat, endBeat) of a block whose sample 0
        stands at originBeat, as PatternEngine::renderBlock does for its live rows. */
    void renderBlock (double endBeat, double startBeat, double originBeat, float humanize, float drift, float chaos,
                      double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                      const Overrides& overrides, NoteEventList& events) const noexcept;

    bool rowHasHits (int row) const noexcept
    {
        return isInstrumentRow (row) && (pattern.rowsWithHits & (1u << row)) != 0;
    }

    /** Whether the row sends this note on this channel now (override, octave applied). */
    bool isRowOutputNote (int row, int note, int channel, const Overrides& overrides) const noexcept;
};
