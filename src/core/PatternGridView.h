#pragma once

#include <array>
#include <cstdint>

#include "core/model/StepRow.h"

/** What the editor's grid paints of the live pattern, copied in one go under the engine's
    lock: the six rows and, per step, the marks that compare the live pattern with its
    reference. Bit s of a mask stands for step s.

    Thread: any. Fixed size, so taking one allocates nothing.
*/
struct PatternGridView
{
    struct Row
    {
        bool present = false;      // the live pattern holds the row
        StepRow steps;             // a default row (16 rests) when absent
        uint32_t added = 0;        // a hit the reference lacks
        uint32_t removed = 0;      // the reference has a hit, the live row none
        uint32_t changed = 0;      // velocity, chance or sub-hits differ from the reference
        uint32_t chaos = 0;        // changed by the chaotic fill
    };

    std::array<Row, numInstrumentRows> rows {};

    static bool has (uint32_t mask, int step) noexcept
    {
        return step >= 0 && step < maxStepsPerRow && (mask & (1u << step)) != 0;
    }

    /** The columns the grid shows: the longest live row, at least 16. */
    int stepsShown() const noexcept
    {
        int steps = 16;
        for (const auto& row : rows)
            if (row.present && row.steps.length > steps)
                steps = row.steps.length;
        return steps < maxStepsPerRow ? steps : maxStepsPerRow;
    }
};
