/*
 * Builds the widgets of a kit browser and kit editor, switches between the two, and keeps the
 * controls in step with the draft, the selected row and the capture state. The constructor wires
 * the callbacks, and many of them end in refreshControls, which records the edit first and then
 * derives captions, enabled states, keyboard marks and layout from the current state.
 * setLibraryMode moves between the modes and stops sounds and overrides on the way into the
 * library. Questions are answered later through a callback, so code that follows one must copy
 * what it needs and check that the overlay still exists.
 */
#include "overlays/DeviceProfileOverlay.h"

#include "data/DeviceProfileLibrary.h"
#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"
#include "overlays/KitTooltipWindow.h"

using OverlayLook::Role;
using KitRowStyle::numRows;

//==============================================================================
DeviceProfileOverlay::DeviceProfileOverlay (Hooks&& hooksToUse)
    : hooks (std::move (hooksToUse)),
      chipFont (OverlayLook::font (10.5f)),
      chipBoldFont (OverlayLook::font (10.5f, true))
{
    // Gives a label the shared look and adds it to themedLabels as a SafePointer, which turns null
    // if the label is deleted. The font is set to 13 here, so a label that wants another size must
    // set it after this call, as channelLabel does.
    const auto themedLabel = [this] (juce::Label& label, const juce::String& text, const juce::String& id)
    {
        label.setText (text, juce::dontSendNotification);
        label.setComponentID (id);
        label.setFont (OverlayLook::font (13.0f));
        label.setBorderSize ({});
        themedLabels.emplace_back (&label);
    };

    // Does the same for buttons: id, shared style, hand cursor, and an entry in themedButtons that
    // turns null with its button.
    const auto themedButton = [this] (juce::TextButton& button, const juce::String& id)
    {
        button.setComponentID (id);
        OverlayLook::applyToTextButton (button);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        themedButtons.emplace_back (&button);
    };

    titleLabel.setText ("MIDI Kits", juce::dontSendNotification);
    titleLabel.setFont (OverlayLook::font (24.0f, true));

    themedLabel (channelLabel, "Channel (all sounds)", {});
    channelLabel.setFont (OverlayLook::font (12.0f));
    themedLabel (instructionsLabel, {}, "profile-record-instructions");
    // A minimum scale of 1 stops JUCE from squeezing the letters to fit a long message into a
    // narrow label.
    instructionsLabel.setMinimumHorizontalScale (1.0f);
    themedLabel (statusLabel, {}, "profile-status");
    statusLabel.setFont (OverlayLook::font (12.0f));
    statusLabel.setMinimumHorizontalScale (1.0f);
    themedLabel (soundsHeaderLabel, {}, "profile-record-progress");
    themedLabel (capturePromptLabel, {}, "profile-add-prompt");
    capturePromptLabel.setFont (OverlayLook::font (12.0f));
    capturePromptLabel.setMinimumHorizontalScale (1.0f);
    themedLabel (instrumentsLabel, "INSTRUMENTS", {});

    kitNameEditor = std::make_unique<DraftNameEditor>();
    kitNameEditor->setComponentID ("profile-name");
    kitNameEditor->setTitle ("Kit name");
    kitNameEditor->setTooltip ("Rename this kit, then click Save");
    kitNameEditor->setFont (OverlayLook::font (18.0f, true));
    // Keys that the name field hands over end in keyPressed, so Ctrl+Z there steps the kit's
    // history, which also covers rows and notes, instead of the field's own text.
    kitNameEditor->onHistoryKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    kitNameEditor->onTextChange = [this]
    {
        // The flag is up just for the length of this call. refreshControls runs recordEdit near
        // its start, so it must be set before the call for recordEdit to see it.
        const juce::ScopedValueSetter<bool> coalescing (coalescingEdit, true);
        refreshControls();
    };
    kitNameEditor->onFocusLost = [this] { lastEditCoalesced = false; };

    themedLabel (soundsLabel, "VARIANTS", {});
    soundsLabel.setFont (OverlayLook::font (12.0f, true));

    addSoundRow = std::make_unique<AddSoundRow> ("+ Add sound");
    addSoundRow->setTitle ("Add sound");
    themedButton (*addSoundRow, "profile-variant-add");
    addSoundRow->onClick = [this] { beginAddSound(); };
    soundListContent.addAndMakeVisible (*addSoundRow);
    // With true, mouse events from nested children reach this overlay too. Hover tracking depends
    // on it, since the pointer is usually over a child of the list and not over the list itself.
    soundListContent.addMouseListener (this, true);

    soundListViewport.setComponentID ("profile-variants");
    // False leaves ownership here: the content is a member, and the viewport must not delete it.
    soundListViewport.setViewedComponent (&soundListContent, false);
    soundListViewport.setScrollBarsShown (true, false);
    soundListViewport.setScrollBarThickness (8);

    undoButton = std::make_unique<IconButton> (0);
    redoButton = std::make_unique<IconButton> (1);
    undoButton->setTitle ("Undo");
    redoButton->setTitle ("Redo");
    themedButton (*undoButton, "profile-undo");
    themedButton (*redoButton, "profile-redo");
    undoButton->onClick = [this] { stepEditHistory (-1); };
    redoButton->onClick = [this] { stepEditHistory (1); };

    auditionKeyboard = std::make_unique<AuditionKeyboard> (keyboardState);
    auditionKeyboard->setComponentID ("profile-audition-keyboard");
    // Without focus the keyboard cannot take key presses away from keyPressed or turn typed
    // letters into notes.
    auditionKeyboard->setWantsKeyboardFocus (false);
    auditionKeyboard->setScrollButtonsVisible (false);
    auditionKeyboard->setAvailableRange (36, 71);
    // Notes 36 to 71 are three octaves with 7 white keys each, so 21 white keys share 732 pixels,
    // about 34.9 each. A change to the range needs a new divisor here.
    auditionKeyboard->setKeyWidth (732.0f / 21.0f);
    auditionKeyboard->onKeyDown = [this] (int note) { handleKeyDown (note); };
    auditionKeyboard->onKeyHover = [this] (int note) { handleKeyHover (note); };
    auditionKeyboard->onKeyUp = [this]
    {
        if (hooks.stopHeldNote)
            hooks.stopHeldNote();
    };

    // The row number is used as an index into the six-entry arrays for overrides, row areas and
    // snapshots, so numRows must not grow past 6 unless they do too.
    for (int r = 0; r < numRows; ++r)
    {
        auto row = std::make_unique<RowControls>();
        const auto n = juce::String (r);
        const auto number = juce::String (r + 1);

        row->noteCountLabel.setComponentID ("sound-note-count-" + n);
        row->noteCountLabel.setFont (OverlayLook::font (11.0f));
        row->noteCountLabel.setBorderSize ({});
        // Lets clicks and hover fall through to the select button beneath, so the whole row reacts
        // as one.
        row->noteCountLabel.setInterceptsMouseClicks (false, false);
        row->selectButton.addAndMakeVisible (row->noteCountLabel);
        themedLabels.emplace_back (&row->noteCountLabel);

        row->overflowChip.setComponentID ("sound-note-overflow-" + n);
        row->overflowChip.setFont (OverlayLook::font (10.5f));
        row->overflowChip.setInterceptsMouseClicks (false, false);
        row->selectButton.addChildComponent (row->overflowChip);

        row->soundNameEditor.setComponentID ("sound-name-" + n);
        row->soundNameEditor.setTitle ("Row " + number + " variant name");
        row->soundNameEditor.setFont (OverlayLook::font (18.0f, true));

        row->midiNoteEditor.setComponentID ("midi-note-" + n);
        row->midiNoteEditor.setTitle ("Row " + number + " MIDI note");
        row->midiNoteEditor.setFont (OverlayLook::font (12.0f));
        row->midiNoteEditor.setJustification (juce::Justification::centred);
        row->midiNoteEditor.setInputRestrictions (3, "0123456789");
        // Together these settings make the field a display whose text is set by code, not typed.
        // It still matters when hidden: its text feeds the tooltips, and a change to it runs
        // onTextChange below.
        row->midiNoteEditor.setReadOnly (true);
        row->midiNoteEditor.setCaretVisible (false);
        row->midiNoteEditor.setWantsKeyboardFocus (false);
        row->midiNoteEditor.setInterceptsMouseClicks (false, false);

        row->channelBox.setComponentID ("midi-channel-" + n);
        row->channelBox.setTitle ("Row " + number + " MIDI channel");
        // Item ids equal the channel numbers, so getSelectedId gives the channel directly. An id
        // of 0 means that nothing is selected, which is why the ids start at 1.
        for (int channel = 1; channel <= 16; ++channel)
            row->channelBox.addItem (juce::String (channel), channel);

        themedButton (row->selectButton, "sound-select-" + n);
        themedButton (row->auditionButton, "sound-audition-" + n);
        // The toggle state shows which row is selected and is set by refreshControls from
        // selectedRow. If a click flipped it as well, clicking the selected row would switch its
        // highlight off.
        row->selectButton.setClickingTogglesState (false);
        row->selectButton.addMouseListener (this, true);

        row->selectButton.onClick = [this, r] { selectRow (r); };
        row->auditionButton.onClick = [this, r] { auditionRowSound (r); };
        row->channelBox.onChange = [this, r]
        {
            // Ends a held note on the selected row before the new channel is written to the draft.
            if (r == selectedRow)
                releaseHeldNote();
            // The commit comes first, and a refused one skips the override, so an active override
            // is renewed only from fields that the draft has accepted.
            if (commitRowFields (r, false) && noteOverrideActive[(size_t) r])
                applyRowNoteOverride (r);
            refreshControls();
        };
        row->midiNoteEditor.onTextChange = [this, r]
        {
            // A row that is neither shared nor overridden writes nothing to the draft here and
            // just refreshes. For a shared row the commit runs even without an override, but the
            // override call still needs an active one.
            if (KitRowStyle::isSharedRow (r) || noteOverrideActive[(size_t) r])
                if (commitRowFields (r, false) && noteOverrideActive[(size_t) r])
                    applyRowNoteOverride (r);
            refreshControls();
        };
        row->soundNameEditor.onTextChange = [this, r]
        {
            // Only shared rows commit while the name changes. For other rows the refresh is enough
            // to update the caption, because rowName reads this editor directly.
            if (KitRowStyle::isSharedRow (r))
                commitRowFields (r, false);
            refreshControls();
        };

        rows.push_back (std::move (row));
    }

    newKitButton.setTooltip ("Create a kit with your own MIDI notes");
    newKitButton.onClick = [this] { requestNewKit(); };
    saveButton.onClick = [this] { saveKit (saveCreatesNewKit()); };
    octaveDownButton.onClick = [this] { showKeyboardFrom (keyboardLowestNote - 12); };
    octaveUpButton.onClick = [this] { showKeyboardFrom (keyboardLowestNote + 12); };
    loadKitButton.onClick = [this]
    {
        // The id is passed as a copy because switching kits may replace the object that this
        // pointer refers to.
        if (auto* kit = getSelectedKit())
            requestKitSwitch (juce::String (kit->id), false);
    };
    editKitButton.setTooltip ("Edit the selected kit's names, MIDI notes, and channels");
    editKitButton.onClick = [this]
    {
        if (auto* kit = getSelectedKit())
            requestKitSwitch (juce::String (kit->id), true);
    };
    deleteButton.onClick = [this] { deleteKit(); };
    closeButton.onClick = [this] { onCloseClicked(); };
    octaveDownButton.setTooltip ("Show the previous MIDI octave");
    octaveUpButton.setTooltip ("Show the next MIDI octave");

    themedButton (newKitButton, "kit-new");
    themedButton (deleteButton, "profile-delete");
    themedButton (closeButton, "profile-close");
    themedButton (loadKitButton, "profile-open-kit");
    themedButton (editKitButton, "profile-map-learn");
    themedButton (saveButton, "profile-save-draft");
    themedButton (octaveDownButton, "profile-audition-octave-down");
    themedButton (octaveUpButton, "profile-audition-octave-up");

    tooltipWindow = std::make_unique<KitTooltipWindow> (*this);

    setWantsKeyboardFocus (true);

    // Stacking order.
    addAndMakeVisible (titleLabel);
    // Added without being shown, since the overlay starts in editing mode; showLibrary makes the
    // browser visible.
    addChildComponent (browser);
    for (auto* c : std::initializer_list<juce::Component*> { &newKitButton, &loadKitButton, &editKitButton, &saveButton,
                                                             undoButton.get(), redoButton.get(), &soundsHeaderLabel, &channelLabel,
                                                             &capturePromptLabel, &instrumentsLabel, &soundsLabel, &soundListViewport,
                                                             &octaveDownButton, &octaveUpButton, auditionKeyboard.get(), kitNameEditor.get() })
        addAndMakeVisible (c);

    for (auto& row : rows)
        for (auto* c : std::initializer_list<juce::Component*> { &row->soundNameEditor, &row->midiNoteEditor, &row->channelBox,
                                                                 &row->selectButton, &row->auditionButton })
            addAndMakeVisible (c);

    // Added last, so these lie in front of the other controls wherever they overlap.
    for (auto* c : std::initializer_list<juce::Component*> { &deleteButton, &closeButton, &instructionsLabel, &statusLabel })
        addAndMakeVisible (c);

    // Fills in the fallback just when the editor gave no message box. The lambda may hold a plain
    // this because it lives in hooks, a member of the same object.
    if (! hooks.showMessageBox)
        hooks.showMessageBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
        {
            showThemedAlert (options, std::move (onResult));
        };

    browser.onStartupFavoriteChanged = [this] (const juce::String& id) { setStartupFavorite (id); };
    browser.onKitSelected = [this] (const juce::String& id) { selectKit (id); };
    browser.onKitActivated = [this] (const juce::String& id)
    {
        // Selecting may change the browser's list, and the reference could point into it, so the
        // id is copied first. The weak reference covers the case that the overlay is destroyed
        // during selectKit.
        const auto kitId = id;
        juce::WeakReference<DeviceProfileOverlay> safe (this);
        selectKit (kitId);
        if (safe != nullptr)
            requestKitSwitch (kitId, false);
    };
    browser.onKitMenuRequested = [this] (const juce::String& id, juce::Rectangle<int> area) { showKitMenu (id, area); };

    applyTheme();
    // The mode is already 0, so neither transition branch runs. The call is made for the captions,
    // the visibility of both control groups and the first refreshControls.
    setLibraryMode (0);
}

