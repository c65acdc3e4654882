/*
 * Reads and edits the steps of the live rows and compares them with the reference rows. Edits run
 * under the engine's lock, change liveRows and then update the added mark of that step, so the
 * marks stay in line with the hits. The private comparisons take no lock and count on their
 * callers for it. The grid view gathers the same comparisons for all instrument rows under one
 * lock, while octave and note overrides are atomics that need none.
 */
#include "core/PatternEngine.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
// Rows and steps

StepRow PatternEngine::getLiveRow (int row) const
{
    const ScopedLock sl (lock);
    // Returned by value, so the caller can go on using it after the lock is released.
    return rowOrNew (liveRows, row);
}

bool PatternEngine::hasLiveRow (int row) const
{
    const ScopedLock sl (lock);
    return liveRows.count (row) != 0;
}

int PatternEngine::getRowLength (int row) const
{
    const ScopedLock sl (lock);
    const auto found = liveRows.find (row);
    // A row that is not in the pattern counts as 16 steps long, here and in the step lookups
    // below.
    return found != liveRows.end() ? found->second.length : 16;
}

int PatternEngine::getRowStepAtBeat (int row, double beat) const
{
    const ScopedLock sl (lock);
    const auto found = liveRows.find (row);
    return stepAtBeat (found != liveRows.end() ? found->second.length : 16, beat);
}

std::array<int, numInstrumentRows> PatternEngine::getRowStepsAtBeat (double beat) const
{
    std::array<int, numInstrumentRows> steps {};
    // One lock for all rows, so the steps belong to a single state of the pattern. Each row is
    // placed by its own length.
    const ScopedLock sl (lock);

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto found = liveRows.find (row);
        steps[(size_t) row] = stepAtBeat (found != liveRows.end() ? found->second.length : 16, beat);
    }

    return steps;
}

bool PatternEngine::rowHasHits (int row) const
{
    const ScopedLock sl (lock);
    const auto found = liveRows.find (row);

    if (found == liveRows.end())
        return false;

    const auto& steps = found->second;
    // Velocities stored past the row's length do not count as hits, and the clamp keeps the end
    // iterator inside the array.
    const int used = std::clamp (steps.length, 0, maxStepsPerRow);
    return std::any_of (steps.velocity.begin(), steps.velocity.begin() + used, [] (int v) { return v > 0; });
}

bool PatternEngine::hasLivePattern() const
{
    const ScopedLock sl (lock);

    // While the chaotic fill runs, the pattern it started from decides, not the rows the fill has
    // produced.
    if (chaoticFill && fillBase.has_value())
        return ! fillBase->instruments.empty();

    return ! liveRows.empty();
}

void PatternEngine::setStepVelocity (int row, int step, int velocity)
{
    if (! isInstrumentRow (row))
        return;

    const ScopedLock sl (lock);
    // Indexing creates a missing row with default steps, so the first hit on an empty row needs no
    // set-up.
    auto& steps = liveRows[row];

    if (! isInsideRow (steps, step))
        return;

    if (velocity > 0)
    {
        steps.velocity[(size_t) step] = velocity;
    }
    else
    {
        // Negative values become a rest. The sub-hits go too, so a later hit on this step does not
        // bring an old ratchet back; the chance stays.
        velocity = 0;
        steps.velocity[(size_t) step] = 0;
        steps.subHits[(size_t) step].clear();
    }

    // A hit counts as added only where the reference has none; a rest always clears the mark.
    markAdded (row, step, velocity > 0 && ! referenceHasHit (row, step));
}

void PatternEngine::adjustStepHits (int row, int step, int delta)
{
    if (! isInstrumentRow (row))
        return;

    const ScopedLock sl (lock);
    auto& steps = liveRows[row];

    if (! isInsideRow (steps, step))
        return;

    auto& velocity = steps.velocity[(size_t) step];
    auto& subHits = steps.subHits[(size_t) step];
    // A rest counts as 0 hits, a plain hit as 1 and a ratchet as the size of its list.
    const int hits = velocity <= 0 ? 0 : (isRatchet (subHits) ? subHits.size() : 1);
    // Summed in 64 bits so that an extreme delta cannot overflow. With 3 hits and a delta of -5
    // the sum is -2, clamped to -1, and the step becomes a rest.
    int wanted = (int) std::clamp ((int64_t) hits + delta, (int64_t) -1, (int64_t) maxSubHitsPerStep + 1);

    if (wanted <= 0)
    {
        velocity = 0;
        subHits.clear();
        markAdded (row, step, false);
        return;
    }

    // Must come before the list is built, because new sub-hits copy this velocity.
    if (velocity <= 0)
        velocity = defaultHitVelocity;

    // A single hit is stored as a velocity with an empty list, never as a list of one.
    if (wanted == 1)
    {
        subHits.clear();
    }
    else
    {
        wanted = std::min (wanted, maxSubHitsPerStep);
        SubHitList grown;

        // Existing sub-hits keep their velocities and new ones take the step's: a plain hit at 90
        // raised by one becomes 90, 90.
        for (int k = 0; k < wanted; ++k)
            grown.add (k < subHits.size() ? subHits[k] : velocity);

        subHits = grown;
        // The step's velocity follows its first sub-hit.
        velocity = subHits[0];
    }

    if (! referenceHasHit (row, step))
        markAdded (row, step, true);
}

