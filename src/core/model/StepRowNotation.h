#pragma once

#include <juce_core/juce_core.h>

#include "core/model/StepRow.h"

/*  Step-row notation: one row of a pattern as a short text, one token per step.

        "."            rest
        "x" / "X"      hit (110)
        "g" / "G"      ghost (70)
        "a" / "A"      accent (127)
        "2" .. "9"     that many equal sub-hits of 110
        "[" ... "]"    a group of 1..9 sub-hits written with the letters above

    The text is handled as UTF-8 bytes; every count below counts bytes.
    All functions are pure; any thread may call them. parseStepRow does not allocate.
*/

/** The longest text the strict form accepts, in bytes. */
inline constexpr int maxStrictRowTextBytes = 256;

/** Steps in a strict notation text, or -1 when the text breaks the strict form (an unknown
    byte, an unclosed, empty or over-long group, more than 256 bytes). An empty text gives 0. */
int countRowSteps (const juce::String& text);

/** Reads any text, never failing: unknown bytes are rests, an unclosed group runs to the end,
    steps past the 32nd are ignored, and a group keeps at most 9 sub-hits. The row has all
    chances 100 and a length of the steps read, at least 16. */
StepRow parseStepRow (const juce::String& text) noexcept;

/** The canonical lower-case text of the row's first `length` steps; velocities fold onto
    rest, ghost, hit and accent. */
juce::String encodeStepRow (const StepRow& row);

/** "BD", "SN", "D1", "D2", "CH", "OH" for rows 0..5; an empty text for anything else. */
juce::String instrumentRowKey (int row);
