/*
 * Moves kits between the library list, the editor's draft and the storage behind the hooks.
 * Switching and starting a new kit go through confirmDiscardChanges, which continues at once or
 * after the user agrees; overwriting and deleting ask their own question, then go on in
 * performSave and performDelete. The overlay may be gone or hold another kit by the time an answer
 * arrives, so the callbacks carry a weak pointer and copies of ids and revisions. kitList,
 * kitListRevision and selectedKit cache what the hooks returned, and refreshKitList or selectKit
 * renews them.
 */
#include "overlays/DeviceProfileOverlay.h"

#include "core/model/DrumNoteTables.h"
#include "data/DeviceProfileLibrary.h"
#include "data/EditedProfileCheck.h"
#include "data/StartupKitFile.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"

// Kit-level flows: selection, switching, the discard question, new kits, saving, deleting,
// the start-up favourite and the kit menu.

namespace
{
    // The result points into the given list and is valid only until that list changes.
    const DeviceProfiles::DeviceProfile* findKit (const std::vector<DeviceProfiles::DeviceProfile>& kits, const juce::String& id)
    {
        for (const auto& kit : kits)
            if (kit.id == id)
                return &kit;
        return nullptr;
    }

    bool listsDiffer (const std::vector<DeviceProfiles::DeviceProfile>& a, const std::vector<DeviceProfiles::DeviceProfile>& b)
    {
        if (a.size() != b.size())
            return true;

        // Compared position by position, so the same kits in another order count as a change.
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].id != b[i].id || a[i].isFactory != b[i].isFactory || a[i].getRevision() != b[i].getRevision())
                return true;

        return false;
    }
}

const DeviceProfiles::DeviceProfile* DeviceProfileOverlay::getSelectedKit() const
{
    // The cached kit counts only while the browser still selects the same id; otherwise there is
    // no selection. The pointer refers to selectedKit, so callers copy the kit before anything
    // that may reset it.
    if (selectedKit.has_value() && selectedKit->id == browser.getSelectedKitId())
        return &*selectedKit;
    return nullptr;
}

void DeviceProfileOverlay::selectKit (const juce::String& idToSelect)
{
    const auto id = idToSelect;   // the caller's string may live in the list rebuilt below
    std::optional<uint64_t> revision;

    if (hooks.getProfileStoreRevision)
        revision = hooks.getProfileStoreRevision();

    // The list is kept only when both revisions are known and equal. Without the revision hook it
    // is fetched on each call.
    if (! (revision.has_value() && kitListRevision.has_value() && *kitListRevision == *revision))
    {
        auto list = hooks.getProfiles ? hooks.getProfiles() : std::vector<DeviceProfiles::DeviceProfile>();
        // Must be compared before the move below replaces the old list.
        const bool changed = listsDiffer (list, kitList);
        kitList = std::move (list);
        kitListRevision = revision;

        if (changed)
            browser.setKits (kitList, id);
    }

    if (const auto* kit = findKit (kitList, id))
        selectedKit = *kit;
    else
        selectedKit.reset();

    browser.setSelectedKit (selectedKit ? selectedKit->id : juce::String());
    // The browser has the last word: if it ends up with no selection, the cached kit is dropped
    // too.
    if (browser.getSelectedKitId().isEmpty())
        selectedKit.reset();

    // Clears the status line, so callers with a message of their own set it after this call.
    setStatus ({}, false);
}

