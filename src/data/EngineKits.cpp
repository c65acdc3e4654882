/*
 * Resolves rows to the active kit's sounds, notes and channels, and keeps on/off selections in
 * step with those sound lists. Reads go through variantsForRow, whose order gives each selection
 * bit its meaning: bit i stands for variant i. The active kit is cached as an index, so a change
 * to library.activeProfileId or to the list of kits must be followed by findActiveProfile before
 * the next lookup. Saved notes are appended at the end of a row, which leaves earlier bits valid
 * and only calls for a resize. Selections belong to the caller as a live and a reference copy;
 * switchProfile alone parks them here, by kit id.
 */
#include "data/EngineKits.h"

#include <algorithm>

#include "core/model/DrumNoteTables.h"
#include "core/model/InstrumentRow.h"
#include "core/model/ModelText.h"
#include "kit/platform/SafeJson.h"

namespace
{
    // variantsForRow returns a reference, so its empty answer needs an object that outlives the
    // call.
    const std::vector<NoteCandidate> noVariants;

    const juce::String gmStandardId { "gm_standard" };

    juce::String savedMidiLabel (int note)      { return "Saved MIDI " + juce::String (note); }

    bool rowHasNote (const InstrumentMapping& mapping, int note)
    {
        return std::any_of (mapping.variants.begin(), mapping.variants.end(),
                            [note] (const NoteCandidate& v) { return v.note == note; });
    }

    /** The remembered channel of each row 0..5 (1 for a row the kit lacks). */
    std::array<int, numInstrumentRows> channelsOf (const DeviceProfiles::DeviceProfile* profile)
    {
        std::array<int, numInstrumentRows> channels;
        // The array starts uninitialised; this fill gives missing rows, and a null profile, a
        // defined channel.
        channels.fill (1);

        if (profile != nullptr)
            for (int row = 0; row < numInstrumentRows; ++row)
                if (const auto found = profile->instruments.find (row); found != profile->instruments.end())
                    channels[(size_t) row] = found->second.channel;

        return channels;
    }
}

EngineKits::EngineKits (DeviceProfileLibrary libraryToUse)
    : library (std::move (libraryToUse))
{
    findActiveProfile();
}

void EngineKits::findActiveProfile() noexcept
{
    // An active id that matches no kit falls back to the first one, but library.activeProfileId
    // keeps its text, so id and index can then name different kits.
    activeIndex = library.profiles.empty() ? -1 : 0;

    for (size_t i = 0; i < library.profiles.size(); ++i)
    {
        if (library.profiles[i].id == library.activeProfileId)
        {
            activeIndex = (int) i;
            break;
        }
    }
}

const DeviceProfiles::DeviceProfile* EngineKits::activeProfile() const noexcept
{
    // The -1 test comes first because the cast would turn -1 into a huge index.
    return activeIndex >= 0 && (size_t) activeIndex < library.profiles.size() ? &library.profiles[(size_t) activeIndex]
                                                                               : nullptr;
}

DeviceProfiles::DeviceProfile* EngineKits::activeProfileForEdit() noexcept
{
    return const_cast<DeviceProfiles::DeviceProfile*> (activeProfile());
}

DeviceProfiles::DeviceProfile* EngineKits::activeFactoryProfile() noexcept
{
    // Searches by id instead of using activeIndex, so the first-kit fallback does not apply: with
    // an unmatched active id no kit gets extended.
    for (auto& profile : library.profiles)
        if (profile.id == library.activeProfileId && profile.isFactory)
            return &profile;

    return nullptr;
}

const std::vector<NoteCandidate>& EngineKits::variantsForRow (int row) const noexcept
{
    // A row the kit has but without variants returns that empty list; the General MIDI list steps
    // in only when the row is absent or there is no kit. The reference lasts until the kit's
    // variants change or the library is replaced.
    if (const auto* profile = activeProfile())
        if (const auto found = profile->instruments.find (row); found != profile->instruments.end())
            return found->second.variants;

    if (const auto found = GmNoteCandidates.find (row); found != GmNoteCandidates.end())
        return found->second;

    return noVariants;
}

int EngineKits::activeProfileRowChannel (int row) const noexcept
{
    if (const auto* profile = activeProfile())
        if (const auto found = profile->instruments.find (row); found != profile->instruments.end())
            return found->second.channel;

    return 1;
}

VariantSelection EngineKits::makeDefaultVariantSelection() const
{
    VariantSelection selection;

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& variants = variantsForRow (row);
        // Creates the entry even for a row without variants; selectVariantsByNotes ignores rows
        // that have no entry.
        auto& bits = selection[row];
        bits.resize (variants.size());

        for (size_t i = 0; i < variants.size(); ++i)
            bits[i] = variants[i].isDefault;
    }

    return selection;
}

