/*
 * Decides whether two patterns or sections count as the same, running the cheap checks first and
 * the note lookups last. Notes are resolved per row before they are compared, so a pattern that
 * spells out the kit's default notes matches one that names none. The answer therefore depends on
 * the engine's active kit and can change when the kit does.
 */
#include "core/PatternComparisons.h"

#include <algorithm>
#include <cmath>

#include "core/model/ModelText.h"
#include "core/PatternEngine.h"

namespace
{
    constexpr int defaultClockDivision = 2;   // "1/16"

    int clockDivisionOf (const Kadro::PatternData& pattern, int row)
    {
        const auto found = pattern.clock_divisions.find (row);
        return found != pattern.clock_divisions.end() ? found->second : defaultClockDivision;
    }

    // Negative values are raised to 0 first, so -1 equals 0; 0.5 and 0.5004 also count as equal.
    bool feelEqual (float a, float b)
    {
        return std::abs (std::max (a, 0.0f) - std::max (b, 0.0f)) < 0.001f;
    }
}

std::vector<int> defaultRowNotesOf (const PatternEngine& engine, int row)
{
    return engine.getDefaultRowNotes (row);
}

std::vector<int> patternRowNotes (const Kadro::PatternData& pattern, int row, const PatternEngine& engine)
{
    // An empty layer counts as no layer and falls through. A layer of 38, 36, 38 gives 36, 38, so
    // order and repeats don't matter.
    if (const auto layer = pattern.note_layers.find (row); layer != pattern.note_layers.end() && ! layer->second.empty())
        return sortedUnique (layer->second);

    if (const auto mapping = pattern.note_mappings.find (row); mapping != pattern.note_mappings.end())
        return { mapping->second };

    return defaultRowNotesOf (engine, row);
}

bool patternNotesEqual (const Kadro::PatternData& a, const Kadro::PatternData& b, const PatternEngine& engine)
{
    for (int row = 0; row < numInstrumentRows; ++row)
        if (patternRowNotes (a, row, engine) != patternRowNotes (b, row, engine))
            return false;

    return true;
}

bool patternsEquivalent (const Kadro::PatternData& a, const Kadro::PatternData& b, const PatternEngine& engine)
{
    // An exact match needs no note lookups in the engine.
    if (patternsEqual (a, b))
        return true;

    if (a.repeatCount != b.repeatCount || ! trimmedEquals (a.name, b.name) || ! trimmedEquals (a.section, b.section))
        return false;

    for (int row = 0; row < numInstrumentRows; ++row)
        if (! rowsEqual (patternRowSteps (a, row), patternRowSteps (b, row)))
            return false;

    for (int row = 0; row < numInstrumentRows; ++row)
        if (clockDivisionOf (a, row) != clockDivisionOf (b, row))
            return false;

    return patternNotesEqual (a, b, engine);
}

bool sectionsEqual (const SongMode::Section& a, const SongMode::Section& b, const PatternEngine& engine)
{
    // Section names must match exactly, while pattern names are trimmed. Speeds 4 and 7 are equal
    // after clamping.
    if (a.name != b.name || a.repeatCount != b.repeatCount
        || std::clamp (a.speedIndex, 0, 4) != std::clamp (b.speedIndex, 0, 4))
        return false;

    if (! feelEqual (a.humanize, b.humanize) || ! feelEqual (a.drift, b.drift) || ! feelEqual (a.chaos, b.chaos))
        return false;

    // Must come before the loop, which indexes both chains by the length of a.
    if (a.sequence.size() != b.sequence.size())
        return false;

    for (size_t i = 0; i < a.sequence.size(); ++i)
        if (! patternsEquivalent (a.sequence[i], b.sequence[i], engine))
            return false;

    return true;
}
