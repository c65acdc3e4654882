#pragma once

#include <cstdint>
#include <initializer_list>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"
#include "core/model/StepRow.h"

/*  The chaos variant of a pattern: the groove of the bar kept, its last quarter rewritten
    with drops, ghost notes, accents and ratchets.

    Every choice is a hash of the pattern's category and name, the row, its text and the
    step, so the same pattern always yields the same fill and a renamed pattern another.

    Thread: any (pure functions).
*/

/** 32-bit FNV-1a of "category|name|row|step|salt|text", numbers in plain decimal.
    The pattern is the one the variant is made from, before " - Chaos" is added. */
uint32_t chaosHash (const Kadro::PatternData& pattern, int row, const juce::String& rowText, int step, int salt);

/** Writes the sub-hits to a step inside the row's length (the step's velocity becomes the
    first entry). An empty list or a step outside 0..length - 1 changes nothing. Entries
    past the notation's maximum are not stored. */
void setStepSubHits (StepRow& steps, int step, std::initializer_list<int> velocities);

/** A ratchet of shape seed % 6 on the step, with the accent and ghost velocities given. */
void setChaosRatchet (StepRow& steps, int step, int accent, int ghost, uint32_t seed);

/** The chaos variant: the name gains " - Chaos" (unless it already ends so, in any case),
    and each row with hits is rewritten; a row without hits stays as it is. */
Kadro::PatternData makeChaosVariant (const Kadro::PatternData& pattern);
