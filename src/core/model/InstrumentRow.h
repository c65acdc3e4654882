#pragma once

/** The six instrument rows of every pattern.

    The integer value keys every per-row map (pattern rows, chances, note layers and
    mappings, kit mappings, variant selections) and is the bit of a row in a mute mask,
    so iterating such a map always visits BD, SN, D1, D2, CH, OH in that order. Any other
    integer is no row: the tables simply have nothing for it.

    Thread: any (constants).
*/
enum InstrumentRow : int
{
    BD = 0,   // kick drum
    SN = 1,   // snare
    D1 = 2,   // first further drum
    D2 = 3,   // second further drum
    CH = 4,   // closed hi-hat
    OH = 5    // open hi-hat
};

inline constexpr int numInstrumentRows = 6;

/** The engine keeps room for this many steps per row; patterns normally use 16. */
inline constexpr int maxStepsPerRow = 32;

constexpr bool isInstrumentRow (int row) noexcept   { return row >= 0 && row < numInstrumentRows; }
