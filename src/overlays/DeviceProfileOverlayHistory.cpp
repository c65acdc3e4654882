/*
 * Keeps undo and redo as a list of whole editor states, with editHistoryIndex at the one now
 * shown. recordEdit adds or replaces an entry when the signature differs from the current one.
 * stepEditHistory first records pending edits, then moves the index by one and passes that entry
 * to restoreSnapshot. While it does so loadingDraft is set, which makes recordEdit ignore changes
 * caused by the restore.
 */
#include "overlays/DeviceProfileOverlay.h"

#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"

// The kit editor's own undo history: the edit signature, snapshots, recording (typing
// coalesces into one step) and stepping back and forth.

using KitRowStyle::numRows;

juce::StringArray DeviceProfileOverlay::kitEditSignature() const
{
    juce::StringArray signature { kitNameEditor->getText() };

    for (int r = 0; r < numRows; ++r)
    {
        const auto& row = *rows[(size_t) r];
        signature.add (row.soundNameEditor.getText());
        signature.add (row.midiNoteEditor.getText());
        signature.add ("i" + juce::String (row.channelBox.getSelectedId()));

        // A row without a mapping adds just its three field values.
        const auto found = draft.instruments.find (r);
        if (found == draft.instruments.end())
            continue;

        const auto& mapping = found->second;
        signature.add ("i" + juce::String (mapping.defaultIndex));

        for (int j = 0; j < (int) mapping.variants.size(); ++j)
        {
            const auto& v = mapping.variants[(size_t) j];
            // The default sound is read from the text boxes, which may be ahead of the draft: with
            // 36 in the draft and 38 typed, the signature holds 38 and the edit is noticed.
            const bool isDefault = j == mapping.defaultIndex;
            signature.add (isDefault ? row.midiNoteEditor.getText() : juce::String (v.note));
            signature.add (isDefault ? row.soundNameEditor.getText() : v.label);
            signature.add (v.isDefault ? "b1" : "b0");
        }
    }

    return signature;
}

DeviceProfileOverlay::KitEditSnapshot DeviceProfileOverlay::makeEditSnapshot() const
{
    KitEditSnapshot snapshot;
    snapshot.draft = draft;
    snapshot.kitName = kitNameEditor->getText();
    snapshot.signature = kitEditSignature();

    // The field texts are stored beside the draft because they can hold text that is not committed
    // to it.
    for (int r = 0; r < numRows; ++r)
    {
        const auto& row = *rows[(size_t) r];
        snapshot.soundNames[(size_t) r] = row.soundNameEditor.getText();
        snapshot.noteTexts[(size_t) r] = row.midiNoteEditor.getText();
        snapshot.channels[(size_t) r] = row.channelBox.getSelectedId();
    }

    // Overrides are restored with a step but are not in the signature, so a change to them alone
    // makes no new step.
    snapshot.overrideActive = noteOverrideActive;
    snapshot.overrideNote = noteOverrideNote;
    snapshot.overrideChannel = noteOverrideChannel;
    return snapshot;
}

void DeviceProfileOverlay::recordEdit()
{
    // The first entry must be put in from elsewhere; this method does not start a history.
    if (loadingDraft || editHistory.empty())
        return;

    auto snapshot = makeEditSnapshot();
    if (snapshot.signature == editHistory[(size_t) editHistoryIndex].signature)
        return;

    // A new edit after an undo discards the steps that could have been redone.
    editHistory.erase (editHistory.begin() + editHistoryIndex + 1, editHistory.end());

    // Entry 0 is not replaced, so the starting state survives. Typing "Kick" from there pushes an
    // entry for the first letter, the other three letters replace it, and one undo removes the
    // word.
    if (coalescingEdit && lastEditCoalesced && editHistoryIndex != 0)
    {
        editHistory[(size_t) editHistoryIndex] = std::move (snapshot);
    }
    else
    {
        editHistory.push_back (std::move (snapshot));
        editHistoryIndex = (int) editHistory.size() - 1;

        if ((int) editHistory.size() > maxHistoryEntries)
        {
            editHistory.erase (editHistory.begin());
            // Removing the oldest entry shifts the rest down, so the index follows its snapshot.
            --editHistoryIndex;
        }
    }

    lastEditCoalesced = coalescingEdit;
}

void DeviceProfileOverlay::stepEditHistory (int direction)
{
    if (libraryMode != 0 || editHistory.empty())
        return;

    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);
    // Must run before loadingDraft is set, or it would do nothing. A pending edit becomes a step
    // that redo can return to, but it also cuts off older redo steps.
    recordEdit();

    const juce::ScopedValueSetter<bool> loading (loadingDraft, true);
    clearHover();
    releaseHeldNote();
    cancelCapture (false);
    if (hooks.resetAudition)
        hooks.resetAudition();
    soundNameEditIndex = -1;
    // Typing after a step then starts a new entry instead of overwriting the restored one.
    lastEditCoalesced = false;

    const int target = editHistoryIndex + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= (int) editHistory.size())
        return refreshControls();

    editHistoryIndex = target;
    restoreSnapshot (editHistory[(size_t) target]);

    rebuildSoundCards();
    setStatus (direction < 0 ? "Kit edit undone." : "Kit edit redone.", false);
    if (findDraftRow (selectedRow) != nullptr)
        scrollSoundIntoView (findDraftRow (selectedRow)->defaultIndex);
}

void DeviceProfileOverlay::restoreSnapshot (const KitEditSnapshot& snapshot)
{
    draft = snapshot.draft;
    kitNameEditor->setText (snapshot.kitName, juce::dontSendNotification);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        row.soundNameEditor.setText (snapshot.soundNames[(size_t) r], juce::dontSendNotification);
        row.midiNoteEditor.setText (snapshot.noteTexts[(size_t) r], juce::dontSendNotification);
        row.channelBox.setSelectedId (snapshot.channels[(size_t) r], juce::dontSendNotification);
    }

    // Has to precede the assignments below, since it sets every flag to false. Overrides from the
    // state being left are dropped, then the active ones of the snapshot are sent again.
    clearNoteOverridesEverywhere();
    noteOverrideActive = snapshot.overrideActive;
    noteOverrideNote = snapshot.overrideNote;
    noteOverrideChannel = snapshot.overrideChannel;

    if (hooks.setRowMapping)
        for (int r = 0; r < numRows; ++r)
            if (noteOverrideActive[(size_t) r])
                hooks.setRowMapping (r, noteOverrideNote[(size_t) r], noteOverrideChannel[(size_t) r]);
}
