#pragma once

#include <map>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/NoteCandidate.h"
#include "core/model/VariantSelection.h"
#include "data/DeviceProfileLibrary.h"

/** The kit side of one pattern engine: its own copy of the kit library, the active kit's
    rows and channels, and the variant selections parked by kit switches.

    It has no lock of its own: the engine's spin lock guards every call, so nothing here
    touches a file. Building a library (disk) is the caller's job, done with the lock
    released; this object only installs the result. The lookups the renderer uses
    (activeProfile, variantsForRow, activeProfileRowChannel) neither copy nor allocate.

    Thread: whichever thread holds the owning engine's lock.
*/
class EngineKits
{
public:
    explicit EngineKits (DeviceProfileLibrary library);

    const DeviceProfileLibrary& getLibrary() const noexcept     { return library; }

    /** The first kit whose id is the active id, else the first kit; null without kits. */
    const DeviceProfiles::DeviceProfile* activeProfile() const noexcept;
    /** The active kit's variants of the row, else the General MIDI list, else an empty list. */
    const std::vector<NoteCandidate>& variantsForRow (int row) const noexcept;
    /** The active kit's channel of the row; 1 when the kit lacks the row. */
    int activeProfileRowChannel (int row) const noexcept;

    /** Per row 0..5 a bit list as long as the row's variants, the default variants set. */
    VariantSelection makeDefaultVariantSelection() const;
    /** Selects the variants whose notes are listed; nothing changes when none matches, the
        row has no variants or the selection has no entry for the row. */
    void selectVariantsByNotes (VariantSelection& selection, int row, const std::vector<int>& notes) const;

    /** Calls f (note) for each selected variant of the row, in variant order. */
    template <typename Function>
    void forEachSelectedNote (const VariantSelection& selection, int row, Function&& f) const
    {
        const auto found = selection.find (row);

        if (found == selection.end())
            return;

        const auto& variants = variantsForRow (row);
        const auto count = std::min (found->second.size(), variants.size());

        for (size_t i = 0; i < count; ++i)
            if (found->second[i])
                f (variants[i].note);
    }

    std::vector<int> selectedNotes (const VariantSelection& selection, int row) const;
    /** The note of the first selected variant; else the row's default note; else 0. */
    int rowNote (const VariantSelection& selection, int row) const;
    std::vector<int> defaultNotes (int row) const;

    /** Makes a known kit active; selections reset to its defaults, optionally parked and
        restored. False (nothing changes) for an unknown id. */
    bool switchProfile (const juce::String& id, bool preserve, bool restore,
                        VariantSelection& live, VariantSelection& reference);

    /** True when the row's channel changed (1..16 and a row the active kit has). */
    bool setRowChannel (int row, int channel);

    /** Appends "Saved MIDI n" variants for notes the active factory kit lacks on the row;
        user kits are never extended. */
    void addSavedMidiVariants (int row, const std::vector<int>& notes);
    void ensureLayerVariants (const std::map<int, std::vector<int>>& layerNotes,
                              VariantSelection& live, VariantSelection& reference);
    /** The saved selection mapped onto the active kit's current variants through the notes
        it was saved with; rows it does not mention keep the live bits. */
    VariantSelection mapSavedSelection (const VariantSelection& saved, const std::map<int, std::vector<int>>& candidateNotes,
                                        const VariantSelection& live);

    /** Installs a freshly read library; returns whether the kits changed for the rows.
        Factory kits keep their extra variants, the active id stays when its kit still
        exists (else "gm_standard"), channels stay with keepChannels, and the selections
        reset to the defaults when the active kit's note layout changed. */
    bool installReloadedLibrary (DeviceProfileLibrary fresh, bool keepChannels,
                                 VariantSelection& live, VariantSelection& reference);

    /** The kit without channels and labels, as text: equal for kits that play the same notes. */
    static juce::String noteLayoutSignature (const DeviceProfiles::DeviceProfile& profile);

private:
    DeviceProfiles::DeviceProfile* activeFactoryProfile() noexcept;
    DeviceProfiles::DeviceProfile* activeProfileForEdit() noexcept;

    /** Looks the active id up once, so the audio thread never compares id texts. */
    void findActiveProfile() noexcept;

    DeviceProfileLibrary library;
    int activeIndex = -1;   // into library.profiles: the active id's kit, else the first; -1 none
    std::map<juce::String, std::pair<VariantSelection, VariantSelection>> savedVariantSelections;
};
