#include "core/PatternEngine.h"

#include <algorithm>
#include <cmath>

#include "core/BlockRenderer.h"
#include "core/ChaosVariant.h"
#include "core/ModelText.h"
#include "core/SectionTiming.h"
#include "data/ProfileFolderWatch.h"
#include "data/StepRowNotation.h"

namespace
{
    using ScopedLock = juce::SpinLock::ScopedLockType;

    constexpr int defaultHitVelocity = 110;

    bool isStepIndex (int step) noexcept                  { return step >= 0 && step < maxStepsPerRow; }
    bool isInsideRow (const StepRow& row, int step) noexcept
    {
        return step >= 0 && step < std::min (row.length, maxStepsPerRow);
    }

    /** Unsigned test, so negative indexes are out of range too. */
    bool isIndexIn (int index, size_t count) noexcept     { return (size_t) (unsigned) index < count; }

    int clampRepeat (int count) noexcept                  { return std::clamp (count, 1, 8); }

    float clampUnit (float value) noexcept
    {
        return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    }

    /** The velocity a step has for comparisons: 0 beyond the row's length. */
    int velocityAt (const StepRow& row, int step) noexcept
    {
        return step < row.length ? row.velocity[(size_t) step] : 0;
    }

    bool isRatchet (const SubHitList& subHits) noexcept   { return subHits.size() >= 2; }

    const StepRow& emptyRow() noexcept
    {
        static const StepRow row;
        return row;
    }

    /** Whether a live step differs from the reference step in velocity, chance or ratchet. */
    bool stepsDiffer (const StepRow& live, const StepRow& reference, int step) noexcept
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
    int stepAtBeat (int length, double beat) noexcept
    {
        if (length < 1 || ! std::isfinite (beat))
            return -1;

        const double rowBeats = length * 0.25;
        double x = std::fmod (beat, rowBeats);

        if (x < 0.0)
            x += rowBeats;

        return std::clamp ((int) (x * 4.0), 0, length - 1);
    }

    StepRow rowOrNew (const std::map<int, StepRow>& rows, int row)
    {
        const auto found = rows.find (row);
        return found != rows.end() ? found->second : StepRow {};
    }

    SongMode::Section defaultSection()
    {
        return {};
    }

    std::vector<Kadro::PatternData> clampedChain (const std::vector<Kadro::PatternData>& chain)
    {
        auto copy = chain;

        for (auto& pattern : copy)
            pattern.repeatCount = clampRepeat (pattern.repeatCount);

        return copy;
    }

    bool sectionNamesDiffer (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
    {
        if (a.sections.size() != b.sections.size())
            return true;

        for (size_t i = 0; i < a.sections.size(); ++i)
            if (a.sections[i].name != b.sections[i].name)
                return true;

        return false;
    }
}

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

    auto snapshot = std::make_shared<const SongMode::SectionedProject> (std::move (initial));
    const ScopedLock sl (lock);
    std::swap (project, snapshot);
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
    installPattern (pattern, std::nullopt, -1, true);
}

void PatternEngine::loadPatternPair (const Kadro::PatternData& live, const std::optional<Kadro::PatternData>& reference,
                                     int index)
{
    const auto named = withLibraryIdentity (live, index);
    const ScopedLock sl (lock);
    installPattern (named, reference, index, true);
}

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
    liveRows = referenceRows;
    liveSelection = referenceSelection;
    addedSteps.clear();
}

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
        referenceRows = liveRows;
        referenceSelection = liveSelection;
    }

    libraryIndex = index;
    repeatCount = clampRepeat (pattern.repeatCount);

    // A library pattern's name and category were filled in by the caller (withLibraryIdentity).
    name = pattern.name.isNotEmpty() ? pattern.name : juce::String ("Custom Pattern");
    category = pattern.section;

    rebuildAddedSteps();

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

