/*
 * Edits the draft, a working copy of a kit in which each row has a list of sounds and the index of
 * its default. loadDraft() fills the draft, the row fields and the history. After that
 * commitRowFields() carries field text into the draft and refreshRowFields() carries the draft
 * back, so a change of default has to refresh the fields before the next commit. Edits commit
 * pending text first, then change the draft, mirror rows 2 and 3, and update fields and cards.
 * While captureRow is 0 or more, choosing, naming and removing sounds is refused.
 */
#include "overlays/DeviceProfileOverlay.h"

#include <map>
#include <set>

#include "data/EditedProfileCheck.h"
#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"

// The draft's rows and sounds: loading a kit, the rows' default-sound fields, the sounds
// Drum 1 and Drum 2 share, the sound cards of the selected row, naming, choosing and
// removing sounds, and the note chips of the row buttons.
//
// Kit files are read leniently, so a note may be any 32-bit number: only notes 0..127
// enter note lists, chips and marks; a card still shows such a sound so it can be removed.

using KitRowStyle::numRows;
using KitRowStyle::isSharedRow;

namespace
{
    constexpr const char* needsNoteMessage = "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again.";

    bool isMidiNote (int note)   { return juce::isPositiveAndBelow (note, 128); }

    // A stored index may lie outside the list: with 3 sounds, 7 becomes 2 and -1 becomes 0. An
    // empty list also gives 0, which is no valid position, so callers must rule out an empty list
    // before indexing with it.
    int clampedDefault (const InstrumentMapping& m)
    {
        return m.variants.empty() ? 0 : juce::jlimit (0, (int) m.variants.size() - 1, m.defaultIndex);
    }

    int defaultNoteOf (const InstrumentMapping& m)
    {
        return m.variants.empty() ? -1 : m.variants[(size_t) clampedDefault (m)].note;
    }

    // Returns the first match or -1. Callers wrap it in jmax (0, ...), so a note that is gone
    // falls back to the first sound.
    int indexOfNote (const std::vector<NoteCandidate>& variants, int note)
    {
        for (size_t i = 0; i < variants.size(); ++i)
            if (variants[i].note == note)
                return (int) i;
        return -1;
    }

    // Used before taking keyboard focus. getDisplayForRect can return a display the rectangle does
    // not touch, hence the second test against the display's area.
    bool isShowingOnScreen (juce::Component& c)
    {
        if (! c.isShowing())
            return false;
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds());
        return display != nullptr && c.getScreenBounds().intersects (display->totalArea);
    }
}

// operator[] adds an empty mapping when the row is missing. Code that must not create rows asks
// findDraftRow(), which returns null instead.
InstrumentMapping& DeviceProfileOverlay::draftRow (int row)
{
    return draft.instruments[row];
}

const InstrumentMapping* DeviceProfileOverlay::findDraftRow (int row) const
{
    const auto found = draft.instruments.find (row);
    return found != draft.instruments.end() ? &found->second : nullptr;
}

//==============================================================================
// Loading

void DeviceProfileOverlay::syncToActiveKit (const juce::String& idToLoad)
{
    // A copy, because idToLoad may refer to a string inside kitList, which refreshKitList() can
    // replace before the search. If the id is not found, the current draft stays as it is.
    const auto id = idToLoad;
    cancelCapture (false);
    refreshKitList();

    for (const auto& kit : kitList)
        if (kit.id == id)
            return loadDraft (kit);

    setStatus ("This kit no longer exists. Your edits are still visible.", true);
}

// Replaces the whole editing state with one kit. Hover, held note, capture and name edit belong to
// the old draft, so they end before it goes. Then the rows are filled and the shared ones merged,
// and only the finished result becomes the starting point for change detection and undo.
void DeviceProfileOverlay::loadDraft (const DeviceProfiles::DeviceProfile& kitToLoad)
{
    // The argument can be an element of kitList, so the load works on its own copy.
    const auto kit = kitToLoad;
    const juce::ScopedValueSetter<bool> loading (loadingDraft, true);

    clearHover();
    releaseHeldNote();
    cancelCapture (false);

    soundNameEditIndex = -1;
    isNewKit = false;
    saveConflict = false;
    clearNoteOverridesEverywhere();

    editedKit = kit;
    draft = kit;
    baseRevision = kit.getRevision();
    activeKitIdAtLoad = hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String();
    kitNameEditor->setText (kit.name, juce::dontSendNotification);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const auto found = kit.instruments.find (r);

        // A row without sounds shows note 60, no name and channel 1, matching the sound the draft
        // gets below. The channel is limited to 1..16 for the box only; the draft takes over the
        // box's value at the next commitRowFields().
        if (found != kit.instruments.end() && ! found->second.variants.empty())
        {
            const auto& d = found->second.variants[(size_t) clampedDefault (found->second)];
            row.soundNameEditor.setText (d.label, juce::dontSendNotification);
            row.midiNoteEditor.setText (juce::String (d.note), juce::dontSendNotification);
            row.channelBox.setSelectedId (juce::jlimit (1, 16, found->second.channel), juce::dontSendNotification);
        }
        else
        {
            row.soundNameEditor.setText ({}, juce::dontSendNotification);
            row.midiNoteEditor.setText ("60", juce::dontSendNotification);
            row.channelBox.setSelectedId (1, juce::dontSendNotification);
        }

        auto& mapping = draftRow (r);
        // From here on each row has at least one sound and a default index inside its list.
        if (mapping.variants.empty())
            mapping.variants.push_back ({ 60, {}, true });
        mapping.defaultIndex = clampedDefault (mapping);
    }

    mergeSharedSounds();
    // The merge keeps one entry per note. If a default was the second of two entries with the same
    // note, it now carries the first one's name, so the fields are read again.
    refreshRowFields (2);
    refreshRowFields (3);
    rebuildSoundCards();

    // Taken after the fill and the merge, so what these added counts as part of the loaded kit and
    // not as an edit. The single history entry is the state that undo cannot go behind.
    savedSignature = kitEditSignature();
    editHistory.clear();
    editHistory.push_back (makeEditSnapshot());
    editHistoryIndex = 0;
    lastEditCoalesced = false;

    deleteButton.setEnabled (! kit.isFactory);
    statusIsError = false;
    statusLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, KitRowStyle::statusColour (false));
    statusLabel.setVisible (false);
    refreshControls();

    if (const auto* mapping = findDraftRow (selectedRow))
        scrollSoundIntoView (mapping->defaultIndex);
}