bool PatternEngine::setStepChance (int row, int step, int chance)
{
    // Only multiples of 5 from 0 to 100 pass: 45 is taken, 47 refused. False is also returned when
    // the row is missing or the value is already set, so true means a real change.
    if (chance < 0 || chance > 100 || chance % 5 != 0)
        return false;

    const ScopedLock sl (lock);
    const auto found = liveRows.find (row);

    if (found == liveRows.end() || ! isInsideRow (found->second, step)
        || found->second.chance[(size_t) step] == chance)
        return false;

    found->second.chance[(size_t) step] = chance;
    return true;
}

bool PatternEngine::revertStep (int row, int step)
{
    const ScopedLock sl (lock);

    if (! isStepIndex (step))
        return false;

    const auto live = rowOrNew (liveRows, row);
    const auto referenceEntry = referenceRows.find (row);
    const auto reference = referenceEntry != referenceRows.end() ? referenceEntry->second : StepRow {};

    // Checked before anything is written, so a step that already matches neither creates a row nor
    // reports a change.
    if (! stepsDiffer (live, reference, step))
        return false;

    // A row missing from the live pattern comes back as a copy of the whole reference row, not
    // just this step.
    if (liveRows.count (row) == 0)
        liveRows[row] = reference;

    auto& steps = liveRows[row];

    // Reverting does not lengthen the row, so a step past its live end stays as it is.
    if (step >= steps.length)
        return false;

    const auto s = (size_t) step;

    // With no reference step to copy, the step returns to a rest at full chance.
    if (referenceEntry == referenceRows.end() || step >= reference.length)
    {
        steps.velocity[s] = 0;
        steps.subHits[s].clear();
        steps.chance[s] = 100;
    }
    else
    {
        steps.velocity[s] = reference.velocity[s];
        steps.subHits[s] = reference.subHits[s];
        steps.chance[s] = reference.chance[s];
    }

    markAdded (row, step, false);
    return true;
}

bool PatternEngine::isStepAdded (int row, int step) const
{
    const ScopedLock sl (lock);
    const auto found = addedSteps.find (row);
    return found != addedSteps.end() && found->second.count (step) != 0;
}

bool PatternEngine::isStepRemoved (int row, int step) const
{
    const ScopedLock sl (lock);
    return stepRemoved (row, step);
}

// The caller must hold the lock.
bool PatternEngine::stepRemoved (int row, int step) const
{
    if (! referenceHasHit (row, step))
        return false;

    const auto live = liveRows.find (row);
    // The order matters: the missing row is ruled out before it is dereferenced, and the index
    // before it is used.
    return live == liveRows.end() || ! isStepIndex (step) || live->second.velocity[(size_t) step] < 1;
}

bool PatternEngine::isStepChanged (int row, int step) const
{
    const ScopedLock sl (lock);
    return stepChanged (row, step);
}

PatternGridView PatternEngine::getGridView() const
{
    PatternGridView view;
    const ScopedLock sl (lock);

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto& out = view.rows[(size_t) row];
        const auto live = liveRows.find (row);
        const auto reference = referenceRows.find (row);
        const auto& liveSteps = live != liveRows.end() ? live->second : emptyRow();
        const auto& referenceSteps = reference != referenceRows.end() ? reference->second : emptyRow();

        out.present = live != liveRows.end();
        out.steps = liveSteps;

        if (const auto added = addedSteps.find (row); added != addedSteps.end())
            for (const int step : added->second)
                if (isStepIndex (step))
                    out.added |= 1u << step;

        // Recorded chaos steps are shown only while the fill is on; otherwise the mask stays 0.
        if (const auto chaos = chaosSteps.find (row); chaoticFill && chaos != chaosSteps.end())
            for (const int step : chaos->second)
                if (isStepIndex (step))
                    out.chaos |= 1u << step;

        // Runs over every storable step, not just the row's length, so differences past the end of
        // a shorter row are examined too.
        for (int step = 0; step < maxStepsPerRow; ++step)
        {
            const bool referenceHit = reference != referenceRows.end() && isInsideRow (referenceSteps, step)
                                   && referenceSteps.velocity[(size_t) step] >= 1;

            // A reference hit at step 4 that is silent in the live row sets bit 1 << 4, or 16.
            if (referenceHit && (live == liveRows.end() || liveSteps.velocity[(size_t) step] < 1))
                out.removed |= 1u << step;
            if (stepsDiffer (liveSteps, referenceSteps, step))
                out.changed |= 1u << step;
        }
    }

    return view;
}

// The caller must hold the lock. A row absent on either side is compared as an empty row.
bool PatternEngine::stepChanged (int row, int step) const
{
    const auto live = liveRows.find (row);
    const auto reference = referenceRows.find (row);
    return stepsDiffer (live != liveRows.end() ? live->second : emptyRow(),
                        reference != referenceRows.end() ? reference->second : emptyRow(), step);
}

void PatternEngine::setOctaveOffset (int octave) noexcept
{
    // Out-of-range values are pulled in, so 7 is stored as 4.
    octaveOffset.store (std::clamp (octave, -4, 4), std::memory_order_relaxed);
}

int PatternEngine::getOctaveOffset() const noexcept
{
    return octaveOffset.load (std::memory_order_relaxed);
}

void PatternEngine::clearNoteOverrides() noexcept
{
    for (auto& slot : noteOverrides)
        slot.store (noOverride, std::memory_order_relaxed);
}

std::map<int, int> PatternEngine::getClockDivisions() const
{
    return {};
}

void PatternEngine::clearClockDivisions (const std::map<int, int>&)
{
}