void DeviceProfileOverlay::requestKitSwitch (const juce::String& idToSwitch, bool openForEditing)
{
    const auto id = idToSwitch;
    cancelCapture (true);

    // A row with more sounds than a save accepts would become that many cards: such a
    // kit is not opened for editing.
    if (openForEditing)
        if (const auto* kit = findKit (kitList, id))
            if (const auto check = checkEditedProfileVariantCounts (*kit); check.failed())
                return setStatus (check.getErrorMessage(), true);

    // The kit is already in the editor, active and unchanged in the list, so the editor just
    // opens. Unsaved edits stay and no question is asked; with a different revision the kit is
    // loaded again.
    if (openForEditing && id == editedKit.id && hooks.getActiveKitId && id == hooks.getActiveKitId()
        && getSelectedKit() != nullptr && getSelectedKit()->getRevision() == baseRevision)
        return setLibraryMode (0);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);

    confirmDiscardChanges ([safe, id, openForEditing]
    {
        if (safe == nullptr)
            return;

        auto& overlay = *safe;

        // Loading activates the kit first, and a failure returns before the draft is touched.
        // Opening for editing skips this activation.
        if (! openForEditing)
        {
            if (! overlay.hooks.activateProfile)
                return overlay.setStatus ("Could not activate the kit.", true);

            if (const auto result = overlay.hooks.activateProfile (id); result.failed())
                return overlay.setStatus (result.getErrorMessage(), true);
        }

        overlay.selectedRow = 0;
        overlay.syncToActiveKit (id);

        if (openForEditing)
            return overlay.setLibraryMode (0);

        overlay.setVisible (false);
        if (overlay.onKitChanged)
            overlay.onKitChanged();
    });
}

void DeviceProfileOverlay::confirmDiscardChanges (std::function<void()> continuation)
{
    // A name still being typed is committed first, so that it counts as a change below.
    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    // Without changes the continuation runs inside this call, so callers must be ready for both an
    // immediate and a later run.
    if (kitEditSignature() == savedSignature)
        return continuation();

    askQuestion (juce::MessageBoxIconType::QuestionIcon, "Unsaved kit changes",
                 "Discard your changes to \"" + editedKit.name + "\"?",
                 QuestionButton { "Discard Changes", 1 }.withRole (1), QuestionButton { "Keep Editing", 0 },
                 [continuation] (int answer) { if (answer == 1) continuation(); });
}

void DeviceProfileOverlay::requestNewKit()
{
    cancelCapture (true);

    const auto* base = libraryMode == 1 && getSelectedKit() != nullptr ? getSelectedKit() : &editedKit;
    // A copy, because the selection may change while the question is open. In the editor it is
    // taken from editedKit and not from draft.
    auto copy = *base;

    if (const auto check = checkEditedProfileVariantCounts (copy); check.failed())
        return setStatus (check.getErrorMessage(), true);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);

    confirmDiscardChanges ([safe, copy]() mutable
    {
        if (safe == nullptr)
            return;

        copy.name = "New kit";   // the id stays the base's: saving as new gives it its own

        for (int row = 0; row < KitRowStyle::numRows; ++row)
        {
            // The index operator creates a mapping for a row that has none.
            auto& mapping = copy.instruments[row];
            // Guarantees at least one sound, without which the limit below would have an upper
            // bound of -1.
            if (mapping.variants.empty())
                mapping.variants.push_back ({ 60, KitRowStyle::instrumentRowName (row), true });
            // With three sounds an index of 5 becomes 2, and -1 becomes 0.
            mapping.defaultIndex = juce::jlimit (0, (int) mapping.variants.size() - 1, mapping.defaultIndex);
            mapping.variants[(size_t) mapping.defaultIndex].label = KitRowStyle::instrumentRowName (row);
        }

        auto& overlay = *safe;
        overlay.selectedRow = 0;
        overlay.loadDraft (copy);
        overlay.isNewKit = true;
        overlay.setLibraryMode (0);

        // JUCE can give keyboard focus only to a component that is on screen.
        if (overlay.kitNameEditor->isShowing())
        {
            overlay.kitNameEditor->grabKeyboardFocus();
            overlay.kitNameEditor->selectAll();
        }
    });
}