//==============================================================================
// Drum 1 and Drum 2 share their sounds

void DeviceProfileOverlay::mergeSharedSounds()
{
    // Gives both rows the same notes in the same order while each keeps its own names and default.
    // Example: row 2 holds 36, 38 and row 3 holds 38, 40 with 40 as default. Both become 36, 38,
    // 40; row 3 keeps its own name for 38, takes row 2's entry for 36, and its default index moves
    // from 1 to 2.
    auto& a = draftRow (2);
    auto& b = draftRow (3);
    // The defaults are remembered as notes, since positions shift in the merged list.
    const int fa = defaultNoteOf (a);
    const int fb = defaultNoteOf (b);

    std::vector<NoteCandidate> merged;
    std::set<int> seen;
    for (const auto* mapping : { &a, &b })
        for (const auto& v : mapping->variants)
            if (seen.insert (v.note).second)
                merged.push_back (v);

    for (auto [mapping, previousDefault] : { std::pair { &a, fa }, std::pair { &b, fb } })
    {
        // The map points into the variants about to be replaced, so the new list is finished
        // before it is moved in.
        std::map<int, const NoteCandidate*> own;
        for (const auto& v : mapping->variants)
            own.emplace (v.note, &v);

        auto list = merged;
        for (auto& element : list)
            if (const auto found = own.find (element.note); found != own.end())
            {
                element.label = found->second->label;
                element.isDefault = found->second->isDefault;
            }

        mapping->defaultIndex = juce::jmax (0, indexOfNote (list, previousDefault));
        mapping->variants = std::move (list);
    }
}

void DeviceProfileOverlay::mirrorSharedSounds (int row, int oldNote, bool keepEditedName, int editedIndex)
{
    // Copies this row's notes to the other drum, which keeps its own names and default where it
    // can. oldNote is the edited sound's note before the change, or -1 if no note changed.
    // editedIndex is that sound's position, with a negative value meaning the default, and
    // keepEditedName sends its name across too.
    if (! isSharedRow (row))
        return;

    const int otherRow = row == 2 ? 3 : 2;
    if (findDraftRow (row) == nullptr || findDraftRow (otherRow) == nullptr)
        return;

    auto& mapping = draftRow (row);
    auto& other = draftRow (otherRow);
    if (mapping.variants.empty())
        return;

    const int otherDefault = defaultNoteOf (other);
    const int e = editedIndex >= 0 ? juce::jmin (editedIndex, (int) mapping.variants.size() - 1) : clampedDefault (mapping);
    // If the edited sound was the other drum's default, that default follows it: with both on 38
    // and this row's changed to 40, target is 40. Otherwise the other drum stays on its own note.
    const int target = oldNote == otherDefault ? mapping.variants[(size_t) e].note : otherDefault;

    std::map<int, NoteCandidate> otherByNote;
    for (const auto& v : other.variants)
        otherByNote.emplace (v.note, v);

    auto list = mapping.variants;
    for (int i = 0; i < (int) list.size(); ++i)
    {
        auto& p = list[(size_t) i];
        auto q = otherByNote.find (p.note);
        // The other drum knows the edited sound only by its old note. In the example 40 is not
        // found, so 38 is looked up to recover the name used there.
        if (q == otherByNote.end() && i == e && oldNote >= 0)
            q = otherByNote.find (oldNote);
        if (q == otherByNote.end() || (keepEditedName && i == e))
            continue;

        p.label = q->second.label;
        p.isDefault = q->second.isDefault;
    }

    other.variants = std::move (list);
    // A default that has been removed is not found, so the other drum moves to the first sound.
    other.defaultIndex = juce::jmax (0, indexOfNote (other.variants, target));
    // applyRowNoteOverride() reads the note from the fields, so they are refreshed before it runs.
    refreshRowFields (otherRow);

    if (defaultNoteOf (other) != otherDefault)
    {
        noteOverrideActive[(size_t) otherRow] = true;
        applyRowNoteOverride (otherRow);
    }
}

//==============================================================================
// A row's default-sound fields

void DeviceProfileOverlay::refreshRowFields (int row)
{
    // Nothing is notified, so the refresh is not taken for typing. The channel box is left alone,
    // because the channel belongs to the row and not to the sound.
    const auto* mapping = findDraftRow (row);
    if (mapping == nullptr || mapping->variants.empty())
        return;

    const auto& d = mapping->variants[(size_t) clampedDefault (*mapping)];
    auto& fields = *rows[(size_t) row];
    fields.soundNameEditor.setText (d.label, juce::dontSendNotification);
    fields.midiNoteEditor.setText (juce::String (d.note), juce::dontSendNotification);
}

