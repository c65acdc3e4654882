/*
 * Moves patterns into and out of the live and reference slots and keeps the set of added steps
 * that follows from comparing them. Patterns enter through installPattern, which parses rows and
 * picks kit variants, and leave through buildPattern, which encodes the slots again. The public
 * methods take the lock and the private helpers rely on it being held, apart from
 * withLibraryIdentity, which has to run before it is taken.
 */
#include "core/PatternEngine.h"

#include "core/ChaosVariant.h"
#include "core/model/ModelText.h"
#include "core/model/StepRowNotation.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
PatternEngine::PatternEngine()
    : kits (DeviceProfileLibrary())
{
    reloadPatternLibrary();

    {
        const ScopedLock sl (lock);
        liveSelection = kits.makeDefaultVariantSelection();
        installPattern (makeInitPattern(), std::nullopt, -1, true);
    }

    SongMode::SectionedProject initial;
    SongMode::Section section;
    section.name = "Section 1";
    section.sequence.push_back (makeInitPattern());
    initial.sections = { section };
    initial.activeSectionIndex = 0;
    initial.sectionPlaybackMode = SongMode::SectionedProject::loopSection;

    // The snapshot and its prepared form are built before locking, so the lock covers just two
    // pointer swaps and a store.
    auto snapshot = std::make_shared<const SongMode::SectionedProject> (std::move (initial));
    auto preparedSnapshot = PreparedSong::build (*snapshot);
    // Declared after both pointers, so it is destroyed first: the lock is released before the
    // swapped-out snapshots are freed.
    const ScopedLock sl (lock);
    std::swap (project, snapshot);
    std::swap (prepared, preparedSnapshot);
    sectionCount.store ((int) project->sections.size(), std::memory_order_release);
}

//==============================================================================
// Pattern slots

Kadro::PatternData PatternEngine::getLivePattern() const
{
    const ScopedLock sl (lock);
    return buildPattern (name, category, liveRows, liveSelection);
}

Kadro::PatternData PatternEngine::getReferencePattern() const
{
    const ScopedLock sl (lock);
    return buildPattern (name, category, referenceRows, referenceSelection);
}

void PatternEngine::loadPattern (const Kadro::PatternData& pattern)
{
    const ScopedLock sl (lock);
    // Bumped under the same lock as the install, so a reader that sees the new revision and then
    // takes the lock finds the new pattern.
    outputsMayHaveChanged();
    installPattern (pattern, std::nullopt, -1, true);
}

void PatternEngine::loadPatternPair (const Kadro::PatternData& live, const std::optional<Kadro::PatternData>& reference,
                                     int index)
{
    const auto named = withLibraryIdentity (live, index);
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    installPattern (named, reference, index, true);
}

// Name and category are filled in separately: a pattern with its own name but no category keeps
// the name and takes the library's category. Without a library entry at index the copy comes back
// unchanged.
Kadro::PatternData PatternEngine::withLibraryIdentity (const Kadro::PatternData& pattern, int index) const
{
    // The library is rebuilt without the lock on this thread, so it is read here, never
    // inside installPattern.
    auto named = pattern;

    if (const auto* source = patternLibrary.find (index))
    {
        if (named.name.isEmpty())
            named.name = source->name;
        if (named.section.isEmpty())
            named.section = source->section;
    }

    return named;
}

void PatternEngine::resetLiveToReference()
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    liveRows = referenceRows;
    liveSelection = referenceSelection;
    // Both slots are now identical, so no live hit can be missing from the reference and the set
    // is simply emptied.
    addedSteps.clear();
}

// The order matters: both slots must be loaded before the added steps are rebuilt, and the repeat
// count, name and category must be set before buildPattern is used for the fill.
void PatternEngine::installPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& reference,
                                    int index, bool keepFill)
{
    loadSlotFromPattern (pattern, liveRows, liveSelection);

    if (reference.has_value())
    {
        loadSlotFromPattern (*reference, referenceRows, referenceSelection);
    }
    else
    {
        // The live pattern becomes its own baseline, so rebuildAddedSteps finds nothing to mark.
        referenceRows = liveRows;
        referenceSelection = liveSelection;
    }

    libraryIndex = index;
    repeatCount = clampRepeat (pattern.repeatCount);

    // A library pattern's name and category were filled in by the caller (withLibraryIdentity).
    name = pattern.name.isNotEmpty() ? pattern.name : juce::String ("Custom Pattern");
    category = pattern.section;

    rebuildAddedSteps();

    // A fill that was on is engaged again from the patterns just installed. If that is refused,
    // the flag, both base patterns and the chaos steps are dropped together, so nothing of the
    // previous fill remains.
    if (keepFill && chaoticFill)
    {
        const auto live = buildPattern (name, category, liveRows, liveSelection);
        const auto ref = buildPattern (name, category, referenceRows, referenceSelection);

        if (! engageChaoticFill (live, ref))
        {
            chaoticFill = false;
            fillBase.reset();
            fillBaseReference.reset();
            chaosSteps.clear();
        }
    }
}

