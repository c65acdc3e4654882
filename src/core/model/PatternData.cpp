/*
 * Turns stored patterns into playable rows, previews and yes-or-no answers. Row text goes through
 * parseStepRow on each call and nothing is cached, so results follow the pattern's current text.
 * Only stepRowFromPattern adds the stored chances; the silence check and the preview look at
 * velocities alone.
 */
#include "core/model/PatternData.h"

#include <algorithm>

#include "core/model/StepRowNotation.h"

StepRow stepRowFromPattern (const Kadro::PatternData& pattern, int row)
{
    // Without row text the result is a default row, even if the pattern has a chance list for it.
    const auto text = pattern.instruments.find (row);
    if (text == pattern.instruments.end())
        return {};

    auto steps = parseStepRow (text->second);

    // Chance values were checked when the document was read; here they are copied as they are.
    if (const auto chances = pattern.probabilities.find (row); chances != pattern.probabilities.end())
    {
        // A short list leaves later steps at the parser's 100, and a long one is cut at 32: 16
        // values set steps 0..15 only.
        const auto count = std::min (chances->second.size(), steps.chance.size());
        std::copy_n (chances->second.begin(), count, steps.chance.begin());
    }

    return steps;
}

StepRow patternRowSteps (const Kadro::PatternData& pattern, int row)
{
    return stepRowFromPattern (pattern, row);
}

bool patternsEqual (const Kadro::PatternData& a, const Kadro::PatternData& b)
{
    return a == b;
}

Kadro::PatternData makeInitPattern()
{
    Kadro::PatternData pattern;
    pattern.name = "Init";
    pattern.section = "Basic Patterns";
    return pattern;
}

bool patternIsSilent (const Kadro::PatternData& pattern)
{
    // Unlike the preview grid, this reads entries with unknown row numbers too, so a hit there
    // makes the pattern count as not silent.
    for (const auto& [row, text] : pattern.instruments)
    {
        const auto steps = parseStepRow (text);
        for (int i = 0; i < steps.length; ++i)
            if (steps.velocity[(size_t) i] > 0)
                return false;
    }

    return true;
}

bool isBlankInitPattern (const Kadro::PatternData& pattern)
{
    return pattern.name.trim() == "Init"
        && pattern.section.trim() == "Basic Patterns"
        && patternIsSilent (pattern);
}

PatternVelocityGrid patternVelocityGrid (const Kadro::PatternData& pattern)
{
    PatternVelocityGrid grid;

    for (const auto& [row, text] : pattern.instruments)
    {
        // The row number indexes a fixed array below, so foreign keys must be skipped.
        if (! isInstrumentRow (row))
            continue;

        const auto steps = parseStepRow (text);
        for (size_t i = 0; i < steps.velocity.size(); ++i)
            grid.velocity[(size_t) row][i] = (uint8_t) std::clamp (steps.velocity[i], 0, 127);

        // Rows can only raise the count from 16; lengths of 16 and 24 give 24.
        grid.stepCount = std::max (grid.stepCount, std::min (steps.length, maxStepsPerRow));
    }

    return grid;
}

void eraseMapEntriesWithKey (std::map<int, Kadro::PatternData>& map, int key)
{
    map.erase (key);
}
