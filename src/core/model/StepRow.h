#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "core/model/InstrumentRow.h"

/** The most sub-hits one step carries: the notation's largest ratchet and group. */
inline constexpr int maxSubHitsPerStep = 9;

/** The sub-hit velocities of one step, in a fixed block so a row copies without allocating.

    Adding beyond the capacity is refused, so text from outside cannot grow a step.
    Entries past size() always hold 0.
*/
class SubHitList
{
public:
    SubHitList() = default;
    SubHitList (std::initializer_list<int> velocities);

    int size() const noexcept                  { return count; }
    bool empty() const noexcept                { return count == 0; }
    int operator[] (int index) const noexcept  { return values[(std::size_t) index]; }
    const int* begin() const noexcept          { return values.data(); }
    const int* end() const noexcept            { return values.data() + count; }

    /** Appends a velocity; false (and nothing changes) when the list is full. */
    bool add (int velocity) noexcept;
    void clear() noexcept                      { *this = {}; }

    bool operator== (const SubHitList&) const = default;   // unused entries are 0, so this compares the lists

private:
    std::array<int, maxSubHitsPerStep> values {};
    int count = 0;
};

/** One instrument row of a pattern in playable form, as the engine holds it.

    Only the first `length` steps sound; the entries beyond keep whatever was written
    (normally 0, 100 and no sub-hits).

    Thread: any. Fixed size: copying never allocates, so the audio thread may take copies.
*/
struct StepRow
{
    static constexpr std::array<int, maxStepsPerRow> allChances (int percent)
    {
        std::array<int, maxStepsPerRow> chances {};
        chances.fill (percent);
        return chances;
    }

    std::array<int, maxStepsPerRow> velocity {};                   // 0 rest, 1..127 hit (70 ghost, 110 hit, 127 accent)
    std::array<int, maxStepsPerRow> chance = allChances (100);     // percent 0..100
    std::array<SubHitList, maxStepsPerRow> subHits {};             // two or more: a ratchet whose first entry equals velocity
    int length = 16;                                               // steps in use, 1..32

    bool operator== (const StepRow&) const = default;
};

static_assert (std::is_trivially_copyable_v<StepRow>);

/** Sets all 32 chances of the row to 100. */
void fillDefaultChances (StepRow& row) noexcept;

/** True when the two rows play alike: the first min (max (lengths), 32) steps have equal
    chances, equal velocities (steps past a row's length count as rests) and, for steps
    that sound, equal sub-hits, where a single sub-hit equal to the velocity counts as none. */
bool rowsEqual (const StepRow& a, const StepRow& b) noexcept;