void DeviceProfileOverlay::saveKit (bool saveAsNew)
{
    cancelCapture (true);
    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    // A factory kit can be saved only as a new one, and without changes nothing happens.
    if (! (saveAsNew || ! editedKit.isFactory) || ! hasChanges())
        return;

    // Every row must commit before the kit is built; the first one that fails ends the save.
    for (int row = 0; row < KitRowStyle::numRows; ++row)
        if (! commitRowFields (row, true))
            return;

    // Works on a copy, so the values filled in below do not alter the draft.
    auto kit = draft;
    kit.name = kitNameEditor->getText().trim();

    for (int row = 0; row < KitRowStyle::numRows; ++row)
    {
        const auto& fields = *rows[(size_t) row];
        auto& mapping = kit.instruments[row];
        // The 60 and the empty label are placeholders: this sound becomes the default, whose note
        // and label are overwritten from the fields.
        if (mapping.variants.empty())
            mapping.variants.push_back ({ 60, {}, true });
        mapping.defaultIndex = juce::jlimit (0, (int) mapping.variants.size() - 1, mapping.defaultIndex);

        auto& d = mapping.variants[(size_t) mapping.defaultIndex];
        d.note = KitRowStyle::parseNoteText (fields.midiNoteEditor.getText());
        const auto label = fields.soundNameEditor.getText().trim();
        // A blank name falls back to the row's instrument name.
        d.label = label.isNotEmpty() ? label : KitRowStyle::instrumentRowName (row);
        mapping.channel = fields.channelBox.getSelectedId();
    }

    // A new kit overwrites nothing, so it is saved without a question.
    if (saveAsNew)
        return performSave (std::move (kit), true, baseRevision);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);
    askQuestion (juce::MessageBoxIconType::QuestionIcon, "Overwrite kit?",
                 "Save changes to \"" + editedKit.name + "\"? This will overwrite the existing kit.",
                 QuestionButton { "Save", 1 }, QuestionButton { "Cancel", 0 },
                 [safe, kit, revision = baseRevision] (int answer)
                 {
                     if (answer != 1 || safe == nullptr)
                         return;

                     // The editor must still hold the same kit at the same revision, or the answer
                     // would apply to something the user was not asked about.
                     if (safe->editedKit.id == kit.id && safe->baseRevision == revision)
                         safe->performSave (kit, false, revision);
                     else
                         safe->setStatus ("The kit changed while Save was open. Your edits are still here.", true);
                 });
}

// Kit and revision are taken by value, so they stay intact when loadDraft replaces the editor's
// state.
void DeviceProfileOverlay::performSave (DeviceProfiles::DeviceProfile kit, bool asNew, juce::String revision)
{
    bool changedElsewhere = false;
    const auto result = hooks.saveProfile ? hooks.saveProfile (kit, asNew, revision, changedElsewhere)
                                          : juce::Result::fail ("Could not write the profile. Your edits have been kept.");

    if (result.failed())
    {
        // The kit changed or vanished elsewhere: overwriting it again would fail the same
        // way, so the next Save keeps the edits as a new kit.
        if (changedElsewhere && ! asNew)
            saveConflict = true;

        return setStatus (changedElsewhere ? "The kit changed elsewhere. Your edits are still here." : result.getErrorMessage(), true);
    }

    // The onKitChanged callback may destroy the overlay, hence the check before members are used
    // again.
    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);
    loadDraft (kit);
    refreshKitList();
    if (onKitChanged)
        onKitChanged();
    if (safe == nullptr)
        return;

    showLibrary();
    selectKit (kit.id);
    browser.scrollToSelected();
    // Set last because selectKit clears the status.
    setStatus ((asNew ? "Created and activated: " : "Saved: ") + kit.name, false);
}

void DeviceProfileOverlay::deleteKit()
{
    const auto* targetKit = libraryMode == 1 ? getSelectedKit() : &editedKit;
    // A kit without an id and a factory kit cannot be deleted.
    if (targetKit == nullptr || targetKit->id.isEmpty() || targetKit->isFactory)
        return;

    // targetKit points into selectedKit or editedKit, so the kit is copied before other methods
    // run.
    const auto target = *targetKit;
    cancelCapture (true);
    const auto revision = target.getRevision();

    auto message = "Delete \"" + target.name + "\"? This cannot be undone.";
    // The extra warning applies only when the kit to delete is the one in the editor.
    if (target.id == editedKit.id && kitEditSignature() != savedSignature)
        message << "\nUnsaved edits to this kit will also be discarded.";

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);
    askQuestion (juce::MessageBoxIconType::WarningIcon, "Delete kit?", message,
                 QuestionButton { "Delete", 1 }.withRole (1), QuestionButton { "Cancel", 0 },
                 [safe, id = target.id, revision] (int answer)
                 {
                     if (answer == 1 && safe != nullptr)
                         safe->performDelete (id, revision);
                 });
}

