/*
 * Cleans song projects, finds their active section and decides whether two projects differ.
 * Cleaning works in place and goes from project to section to pattern, whereas the comparison
 * leaves both sides untouched and applies its own tolerance for out-of-range indexes, playback
 * modes and feel values. The active-section lookups clamp the stored index on each call, so they
 * also work on a project that has not been cleaned.
 */
#include "core/model/SongMode.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// NaN must never reach a comparison or a rounding, and an infinite feel means nothing.
float clampUnit (float value) noexcept
{
    // The finite test has to come first, because std::clamp passes NaN through. Infinity becomes 0
    // here, not 1.
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}

int clampRepeatCount (int count) noexcept   { return std::clamp (count, 1, 8); }
int clampSpeedIndex (int index) noexcept    { return std::clamp (index, 0, 4); }

int wholePercent (float value) noexcept
{
    // Rounding hides differences below what a percent shows: 0.496 and 0.504 both give 50 and
    // compare equal.
    return std::clamp ((int) std::round (clampUnit (value) * 100.0f), 0, 100);
}

juce::String playbackModeName (int mode)
{
    return mode == SongMode::SectionedProject::advanceSections ? "advanceSections" : "loopSection";
}

using RowTexts = std::vector<std::pair<int, juce::String>>;

RowTexts rowTextsOf (const Kadro::PatternData& pattern)
{
    RowTexts rows;
    for (const auto& [row, text] : pattern.instruments)
        if (isInstrumentRow (row))
            rows.emplace_back (row, text);

    // A pattern without known rows stands for one BD row of 16 rests. It therefore matches a
    // pattern holding just that row, but not one whose only row is a silent SN.
    if (rows.empty())
        rows.emplace_back (BD, juce::String::repeatedString (".", 16));

    return rows;
}

bool chancesMatch (const Kadro::PatternData& a, const Kadro::PatternData& b)
{
    // An empty map matches only another empty map. A map that merely spells out 100 for each step
    // counts as different from no map.
    if (a.probabilities.empty() || b.probabilities.empty())
        return a.probabilities.empty() == b.probabilities.empty();

    if (a.probabilities == b.probabilities)
        return true;

    // Entries with unknown row numbers are ignored, as in rowTextsOf, so they alone cannot make
    // two non-empty maps differ.
    const auto rowEntries = [] (const Kadro::PatternData& p)
    {
        std::vector<std::pair<int, std::vector<int>>> entries;
        for (const auto& entry : p.probabilities)
            if (isInstrumentRow (entry.first))
                entries.push_back (entry);
        return entries;
    };

    return rowEntries (a) == rowEntries (b);
}

bool chainPatternsMatch (const Kadro::PatternData& a, const Kadro::PatternData& b)
{
    // Rows compare as text rather than as parsed steps, so "X" and "x" differ although both read
    // as a hit of 110.
    return a.repeatCount == b.repeatCount
        && a.name == b.name
        && rowTextsOf (a) == rowTextsOf (b)
        && chancesMatch (a, b);
}

bool sectionsMatch (const SongMode::Section& a, const SongMode::Section& b)
{
    return a.name == b.name
        && a.repeatCount == b.repeatCount
        && clampSpeedIndex (a.speedIndex) == clampSpeedIndex (b.speedIndex)
        && wholePercent (a.humanize) == wholePercent (b.humanize)
        && wholePercent (a.drift) == wholePercent (b.drift)
        && wholePercent (a.chaos) == wholePercent (b.chaos)
        && std::equal (a.sequence.begin(), a.sequence.end(),
                       b.sequence.begin(), b.sequence.end(), chainPatternsMatch);
}
} // namespace

void sanitizeSection (SongMode::Section& section, int index)
{
    // Only the first position is renamed; a later section called "Init" keeps its name.
    if (index == 0 && section.name.trim() == "Init")
        section.name = "Section 1";

    section.repeatCount = clampRepeatCount (section.repeatCount);
    for (auto& pattern : section.sequence)
        pattern.repeatCount = clampRepeatCount (pattern.repeatCount);

    section.speedIndex = clampSpeedIndex (section.speedIndex);
    section.humanize = clampUnit (section.humanize);
    section.drift = clampUnit (section.drift);
    section.chaos = clampUnit (section.chaos);
}

void sanitizeProject (SongMode::SectionedProject& project)
{
    // Must come before the index clamp: an empty list would give std::clamp an upper bound of -1,
    // below its lower bound, which is undefined.
    if (project.sections.empty())
        project.sections.emplace_back();

    project.activeSectionIndex = std::clamp (project.activeSectionIndex, 0, (int) project.sections.size() - 1);

    for (size_t i = 0; i < project.sections.size(); ++i)
        sanitizeSection (project.sections[i], (int) i);
}

int activeSectionIndexOf (const SongMode::SectionedProject& project)
{
    if (project.sections.empty())
        return -1;

    return std::clamp (project.activeSectionIndex, 0, (int) project.sections.size() - 1);
}

const SongMode::Section* activeSectionOf (const SongMode::SectionedProject& project)
{
    const int index = activeSectionIndexOf (project);
    return index < 0 ? nullptr : &project.sections[(size_t) index];
}

SongMode::Section* activeSectionOf (SongMode::SectionedProject& project)
{
    const int index = activeSectionIndexOf (project);
    // The pointer refers into the project's own vector, so adding or removing sections can leave
    // it dangling.
    return index < 0 ? nullptr : &project.sections[(size_t) index];
}

bool projectsMatch (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
{
    // Compares the index as it takes effect: with two sections, stored values 1 and 5 both mean
    // section 1.
    return activeSectionIndexOf (a) == activeSectionIndexOf (b)
        && playbackModeName (a.sectionPlaybackMode) == playbackModeName (b.sectionPlaybackMode)
        && std::equal (a.sections.begin(), a.sections.end(),
                       b.sections.begin(), b.sections.end(), sectionsMatch);
}