void PatternEngine::loadSlotFromPattern (const Kadro::PatternData& pattern, std::map<int, StepRow>& rows,
                                         VariantSelection& selection) const
{
    rows.clear();

    for (const auto& entry : pattern.instruments)
        rows[entry.first] = stepRowFromPattern (pattern, entry.first);

    selection = kits.makeDefaultVariantSelection();
    std::set<int> layeredRows;

    for (const auto& [row, notes] : pattern.note_layers)
    {
        kits.selectVariantsByNotes (selection, row, notes);
        layeredRows.insert (row);
    }

    for (const auto& [row, note] : pattern.note_mappings)
        if (layeredRows.count (row) == 0)
            kits.selectVariantsByNotes (selection, row, { note });
}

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

        const int used = std::clamp (steps.length, 0, maxStepsPerRow);
        const bool anyChance = std::any_of (steps.chance.begin(), steps.chance.begin() + used,
                                            [] (int c) { return c != 100; });

        if (anyChance)
            pattern.probabilities[row] = std::vector<int> (steps.chance.begin(), steps.chance.begin() + used);
    }

    for (const auto& entry : selection)
    {
        const auto notes = kits.selectedNotes (selection, entry.first);

        if (! notes.empty())
        {
            pattern.note_layers[entry.first] = notes;
            pattern.note_mappings[entry.first] = notes.front();
        }
    }

    return pattern;
}

void PatternEngine::rebuildAddedSteps()
{
    addedSteps.clear();

    for (const auto& [row, steps] : liveRows)
        for (int s = 0; s < std::min (steps.length, maxStepsPerRow); ++s)
            if (steps.velocity[(size_t) s] > 0 && ! referenceHasHit (row, s))
                addedSteps[row].insert (s);
}

bool PatternEngine::referenceHasHit (int row, int step) const
{
    const auto found = referenceRows.find (row);
    return found != referenceRows.end() && isInsideRow (found->second, step)
        && found->second.velocity[(size_t) step] >= 1;
}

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

//==============================================================================
// Rows and steps

StepRow PatternEngine::getLiveRow (int row) const
{
    const ScopedLock sl (lock);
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
    const int used = std::clamp (steps.length, 0, maxStepsPerRow);
    return std::any_of (steps.velocity.begin(), steps.velocity.begin() + used, [] (int v) { return v > 0; });
}

bool PatternEngine::hasLivePattern() const
{
    const ScopedLock sl (lock);

    if (chaoticFill && fillBase.has_value())
        return ! fillBase->instruments.empty();

    return ! liveRows.empty();
}

void PatternEngine::setStepVelocity (int row, int step, int velocity)
{
    if (! isInstrumentRow (row))
        return;

    const ScopedLock sl (lock);
    auto& steps = liveRows[row];

    if (! isInsideRow (steps, step))
        return;

    if (velocity > 0)
    {
        steps.velocity[(size_t) step] = velocity;
    }
    else
    {
        velocity = 0;
        steps.velocity[(size_t) step] = 0;
        steps.subHits[(size_t) step].clear();
    }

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
    const int hits = velocity <= 0 ? 0 : (isRatchet (subHits) ? subHits.size() : 1);
    int wanted = (int) std::clamp ((int64_t) hits + delta, (int64_t) -1, (int64_t) maxSubHitsPerStep + 1);

    if (wanted <= 0)
    {
        velocity = 0;
        subHits.clear();
        markAdded (row, step, false);
        return;
    }

    if (velocity <= 0)
        velocity = defaultHitVelocity;

    if (wanted == 1)
    {
        subHits.clear();
    }
    else
    {
        wanted = std::min (wanted, maxSubHitsPerStep);
        SubHitList grown;

        for (int k = 0; k < wanted; ++k)
            grown.add (k < subHits.size() ? subHits[k] : velocity);

        subHits = grown;
        velocity = subHits[0];
    }

    if (! referenceHasHit (row, step))
        markAdded (row, step, true);
}