// Writes the row's fields into its default sound. Returns false when the note does not parse or
// another sound of the row already has it; the sound's note and name then stay as they were. With
// report set, the user is also taken to the row and told why.
bool DeviceProfileOverlay::commitRowFields (int row, bool report)
{
    auto& mapping = draftRow (row);
    if (mapping.variants.empty())
        mapping.variants.push_back ({ 60, {}, true });
    mapping.defaultIndex = clampedDefault (mapping);

    auto& fields = *rows[(size_t) row];
    const auto text = fields.midiNoteEditor.getText().trim();
    const int value = KitRowStyle::parseNoteText (text);
    juce::String message = needsNoteMessage;

    if (value >= 0)
    {
        // A commit must not give two sounds the same note. With 36 as default and 38 beside it,
        // typing 38 is refused, while 36 passes because the default is not compared with itself.
        bool duplicate = false;
        for (int j = 0; j < (int) mapping.variants.size(); ++j)
            duplicate = duplicate || (j != mapping.defaultIndex && mapping.variants[(size_t) j].note == value);

        if (! duplicate)
        {
            auto& d = mapping.variants[(size_t) mapping.defaultIndex];
            const int oldNote = d.note;
            const auto oldLabel = d.label;
            d.note = value;
            d.label = fields.soundNameEditor.getText().trim();
            mapping.channel = fields.channelBox.getSelectedId();

            const bool noteChanged = oldNote != value;
            const bool labelChanged = oldLabel != d.label;
            // The name crosses to the other drum only if it changed here. After a mere note change
            // the other drum keeps its own name for the sound. The channel is not shared at all.
            if (noteChanged || labelChanged)
                mirrorSharedSounds (row, oldNote, labelChanged, -1);

            // mirrorSharedSounds() sends an override for the other drum only, so this row has to
            // send its own.
            if (isSharedRow (row) && noteChanged)
            {
                noteOverrideActive[(size_t) row] = true;
                applyRowNoteOverride (row);
            }
            return true;
        }

        message = "MIDI " + text + " is already available. Choose it below.";
    }

    if (report)
    {
        // The message speaks of the sounds below, so their row is selected and the editing mode
        // brought up before it is shown.
        selectedRow = row;
        rebuildSoundCards();
        setLibraryMode (0);
        setStatus (message, true);
        refreshControls();
    }

    return false;
}

//==============================================================================
// Rows

void DeviceProfileOverlay::selectRow (int row)
{
    // Invalid fields in the current row stop the switch: the selection stays and the commit
    // reports the reason. A pending sound name goes in first, while selectedRow still names the
    // row it belongs to.
    if (row == selectedRow || ! juce::isPositiveAndBelow (row, numRows))
        return;

    clearHover();
    releaseHeldNote();
    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    if (! commitRowFields (selectedRow, true))
        return;

    cancelCapture (false);
    // If the index were kept, the card at the same position in the new row would open as a name
    // editor.
    soundNameEditIndex = -1;
    selectedRow = row;
    rebuildSoundCards();
    setStatus ({}, false);
    scrollToDefaultSound();
}

void DeviceProfileOverlay::applyRowNoteOverride (int row)
{
    // Sends note and channel straight from the fields with no range check; an empty field would go
    // out as note 0. Callers therefore commit or refresh the fields first.
    const auto& fields = *rows[(size_t) row];
    noteOverrideNote[(size_t) row] = fields.midiNoteEditor.getText().trim().getIntValue();
    noteOverrideChannel[(size_t) row] = fields.channelBox.getSelectedId();

    if (hooks.setRowMapping)
        hooks.setRowMapping (row, noteOverrideNote[(size_t) row], noteOverrideChannel[(size_t) row]);
}

void DeviceProfileOverlay::previewSelectedSound (bool auditionWhenStopped)
{
    // Invalid fields end this quietly and leave the last override in force. Further down, a
    // missing isPlaying hook counts as stopped.
    if (! commitRowFields (selectedRow, false))
        return;

    noteOverrideActive[(size_t) selectedRow] = true;
    applyRowNoteOverride (selectedRow);

    if (auditionWhenStopped && ! (hooks.isPlaying && hooks.isPlaying()))
        auditionRowSound (selectedRow);
}

//==============================================================================
// Sounds

void DeviceProfileOverlay::setDefaultSound (int k)
{
    // Moves the default to sound k and lets it be heard: through the row override while playing,
    // or by one audition when stopped. Text still in the fields belongs to the old default, so it
    // is dealt with before the index moves.
    if (captureRow >= 0)
        return;

    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    auto& mapping = draftRow (selectedRow);
    if (! juce::isPositiveAndBelow (k, (int) mapping.variants.size()))
        return;

    if (! commitRowFields (selectedRow, false))
    {
        // The fields may name the very sound being chosen (a note typed over another
        // sound's): then the choice resolves the clash.
        auto& fields = *rows[(size_t) selectedRow];
        const int typed = KitRowStyle::parseNoteText (fields.midiNoteEditor.getText());
        // Example: 36 is the default, 38 is typed over it, and then the existing 38 is chosen. The
        // commit failed as a duplicate, but typing and choice agree, so 36 keeps its note and
        // takes the typed name, and 38 becomes the default. For other bad text the error is
        // reported and the default stays.
        const bool namesChosenSound = k != mapping.defaultIndex && typed >= 0 && typed == mapping.variants[(size_t) k].note;
        if (! namesChosenSound)
        {
            commitRowFields (selectedRow, true);
            return;
        }

        mapping.variants[(size_t) clampedDefault (mapping)].label = fields.soundNameEditor.getText().trim();
        mirrorSharedSounds (selectedRow, -1, true, -1);
    }

    mapping.defaultIndex = k;
    // The fields must show sound k before the next commit. With the old text still in them, the
    // commit would try to write the old default's note and name into the new one.
    refreshRowFields (selectedRow);

    if (commitRowFields (selectedRow, false))
    {
        noteOverrideActive[(size_t) selectedRow] = true;
        applyRowNoteOverride (selectedRow);
        if (! (hooks.isPlaying && hooks.isPlaying()))
            auditionRowSound (selectedRow);
    }

    setStatus ({}, false);
    scrollToDefaultSound();
}