void DeviceProfileOverlay::performDelete (const juce::String& id, const juce::String& revision)
{
    bool changedElsewhere = false;
    const auto result = hooks.deleteProfile ? hooks.deleteProfile (id, revision, changedElsewhere)
                                            : juce::Result::fail ("Could not delete the profile.");

    if (result.failed())
        return setStatus (result.getErrorMessage(), true);

    // Reset first, so that a list refresh below does not ask the browser to select the deleted
    // kit.
    selectedKit.reset();

    // If the deleted kit was in the editor, the editor has to move to the active kit; otherwise
    // only the list needs renewing.
    if (id == editedKit.id)
        syncToActiveKit (hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String());
    else
        refreshKitList();

    browser.setSelectedKit ({});
    setStatus ("Kit deleted.", false);
    refreshControls();

    if (onKitChanged)
        onKitChanged();
}

void DeviceProfileOverlay::refreshKitList()
{
    // The revision is read before the list. If the store changes in between, the older number
    // makes the next selectKit fetch again; the other order could hide that change.
    if (hooks.getProfileStoreRevision)
        kitListRevision = hooks.getProfileStoreRevision();
    else
        kitListRevision.reset();

    kitList = hooks.getProfiles ? hooks.getProfiles() : std::vector<DeviceProfiles::DeviceProfile>();
    browser.setKits (kitList, selectedKit ? selectedKit->id : juce::String());
}

//==============================================================================
// Start-up favourite and the kit menu

void DeviceProfileOverlay::setStartupFavorite (const juce::String& kitId)
{
    const DeviceProfileLibrary library;
    const auto result = saveStartupKit (kitId, library.profiles);

    if (result.failed())
        return setStatus (result.getErrorMessage(), true);

    // Marks the id the library reports, not the one passed in.
    browser.setStartupFavorite (library.getStartupProfileId());
    setStatus (kitId.isNotEmpty() ? "Startup favorite saved for new Kadro instances." : "New instances will use General MIDI.", false);
}

juce::PopupMenu DeviceProfileOverlay::buildKitMenu (bool canDelete)
{
    juce::PopupMenu menu;
    // These ids are matched in handleKitMenuResult. 0 must stay unused, as JUCE returns it for a
    // dismissed menu.
    menu.addItem (1, "Load");
    menu.addItem (2, "Edit");
    menu.addItem (3, "Delete", canDelete);
    return menu;
}

void DeviceProfileOverlay::showKitMenu (const juce::String& idToShow, juce::Rectangle<int> screenArea)
{
    const auto id = idToShow;
    // The kit is selected before the menu opens, so the menu acts on the highlighted entry.
    selectKit (id);

    const auto* kit = getSelectedKit();
    if (kit == nullptr)
        return;

    auto menu = buildKitMenu (! kit->isFactory);
    menu.setLookAndFeel (&getLookAndFeel());

    juce::WeakReference<DeviceProfileOverlay> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (screenArea).withMinimumWidth (140),
                        [safe, id] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleKitMenuResult (id, result);
                        });
}

void DeviceProfileOverlay::handleKitMenuResult (const juce::String& idChosen, int result)
{
    const auto id = idChosen;

    // The menu is asynchronous, so the overlay may have been hidden or have left the library
    // before the choice arrives.
    if (result == 0 || ! isVisible() || libraryMode != 1)
        return;

    // Selected again because the list may have changed meanwhile, and deleteKit acts on the
    // selected kit rather than on an id.
    selectKit (id);
    if (getSelectedKit() == nullptr)
        return;

    if (result == 1)
        requestKitSwitch (id, false);
    else if (result == 2)
        requestKitSwitch (id, true);
    else if (result == 3)
        deleteKit();
}