bool PatternEngine::setStepChance (int row, int step, int chance)
{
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

namespace
{
    /** Whether a step is the same in two rows, the way the editor sees it. */
    bool stepUnchanged (const StepRow& live, const StepRow& reference, int step)
    {
        const auto s = (size_t) step;

        if (live.chance[s] != reference.chance[s])
            return false;

        const int v = velocityAt (live, step);

        if (v != velocityAt (reference, step))
            return false;

        if (v <= 0)
            return true;

        const auto& a = live.subHits[s];
        const auto& b = reference.subHits[s];
        return (! isRatchet (a) && ! isRatchet (b)) || a == b;
    }
}

bool PatternEngine::revertStep (int row, int step)
{
    const ScopedLock sl (lock);

    if (! isStepIndex (step))
        return false;

    const auto live = rowOrNew (liveRows, row);
    const auto referenceEntry = referenceRows.find (row);
    const auto reference = referenceEntry != referenceRows.end() ? referenceEntry->second : StepRow {};

    if (stepUnchanged (live, reference, step))
        return false;

    if (liveRows.count (row) == 0)
        liveRows[row] = reference;

    auto& steps = liveRows[row];

    if (step >= steps.length)
        return false;

    const auto s = (size_t) step;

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

bool PatternEngine::stepRemoved (int row, int step) const
{
    if (! referenceHasHit (row, step))
        return false;

    const auto live = liveRows.find (row);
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

        if (const auto chaos = chaosSteps.find (row); chaoticFill && chaos != chaosSteps.end())
            for (const int step : chaos->second)
                if (isStepIndex (step))
                    out.chaos |= 1u << step;

        for (int step = 0; step < maxStepsPerRow; ++step)
        {
            const bool referenceHit = reference != referenceRows.end() && isInsideRow (referenceSteps, step)
                                   && referenceSteps.velocity[(size_t) step] >= 1;

            if (referenceHit && (live == liveRows.end() || liveSteps.velocity[(size_t) step] < 1))
                out.removed |= 1u << step;
            if (stepsDiffer (liveSteps, referenceSteps, step))
                out.changed |= 1u << step;
        }
    }

    return view;
}

bool PatternEngine::stepChanged (int row, int step) const
{
    const auto live = liveRows.find (row);
    const auto reference = referenceRows.find (row);
    return stepsDiffer (live != liveRows.end() ? live->second : emptyRow(),
                        reference != referenceRows.end() ? reference->second : emptyRow(), step);
}

void PatternEngine::setOctaveOffset (int octave) noexcept
{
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

//==============================================================================
// Pattern library

int PatternEngine::findLibraryPatternIndex (const Kadro::PatternData& pattern) const
{
    if (isBlankInitPattern (pattern))
        return -2;

    const auto trimmedName = pattern.name.trim();
    const auto trimmedCategory = pattern.section.trim();

    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return -1;

    const auto& patterns = patternLibrary.getPatterns();
    for (size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i].name.trim() == trimmedName && patterns[i].section.trim() == trimmedCategory)
            return (int) i;

    return -1;
}

int PatternEngine::getLibrarySize() const noexcept
{
    return patternLibrary.size();
}

std::optional<Kadro::PatternData> PatternEngine::getLibraryPattern (int index) const
{
    if (const auto* source = patternLibrary.find (index))
        return withLibraryIdentity (*source, index);

    return std::nullopt;
}

bool PatternEngine::isUserPattern (int index) const
{
    return patternLibrary.isUserPattern (index);
}

void PatternEngine::reloadPatternLibrary()
{
    patternLibrary.reload();
}

void PatternEngine::loadLibraryPattern (int index)
{
    const auto* source = patternLibrary.find (index);
    if (source == nullptr)
        return;

    const auto pattern = withLibraryIdentity (*source, index);
    const ScopedLock sl (lock);
    installPattern (pattern, std::nullopt, index, true);
}

juce::StringArray PatternEngine::getPatternCategories() const
{
    return patternLibrary.getCategories();
}

int PatternEngine::saveUserPattern (const Kadro::PatternData& pattern)
{
    return patternLibrary.saveUserPattern (pattern);
}

int PatternEngine::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                      const juce::String& newName, const juce::String& newCategory)
{
    return patternLibrary.renameUserPattern (oldName, oldCategory, newName, newCategory);
}

bool PatternEngine::deleteUserPattern (const juce::String& patternName, const juce::String& patternCategory)
{
    return patternLibrary.deleteUserPattern (patternName, patternCategory);
}

//==============================================================================
// Sections and project

void PatternEngine::bumpRevision() noexcept
{
    revision.fetch_add (1, std::memory_order_acq_rel);
}

PatternEngine::ProjectSnapshot PatternEngine::currentProject() const
{
    const ScopedLock sl (lock);
    return project;
}

