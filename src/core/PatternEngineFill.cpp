/*
 * Swaps the playing pattern for a chaos variant of itself and puts the original back later.
 * Turning the fill on builds patterns from the live and reference rows, keeps them as the fill
 * base, loads their variants into the two slots and records which live steps changed. Turning it
 * off installs the base again and drops the record. The flag, the base and the step record are
 * shared state guarded by the engine lock.
 */
#include "core/PatternEngine.h"

#include "core/ChaosVariant.h"
#include "core/model/StepRowNotation.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
// Chaotic fill

bool PatternEngine::engageChaoticFill (const Kadro::PatternData& live, const Kadro::PatternData& reference)
{
    // The caller must already hold the lock: JUCE's SpinLock is not re-entrant, so this method
    // cannot take it again.
    if (live.instruments.empty())
        return false;

    fillBase = live;
    fillBaseReference = reference;

    const auto chaosLive = makeChaosVariant (live);
    const auto chaosReference = makeChaosVariant (reference);

    chaosSteps.clear();

    for (const auto& [row, text] : chaosLive.instruments)
    {
        const auto variant = parseStepRow (text);
        const auto originalText = live.instruments.find (row);
        const auto original = originalText != live.instruments.end() ? parseStepRow (originalText->second) : StepRow {};

        for (int k = 0; k < std::min (variant.length, maxStepsPerRow); ++k)
        {
            const auto s = (size_t) k;
            const bool differs = variant.velocity[s] != original.velocity[s] || variant.subHits[s] != original.subHits[s];

            // A step must sound in the variant to be marked, so a hit that goes from velocity 90
            // to 0 leaves no mark. A row missing from the live pattern is compared with a default
            // StepRow.
            if (variant.velocity[s] > 0 && differs)
                chaosSteps[row].insert (k);
        }
    }

    loadSlotFromPattern (chaosLive, liveRows, liveSelection);
    loadSlotFromPattern (chaosReference, referenceRows, referenceSelection);
    name = chaosLive.name.isNotEmpty() ? chaosLive.name : live.name;
    category = chaosLive.section;
    rebuildAddedSteps();
    return true;
}

bool PatternEngine::setChaoticFill (bool on)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();

    if (on == chaoticFill)
        return true;

    if (on)
    {
        const auto live = buildPattern (name, category, liveRows, liveSelection);

        if (live.instruments.empty())
            return false;

        const auto reference = buildPattern (name, category, referenceRows, referenceSelection);
        chaoticFill = true;
        return engageChaoticFill (live, reference);
    }

    chaoticFill = false;

    if (fillBase.has_value())
    {
        // Local copies keep the arguments independent of the members while installPattern changes
        // engine state; the members are cleared afterwards.
        const auto base = *fillBase;
        const auto baseReference = fillBaseReference;
        installPattern (base, baseReference, libraryIndex, false);
    }

    fillBase.reset();
    fillBaseReference.reset();
    chaosSteps.clear();
    return true;
}

bool PatternEngine::isChaoticFillOn() const
{
    const ScopedLock sl (lock);
    return chaoticFill;
}

bool PatternEngine::isChaosStep (int row, int step) const
{
    const ScopedLock sl (lock);

    if (! chaoticFill)
        return false;

    const auto found = chaosSteps.find (row);
    return found != chaosSteps.end() && found->second.count (step) != 0;
}

std::optional<Kadro::PatternData> PatternEngine::getFillBasePattern() const
{
    const ScopedLock sl (lock);
    return fillBase;
}

std::optional<Kadro::PatternData> PatternEngine::getFillBaseReference() const
{
    const ScopedLock sl (lock);
    return fillBaseReference;
}
