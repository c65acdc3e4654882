#pragma once

#include <vector>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

class PatternEngine;

/*  Comparisons that fall back on the active kit's default notes: the editor uses them to
    decide whether an edit left a chain slot or a section as it was.

    Thread: message (they read the engine's kit through its locked queries).
*/

/** The notes of the active kit's default variants for the row, sorted, without duplicates. */
std::vector<int> defaultRowNotesOf (const PatternEngine& engine, int row);

/** The row's note layer (sorted, without duplicates) when it has one; else its note mapping;
    else the kit's default notes. */
std::vector<int> patternRowNotes (const Kadro::PatternData& pattern, int row, const PatternEngine& engine);

bool patternNotesEqual (const Kadro::PatternData& a, const Kadro::PatternData& b, const PatternEngine& engine);

/** True when two patterns sound and look the same: equal, or the same trimmed name and
    category and repeat count with rows, clock divisions (absent is "1/16") and notes that agree. */
bool patternsEquivalent (const Kadro::PatternData& a, const Kadro::PatternData& b, const PatternEngine& engine);

/** Names, repeat count and clamped speed equal; feel values (below 0 counting as 0) within
    0.001; chains of equivalent patterns. */
bool sectionsEqual (const SongMode::Section& a, const SongMode::Section& b, const PatternEngine& engine);
