#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"
#include "core/model/StepRow.h"

/*  Small helpers shared by the files that make up PatternEngine (not part of its interface). */
namespace PatternEngineHelpers
{
    using ScopedLock = juce::SpinLock::ScopedLockType;

    constexpr int defaultHitVelocity = 110;

    inline bool isStepIndex (int step) noexcept                  { return step >= 0 && step < maxStepsPerRow; }
    inline bool isInsideRow (const StepRow& row, int step) noexcept
    {
        return step >= 0 && step < std::min (row.length, maxStepsPerRow);
    }

    /** Unsigned test, so negative indexes are out of range too. */
    inline bool isIndexIn (int index, size_t count) noexcept     { return (size_t) (unsigned) index < count; }

    inline int clampRepeat (int count) noexcept                  { return std::clamp (count, 1, 8); }

    inline float clampUnit (float value) noexcept
    {
        return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    }

    /** The velocity a step has for comparisons: 0 beyond the row's length. */
    inline int velocityAt (const StepRow& row, int step) noexcept
    {
        return step < row.length ? row.velocity[(size_t) step] : 0;
    }

    inline bool isRatchet (const SubHitList& subHits) noexcept   { return subHits.size() >= 2; }

    inline const StepRow& emptyRow() noexcept
    {
        static const StepRow row;
        return row;
    }

    /** Whether a live step differs from the reference step in velocity, chance or ratchet. */
    inline bool stepsDiffer (const StepRow& live, const StepRow& reference, int step) noexcept
    {
        if (! isStepIndex (step))
            return false;

        const auto s = (size_t) step;

        if (live.chance[s] != reference.chance[s])
            return true;

        const int v = velocityAt (live, step);

        if (v != velocityAt (reference, step))
            return true;

        if (v <= 0)
            return false;

        const bool liveRatchet = isRatchet (live.subHits[s]);
        const bool referenceRatchet = isRatchet (reference.subHits[s]);
        return liveRatchet != referenceRatchet || (liveRatchet && live.subHits[s] != reference.subHits[s]);
    }

    /** The step of a row of length steps that sounds at a beat; -1 when there is none. */
    inline int stepAtBeat (int length, double beat) noexcept
    {
        if (length < 1 || ! std::isfinite (beat))
            return -1;

        const double rowBeats = length * 0.25;
        double x = std::fmod (beat, rowBeats);

        if (x < 0.0)
            x += rowBeats;

        return std::clamp ((int) (x * 4.0), 0, length - 1);
    }

    inline StepRow rowOrNew (const std::map<int, StepRow>& rows, int row)
    {
        const auto found = rows.find (row);
        return found != rows.end() ? found->second : StepRow {};
    }

    inline SongMode::Section defaultSection()
    {
        return {};
    }

    inline std::vector<Kadro::PatternData> clampedChain (const std::vector<Kadro::PatternData>& chain)
    {
        auto copy = chain;

        for (auto& pattern : copy)
            pattern.repeatCount = clampRepeat (pattern.repeatCount);

        return copy;
    }

    inline bool sectionNamesDiffer (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
    {
        if (a.sections.size() != b.sections.size())
            return true;

        for (size_t i = 0; i < a.sections.size(); ++i)
            if (a.sections[i].name != b.sections[i].name)
                return true;

        return false;
    }
}