void DeviceProfileOverlay::auditionSound (int k)
{
    const auto* mapping = findDraftRow (selectedRow);
    if (captureRow >= 0 || mapping == nullptr || ! juce::isPositiveAndBelow (k, (int) mapping->variants.size()) || ! hooks.auditionNote)
        return;

    // The default's card shows what is in the fields, so it is played through the row's own
    // audition and not from the draft.
    if (k == mapping->defaultIndex)
        return auditionRowSound (selectedRow);

    if (! hooks.auditionNote (mapping->variants[(size_t) k].note, rows[(size_t) selectedRow]->channelBox.getSelectedId()))
        setStatus ("Could not queue the MIDI audition. Try again.", true);
}

void DeviceProfileOverlay::beginSoundNameEdit (int k)
{
    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    // A row must be valid before one of its names can be edited. The commit also brings field text
    // into the draft, from which the editor is filled below.
    if (captureRow >= 0 || ! commitRowFields (selectedRow, true))
        return;

    const auto& mapping = draftRow (selectedRow);
    if (! juce::isPositiveAndBelow (k, (int) mapping.variants.size()) || k >= (int) soundCards.size())
        return;

    lastEditCoalesced = false;
    // This index makes updateAddSoundRow() show the card's editor in place of its name label.
    soundNameEditIndex = k;
    auto& card = *soundCards[(size_t) k];
    card.nameEditor.setText (mapping.variants[(size_t) k].label, juce::dontSendNotification);
    setStatus ({}, false);
    scrollSoundIntoView (k);

    if (isShowingOnScreen (card.nameEditor))
        card.nameEditor.grabKeyboardFocus();
    card.nameEditor.selectAll();
}

// Runs at each keystroke as well as at the end of an edit, so it leaves the editor open. Calls for
// a card that is not being edited are ignored, so a late callback cannot rename another sound.
void DeviceProfileOverlay::commitSoundName (int k)
{
    if (captureRow >= 0 || k != soundNameEditIndex || k >= (int) soundCards.size())
        return;

    auto& mapping = draftRow (selectedRow);
    if (! juce::isPositiveAndBelow (k, (int) mapping.variants.size()))
        return;

    const auto name = soundCards[(size_t) k]->nameEditor.getText().trim();
    if (name == mapping.variants[(size_t) k].label)
        return;

    mapping.variants[(size_t) k].label = name;
    // Without this the next commitRowFields() would write the old name from the row field back
    // over the new one.
    if (k == mapping.defaultIndex)
        refreshRowFields (selectedRow);
    mirrorSharedSounds (selectedRow, -1, true, k);
    refreshControls();
}

void DeviceProfileOverlay::finishSoundNameEdit (int k, bool focusLabel)
{
    if (captureRow >= 0 || k != soundNameEditIndex)
        return;

    // The commit needs soundNameEditIndex still set, since it ignores other cards. The index is
    // cleared before the refresh, so a focus loss caused by hiding the editor finds nothing left
    // to commit.
    commitSoundName (k);
    soundNameEditIndex = -1;
    lastEditCoalesced = false;
    refreshControls();
    scrollSoundIntoView (k);

    if (focusLabel && k < (int) soundCards.size() && isShowingOnScreen (soundCards[(size_t) k]->nameLabel))
        soundCards[(size_t) k]->nameLabel.grabKeyboardFocus();
}

void DeviceProfileOverlay::removeSound (int k)
{
    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    // Pending field text goes in before anything is erased, because it belongs to the default at
    // its present position. If it is invalid, nothing is removed.
    if (captureRow >= 0 || ! commitRowFields (selectedRow, true))
        return;

    const int row = selectedRow;
    auto& mapping = draftRow (row);
    const int count = (int) mapping.variants.size();
    if (count <= 1 || ! juce::isPositiveAndBelow (k, count))
        return;

    const int removed = mapping.variants[(size_t) k].note;
    const int oldDefault = mapping.defaultIndex;
    // Asked before the list changes, because the mirror moves the other drum's default away from
    // the removed note. The status text needs the answer later.
    const bool otherHadIt = isSharedRow (row) && findDraftRow (row == 2 ? 3 : 2) != nullptr
                            && removed == defaultNoteOf (*findDraftRow (row == 2 ? 3 : 2));

    mapping.variants.erase (mapping.variants.begin() + k);

    // Sounds after k move down by one, so an open name edit follows its sound, or ends if that
    // sound is the one removed.
    if (soundNameEditIndex == k)
        soundNameEditIndex = -1;
    else if (soundNameEditIndex > k)
        --soundNameEditIndex;

    // Example with 36, 38, 40 and 38 as default (index 1): removing 36 gives index 0, still 38;
    // removing 38 leaves index 1, now 40. If 40 is the default (index 2) and is removed, the index
    // is limited to 1, which is 38. Shared rows go to 0 instead, the same fallback the mirror uses
    // for the other drum.
    const int d = k < oldDefault ? oldDefault - 1 : oldDefault;
    const bool removedDefault = k == oldDefault;
    mapping.defaultIndex = isSharedRow (row) && removedDefault ? 0 : juce::jmin (d, (int) mapping.variants.size() - 1);

    mirrorSharedSounds (row, -1, false, -1);
    // If the default was removed, the fields still hold its note. They are refreshed before
    // previewSelectedSound() commits them; otherwise the removed note would be written over the
    // new default.
    refreshRowFields (row);
    if (soundNameEditIndex >= 0 && soundNameEditIndex < (int) soundCards.size())
        soundCards[(size_t) soundNameEditIndex]->nameEditor.setText (mapping.variants[(size_t) soundNameEditIndex].label,
                                                                     juce::dontSendNotification);
    rebuildSoundCards();
    if (removedDefault)
        previewSelectedSound (true);

    juce::String status;
    if (isSharedRow (row))
    {
        // Both note fields are current by now: the mirror refreshed the other drum's, and this
        // row's were refreshed above.
        status = "Removed MIDI " + juce::String (removed) + " from both drums.";
        status += removedDefault || otherHadIt
                      ? " Defaults: Drum 1 MIDI " + rows[2]->midiNoteEditor.getText() + "; Drum 2 MIDI " + rows[3]->midiNoteEditor.getText() + "."
                      : juce::String (" Defaults are unchanged.");
    }
    else
    {
        status = "Removed MIDI " + juce::String (removed) + ".";
        status += removedDefault ? " Default is now MIDI " + juce::String (defaultNoteOf (mapping)) + "."
                                 : juce::String (" Default is unchanged.");
    }

    setStatus (status, false);
    scrollToDefaultSound();
}

