/*
 * Decides whether two undo states count as the same. The snapshot comparison goes from plain
 * fields to the project, then its sections, then each section's chain of patterns, and stops at
 * the first difference. Values are clamped or rounded on the way down, so two states can be equal
 * although their raw numbers differ.
 */
#include "editor/EditorSnapshot.h"

#include <algorithm>
#include <cmath>

namespace
{
    int clampedRepeats (int count)      { return std::clamp (count, 1, 8); }
    int clampedSpeed (int index)        { return std::clamp (index, 0, 4); }

    // NaN and infinity count as 0, and other values are clamped before rounding. So 0.126 and
    // 0.131 are both 13 and compare equal, while 0.124 becomes 12 and differs.
    int wholePercent (float value)
    {
        const double v = std::isfinite (value) ? std::clamp ((double) value, 0.0, 1.0) : 0.0;
        return std::clamp ((int) std::lround (v * 100.0), 0, 100);
    }

    juce::String historyName (const SongMode::Section& section, int index)
    {
        if (index == 0 && section.name.trim() == "Init")
            return "Section 1";
        return section.name;
    }

    bool historyPatternsEqual (const Kadro::PatternData& a, const Kadro::PatternData& b)
    {
        if (a.repeatCount == b.repeatCount)
            return patternsEqual (a, b);

        if (clampedRepeats (a.repeatCount) != clampedRepeats (b.repeatCount))
            return false;

        // The raw counts differ but clamp to the same number, such as 0 and 1, or 8 and 9. Giving
        // a copy the other's count lets patternsEqual judge the rest without seeing that
        // difference.
        auto second = b;
        second.repeatCount = a.repeatCount;
        return patternsEqual (a, second);
    }

    bool sameSections (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
    {
        // The sizes must match before the loop, which uses one index for both lists.
        if (activeSectionIndexOf (a) != activeSectionIndexOf (b) || a.sections.size() != b.sections.size())
            return false;

        for (size_t i = 0; i < a.sections.size(); ++i)
            if (! historySectionsEqual (a.sections[i], b.sections[i], (int) i))
                return false;

        return true;
    }
}

bool historySectionsEqual (const SongMode::Section& a, const SongMode::Section& b, int index)
{
    if (clampedRepeats (a.repeatCount) != clampedRepeats (b.repeatCount)
        || historyName (a, index) != historyName (b, index)
        || clampedSpeed (a.speedIndex) != clampedSpeed (b.speedIndex)
        || wholePercent (a.humanize) != wholePercent (b.humanize)
        || wholePercent (a.drift) != wholePercent (b.drift)
        || wholePercent (a.chaos) != wholePercent (b.chaos)
        || a.sequence.size() != b.sequence.size())
        return false;

    for (size_t i = 0; i < a.sequence.size(); ++i)
        if (! historyPatternsEqual (a.sequence[i], b.sequence[i]))
            return false;

    return true;
}

bool historyProjectsEqual (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
{
    if (! a.sections.empty() && ! b.sections.empty())
        return sameSections (a, b);

    // Sanitising changes its argument, so it works on copies; the usual case above avoids copying
    // whole projects.
    auto first = a, second = b;
    sanitizeProject (first);
    sanitizeProject (second);
    return sameSections (first, second);
}

bool EditorSnapshot::operator== (const EditorSnapshot& other) const
{
    const auto sameOptional = [] (const std::optional<Kadro::PatternData>& x, const std::optional<Kadro::PatternData>& y)
    {
        // Two empty values are equal, one empty value is a difference, and the patterns are
        // dereferenced only when both exist.
        return x.has_value() == y.has_value() && (! x.has_value() || patternsEqual (*x, *y));
    };

    return libraryIndex == other.libraryIndex
        && selectedSlot == other.selectedSlot
        && chaoticFill == other.chaoticFill
        && rowChannels == other.rowChannels
        && historyProjectsEqual (project, other.project)
        && patternsEqual (livePattern, other.livePattern)
        && patternsEqual (referencePattern, other.referencePattern)
        && sameOptional (fillBaseLive, other.fillBaseLive)
        && sameOptional (fillBaseReference, other.fillBaseReference);
}