DeviceProfileOverlay::~DeviceProfileOverlay()
{
    // Sounding notes, an armed capture and note overrides live on outside this object, so they are
    // ended while the hooks still exist. The capture is cancelled without a report because the
    // status line is about to go.
    releaseHeldNote();
    cancelCapture (false);

    clearNoteOverridesEverywhere();
    if (hooks.resetAudition)
        hooks.resetAudition();

    // JUCE expects a component to let go of its look-and-feel before that look-and-feel is
    // destroyed, so the link is cut before the members are torn down.
    tooltipWindow->setLookAndFeel (nullptr);
}

//==============================================================================
// Modes and visibility

void DeviceProfileOverlay::showLibrary()
{
    clearHover();
    clearNoteOverridesEverywhere();
    resetActivity();
    selectedRow = 0;

    // A missing hook yields an empty id, which syncToActiveKit must therefore accept.
    syncToActiveKit (hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String());
    // Going to 0 first makes the later setLibraryMode (1) a real change of mode, even if the
    // library was already open. Without it, the branch that releases the held note and resets the
    // audition would be skipped.
    setLibraryMode (0);
    setVisible (true);

    browser.resetForLibrary (DeviceProfileLibrary().getStartupProfileId(), editedKit.id);
    browser.setVisible (true);

    selectKit (editedKit.id);
    setLibraryMode (1);

    // JUCE asserts when focus is requested for a component that is not on screen, which happens if
    // a parent is hidden.
    if (browser.getSearchField().isShowing())
        browser.getSearchField().grabKeyboardFocus();
}