void EngineKits::selectVariantsByNotes (VariantSelection& selection, int row, const std::vector<int>& notes) const
{
    const auto& variants = variantsForRow (row);
    const auto entry = selection.find (row);

    if (variants.empty() || entry == selection.end())
        return;

    // The bits are built aside so a list without a match leaves the old choice alone. With
    // variants 36, 35 the notes {35} give off, on, while {40} changes nothing.
    std::vector<bool> bits (variants.size());
    bool any = false;

    for (size_t i = 0; i < variants.size(); ++i)
    {
        bits[i] = std::find (notes.begin(), notes.end(), variants[i].note) != notes.end();
        any = any || bits[i];
    }

    if (any)
        entry->second = std::move (bits);
}

std::vector<int> EngineKits::selectedNotes (const VariantSelection& selection, int row) const
{
    std::vector<int> notes;
    forEachSelectedNote (selection, row, [&notes] (int note) { notes.push_back (note); });
    return notes;
}

int EngineKits::rowNote (const VariantSelection& selection, int row) const
{
    bool found = false;
    int first = 0;

    forEachSelectedNote (selection, row, [&] (int note)
    {
        // The visitor cannot stop early, so a flag keeps the first note. Testing first for 0 would
        // not do, since 0 is itself a valid MIDI note.
        if (! found)
            first = note;

        found = true;
    });

    if (found)
        return first;

    const auto fallback = DefaultRowNotes.find (row);
    return fallback != DefaultRowNotes.end() ? fallback->second : 0;
}

std::vector<int> EngineKits::defaultNotes (int row) const
{
    std::vector<int> notes;

    for (const auto& variant : variantsForRow (row))
        if (variant.isDefault)
            notes.push_back (variant.note);

    // selectedNotes, by contrast, hands back notes in variant order with repeats kept.
    return sortedUnique (std::move (notes));
}

bool EngineKits::switchProfile (const juce::String& id, bool preserve, bool restore,
                                VariantSelection& live, VariantSelection& reference)
{
    // The id is checked before anything is written, so a refusal leaves both selections and the
    // active kit untouched.
    const bool known = std::any_of (library.profiles.begin(), library.profiles.end(),
                                    [&id] (const auto& profile) { return profile.id == id; });
    if (! known)
        return false;

    const auto previousId = library.activeProfileId;
    library.activeProfileId = id;
    findActiveProfile();

    // Must run before live and reference are overwritten below. It replaces a pair parked earlier
    // for the same kit. Switching to the kit already active with preserve and restore both set
    // parks the pair and takes it straight back.
    if (preserve)
        savedVariantSelections[previousId] = { live, reference };

    // Needs the new activeIndex, because the defaults are read from the active kit's rows.
    live = makeDefaultVariantSelection();
    reference = live;

    if (restore)
    {
        if (const auto parked = savedVariantSelections.find (id); parked != savedVariantSelections.end())
        {
            live = parked->second.first;
            reference = parked->second.second;
            // A parked pair is used once; a later restore without a new preserve gives the
            // defaults.
            savedVariantSelections.erase (parked);
        }
    }

    return true;
}

bool EngineKits::setRowChannel (int row, int channel)
{
    if (channel < 1 || channel > 16)
        return false;

    if (auto* profile = activeProfileForEdit())
    {
        // Uses find, not operator[], so setting a channel cannot create a row in the kit.
        if (const auto found = profile->instruments.find (row); found != profile->instruments.end())
        {
            found->second.channel = channel;
            return true;
        }
    }

    return false;
}

void EngineKits::addSavedMidiVariants (int row, const std::vector<int>& notes)
{
    auto* profile = activeFactoryProfile();

    if (profile == nullptr)
        return;

    // From here on the kit owns the row, so variantsForRow answers with this list and no longer
    // with the General MIDI one.
    auto& mapping = profile->instruments[row];   // a new mapping: no variants, default 0, channel 1

    // Each note is tested against the growing list, so repeats go in once. A row of 36, 35 given
    // {35, 52, 52, 200} becomes 36, 35, 52. The new variants are never defaults, so the default
    // selection stays the same.
    for (const int note : notes)
        if (note >= 0 && note <= 127 && ! rowHasNote (mapping, note))
            mapping.variants.push_back ({ note, savedMidiLabel (note), false });
}

void EngineKits::ensureLayerVariants (const std::map<int, std::vector<int>>& layerNotes,
                                      VariantSelection& live, VariantSelection& reference)
{
    for (const auto& [row, notes] : layerNotes)
    {
        addSavedMidiVariants (row, notes);
        // Counted after the append, so the bits cover the new variants. Those start off, and bits
        // already present keep their places.
        const auto count = variantsForRow (row).size();
        live[row].resize (count);
        reference[row].resize (count);
    }
}