//==============================================================================
// The sound list

void DeviceProfileOverlay::buildSoundCard()
{
    // Builds the card for the next list position. Cards are kept and reused, and their callbacks
    // hold the position k and not a sound, so after a removal a card acts on whichever sound has
    // moved there. Buttons, label, editor and chip are siblings of the card inside
    // soundListContent, so they have to be shown, hidden and placed one by one.
    const int k = (int) soundCards.size();
    const auto n = juce::String (k);
    auto card = std::make_unique<SoundCard>();
    auto& c = *card;

    c.setComponentID ("profile-variant-card-" + n);
    soundListContent.addAndMakeVisible (c);

    c.nameLabel.setComponentID ("profile-variant-identity-" + n);
    c.nameLabel.setFont (chipBoldFont.withHeight (13.0f));
    c.nameLabel.setMinimumHorizontalScale (1.0f);
    c.nameLabel.setBorderSize ({ 0, 5, 0, 5 });
    c.nameLabel.setColour (juce::Label::textColourId, OverlayLook::get (OverlayLook::Role::subtext1));
    c.nameLabel.setMouseCursor (juce::MouseCursor::IBeamCursor);
    c.nameLabel.setWantsKeyboardFocus (true);
    c.nameLabel.onActivate = [this, k] { beginSoundNameEdit (k); };
    themedLabels.emplace_back (&c.nameLabel);
    soundListContent.addAndMakeVisible (c.nameLabel);

    const std::pair<IconButton*, const char*> buttons[] { { &c.defaultButton, "profile-variant-select-" },
                                                          { &c.playButton, "profile-variant-audition-" },
                                                          { &c.recordButton, "profile-variant-record-" },
                                                          { &c.removeButton, "profile-variant-remove-" } };
    for (auto [button, id] : buttons)
    {
        button->setComponentID (id + n);
        OverlayLook::applyToTextButton (*button);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        themedButtons.emplace_back (button);
        soundListContent.addAndMakeVisible (*button);
    }

    c.defaultButton.onClick = [this, k] { setDefaultSound (k); };
    c.playButton.onClick = [this, k] { auditionSound (k); };
    c.recordButton.onClick = [this, k] { recordSound (k); };
    c.removeButton.onClick = [this, k] { removeSound (k); };

    auto& editor = c.nameEditor;
    editor.setComponentID ("profile-variant-name-" + n);
    editor.setTitle ("Sound name");
    editor.setFont (chipBoldFont.withHeight (13.0f));
    editor.setBorder ({ 1, 1, 1, 1 });
    editor.setIndents (4, 0);
    editor.setJustification (juce::Justification::centredLeft);
    OverlayLook::applyToTextEditor (editor);
    editor.setTextToShowWhenEmpty ("Optional sound name", OverlayLook::get (OverlayLook::Role::subtext1));
    editor.onHistoryKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    editor.onTextChange = [this, k]
    {
        // Marks the commit as one keystroke of a longer edit. The setter restores the flag when
        // the callback ends.
        const juce::ScopedValueSetter<bool> coalescing (coalescingEdit, true);
        commitSoundName (k);
    };
    editor.onReturnKey = [this, k] { finishSoundNameEdit (k, true); };
    // During a capture Escape cancels the capture. Otherwise it closes the editor just as Return
    // does and keeps the text, because each keystroke is already in the draft.
    editor.onEscapeKey = [this, k]
    {
        if (captureRow < 0)
            finishSoundNameEdit (k, true);
        else
            cancelCapture (true);
    };
    editor.onFocusLost = [this, k]
    {
        auto& field = soundCards[(size_t) k]->nameEditor;
        // Focus that is still inside the editor does not end the edit. A capture does not end it
        // either, since commitSoundName() refuses text while one is running.
        if (field.hasKeyboardFocus (true))
            return;
        if (captureRow < 0 && k == soundNameEditIndex)
        {
            commitSoundName (k);
            soundNameEditIndex = -1;
            refreshControls();
            scrollSoundIntoView (k);
        }
        lastEditCoalesced = false;
    };
    soundListContent.addChildComponent (editor);

    c.noteChip.setComponentID ("profile-variant-midi-" + n);
    c.noteChip.setFont (chipFont.withHeight (11.0f));
    c.noteChip.setBorderSize ({});
    c.noteChip.setColour (juce::Label::textColourId, OverlayLook::get (OverlayLook::Role::subtext1));
    // Mouse events pass through to the card below, and trackHover() finds the card by position.
    c.noteChip.setInterceptsMouseClicks (false, false);
    themedLabels.emplace_back (&c.noteChip);
    soundListContent.addAndMakeVisible (c.noteChip);

    soundCards.push_back (std::move (card));
}