bool PatternEngine::replaceProjectIfCurrent (const ProjectSnapshot& expected, ProjectSnapshot replacement)
{
    {
        const ScopedLock sl (lock);

        if (project != expected)
            return false;

        std::swap (project, replacement);
        bumpRevision();
    }

    return true;   // replacement now holds the old snapshot: freed here, outside the lock
}

SongMode::SectionedProject PatternEngine::getProject() const
{
    auto copy = *currentProject();   // copied outside the lock
    sanitizeProject (copy);
    return copy;
}

void PatternEngine::setProject (SongMode::SectionedProject newProject)
{
    sanitizeProject (newProject);
    auto incoming = std::make_shared<const SongMode::SectionedProject> (std::move (newProject));
    ProjectSnapshot previous = incoming;

    {
        const ScopedLock sl (lock);
        std::swap (project, previous);
        bumpRevision();
    }

    if (sectionNamesDiffer (*previous, *incoming) && onSectionsChanged)
        onSectionsChanged();
}

uint64_t PatternEngine::getRevision() const noexcept
{
    return revision.load (std::memory_order_acquire);
}

void PatternEngine::setOnSectionsChanged (std::function<void()> callback)
{
    onSectionsChanged = std::move (callback);
}

bool PatternEngine::selectSection (int index)
{
    for (;;)
    {
        const auto current = currentProject();

        if (! isIndexIn (index, current->sections.size()))
            return false;

        if (index == activeSectionIndexOf (*current))
            return true;

        auto edited = *current;
        sanitizeProject (edited);
        edited.activeSectionIndex = index;

        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return true;
    }
}

int PatternEngine::getActiveSectionIndex() const
{
    const ScopedLock sl (lock);

    if (project->sections.empty() || project->activeSectionIndex < 0)
        return 0;

    return std::min (project->activeSectionIndex, (int) project->sections.size() - 1);
}

int PatternEngine::getSectionCount() const
{
    const ScopedLock sl (lock);
    return std::max (1, (int) project->sections.size());
}

SongMode::Section PatternEngine::getActiveSection() const
{
    const auto current = currentProject();
    const auto* active = activeSectionOf (*current);

    auto section = active != nullptr ? *active : defaultSection();
    sanitizeSection (section, active != nullptr ? activeSectionIndexOf (*current) : 0);
    return section;
}

juce::String PatternEngine::getSectionName (int index) const
{
    const ScopedLock sl (lock);
    const int count = (int) project->sections.size();

    if (index < 0 || index >= std::max (1, count))
        return {};

    if (count == 0)
        return "Section 1";

    const auto& stored = project->sections[(size_t) index].name;

    if (index == 0 && stored.trim() == "Init")
        return "Section 1";

    return stored;
}

bool PatternEngine::getSectionSettings (int index, int& speedIndex, float& humanize, float& drift, float& chaos) const
{
    const ScopedLock sl (lock);

    if (! isIndexIn (index, project->sections.size()))
        return false;

    const auto& section = project->sections[(size_t) index];
    speedIndex = std::clamp (section.speedIndex, 0, 4);
    humanize = clampUnit (section.humanize);
    drift = clampUnit (section.drift);
    chaos = clampUnit (section.chaos);
    return true;
}

int PatternEngine::getSectionPlaybackMode() const
{
    const ScopedLock sl (lock);
    return project->sectionPlaybackMode;
}

void PatternEngine::setActiveSectionSettings (int speedIndex, float humanize, float drift, float chaos)
{
    speedIndex = std::clamp (speedIndex, 0, 4);
    humanize = clampUnit (humanize);
    drift = clampUnit (drift);
    chaos = clampUnit (chaos);

    const auto setFeel = [&] (SongMode::Section& section)
    {
        section.speedIndex = speedIndex;
        section.humanize = humanize;
        section.drift = drift;
        section.chaos = chaos;
    };

    for (;;)
    {
        const auto current = currentProject();

        // A first section still called "Init" is renamed on the way, which the host must hear of.
        if (current->sections.empty() || current->sections.front().name.trim() == "Init")
            break;

        const auto* active = activeSectionOf (*current);

        // != is true for a NaN too, so a stored NaN is always replaced.
        const bool differs = active->speedIndex != speedIndex || active->humanize != humanize
                          || active->drift != drift || active->chaos != chaos;

        if (! differs)
            return;

        auto edited = *current;
        setFeel (*activeSectionOf (edited));

        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return;
    }

    auto updated = getProject();

    if (auto* active = activeSectionOf (updated))
        setFeel (*active);

    setProject (std::move (updated));
}