void DeviceProfileOverlay::setLibraryMode (int mode)
{
    if (mode != libraryMode)
    {
        tooltipWindow->hideTip();
        clearHover();
    }

    // Entering the library ends what the editor may have left sounding: the held note, the note
    // overrides and the audition. Going back to editing needs only the activity display cleared.
    if (mode == 1 && libraryMode == 0)
    {
        releaseHeldNote();
        resetActivity();
        clearNoteOverridesEverywhere();
        if (hooks.resetAudition)
            hooks.resetAudition();
    }
    else if (mode == 0 && libraryMode == 1)
    {
        resetActivity();
    }

    // Stored after the comparisons above, which need the old mode, and before refreshControls
    // below, which reads the new one.
    libraryMode = mode;
    const bool library = mode == 1;

    closeButton.setButtonText (library ? "Close" : "Cancel");
    closeButton.setTooltip (library ? "Close MIDI Kits" : "Return to MIDI Kits without saving changes");

    for (auto* c : std::initializer_list<juce::Component*> { &browser, &newKitButton, &deleteButton, &loadKitButton, &editKitButton })
        c->setVisible (library);

    for (auto* c : std::initializer_list<juce::Component*> { kitNameEditor.get(), auditionKeyboard.get(), &octaveDownButton, &octaveUpButton,
                                                             &soundsLabel, addSoundRow.get(), undoButton.get(), redoButton.get(),
                                                             &soundListViewport, &soundsHeaderLabel, &channelLabel, &capturePromptLabel,
                                                             &instrumentsLabel, &instructionsLabel })
        c->setVisible (! library);

    for (auto& row : rows)
    {
        row->selectButton.setVisible (! library);
        row->noteCountLabel.setVisible (! library);
        row->auditionButton.setVisible (! library);
    }

    // Runs last because it refines the visibility set above. The capture prompt stays hidden
    // unless a capture is armed, the instructions are hidden, and only the selected row shows its
    // channel box.
    refreshControls();
}