void DeviceProfileOverlay::rebuildSoundCards()
{
    // Only adds cards, up to maxVariantsPerRow; when the list is shorter, updateAddSoundRow()
    // hides the surplus. It runs after the loop so that new cards get their texts as well.
    const auto* mapping = findDraftRow (selectedRow);
    const int n = mapping != nullptr ? juce::jmin ((int) mapping->variants.size(), (int) maxVariantsPerRow) : 0;

    while ((int) soundCards.size() < n)
        buildSoundCard();

    updateAddSoundRow();
    layoutSoundCards();
}

void DeviceProfileOverlay::updateAddSoundRow()
{
    // Brings the add button and the cards in line with draft, fields and capture. A capture with
    // captureVariant below 0 adds a sound; otherwise that index is the card being recorded again.
    // The button that stands for the running capture stays enabled as its cancel button, while the
    // other buttons are disabled.
    const bool capturing = captureRow >= 0;
    const bool adding = capturing && captureVariant < 0;
    const auto colour = KitRowStyle::rowColour (selectedRow);
    const bool shared = isSharedRow (selectedRow);
    const auto name = rowName (selectedRow);

    addSoundRow->setColour (juce::TextButton::textColourOffId, colour);
    addSoundRow->setButtonText (adding ? "Cancel" : "+ Add sound");
    addSoundRow->setEnabled (! capturing || adding);
    addSoundRow->setTooltip (adding ? "Cancel adding a sound"
                                    : "Use the next keyboard or MIDI pad note to add a sound, or select it if it is already available");

    const auto* mapping = findDraftRow (selectedRow);
    const int count = mapping != nullptr ? (int) mapping->variants.size() : 0;
    const auto& fields = *rows[(size_t) selectedRow];

    for (int k = 0; k < (int) soundCards.size(); ++k)
    {
        auto& card = *soundCards[(size_t) k];
        const bool live = k < count;
        const bool editing = live && k == soundNameEditIndex;

        for (auto* c : std::initializer_list<juce::Component*> { &card, &card.defaultButton, &card.playButton, &card.recordButton,
                                                                 &card.removeButton, &card.noteChip })
            c->setVisible (live);
        card.nameLabel.setVisible (live && ! editing);
        card.nameLabel.setEnabled (! capturing);
        card.nameEditor.setVisible (editing);

        if (! live)
            continue;

        const auto& v = mapping->variants[(size_t) k];
        const bool isDefault = k == mapping->defaultIndex;
        // The default's card follows the row's fields, so typed text shows before it is committed,
        // even an invalid note. The other cards read the draft.
        const auto note = isDefault ? fields.midiNoteEditor.getText() : juce::String (v.note);
        const auto label = isDefault ? fields.soundNameEditor.getText().trim() : v.label;
        const auto shown = label.isNotEmpty() ? label : "MIDI " + note;

        card.setColour (juce::Label::textColourId, colour);

        card.nameLabel.setText (shown, juce::dontSendNotification);
        card.nameLabel.setColour (juce::Label::textColourId, colour);
        card.nameLabel.setTitle ("Rename " + shown);
        card.nameLabel.setTooltip ("Click to rename " + shown + juce::String::fromUTF8 ("  \xc2\xb7  MIDI ") + note
                                   + (shared ? ". This sound is shared by Drum 1 and Drum 2." : "."));

        auto& star = card.defaultButton;
        star.setToggleState (isDefault, juce::dontSendNotification);
        star.setColour (juce::TextButton::buttonColourId, colour.withMultipliedAlpha (0.07f));
        star.setColour (juce::TextButton::buttonOnColourId, colour.withMultipliedAlpha (0.18f));
        star.setColour (juce::TextButton::textColourOffId, colour);
        star.setColour (juce::TextButton::textColourOnId, colour);
        star.setEnabled (! capturing);
        star.setTitle ((isDefault ? "Default for " : "Set default for ") + name + ": " + shown);
        star.setTooltip ("Use MIDI " + note + " as the default for " + name + ". Compare it in the pattern; when stopped, play it once.");

        card.playButton.setEnabled (! capturing && hooks.auditionNote != nullptr);
        card.playButton.setTitle ("Play " + shown + " (MIDI " + note + ")");
        card.playButton.setTooltip ("Play MIDI " + note + " once without changing the default");

        const bool recording = capturing && k == captureVariant;
        card.recordButton.setEnabled (! capturing || recording);
        card.recordButton.setToggleState (recording, juce::dontSendNotification);
        card.recordButton.setTitle ((recording ? "Cancel recording " : "Record ") + shown);
        card.recordButton.setTooltip (recording ? "Cancel recording. This sound keeps its current MIDI note."
                                      : shared ? "Record a replacement MIDI note for this sound in both drum tracks. Defaults follow the new note."
                                               : "Record the next keyboard or MIDI pad note for this sound");

        // The same limit that removeSound() enforces: the last sound of a row cannot go.
        card.removeButton.setEnabled (! capturing && count > 1);
        card.removeButton.setTitle ("Remove " + shown + " (MIDI " + note + ")");
        card.removeButton.setTooltip (count <= 1 ? "Keep at least one sound"
                                      : shared ? "Remove from both drum tracks. A track using this sound switches to the first remaining sound."
                                               : "Remove this sound. If it is the default, another remaining sound becomes the default.");

        auto& editor = card.nameEditor;
        // commitSoundName() ignores changes during a capture, so text typed then would not reach
        // the draft.
        editor.setReadOnly (capturing);
        editor.setDescription ("Sound name for MIDI " + note + ". Press Return to finish editing; Save keeps the kit changes.");
        editor.setColour (juce::TextEditor::textColourId, colour);
        editor.setColour (juce::TextEditor::outlineColourId, colour.withMultipliedAlpha (0.45f));
        editor.setColour (juce::TextEditor::focusedOutlineColourId, colour);
        editor.setColour (juce::TextEditor::highlightColourId, colour.withMultipliedAlpha (0.3f));
        editor.setColour (juce::TextEditor::highlightedTextColourId, colour);
        editor.setColour (juce::CaretComponent::caretColourId, colour);
        editor.setTooltip (shared ? "Rename this shared sound for both drum tracks. Save keeps the change."
                                  : "Rename this sound. Save keeps the change.");

        // trackHover() and updateHover() read the note back from this text, so it has to stay a
        // bare number.
        card.noteChip.setText (note, juce::dontSendNotification);
        card.noteChip.setColour (juce::Label::textColourId, colour);
        card.noteChip.isDefault = isDefault;
        card.noteChip.setTitle ("Sound MIDI note " + note);
        card.noteChip.setTooltip ("MIDI " + note + ": " + shown);
        card.repaint();
    }
}

