#pragma once

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"

/*  The JSON form of one pattern, shared by the sections and sequence documents, the
    pattern library files and the host state. Kadro::PatternData::toJson writes it;
    the functions here read and check it.

    Every function is pure; any thread may call them (they allocate).
*/

/** Reads a pattern object leniently and never fails: whatever cannot be read keeps its
    default. Alias instrument keys fill their row (and map it to the alias's note); chances
    are taken only when validatePatternProbabilities accepts the object. */
Kadro::PatternData parsePatternJson (const juce::var& object);

/** Reads a repeat count: out is set to 1, then a missing value gives true; a whole number
    from 1 to 8 (2 or 2.0) is stored and gives true; anything else gives false with out 1. */
bool parseRepeatCount (const juce::var& value, int& out);

/** Checks the "probabilities" of one pattern object and gives the first failure:
    canonical row keys that exist in "instruments", one integer percentage per step,
    each 0..100 in steps of 5. A value that is no object, or has no chances, passes. */
juce::Result validatePatternProbabilities (const juce::var& pattern);

/** validatePatternProbabilities on the value and on everything nested in it, in order. */
juce::Result validateProbabilitiesDeep (const juce::var& value);