void DeviceProfileOverlay::onCloseClicked()
{
    cancelCapture (true);

    // Hiding is enough here: visibilityChanged then does the clean-up.
    if (libraryMode == 1)
        return setVisible (false);

    // Copied now because showLibrary loads the active kit in place of the edited one. If kit B was
    // being edited while kit A is active, showLibrary selects A, and the saved id then moves the
    // selection back to B.
    const auto editedId = editedKit.id;
    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);

    confirmDiscardChanges ([safe, editedId]
    {
        if (safe == nullptr)
            return;
        safe->showLibrary();
        safe->selectKit (editedId);
        safe->browser.scrollToSelected();
    });
}

void DeviceProfileOverlay::visibilityChanged()
{
    if (isVisible())
        return;

    // However the overlay was hidden, nothing started from it may go on: the held note, the armed
    // capture, the overrides and the audition are all ended here.
    clearHover();
    releaseHeldNote();
    resetActivity();
    cancelCapture (true);
    clearNoteOverridesEverywhere();
    if (hooks.resetAudition)
        hooks.resetAudition();
}

void DeviceProfileOverlay::lookAndFeelChanged()
{
    // The theme goes first because refreshControls then sets colours of its own, such as the row
    // captions and the capture prompt, on top of it.
    applyTheme();
    refreshControls();
}