void DeviceProfileOverlay::layoutSoundCards()
{
    // Each card is filled from the right with remove, record, play and default, and the name gets
    // what is left. With a 418 px viewport cw is 408, the buttons start at 374, 342, 310 and 278,
    // and the last gap leaves right at 270. The name then starts at 6 + 30 + 6 = 42 and is 228
    // wide.
    const auto* mapping = findDraftRow (selectedRow);
    const int n = mapping != nullptr ? juce::jmin ((int) mapping->variants.size(), (int) soundCards.size()) : 0;
    const int cw = juce::jmax (soundListViewport.getWidth() - 10, 0);

    soundListContent.setSize (cw, n * cardPitch + addRowHeight);
    addSoundRow->setBounds (0, n * cardPitch, cw, addRowHeight);

    for (int k = 0; k < n; ++k)
    {
        auto& card = *soundCards[(size_t) k];
        const int y = k * cardPitch;
        card.setBounds (0, y, cw, cardHeight);

        int right = cw - 6;
        const int left = 6;
        const auto fromRight = [&] (int width)
        {
            const int w = juce::jmax (0, juce::jmin (right - left, width));
            right -= w;
            return juce::Rectangle<int> (right, 0, w, 24);
        };
        const auto gap = [&] (int width) { right -= juce::jmax (0, juce::jmin (right - left, width)); };

        card.removeButton.setBounds (fromRight (28).withY (y + 6));
        gap (4);
        card.recordButton.setBounds (fromRight (28).withY (y + 6));
        gap (4);
        card.playButton.setBounds (fromRight (28).withY (y + 6));
        gap (4);
        card.defaultButton.setBounds (fromRight (28).withY (y + 6));
        gap (8);

        const int chipWidth = juce::jmin (30, right - left);
        card.noteChip.setBounds (left, y + 11, chipWidth, 14);
        const int nameX = juce::jmin (left + chipWidth + 6, right);
        card.nameLabel.setBounds (nameX, y + 6, right - nameX, 24);
        // Label and editor replace each other, so they share one place.
        card.nameEditor.setBounds (card.nameLabel.getBounds());
    }
}

void DeviceProfileOverlay::scrollSoundIntoView (int k)
{
    // The present position is first rounded down to a card edge, so the list settles on whole
    // cards: 2.5 pitches becomes 2, even when the wanted card was already in view.
    int viewY = soundListViewport.getViewPositionY() / cardPitch * cardPitch;
    const int top = k * cardPitch;
    const int height = soundListViewport.getHeight();

    // Moves no further than needed: a card above goes to the top edge, one below just to the
    // bottom edge. The jmin with top keeps the start of the card in view when the viewport is
    // lower than a card.
    if (top < viewY)
        viewY = top;
    else if (top + cardHeight > viewY + height)
        viewY = juce::jmin (top + cardHeight - height, top);

    soundListViewport.setViewPosition (0, viewY);
}

void DeviceProfileOverlay::scrollToDefaultSound()
{
    if (const auto* mapping = findDraftRow (selectedRow))
        scrollSoundIntoView (mapping->defaultIndex);
}

//==============================================================================
// Note chips of the row buttons