int PatternEngine::getSectionPatternCount (int section) const
{
    const ScopedLock sl (lock);
    return isIndexIn (section, project->sections.size()) ? (int) project->sections[(size_t) section].sequence.size() : 0;
}

bool PatternEngine::getSectionPattern (int section, int pattern, Kadro::PatternData& result) const
{
    const ScopedLock sl (lock);

    if (! isIndexIn (section, project->sections.size()))
        return false;

    const auto& chain = project->sections[(size_t) section].sequence;

    if (! isIndexIn (pattern, chain.size()))
        return false;

    result = chain[(size_t) pattern];
    result.repeatCount = clampRepeat (result.repeatCount);
    return true;
}

int PatternEngine::getActiveSectionPatternCount() const
{
    const ScopedLock sl (lock);
    const auto* active = activeSectionOf (*project);
    return active != nullptr ? (int) active->sequence.size() : 0;
}

bool PatternEngine::getActiveSectionPattern (int pattern, Kadro::PatternData& result) const
{
    const ScopedLock sl (lock);
    const auto* active = activeSectionOf (*project);

    if (active == nullptr || ! isIndexIn (pattern, active->sequence.size()))
        return false;

    result = active->sequence[(size_t) pattern];
    result.repeatCount = clampRepeat (result.repeatCount);
    return true;
}

std::vector<Kadro::PatternData> PatternEngine::getActiveSectionChain() const
{
    const auto current = currentProject();
    const auto* active = activeSectionOf (*current);
    return active != nullptr ? clampedChain (active->sequence) : std::vector<Kadro::PatternData> {};
}

void PatternEngine::setActiveSectionChain (const std::vector<Kadro::PatternData>& chain)
{
    for (;;)
    {
        const auto current = currentProject();
        auto edited = *current;
        sanitizeProject (edited);

        if (auto* active = activeSectionOf (edited))
            active->sequence = chain;

        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return;
    }
}

//==============================================================================
// Rendering and positions

void PatternEngine::renderBlock (double endBeat, double startBeat, float humanize, float drift, float chaos,
                                 double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                                 NoteEventList& events) const
{
    renderBlock (endBeat, startBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples, muteMask, events);
}

void PatternEngine::renderBlock (double endBeat, double startBeat, double originBeat, float humanize, float drift,
                                 float chaos, double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                                 NoteEventList& events) const
{
    auto timing = BlockTiming::make (endBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples);

    if (! timing.has_value() || ! (originBeat <= startBeat) || startBeat - originBeat > BlockTiming::maxBeatsPerBlock)
        return;

    timing->originBeat = originBeat;

    const int octave = octaveOffset.load (std::memory_order_relaxed);
    const ScopedLock sl (lock);

    for (const auto& [row, steps] : liveRows)
    {
        if (row >= 0 && row < 8 && (muteMask & (1u << row)) != 0)
            continue;

        RowOutput output;
        output.octaveOffset = octave;
        const int override = isInstrumentRow (row) ? noteOverrides[(size_t) row].load (std::memory_order_relaxed)
                                                   : noOverride;

        if (override != noOverride)
        {
            output.addNote ((override & 0xFF) - 1);
            output.channel = override >> 8;
        }
        else
        {
            kits.forEachSelectedNote (liveSelection, row, [&output] (int note) { output.addNote (note); });
            output.channel = kits.activeProfileRowChannel (row);
        }

        renderRowSteps (steps, row, output, *timing, events);
    }
}

double PatternEngine::getSectionLengthBeats (int section) const
{
    const ScopedLock sl (lock);
    return isIndexIn (section, project->sections.size()) ? sectionLengthInBeats (project->sections[(size_t) section]) : 4.0;
}

SectionPosition PatternEngine::locateInSection (int section, double beat) const
{
    const ScopedLock sl (lock);
    return isIndexIn (section, project->sections.size()) ? sectionPositionAt (project->sections[(size_t) section], beat)
                                                        : SectionPosition {};
}