bool DeviceProfileOverlay::keyPressed (const juce::KeyPress& key)
{
    // False passes the key on to the parent, so Escape in the library is left for the code around
    // this overlay.
    if (libraryMode == 1)
        return false;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // Ctrl with Alt is excluded because AltGr arrives as that pair on Windows and is needed for
    // typing. The key counts as handled even when there is no step left to undo or redo.
    if (mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z'))
    {
        stepEditHistory (mods.isShiftDown() ? 1 : -1);
        return true;
    }

    if (! key.isKeyCode (juce::KeyPress::escapeKey) || mods.isAnyModifierKeyDown())
        return false;

    // Escape undoes one layer at a time: an armed capture first, then an open sound name. With
    // both active it takes two presses, and a further one goes to the parent.
    if (captureRow >= 0)
    {
        cancelCapture (true);
        return true;
    }

    if (soundNameEditIndex >= 0)
    {
        finishSoundNameEdit (soundNameEditIndex, true);
        return true;
    }

    return false;
}

void DeviceProfileOverlay::mouseMove (const juce::MouseEvent& e)    { trackHover (e); }
void DeviceProfileOverlay::mouseEnter (const juce::MouseEvent& e)   { trackHover (e); }

void DeviceProfileOverlay::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the hovered row's own button clears the hover at once. An exit inside the sound list
    // is tracked again instead, because the pointer may only have crossed from one child to
    // another.
    if (hoveredRow >= 0 && e.eventComponent == &rows[(size_t) hoveredRow]->selectButton)
        return clearHover();

    if (e.eventComponent == &soundListContent || soundListContent.isParentOf (e.eventComponent))
        trackHover (e);
}