// Replaces the slot completely: rows the pattern doesn't list are gone afterwards.
void PatternEngine::loadSlotFromPattern (const Kadro::PatternData& pattern, std::map<int, StepRow>& rows,
                                         VariantSelection& selection) const
{
    rows.clear();

    for (const auto& entry : pattern.instruments)
        rows[entry.first] = stepRowFromPattern (pattern, entry.first);

    // Starting from the kit's defaults gives rows without a layer or mapping their default
    // variants.
    selection = kits.makeDefaultVariantSelection();
    std::set<int> layeredRows;

    for (const auto& [row, notes] : pattern.note_layers)
    {
        kits.selectVariantsByNotes (selection, row, notes);
        layeredRows.insert (row);
    }

    // Layers win over mappings. A row with layer 36, 40 and mapping 36 keeps both notes, because
    // applying the mapping too would select again from 36 alone.
    for (const auto& [row, note] : pattern.note_mappings)
        if (layeredRows.count (row) == 0)
            kits.selectVariantsByNotes (selection, row, { note });
}

// Both slots share one repeat count, taken from the member and not from the arguments.
Kadro::PatternData PatternEngine::buildPattern (const juce::String& patternName, const juce::String& patternCategory,
                                                const std::map<int, StepRow>& rows, const VariantSelection& selection) const
{
    Kadro::PatternData pattern;
    pattern.repeatCount = repeatCount;
    pattern.name = (patternName.isEmpty() || patternName == "Unknown") ? juce::String ("Custom Pattern") : patternName;
    pattern.section = patternCategory;

    for (const auto& [row, steps] : rows)
    {
        pattern.instruments[row] = encodeStepRow (steps);

        // The clamp keeps the iterator ranges below inside the chance array, whatever length the
        // row holds.
        const int used = std::clamp (steps.length, 0, maxStepsPerRow);
        const bool anyChance = std::any_of (steps.chance.begin(), steps.chance.begin() + used,
                                            [] (int c) { return c != 100; });

        // Chances are written for the whole used length or not at all: 100, 100, 50, 100 stores
        // four values, while a row with 100 throughout stores none.
        if (anyChance)
            pattern.probabilities[row] = std::vector<int> (steps.chance.begin(), steps.chance.begin() + used);
    }

    for (const auto& entry : selection)
    {
        const auto notes = kits.selectedNotes (selection, entry.first);

        // A row with no selected notes stays out of both maps, so loading the pattern again gives
        // it the kit's defaults.
        if (! notes.empty())
        {
            pattern.note_layers[entry.first] = notes;
            pattern.note_mappings[entry.first] = notes.front();
        }
    }

    return pattern;
}

// With live hits on steps 0, 4 and 6 and reference hits on 0 and 4, just step 6 is added. Rows
// without additions get no entry, a rule markAdded keeps too.
void PatternEngine::rebuildAddedSteps()
{
    addedSteps.clear();

    for (const auto& [row, steps] : liveRows)
        for (int s = 0; s < std::min (steps.length, maxStepsPerRow); ++s)
            if (steps.velocity[(size_t) s] > 0 && ! referenceHasHit (row, s))
                addedSteps[row].insert (s);
}

// A missing row or a step beyond the reference row's end counts as no hit, so hits in a lengthened
// part of a live row are additions. The range check must precede the velocity lookup.
bool PatternEngine::referenceHasHit (int row, int step) const
{
    const auto found = referenceRows.find (row);
    return found != referenceRows.end() && isInsideRow (found->second, step)
        && found->second.velocity[(size_t) step] >= 1;
}

// Repeating a call changes nothing, and removing a row's last step removes its entry, so no empty
// sets are left behind.
void PatternEngine::markAdded (int row, int step, bool added)
{
    if (added)
    {
        addedSteps[row].insert (step);
        return;
    }

    if (const auto found = addedSteps.find (row); found != addedSteps.end())
    {
        found->second.erase (step);

        if (found->second.empty())
            addedSteps.erase (found);
    }
}
