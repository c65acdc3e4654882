/*
 * Answers questions about device kits and the variants selected per row, and changes both under
 * the engine lock. Channels and candidate notes come from the kit library, while the live and
 * reference selections decide which notes are in use. Profile saves and deletes work on a freshly
 * read library with the lock released, then go through the reload path that installs the new
 * content. Note overrides and the octave offset are atomics and are read outside the lock.
 */
#include "core/PatternEngine.h"

#include "data/ProfileFolderWatch.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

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
    outputsMayHaveChanged();
    kits.setRowChannel (row, channel);
}

// One lock spans the whole map, so another thread that takes the lock sees the old channels or the
// new ones, not a mix.
void PatternEngine::setRowChannels (const std::map<int, int>& channels)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();

    for (const auto& [row, channel] : channels)
        kits.setRowChannel (row, channel);
}

std::map<int, std::vector<int>> PatternEngine::getRowCandidateNotes() const
{
    const ScopedLock sl (lock);
    std::map<int, std::vector<int>> candidates;

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& variants = kits.variantsForRow (row);

        // A row without variants gets no key at all, so callers must read a missing key as no
        // candidates.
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
    outputsMayHaveChanged();
    liveSelection = selection;
    referenceSelection = selection;
}

void PatternEngine::selectRowNote (int row, int note)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    kits.selectVariantsByNotes (liveSelection, row, { note });
}

bool PatternEngine::switchProfile (const juce::String& id, bool preserve, bool restore)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    return kits.switchProfile (id, preserve, restore, liveSelection, referenceSelection);
}

bool PatternEngine::activateProfile (const juce::String& id)
{
    // No lock here: switchProfile takes it, and locking twice on one thread would spin forever.
    return switchProfile (id, false, false);
}

// Returns whether another library was installed; changed receives the separate answer of
// installReloadedLibrary. Comparing the folder hash first avoids building a whole library when the
// content is the same.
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
    outputsMayHaveChanged();

    // Compared again because another thread may have installed the same content while the lock was
    // released for the disk read.
    if (fresh.contentHash == kits.getLibrary().contentHash)
        return false;

    const bool kitsChanged = kits.installReloadedLibrary (std::move (fresh), keepChannels, liveSelection, referenceSelection);

    if (changed != nullptr)
        *changed = kitsChanged;

    return true;
}

namespace
{
    // A row the kit does not list counts as channel 1, so adding a row on channel 1 is no channel
    // change.
    int channelOfRow (const DeviceProfiles::DeviceProfile& kit, int row)
    {
        const auto found = kit.instruments.find (row);
        return found != kit.instruments.end() ? found->second.channel : 1;
    }
}

// Saves through a fresh library, then reloads so that the engine picks up the result; a failed
// save reloads nothing. The reload is told to keep channels unless the kit is active and its
// channels differ from the stored copy. Moving a row of the active kit from channel 1 to 10
// therefore passes false, while editing just its notes passes true.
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

    // Must run before the save, while fresh still holds the stored version. A kit that is not
    // stored yet leaves channelsChanged true.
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

    // Uses the answer taken before the deletion, since the reload may change which profile is
    // active.
    reloadProfiles (nullptr, ! isActive);
    return true;
}

void PatternEngine::ensureLayerVariants (const std::map<int, std::vector<int>>& layerNotes)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    kits.ensureLayerVariants (layerNotes, liveSelection, referenceSelection);
}

void PatternEngine::applyVariantSelection (const VariantSelection& selection,
                                           const std::map<int, std::vector<int>>& candidateNotes)
{
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    liveSelection = kits.mapSavedSelection (selection, candidateNotes, liveSelection);
    referenceSelection = liveSelection;
}

bool PatternEngine::setNoteOverride (int row, int note, int channel) noexcept
{
    if (! isInstrumentRow (row) || note < 0 || note > 127 || channel < 1 || channel > 16)
        return false;

    // Packs note and channel into one int so that a lock-free reader gets a matching pair. Note 36
    // on channel 10 becomes 37 + 2560 = 2597; 2597 / 256 gives 10 and 2597 % 256 - 1 gives 36. The
    // note part is at most 128, so it cannot spill into the channel.
    noteOverrides[(size_t) row].store ((note + 1) + channel * 256, std::memory_order_relaxed);
    return true;
}

bool PatternEngine::isRowOutputNote (int row, int note, int channel) const
{
    const int octave = octaveOffset.load (std::memory_order_relaxed);
    // The shifted note is held within the MIDI range: 120 up one octave would be 132, so 127 is
    // used.
    const auto shifted = [octave] (int n) { return std::clamp (n + 12 * octave, 0, 127); };

    if (isInstrumentRow (row))
    {
        const int override = noteOverrides[(size_t) row].load (std::memory_order_relaxed);

        // A set override decides the answer alone, without a look at the kit's channel or selected
        // notes. Its note is octave-shifted too.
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