//==============================================================================
// Status and controls

void DeviceProfileOverlay::setStatus (const juce::String& text, bool isError)
{
    statusIsError = isError;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, KitRowStyle::statusColour (isError));
    statusLabel.setVisible (text.isNotEmpty());
    // Showing or hiding the status line can change the layout, and the refresh ends in resized.
    // During a running refresh this nested call returns at once.
    refreshControls();
}

juce::String DeviceProfileOverlay::rowName (int row) const
{
    // Shared rows are numbered from 1, so row 2 becomes "Drum 1" and row 3 "Drum 2", whatever
    // their name fields hold.
    if (KitRowStyle::isSharedRow (row))
        return "Drum " + juce::String (row - 1);

    // A name of spaces only counts as empty and falls back to the row's standard name.
    const auto trimmed = rows[(size_t) juce::jlimit (0, numRows - 1, row)]->soundNameEditor.getText().trim();
    return trimmed.isNotEmpty() ? trimmed : KitRowStyle::instrumentRowName (row);
}

juce::String DeviceProfileOverlay::keyboardRowName (int row) const
{
    if (KitRowStyle::isSharedRow (row))
        return "Drums";

    // Reads editedKit and not the draft, so the names on the keyboard do not follow a variant name
    // while it is being typed. rowName does follow it.
    const auto found = editedKit.instruments.find (row);
    if (found != editedKit.instruments.end() && ! found->second.variants.empty())
    {
        const auto& variants = found->second.variants;
        // The default index is clamped to the list, so 5 with three variants picks the last one,
        // index 2. The clamp needs a non-empty list, which the condition above ensures.
        const auto label = variants[(size_t) juce::jlimit (0, (int) variants.size() - 1, found->second.defaultIndex)].label.trim();
        if (label.isNotEmpty())
            return label;
    }

    return KitRowStyle::instrumentRowName (row);
}

bool DeviceProfileOverlay::hasChanges() const
{
    // A new kit counts as changed even when untouched, so it can be saved straight away.
    return isNewKit || kitEditSignature() != savedSignature;
}