SongPosition PatternEngine::locateSongPosition (double beat) const
{
    const ScopedLock sl (lock);
    return songPositionAt (project->sections, beat);
}

//==============================================================================
// Chaotic fill

bool PatternEngine::engageChaoticFill (const Kadro::PatternData& live, const Kadro::PatternData& reference)
{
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

//==============================================================================
// Kits

juce::String PatternEngine::getActiveProfileId() const
{
    const ScopedLock sl (lock);
    return kits.getLibrary().activeProfileId;
}

std::vector<DeviceProfiles::DeviceProfile> PatternEngine::getProfiles() const
{
    const ScopedLock sl (lock);
    return kits.getLibrary().profiles;
}

std::optional<DeviceProfiles::DeviceProfile> PatternEngine::findProfile (const juce::String& id) const
{
    const ScopedLock sl (lock);

    for (const auto& profile : kits.getLibrary().profiles)
        if (profile.id == id)
            return profile;

    return std::nullopt;
}

int PatternEngine::getRowChannel (int row) const
{
    const ScopedLock sl (lock);
    return kits.activeProfileRowChannel (row);
}

std::map<int, int> PatternEngine::getRowChannels() const
{
    const ScopedLock sl (lock);
    std::map<int, int> channels;

    for (int row = 0; row < numInstrumentRows; ++row)
        channels[row] = kits.activeProfileRowChannel (row);

    return channels;
}

void PatternEngine::setRowChannel (int row, int channel)
{
    const ScopedLock sl (lock);
    kits.setRowChannel (row, channel);
}

void PatternEngine::setRowChannels (const std::map<int, int>& channels)
{
    const ScopedLock sl (lock);

    for (const auto& [row, channel] : channels)
        kits.setRowChannel (row, channel);
}

std::array<int, numInstrumentRows> PatternEngine::getRowChannelArray() const noexcept
{
    std::array<int, numInstrumentRows> channels {};
    const ScopedLock sl (lock);

    for (int row = 0; row < numInstrumentRows; ++row)
        channels[(size_t) row] = kits.activeProfileRowChannel (row);

    return channels;
}

void PatternEngine::followRowChannels (const std::array<int, numInstrumentRows>& channels) noexcept
{
    const ScopedLock sl (lock);

    for (int row = 0; row < numInstrumentRows; ++row)
        if (channels[(size_t) row] != kits.activeProfileRowChannel (row))
            kits.setRowChannel (row, channels[(size_t) row]);
}

std::map<int, std::vector<int>> PatternEngine::getRowCandidateNotes() const
{
    const ScopedLock sl (lock);
    std::map<int, std::vector<int>> candidates;

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& variants = kits.variantsForRow (row);

        if (variants.empty())
            continue;

        auto& notes = candidates[row];

        for (const auto& variant : variants)
            notes.push_back (variant.note);
    }

    return candidates;
}

std::vector<int> PatternEngine::getSelectedVariants (int row) const
{
    const ScopedLock sl (lock);
    return kits.selectedNotes (liveSelection, row);
}

int PatternEngine::getRowNote (int row) const
{
    const ScopedLock sl (lock);
    return kits.rowNote (liveSelection, row);
}

bool PatternEngine::isVariantSelected (int row, int variantIndex) const
{
    const ScopedLock sl (lock);
    const auto found = liveSelection.find (row);
    return found != liveSelection.end() && isIndexIn (variantIndex, found->second.size()) && found->second[(size_t) variantIndex];
}

std::vector<int> PatternEngine::getDefaultRowNotes (int row) const
{
    const ScopedLock sl (lock);
    return kits.defaultNotes (row);
}

VariantSelection PatternEngine::getVariantSelection() const
{
    const ScopedLock sl (lock);
    return liveSelection;
}

void PatternEngine::setVariantSelection (const VariantSelection& selection)
{
    const ScopedLock sl (lock);
    liveSelection = selection;
    referenceSelection = selection;
}

void PatternEngine::selectRowNote (int row, int note)
{
    const ScopedLock sl (lock);
    kits.selectVariantsByNotes (liveSelection, row, { note });
}

bool PatternEngine::switchProfile (const juce::String& id, bool preserve, bool restore)
{
    const ScopedLock sl (lock);
    return kits.switchProfile (id, preserve, restore, liveSelection, referenceSelection);
}

