#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/StepRow.h"

namespace Kadro
{

/** A pattern as libraries, projects and files store it: six rows of step-row notation
    plus per-row chances and routing. Member names are the keys of its JSON form.

    Per-row maps are keyed by InstrumentRow value, so they iterate in row order.

    Thread: any (plain value; copying allocates, so the audio thread never holds one).
*/
struct PatternData
{
    juce::String name;
    juce::String section;                           // library category ("Basic Patterns", "User" ...)
    juce::StringArray tags;
    std::map<int, juce::String> instruments;        // row -> step-row notation
    std::map<int, std::vector<int>> probabilities;  // row -> percent per step; only rows with a chance below 100
    std::map<int, int> clock_divisions;             // row -> index into ClockDivisionLabels; absent means 2 ("1/16")
    std::map<int, std::vector<int>> note_layers;    // row -> MIDI notes played together
    std::map<int, int> note_mappings;               // row -> MIDI note (the first of its layer when both exist)
    int repeatCount = 1;                            // 1..8, four beats each

    /** The pattern as a JSON object. includeRouting adds "note_layers"; "note_mappings"
        and "clock_divisions" are written whenever present. Never fails.
        Defined with the other pattern JSON functions in data/PatternJson.cpp. */
    juce::var toJson (bool includeRouting) const;

    bool operator== (const PatternData&) const = default;
};

} // namespace Kadro

/** The pattern's row read with the notation reader, with its chance list (when it has one)
    copied over the first steps as stored. A new StepRow when the pattern lacks the row. */
StepRow stepRowFromPattern (const Kadro::PatternData& pattern, int row);

/** The same as stepRowFromPattern, named for the editor's comparisons. */
StepRow patternRowSteps (const Kadro::PatternData& pattern, int row);

/** Every field equal: texts byte for byte, tags in order, the five maps, the repeat count. */
bool patternsEqual (const Kadro::PatternData& a, const Kadro::PatternData& b);

/** "Init" in "Basic Patterns" with no rows. */
Kadro::PatternData makeInitPattern();

/** True when no row, read with the notation reader, has a hit among its steps in use. */
bool patternIsSilent (const Kadro::PatternData& pattern);

/** Trimmed name exactly "Init", trimmed category exactly "Basic Patterns", and silent. */
bool isBlankInitPattern (const Kadro::PatternData& pattern);

/** A browser's preview of a pattern: byte velocities of rows 0..5 and the longest row's steps. */
struct PatternVelocityGrid
{
    std::array<std::array<uint8_t, maxStepsPerRow>, numInstrumentRows> velocity {};
    int stepCount = 16;   // 16..32

    bool operator== (const PatternVelocityGrid&) const = default;
};

PatternVelocityGrid patternVelocityGrid (const Kadro::PatternData& pattern);

/** Removes the entry with that key from a per-slot pattern cache. */
void eraseMapEntriesWithKey (std::map<int, Kadro::PatternData>& map, int key);