void DeviceProfileOverlay::refreshControls()
{
    // Setters and layout calls below can fire callbacks that end up here again. The guard makes
    // such nested calls do nothing, where they would otherwise recurse.
    if (refreshing)
        return;

    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    // Must come before the undo and redo states are worked out, since it can add to the history
    // and move the index.
    recordEdit();

    // With three entries and the index at 2, undo is possible and redo is not, as 2 + 1 is not
    // below 3. At index 1 both are possible, and at 0 only redo.
    const bool canUndo = editHistoryIndex > 0;
    const bool canRedo = editHistoryIndex + 1 < (int) editHistory.size();
    undoButton->setEnabled (canUndo);
    undoButton->setTooltip (canUndo ? "Undo (Ctrl+Z)" : "Nothing to undo");
    redoButton->setEnabled (canRedo);
    redoButton->setTooltip (canRedo ? "Redo (Ctrl+Shift+Z)" : "Nothing to redo");

    const bool changes = hasChanges();
    const bool editing = libraryMode == 0;
    const bool capturing = captureRow >= 0;

    loadKitButton.setEnabled (selectedKit.has_value());
    loadKitButton.setTooltip ("Use the selected kit and return to the pattern grid");
    editKitButton.setEnabled (selectedKit.has_value());
    // The kit that Delete would act on: the selected one in the library, which may be none, or the
    // edited one. Factory kits and kits without an id cannot be deleted.
    const auto* target = libraryMode == 1 ? (selectedKit ? &*selectedKit : nullptr) : &editedKit;
    deleteButton.setEnabled (target != nullptr && target->id.isNotEmpty() && ! target->isFactory);

    const auto selectedName = rowName (selectedRow);
    soundsHeaderLabel.setText (selectedName + " sounds", juce::dontSendNotification);
    channelLabel.setText (KitRowStyle::isSharedRow (selectedRow) ? "Channel (all " + selectedName + " sounds)" : "Channel (all sounds)",
                          juce::dontSendNotification);

    kitNameEditor->setReadOnly (capturing);

    // A negative captureVariant means that the captured note will become a new sound; otherwise it
    // replaces the note of the sound with that index.
    capturePromptLabel.setText (captureVariant < 0 ? "Play a key or MIDI pad to add a sound."
                                                   : "Play a key or MIDI pad to change this sound's note.",
                                juce::dontSendNotification);
    capturePromptLabel.setColour (juce::Label::textColourId, OverlayLook::readableAccentText());
    capturePromptLabel.setVisible (editing && capturing);
    instructionsLabel.setVisible (false);

    // The first reason that applies wins, so an armed capture is named before a lack of changes.
    // These two reasons are also the ones that disable the button below.
    saveButton.setTooltip (capturing ? "Finish recording first"
                           : ! changes ? "No changes to save"
                           : isNewKit ? "Save new kit"
                           : saveCreatesNewKit() ? "Save as new kit" : "Save kit");
    saveButton.setVisible (editing);
    saveButton.setEnabled (! capturing && changes);

    soundsLabel.setText (KitRowStyle::isSharedRow (selectedRow) ? "SHARED SOUNDS" : "SOUNDS", juce::dontSendNotification);

    auto& keyboard = *auditionKeyboard;
    // With no channel chosen the box returns 0, which is no valid MIDI channel; the clamp turns it
    // into 1.
    keyboard.setMidiChannel (juce::jlimit (1, 16, rows[(size_t) selectedRow]->channelBox.getSelectedId()));
    keyboard.defaultNote = -1;
    keyboard.rowMarks.fill (0);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const auto name = rowName (r);
        const auto noteText = row.midiNoteEditor.getText();

        // Both editors stay hidden in either mode and serve as the place where the row's name and
        // note text are held.
        row.soundNameEditor.setVisible (false);
        row.midiNoteEditor.setVisible (false);
        row.channelBox.setVisible (editing && r == selectedRow);
        row.channelBox.setEnabled (! capturing);
        row.soundNameEditor.setReadOnly (capturing);
        row.soundNameEditor.setTooltip (KitRowStyle::isSharedRow (r) ? "Rename this shared sound for both drum tracks, then click Save"
                                                                     : "Name this variant, then click Save");
        row.midiNoteEditor.setTooltip ("MIDI " + noteText + ": selected sound");
        row.selectButton.setVisible (editing);
        row.auditionButton.setVisible (editing);
        row.selectButton.setButtonText (name);
        row.selectButton.setColour (juce::TextButton::textColourOffId, KitRowStyle::rowColour (r));
        row.selectButton.setToggleState (r == selectedRow, juce::dontSendNotification);
        updateNoteChips (r);
        row.auditionButton.setEnabled (editing && ! capturing && hooks.auditionNote != nullptr);
        row.auditionButton.setTitle ("Audition " + name);
        row.auditionButton.setTooltip ("Audition " + name + " (MIDI " + noteText + ", channel "
                                       + juce::String (row.channelBox.getSelectedId()) + ")");

        keyboard.rowNames[(size_t) r] = keyboardRowName (r);
        // The shared rows use the same sounds, so they set one common bit, 2. A note in both is
        // then listed once as "Drums" instead of twice.
        const int bit = KitRowStyle::isSharedRow (r) ? 2 : r;
        // Each note is used directly as an index, so row.notes may hold only MIDI notes from 0 to
        // 127.
        for (const auto note : row.notes)
            keyboard.rowMarks[(size_t) note] |= (uint8_t) (1 << bit);
        if (r == selectedRow)
            keyboard.defaultNote = row.defaultNote;
    }

    // Turns the marks into text. If row 0 and the drums both use note 36, its marks are 1 | 4 = 5,
    // and the entry reads "MIDI 36: " followed by row 0's name and "Drums". Unused notes are left
    // out.
    juce::StringArray entries;
    for (int note = 0; note < 128; ++note)
    {
        const auto marks = keyboard.rowMarks[(size_t) note];
        if (marks == 0)
            continue;

        juce::StringArray names;
        for (int bit = 0; bit < numRows; ++bit)
            if ((marks & (1 << bit)) != 0)
                names.add (keyboard.rowNames[(size_t) bit]);
        entries.add ("MIDI " + juce::String (note) + ": " + names.joinIntoString (", "));
    }

    keyboardDescription = "Explore MIDI notes. " + entries.joinIntoString ("; ") + ". Default MIDI note: "
                          + juce::String (keyboard.defaultNote) + ".";
    updateKeyboardStatus (keyboard.lit);
    updateAddSoundRow();
    keyboard.repaint();
    // Layout comes after the visibility changes above, and the hover is worked out after the
    // layout, as a control may have moved under a still pointer. The repaint comes last because
    // paint uses the areas that resized stores.
    resized();
    updateHover();
    repaint();
}

