/*
 * Fills the fixed-size sub-hit lists and compares rows by how they play rather than by their
 * stored bytes. The comparison treats steps past a row's length as rests, but still checks their
 * stored chances.
 */
#include "core/model/StepRow.h"

#include <algorithm>

SubHitList::SubHitList (std::initializer_list<int> velocities)
{
    // The result of add is ignored, so velocities after the ninth are dropped.
    for (const int v : velocities)
        add (v);
}

bool SubHitList::add (int velocity) noexcept
{
    if (count >= maxSubHitsPerStep)
        return false;

    values[(size_t) count++] = velocity;
    return true;
}

void fillDefaultChances (StepRow& row) noexcept
{
    row.chance.fill (100);
}

namespace
{
int velocityAt (const StepRow& row, int step) noexcept
{
    return step < row.length ? row.velocity[(size_t) step] : 0;
}

// A lone sub-hit that repeats the step's velocity is the same as a plain hit.
SubHitList effectiveSubHits (const StepRow& row, int step, int velocity) noexcept
{
    const auto& list = row.subHits[(size_t) step];
    // "[x]" parses to velocity 110 with one sub-hit of 110, and so equals a plain "x".
    if (list.size() == 1 && list[0] == velocity)
        return {};
    return list;
}
} // namespace

bool rowsEqual (const StepRow& a, const StepRow& b) noexcept
{
    // Clamped because the arrays have 32 entries. Lengths 16 and 20 compare 20 steps, so steps
    // 16..19 of the longer row must be rests to match.
    const int steps = std::clamp (std::max (a.length, b.length), 0, maxStepsPerRow);

    for (int i = 0; i < steps; ++i)
    {
        if (a.chance[(size_t) i] != b.chance[(size_t) i])
            return false;

        const int velocity = velocityAt (a, i);
        if (velocity != velocityAt (b, i))
            return false;

        // Sub-hits under a velocity of 0 are not compared.
        if (velocity >= 1 && effectiveSubHits (a, i, velocity) != effectiveSubHits (b, i, velocity))
            return false;
    }

    return true;
}