void DeviceProfileOverlay::updateNoteChips (int row)
{
    // Rebuilds the row's list of distinct MIDI notes and prepares a chip for each.
    // layoutRowNoteChips() has to follow, as it decides which chips are visible, and it relies on
    // each listed note having one.
    auto& fields = *rows[(size_t) row];
    const auto* mapping = findDraftRow (row);
    const int pending = KitRowStyle::parseNoteText (fields.midiNoteEditor.getText());

    fields.notes.clear();
    fields.defaultNote = -1;

    if (mapping != nullptr)
    {
        std::array<bool, 128> listed {};
        const int d = clampedDefault (*mapping);

        for (int i = 0; i < (int) mapping->variants.size(); ++i)
        {
            // A valid typed note stands in for the default's note before it is committed. With 36
            // as default, 38 beside it and 38 typed, the list is just 38, marked as the default.
            // If the default is no MIDI note, defaultNote stays -1.
            const int note = i == d && pending >= 0 ? pending : mapping->variants[(size_t) i].note;
            if (! isMidiNote (note))
                continue;
            if (i == d)
                fields.defaultNote = note;
            if (! listed[(size_t) note])
            {
                listed[(size_t) note] = true;
                fields.notes.push_back (note);
            }
        }
    }

    const bool shared = isSharedRow (row);
    const auto colour = KitRowStyle::rowColour (row);

    for (const auto note : fields.notes)
    {
        auto& chip = fields.noteChips[(size_t) note];
        // Chips are made when a note first appears and are then kept, one per note and row. A new
        // chip starts hidden until the layout shows it.
        if (chip == nullptr)
        {
            chip = std::make_unique<NoteChip>();
            chip->setText (juce::String (note), juce::dontSendNotification);
            chip->setFont (chipFont.withHeight (13.0f));
            chip->setBorderSize ({});
            chip->setColour (juce::Label::textColourId, OverlayLook::get (OverlayLook::Role::subtext1));
            themedLabels.emplace_back (chip.get());
            chip->setComponentID ("sound-note-chip-" + juce::String (row) + "-" + juce::String (note));
            chip->setInterceptsMouseClicks (false, false);
            chip->setWantsKeyboardFocus (false);
            fields.selectButton.addChildComponent (*chip);
        }

        chip->isDefault = note == fields.defaultNote;
        chip->setFont (chip->isDefault ? chipBoldFont : chipFont);
        chip->setColour (juce::Label::textColourId, colour);
        chip->setTitle ("MIDI " + juce::String (note));
        const juce::String description = chip->isDefault ? (shared ? "Selected for this drum track" : "Default variant")
                                                         : (shared ? "Shared sound" : "Kept variant");
        chip->setDescription (description);
        chip->setTooltip ("MIDI " + juce::String (note) + juce::String::fromUTF8 (" \xc2\xb7 ") + description);
        chip->repaint();
    }

    const int count = (int) fields.notes.size();
    const auto counted = juce::String (count) + (count == 1 ? " note" : " notes");
    fields.noteCountLabel.setText (counted, juce::dontSendNotification);

    const auto name = rowName (row);
    juce::StringArray listed;
    for (const auto note : fields.notes)
        listed.add (juce::String (note));

    fields.selectButton.setTitle ("Select " + name + ", " + counted);
    fields.selectButton.setDescription ("MIDI notes: " + listed.joinIntoString (", ") + ". Default: " + juce::String (fields.defaultNote) + "."
                                        + (captureRow == row ? " Waiting for a MIDI note." : ""));
    fields.selectButton.setTooltip ("Select " + name + " to explore " + counted
                                    + (shared ? " shared by Drum 1 and Drum 2." : ".") + " Selected MIDI " + juce::String (fields.defaultNote) + ".");
}

void DeviceProfileOverlay::layoutRowNoteChips (int row, juce::Rectangle<int> area)
{
    auto& fields = *rows[(size_t) row];
    // All chips are hidden first, so those of notes that have left the list do not stay on the
    // button.
    for (auto& chip : fields.noteChips)
        if (chip != nullptr)
            chip->setVisible (false);

    const int n = (int) fields.notes.size();
    const int w = area.getWidth();
    // A chip takes 28 px and a 4 px gap, and the last one needs no gap, hence w + 4. With w = 175
    // five fit. For more notes 30 px are kept for the overflow chip, and (175 - 30) / 32 leaves
    // four. The count does not drop below one then, so there is a place for the default.
    int fit = juce::jmax ((w + 4) / 32, 0);
    if (fit < n)
    {
        fit = (w - 30) / 32;
        if (fit < 2)
            fit = 1;
    }

    std::vector<int> shown (fields.notes.begin(), fields.notes.begin() + juce::jmin (fit, n));
    // The default should not disappear into the overflow. If it lies beyond the cut it takes the
    // last place, and the note it pushes out counts as hidden.
    if (fields.defaultNote >= 0 && ! shown.empty()
        && std::find (fields.notes.begin(), fields.notes.end(), fields.defaultNote) != fields.notes.end()
        && std::find (shown.begin(), shown.end(), fields.defaultNote) == shown.end())
        shown.back() = fields.defaultNote;

    int x = area.getX();
    for (const auto note : shown)
    {
        const int width = juce::jmin (area.getRight() - x, 28);
        auto& chip = *fields.noteChips[(size_t) note];
        chip.setBounds (x, area.getY(), juce::jmax (0, width), area.getHeight());
        chip.setVisible (true);
        // Advances by chip and gap but not past the right edge, so in a narrow area the chips that
        // follow get zero width.
        x += juce::jmax (0, width) + juce::jmax (0, juce::jmin (area.getRight() - (x + juce::jmax (0, width)), 4));
    }

    const int hiddenCount = n - (int) shown.size();
    auto& overflow = fields.overflowChip;
    overflow.setVisible (hiddenCount > 0);

    if (hiddenCount > 0)
    {
        // Worked out by comparing with shown and not from the positions after the cut, because the
        // default may have been taken from there.
        juce::StringArray hidden;
        for (const auto note : fields.notes)
            if (std::find (shown.begin(), shown.end(), note) == shown.end())
                hidden.add (juce::String (note));

        overflow.setText ("+" + juce::String (hiddenCount), juce::dontSendNotification);
        overflow.setTitle (juce::String (hiddenCount) + " more MIDI notes");
        overflow.setDescription ("MIDI notes: " + hidden.joinIntoString (", ") + ".");
        overflow.setTooltip ("Select this instrument to explore " + juce::String (hiddenCount) + " more notes");
        overflow.setBounds (x, area.getY(), juce::jmax (0, juce::jmin (area.getRight() - x, 30)), area.getHeight());
    }
}