//==============================================================================
// Questions

void DeviceProfileOverlay::askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                        const QuestionButton& confirm, const QuestionButton& decline,
                                        std::function<void (int)> continuation)
{
    // Kept in a member because MessageBoxOptions carries only the captions. showThemedAlert reads
    // the roles from here to find the destructive button.
    questionButtons = { confirm, decline };

    const auto options = juce::MessageBoxOptions()
                             .withIconType (icon)
                             .withTitle (title)
                             .withMessage (message)
                             .withAssociatedComponent (this)
                             .withButton (confirm.text)
                             .withButton (decline.text);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);
    // Reduces the reply to 1 or 0. The first button, confirm, answers 1, and anything else, such
    // as dismissing the box, counts as declining.
    auto onResult = [safe, continuation = std::move (continuation)] (int answer)
    {
        if (safe != nullptr)
            continuation (answer == 1 ? 1 : 0);
    };

    // With no box to show, the question counts as declined, so nothing is deleted or discarded
    // unasked.
    if (! hooks.showMessageBox)
        return onResult (0);

    hooks.showMessageBox (options, std::move (onResult));
}

void DeviceProfileOverlay::showThemedAlert (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto& alertLook = options.getAssociatedComponent() != nullptr ? options.getAssociatedComponent()->getLookAndFeel()
                                                                    : juce::LookAndFeel::getDefaultLookAndFeel();

    // Native alerts are drawn by the system, so the button colours below cannot apply and JUCE
    // shows the box itself.
    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
        return juce::AlertWindow::showAsync (options, std::move (onResult));

    // createAlertWindow returns a raw pointer that the caller owns; the unique_ptr holds it until
    // the window becomes modal.
    std::unique_ptr<juce::AlertWindow> window (alertLook.createAlertWindow (options.getTitle(), options.getMessage(),
                                                                              options.getButtonText (0), options.getButtonText (1),
                                                                              options.getButtonText (2), options.getIconType(),
                                                                              options.getNumButtons(), options.getAssociatedComponent()));
    if (window == nullptr)
        return onResult (0);

    const auto red = OverlayLook::get (Role::red);
    const auto redText = OverlayLook::contrastingForeground (red, 4.5f);

    // Buttons are matched by caption, the one thing the window shares with questionButtons. The
    // caption of a destructive button must therefore differ from that of its neighbour, or both
    // would turn red.
    for (const auto& entry : questionButtons)
        if (entry.role == 1)
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == entry.text)
                {
                    button->setColour (juce::TextButton::buttonColourId, red);
                    button->setColour (juce::TextButton::buttonOnColourId, red);
                    button->setColour (juce::TextButton::textColourOffId, redText);
                    button->setColour (juce::TextButton::textColourOnId, redText);
                }

    // The last argument tells JUCE to delete the window when it is dismissed, so ownership is
    // given up here; keeping the unique_ptr would destroy the window as soon as this method
    // returns.
    window.release()->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
}