VariantSelection EngineKits::mapSavedSelection (const VariantSelection& saved,
                                                const std::map<int, std::vector<int>>& candidateNotes,
                                                const VariantSelection& live)
{
    auto result = live;

    for (const auto& [row, savedBits] : saved)
    {
        const auto notesEntry = candidateNotes.find (row);

        if (notesEntry == candidateNotes.end())
        {
            // Without notes to translate through, the bits are taken by position as they are,
            // whatever their length.
            result[row] = savedBits;
            continue;
        }

        const auto& savedNotes = notesEntry->second;
        // Must come before variantsForRow, since appending can move the list that reference points
        // to. In a user kit nothing is added, and saved notes it lacks are dropped.
        addSavedMidiVariants (row, savedNotes);

        const auto& variants = variantsForRow (row);
        std::vector<bool> bits (variants.size());
        const auto count = std::min (savedNotes.size(), savedBits.size());

        // Bits move by note, not by position: saved notes {38, 40} with bits off, on, mapped onto
        // variants 40, 38, 37, give on, off, off.
        for (size_t i = 0; i < count; ++i)
            if (savedBits[i])
                for (size_t j = 0; j < variants.size(); ++j)
                    if (variants[j].note == savedNotes[i])
                        bits[j] = true;

        result[row] = std::move (bits);
    }

    return result;
}

juce::String EngineKits::noteLayoutSignature (const DeviceProfiles::DeviceProfile& profile)
{
    auto json = profile.toJson();

    if (auto* instruments = json.getProperty ("instruments", {}).getDynamicObject())
    {
        for (auto& property : instruments->getProperties())
        {
            if (auto* rowObject = property.value.getDynamicObject())
            {
                // Without these two properties a new channel or label leaves the signature equal;
                // whatever else toJson writes still counts as a difference.
                rowObject->removeProperty ("channel");
                rowObject->removeProperty ("labels");
            }
        }
    }

    return SafeJson::toJsonText (json, true, 15);
}

bool EngineKits::installReloadedLibrary (DeviceProfileLibrary fresh, bool keepChannels,
                                         VariantSelection& live, VariantSelection& reference)
{
    // Everything needed from the old library is captured here, before it is replaced further down.
    const auto oldActiveId = library.activeProfileId;
    const auto* oldActive = activeProfile();
    const auto oldSignature = oldActive != nullptr ? noteLayoutSignature (*oldActive) : juce::String();
    const auto oldChannels = channelsOf (oldActive);

    // Notes that saved patterns needed in factory kits survive the reload.
    for (const auto& oldKit : library.profiles)
    {
        if (! oldKit.isFactory)
            continue;

        for (auto& freshKit : fresh.profiles)
        {
            if (freshKit.id != oldKit.id || ! freshKit.isFactory)
                continue;

            for (const auto& [row, oldMapping] : oldKit.instruments)
            {
                for (const auto& variant : oldMapping.variants)
                {
                    // Looked up again for each variant, because the append below may have just
                    // created the row or added the same note.
                    const auto existing = freshKit.instruments.find (row);

                    if (variant.note < 0 || variant.note > 127
                        || (existing != freshKit.instruments.end() && rowHasNote (existing->second, variant.note)))
                        continue;

                    freshKit.instruments[row].variants.push_back ({ variant.note, savedMidiLabel (variant.note), false });
                }
            }

            break;
        }
    }

    // Stays true when the active kit has vanished, which forces fresh default selections.
    bool layoutChanged = true;
    const auto stillThere = std::find_if (fresh.profiles.begin(), fresh.profiles.end(),
                                          [&oldActiveId] (const auto& kit) { return kit.id == oldActiveId; });

    if (stillThere != fresh.profiles.end())
    {
        fresh.activeProfileId = oldActiveId;

        if (keepChannels)
            for (int row = 0; row < numInstrumentRows; ++row)
                if (const int channel = oldChannels[(size_t) row]; channel >= 1 && channel <= 16)
                    if (auto found = stillThere->instruments.find (row); found != stillThere->instruments.end())
                        found->second.channel = channel;

        // Compared after the extra notes were carried over: an old row 36, 35, 52 and a fresh row
        // 36, 35 that regained 52 can match, and the user's selection survives.
        layoutChanged = oldActive == nullptr || oldSignature != noteLayoutSignature (*stillThere);
    }
    else
    {
        fresh.activeProfileId = gmStandardId;
    }

    // oldActive points into the list replaced here and must not be used past this line.
    library = std::move (fresh);
    findActiveProfile();

    bool changed = layoutChanged;

    // A changed channel alone makes the result true but leaves the selections as they are.
    for (int row = 0; row < numInstrumentRows; ++row)
        changed = changed || oldChannels[(size_t) row] != activeProfileRowChannel (row);

    if (layoutChanged)
    {
        live = makeDefaultVariantSelection();
        reference = live;
    }

    return changed;
}