bool PatternEngine::activateProfile (const juce::String& id)
{
    return switchProfile (id, false, false);
}

bool PatternEngine::reloadProfiles (bool* changed, bool keepChannels)
{
    if (changed != nullptr)
        *changed = false;

    const auto folderHash = computeProfileContentHash();

    {
        const ScopedLock sl (lock);

        if (folderHash == kits.getLibrary().contentHash)
            return false;
    }

    DeviceProfileLibrary fresh;   // reads the disk: the lock stays released

    const ScopedLock sl (lock);

    if (fresh.contentHash == kits.getLibrary().contentHash)
        return false;

    const bool kitsChanged = kits.installReloadedLibrary (std::move (fresh), keepChannels, liveSelection, referenceSelection);

    if (changed != nullptr)
        *changed = kitsChanged;

    return true;
}

namespace
{
    int channelOfRow (const DeviceProfiles::DeviceProfile& kit, int row)
    {
        const auto found = kit.instruments.find (row);
        return found != kit.instruments.end() ? found->second.channel : 1;
    }
}

bool PatternEngine::saveUserProfile (const DeviceProfiles::DeviceProfile& kit, const juce::String& expectedRevision,
                                     bool* conflict, bool createNew)
{
    if (conflict != nullptr)
        *conflict = false;

    bool isActive = false;

    {
        const ScopedLock sl (lock);
        isActive = kit.id == kits.getLibrary().activeProfileId;
    }

    DeviceProfileLibrary fresh;   // disk work: the engine lock stays released
    bool channelsChanged = true;

    if (const auto* stored = fresh.findProfile (kit.id))
    {
        channelsChanged = false;

        for (int row = 0; row < numInstrumentRows; ++row)
            channelsChanged = channelsChanged || channelOfRow (*stored, row) != channelOfRow (kit, row);
    }

    if (! fresh.saveUserProfile (kit, expectedRevision, conflict, createNew))
        return false;

    reloadProfiles (nullptr, ! (isActive && channelsChanged));
    return true;
}

bool PatternEngine::deleteUserProfile (const juce::String& id, const juce::String& expectedRevision, bool* conflict)
{
    if (conflict != nullptr)
        *conflict = false;

    bool isActive = false;

    {
        const ScopedLock sl (lock);
        isActive = id == kits.getLibrary().activeProfileId;
    }

    DeviceProfileLibrary fresh;

    if (! fresh.deleteUserProfile (id, expectedRevision, conflict))
        return false;

    reloadProfiles (nullptr, ! isActive);
    return true;
}

void PatternEngine::ensureLayerVariants (const std::map<int, std::vector<int>>& layerNotes)
{
    const ScopedLock sl (lock);
    kits.ensureLayerVariants (layerNotes, liveSelection, referenceSelection);
}

void PatternEngine::applyVariantSelection (const VariantSelection& selection,
                                           const std::map<int, std::vector<int>>& candidateNotes)
{
    const ScopedLock sl (lock);
    liveSelection = kits.mapSavedSelection (selection, candidateNotes, liveSelection);
    referenceSelection = liveSelection;
}

bool PatternEngine::setNoteOverride (int row, int note, int channel) noexcept
{
    if (! isInstrumentRow (row) || note < 0 || note > 127 || channel < 1 || channel > 16)
        return false;

    noteOverrides[(size_t) row].store ((note + 1) + channel * 256, std::memory_order_relaxed);
    return true;
}

bool PatternEngine::isRowOutputNote (int row, int note, int channel) const
{
    const int octave = octaveOffset.load (std::memory_order_relaxed);
    const auto shifted = [octave] (int n) { return std::clamp (n + 12 * octave, 0, 127); };

    if (isInstrumentRow (row))
    {
        const int override = noteOverrides[(size_t) row].load (std::memory_order_relaxed);

        if (override != noOverride)
            return channel == override / 256 && note == shifted ((override % 256) - 1);
    }

    const ScopedLock sl (lock);

    if (channel != kits.activeProfileRowChannel (row))
        return false;

    bool found = false;
    kits.forEachSelectedNote (liveSelection, row, [&] (int variantNote) { found = found || shifted (variantNote) == note; });
    return found;
}
