#include "overlays/DeviceProfileOverlay.h"

#include "core/DrumNoteTables.h"
#include "data/DeviceProfileLibrary.h"
#include "data/StartupKitFile.h"
#include "overlays/OverlayLook.h"

using OverlayLook::Role;

namespace
{
    constexpr int numRows = 6;

    juce::Colour statusColour (bool isError)
    {
        return OverlayLook::ensureContrast (OverlayLook::get (isError ? Role::red : Role::green), OverlayLook::get (Role::surface0), 4.5f);
    }

    juce::Colour kitRowColour (int row)
    {
        static constexpr Role roles[numRows] { Role::peach, Role::blue, Role::mauve, Role::mauve, Role::teal, Role::yellow };
        return OverlayLook::ensureContrast (OverlayLook::get (roles[juce::jlimit (0, numRows - 1, row)]), OverlayLook::get (Role::mantle), 3.0f);
    }

    juce::String instrumentRowName (int row)
    {
        return InstrumentRowNames.at (juce::jlimit (0, numRows - 1, row));
    }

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

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].id != b[i].id || a[i].isFactory != b[i].isFactory || a[i].getRevision() != b[i].getRevision())
                return true;

        return false;
    }
}

//==============================================================================
DeviceProfileOverlay::DeviceProfileOverlay (Hooks&& hooksToUse)
    : hooks (std::move (hooksToUse))
{
    const auto themedLabel = [this] (juce::Label& label, const juce::String& text, const juce::String& id)
    {
        label.setText (text, juce::dontSendNotification);
        label.setComponentID (id);
        label.setFont (OverlayLook::font (13.0f));
        label.setBorderSize ({});
        themedLabels.emplace_back (&label);
    };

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
    kitNameEditor->onHistoryKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    kitNameEditor->onTextChange = [this]
    {
        const juce::ScopedValueSetter<bool> coalescing (coalescingEdit, true);
        refreshControls();
    };
    kitNameEditor->onFocusLost = [this] { lastEditCoalesced = false; };

    themedLabel (soundsLabel, "VARIANTS", {});
    soundsLabel.setFont (OverlayLook::font (12.0f, true));

    addSoundRow = std::make_unique<AddSoundRow> ("+ Add sound");
    addSoundRow->setTitle ("Add sound");
    themedButton (*addSoundRow, "profile-variant-add");
    soundListContent.addAndMakeVisible (*addSoundRow);

    soundListViewport.setComponentID ("profile-variants");
    soundListViewport.setViewedComponent (&soundListContent, false);
    soundListViewport.setScrollBarsShown (true, false);
    soundListViewport.setScrollBarThickness (8);

    undoButton = std::make_unique<IconButton> (0);
    redoButton = std::make_unique<IconButton> (1);
    undoButton->setTitle ("Undo");
    redoButton->setTitle ("Redo");
    themedButton (*undoButton, "profile-undo");
    themedButton (*redoButton, "profile-redo");

    auditionKeyboard = std::make_unique<AuditionKeyboard> (keyboardState);
    auditionKeyboard->setComponentID ("profile-audition-keyboard");
    auditionKeyboard->setWantsKeyboardFocus (false);
    auditionKeyboard->setScrollButtonsVisible (false);
    auditionKeyboard->setAvailableRange (36, 71);

    for (int r = 0; r < numRows; ++r)
    {
        auto row = std::make_unique<RowControls>();
        const auto n = juce::String (r);
        const auto number = juce::String (r + 1);

        row->noteCountLabel.setComponentID ("sound-note-count-" + n);
        row->noteCountLabel.setFont (OverlayLook::font (11.0f));
        row->noteCountLabel.setBorderSize ({});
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
        row->midiNoteEditor.setReadOnly (true);
        row->midiNoteEditor.setCaretVisible (false);
        row->midiNoteEditor.setWantsKeyboardFocus (false);
        row->midiNoteEditor.setInterceptsMouseClicks (false, false);

        row->channelBox.setComponentID ("midi-channel-" + n);
        row->channelBox.setTitle ("Row " + number + " MIDI channel");
        for (int channel = 1; channel <= 16; ++channel)
            row->channelBox.addItem (juce::String (channel), channel);

        themedButton (row->selectButton, "sound-select-" + n);
        themedButton (row->auditionButton, "sound-audition-" + n);
        row->selectButton.setClickingTogglesState (false);

        rows.push_back (std::move (row));
    }

    newKitButton.setTooltip ("Create a kit with your own MIDI notes");
    loadKitButton.onClick = [this]
    {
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

    for (auto* c : std::initializer_list<juce::Component*> { &deleteButton, &closeButton, &instructionsLabel, &statusLabel })
        addAndMakeVisible (c);

    if (! hooks.showMessageBox)
        hooks.showMessageBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
        {
            showThemedAlert (options, std::move (onResult));
        };

    browser.onStartupFavoriteChanged = [this] (const juce::String& id) { setStartupFavorite (id); };
    browser.onKitSelected = [this] (const juce::String& id) { selectKit (id); };
    browser.onKitActivated = [this] (const juce::String& id)
    {
        const auto kitId = id;
        juce::WeakReference<DeviceProfileOverlay> safe (this);
        selectKit (kitId);
        if (safe != nullptr)
            requestKitSwitch (kitId, false);
    };
    browser.onKitMenuRequested = [this] (const juce::String& id, juce::Rectangle<int> area) { showKitMenu (id, area); };

    applyTheme();
    setLibraryMode (0);
}

DeviceProfileOverlay::~DeviceProfileOverlay()
{
    releaseHeldNote();

    if (captureToken != 0 && hooks.cancelMidiLearn)
        hooks.cancelMidiLearn (captureToken);
    captureRow = -1;
    captureToken = 0;
    captureVariant = -1;
    refreshControls();

    clearNoteOverridesEverywhere();
    if (hooks.resetAudition)
        hooks.resetAudition();

    tooltipWindow->setLookAndFeel (nullptr);
}

//==============================================================================
// Modes and visibility

void DeviceProfileOverlay::showLibrary()
{
    clearNoteOverridesEverywhere();
    resetActivity();
    selectedRow = 0;

    syncToActiveKit (hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String());
    setLibraryMode (0);
    setVisible (true);

    browser.resetForLibrary (DeviceProfileLibrary().getStartupProfileId(), editedKit.id);
    browser.setVisible (true);

    selectKit (editedKit.id);
    setLibraryMode (1);

    if (browser.getSearchField().isShowing())
        browser.getSearchField().grabKeyboardFocus();
}

void DeviceProfileOverlay::setLibraryMode (int mode)
{
    if (mode != libraryMode)
        tooltipWindow->hideTip();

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

    refreshControls();
}

void DeviceProfileOverlay::onCloseClicked()
{
    cancelCapture (true);

    if (libraryMode == 1)
        return setVisible (false);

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

    releaseHeldNote();
    resetActivity();
    cancelCapture (true);
    clearNoteOverridesEverywhere();
    if (hooks.resetAudition)
        hooks.resetAudition();
}

void DeviceProfileOverlay::lookAndFeelChanged()
{
    applyTheme();
    refreshControls();
}

bool DeviceProfileOverlay::keyPressed (const juce::KeyPress& key)
{
    if (libraryMode == 1)
        return false;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z'))
    {
        // Stepping the kit history arrives with the rest of kit editing.
        return true;
    }

    if (! key.isKeyCode (juce::KeyPress::escapeKey) || mods.isAnyModifierKeyDown())
        return false;

    if (captureRow >= 0)
    {
        cancelCapture (true);
        return true;
    }

    return false;
}

//==============================================================================
// Status and controls

void DeviceProfileOverlay::setStatus (const juce::String& text, bool isError)
{
    statusIsError = isError;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, statusColour (isError));
    statusLabel.setVisible (text.isNotEmpty());
    refreshControls();
}

juce::String DeviceProfileOverlay::rowName (int row, const juce::String& soundName)
{
    if (row == 2 || row == 3)
        return "Drum " + juce::String (row - 1);

    const auto trimmed = soundName.trim();
    return trimmed.isNotEmpty() ? trimmed : instrumentRowName (row);
}

bool DeviceProfileOverlay::hasChanges() const
{
    return isNewKit || kitEditSignature() != savedSignature;
}

void DeviceProfileOverlay::refreshControls()
{
    if (refreshing)
        return;

    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    recordEdit();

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
    const auto* target = libraryMode == 1 ? (selectedKit ? &*selectedKit : nullptr) : &editedKit;
    deleteButton.setEnabled (target != nullptr && target->id.isNotEmpty() && ! target->isFactory);

    const auto selectedName = rowName (selectedRow, rows[(size_t) selectedRow]->soundNameEditor.getText());
    soundsHeaderLabel.setText (selectedName + " sounds", juce::dontSendNotification);
    channelLabel.setText (selectedRow == 2 || selectedRow == 3 ? "Channel (all " + selectedName + " sounds)" : "Channel (all sounds)",
                          juce::dontSendNotification);

    kitNameEditor->setReadOnly (capturing);

    capturePromptLabel.setText (captureVariant < 0 ? "Play a key or MIDI pad to add a sound."
                                                   : "Play a key or MIDI pad to change this sound's note.",
                                juce::dontSendNotification);
    capturePromptLabel.setColour (juce::Label::textColourId, OverlayLook::readableAccentText());
    capturePromptLabel.setVisible (editing && capturing);
    instructionsLabel.setVisible (false);

    saveButton.setTooltip (capturing ? "Finish recording first"
                           : ! changes ? "No changes to save"
                           : isNewKit ? "Save new kit"
                           : editedKit.isFactory ? "Save as new kit" : "Save kit");
    saveButton.setVisible (editing);
    saveButton.setEnabled (! capturing && changes);

    soundsLabel.setText (selectedRow == 2 || selectedRow == 3 ? "SHARED SOUNDS" : "SOUNDS", juce::dontSendNotification);
    auditionKeyboard->setMidiChannel (juce::jlimit (1, 16, rows[(size_t) selectedRow]->channelBox.getSelectedId()));

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const auto name = rowName (r, row.soundNameEditor.getText());

        row.soundNameEditor.setVisible (false);
        row.midiNoteEditor.setVisible (false);
        row.channelBox.setVisible (editing && r == selectedRow);
        row.channelBox.setEnabled (! capturing);
        row.soundNameEditor.setReadOnly (capturing);
        row.soundNameEditor.setTooltip (r == 2 || r == 3 ? "Rename this shared sound for both drum tracks, then click Save"
                                                         : "Name this variant, then click Save");
        row.midiNoteEditor.setTooltip ("MIDI " + row.midiNoteEditor.getText() + ": selected sound");
        row.selectButton.setVisible (editing);
        row.auditionButton.setVisible (editing);
        row.selectButton.setButtonText (name);
        row.selectButton.setColour (juce::TextButton::textColourOffId, OverlayLook::ensureContrast (kitRowColour (r), OverlayLook::get (Role::mantle), 3.0f));
        row.selectButton.setToggleState (r == selectedRow, juce::dontSendNotification);
        row.auditionButton.setEnabled (editing && ! capturing && hooks.auditionNote != nullptr);
        row.auditionButton.setTitle ("Audition " + name);
        row.auditionButton.setTooltip ("Audition " + name + " (MIDI " + row.midiNoteEditor.getText() + ", channel "
                                       + juce::String (row.channelBox.getSelectedId()) + ")");
    }

    auditionKeyboard->repaint();
    resized();
    repaint();
}

//==============================================================================
// Kits

const DeviceProfiles::DeviceProfile* DeviceProfileOverlay::getSelectedKit() const
{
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

    if (! (revision.has_value() && kitListRevision.has_value() && *kitListRevision == *revision))
    {
        auto list = hooks.getProfiles ? hooks.getProfiles() : std::vector<DeviceProfiles::DeviceProfile>();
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
    if (browser.getSelectedKitId().isEmpty())
        selectedKit.reset();

    setStatus ({}, false);
}

void DeviceProfileOverlay::requestKitSwitch (const juce::String& idToSwitch, bool openForEditing)
{
    const auto id = idToSwitch;
    cancelCapture (true);

    if (openForEditing && id == editedKit.id && hooks.getActiveKitId && id == hooks.getActiveKitId()
        && getSelectedKit() != nullptr && getSelectedKit()->getRevision() == baseRevision)
        return setLibraryMode (0);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);

    confirmDiscardChanges ([safe, id, openForEditing]
    {
        if (safe == nullptr)
            return;

        auto& overlay = *safe;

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
    if (kitEditSignature() == savedSignature)
        return continuation();

    askQuestion (juce::MessageBoxIconType::QuestionIcon, "Unsaved kit changes",
                 "Discard your changes to \"" + editedKit.name + "\"?",
                 QuestionButton { "Discard Changes", 1 }.withRole (1), QuestionButton { "Keep Editing", 0 },
                 [continuation] (int answer) { if (answer == 1) continuation(); });
}

void DeviceProfileOverlay::deleteKit()
{
    const auto* targetKit = libraryMode == 1 ? getSelectedKit() : &editedKit;
    if (targetKit == nullptr || targetKit->id.isEmpty() || targetKit->isFactory)
        return;

    const auto target = *targetKit;
    cancelCapture (true);
    const auto revision = target.getRevision();

    auto message = "Delete \"" + target.name + "\"? This cannot be undone.";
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

    selectedKit.reset();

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
    if (hooks.getProfileStoreRevision)
        kitListRevision = hooks.getProfileStoreRevision();
    else
        kitListRevision.reset();

    kitList = hooks.getProfiles ? hooks.getProfiles() : std::vector<DeviceProfiles::DeviceProfile>();
    browser.setKits (kitList, selectedKit ? selectedKit->id : juce::String());
}

void DeviceProfileOverlay::syncToActiveKit (const juce::String& idToLoad)
{
    const auto id = idToLoad;

    if (captureRow >= 0 && captureToken != 0 && hooks.cancelMidiLearn)
        hooks.cancelMidiLearn (captureToken);
    captureRow = -1;
    captureToken = 0;
    captureVariant = -1;
    refreshControls();

    refreshKitList();

    if (const auto* kit = findKit (kitList, id))
        loadDraft (*kit);
    else
        setStatus ("This kit no longer exists. Your edits are still visible.", true);
}

void DeviceProfileOverlay::loadDraft (const DeviceProfiles::DeviceProfile& kitToLoad)
{
    const auto kit = kitToLoad;
    const juce::ScopedValueSetter<bool> loading (loadingDraft, true);

    releaseHeldNote();
    if (captureRow >= 0 && captureToken != 0 && hooks.cancelMidiLearn)
        hooks.cancelMidiLearn (captureToken);
    captureRow = -1;
    captureToken = 0;
    captureVariant = -1;
    refreshControls();

    soundNameEditIndex = -1;
    isNewKit = false;
    noteOverrideActive.fill (false);
    if (hooks.clearNoteOverrides)
        hooks.clearNoteOverrides();

    editedKit = kit;
    draft = kit;
    baseRevision = kit.getRevision();
    activeKitIdAtLoad = hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String();
    kitNameEditor->setText (kit.name, juce::dontSendNotification);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const auto found = kit.instruments.find (r);

        if (found != kit.instruments.end() && ! found->second.variants.empty())
        {
            const auto& mapping = found->second;
            const auto& d = mapping.variants[(size_t) juce::jlimit (0, (int) mapping.variants.size() - 1, mapping.defaultIndex)];
            row.soundNameEditor.setText (d.label, juce::dontSendNotification);
            row.midiNoteEditor.setText (juce::String (d.note), juce::dontSendNotification);
            row.channelBox.setSelectedId (juce::jlimit (1, 16, mapping.channel), juce::dontSendNotification);
        }
        else
        {
            row.soundNameEditor.clear();
            row.midiNoteEditor.setText ("60", juce::dontSendNotification);
            row.channelBox.setSelectedId (1, juce::dontSendNotification);
        }

        auto& mapping = draft.instruments[r];
        if (mapping.variants.empty())
            mapping.variants.push_back ({ 60, {}, true });
        mapping.defaultIndex = juce::jlimit (0, (int) mapping.variants.size() - 1, mapping.defaultIndex);
    }

    savedSignature = kitEditSignature();
    editHistory.clear();
    editHistory.push_back (makeEditSnapshot());
    editHistoryIndex = 0;
    lastEditCoalesced = false;

    deleteButton.setEnabled (! kit.isFactory);
    statusIsError = false;
    statusLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, statusColour (false));
    statusLabel.setVisible (false);
    refreshControls();
}

//==============================================================================
// Start-up favourite and the kit menu

void DeviceProfileOverlay::setStartupFavorite (const juce::String& kitId)
{
    const DeviceProfileLibrary library;
    const auto result = saveStartupKit (kitId, library.profiles);

    if (result.failed())
        return setStatus (result.getErrorMessage(), true);

    browser.setStartupFavorite (library.getStartupProfileId());
    setStatus (kitId.isNotEmpty() ? "Startup favorite saved for new Kadro instances." : "New instances will use General MIDI.", false);
}

juce::PopupMenu DeviceProfileOverlay::buildKitMenu (bool canDelete)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load");
    menu.addItem (2, "Edit");
    menu.addItem (3, "Delete", canDelete);
    return menu;
}

void DeviceProfileOverlay::showKitMenu (const juce::String& idToShow, juce::Rectangle<int> screenArea)
{
    const auto id = idToShow;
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

    if (result == 0 || ! isVisible() || libraryMode != 1)
        return;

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

//==============================================================================
// Signature, history, capture

juce::StringArray DeviceProfileOverlay::kitEditSignature() const
{
    juce::StringArray signature { kitNameEditor->getText() };

    for (int r = 0; r < numRows; ++r)
    {
        const auto& row = *rows[(size_t) r];
        signature.add (row.soundNameEditor.getText());
        signature.add (row.midiNoteEditor.getText());
        signature.add ("i" + juce::String (row.channelBox.getSelectedId()));

        const auto found = draft.instruments.find (r);
        if (found == draft.instruments.end())
            continue;

        const auto& mapping = found->second;
        signature.add ("i" + juce::String (mapping.defaultIndex));

        for (int j = 0; j < (int) mapping.variants.size(); ++j)
        {
            const auto& v = mapping.variants[(size_t) j];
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

    for (int r = 0; r < numRows; ++r)
    {
        const auto& row = *rows[(size_t) r];
        snapshot.soundNames[(size_t) r] = row.soundNameEditor.getText();
        snapshot.noteTexts[(size_t) r] = row.midiNoteEditor.getText();
        snapshot.channels[(size_t) r] = row.channelBox.getSelectedId();
    }

    snapshot.overrideActive = noteOverrideActive;
    snapshot.overrideNote = noteOverrideNote;
    snapshot.overrideChannel = noteOverrideChannel;
    return snapshot;
}

void DeviceProfileOverlay::recordEdit()
{
    if (loadingDraft || editHistory.empty())
        return;

    auto snapshot = makeEditSnapshot();
    if (snapshot.signature == editHistory[(size_t) editHistoryIndex].signature)
        return;

    editHistory.erase (editHistory.begin() + editHistoryIndex + 1, editHistory.end());

    if (coalescingEdit && lastEditCoalesced && editHistoryIndex != 0)
    {
        editHistory[(size_t) editHistoryIndex] = std::move (snapshot);
    }
    else
    {
        editHistory.push_back (std::move (snapshot));
        editHistoryIndex = (int) editHistory.size() - 1;

        if (editHistory.size() > 128)
        {
            editHistory.erase (editHistory.begin());
            --editHistoryIndex;
        }
    }

    lastEditCoalesced = coalescingEdit;
}

void DeviceProfileOverlay::cancelCapture (bool report)
{
    const bool wasArmed = captureRow >= 0;
    const int previous = captureVariant;

    if (wasArmed && captureToken != 0 && hooks.cancelMidiLearn)
        hooks.cancelMidiLearn (captureToken);

    captureRow = -1;
    captureToken = 0;
    captureVariant = -1;

    if (! report || ! wasArmed)
        return refreshControls();

    setStatus (previous < 0 ? "Adding a sound cancelled. Your sounds are unchanged."
                            : "Note change cancelled. This sound is unchanged.", false);
}

void DeviceProfileOverlay::releaseHeldNote()
{
    if (heldAuditionNote < 0)
        return;

    heldAuditionNote = -1;
    keyboardState.allNotesOff (0);
    if (hooks.stopHeldNote)
        hooks.stopHeldNote();
}

void DeviceProfileOverlay::clearNoteOverridesEverywhere()
{
    noteOverrideActive.fill (false);
    if (hooks.clearNoteOverrides)
        hooks.clearNoteOverrides();
}

void DeviceProfileOverlay::resetActivity()
{
    // The keyboard's activity display arrives with kit editing; nothing is lit yet.
}

//==============================================================================
// Questions

void DeviceProfileOverlay::askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                        const QuestionButton& confirm, const QuestionButton& decline,
                                        std::function<void (int)> continuation)
{
    questionButtons = { confirm, decline };

    const auto options = juce::MessageBoxOptions()
                             .withIconType (icon)
                             .withTitle (title)
                             .withMessage (message)
                             .withAssociatedComponent (this)
                             .withButton (confirm.text)
                             .withButton (decline.text);

    juce::Component::SafePointer<DeviceProfileOverlay> safe (this);
    auto onResult = [safe, continuation = std::move (continuation)] (int answer)
    {
        if (safe != nullptr)
            continuation (answer == 1 ? 1 : 0);
    };

    if (! hooks.showMessageBox)
        return onResult (0);

    hooks.showMessageBox (options, std::move (onResult));
}

void DeviceProfileOverlay::showThemedAlert (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto& lookAndFeel = options.getAssociatedComponent() != nullptr ? options.getAssociatedComponent()->getLookAndFeel()
                                                                    : juce::LookAndFeel::getDefaultLookAndFeel();

    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
        return juce::AlertWindow::showAsync (options, std::move (onResult));

    std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (options.getTitle(), options.getMessage(),
                                                                              options.getButtonText (0), options.getButtonText (1),
                                                                              options.getButtonText (2), options.getIconType(),
                                                                              options.getNumButtons(), options.getAssociatedComponent()));
    if (window == nullptr)
        return onResult (0);

    const auto red = OverlayLook::get (Role::red);
    const auto redText = OverlayLook::contrastingForeground (red, 4.5f);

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

    window.release()->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
}

//==============================================================================
// Layout and painting

juce::Rectangle<int> DeviceProfileOverlay::panelBounds() const
{
    const auto height = libraryMode == 1 ? libraryPanelHeight : editingPanelHeight;
    return { (getWidth() - panelWidth) / 2, (getHeight() - height) / 2, panelWidth, height };
}

void DeviceProfileOverlay::resized()
{
    const auto panel = panelBounds();
    const int x0 = panel.getX(), y0 = panel.getY(), H = panel.getHeight();
    const bool library = libraryMode == 1;

    closeButton.setBounds (x0 + 712, y0 + 14, 68, 27);
    int titleWidth = 308;

    if (library)
    {
        saveButton.setBounds ({});
        deleteButton.setBounds (x0 + 628, y0 + 14, 76, 27);
        loadKitButton.setBounds (x0 + 524, y0 + 14, 88, 27);
        editKitButton.setBounds (x0 + 432, y0 + 14, 84, 27);
        newKitButton.setBounds (x0 + 328, y0 + 14, 96, 27);
    }
    else
    {
        saveButton.setBounds (x0 + 628, y0 + 14, 76, 27);
        redoButton->setBounds (x0 + 588, y0 + 14, 28, 27);
        undoButton->setBounds (x0 + 556, y0 + 14, 28, 27);
        titleWidth = 536;
    }

    titleLabel.setBounds (x0 + 20, y0 + 14, titleWidth, 27);

    int R = juce::jmax (H - 75, 0);
    int rowY = y0;

    if (! library)
    {
        const int n = juce::jmin (40, R);
        nameBand = { x0 + 20, y0 + 65, 760, n };
        kitNameEditor->setBounds (x0 + 32, y0 + 71, 728, juce::jmax (n - 12, 0));
        R -= n;
        const int gap = juce::jmin (10, R);
        R -= gap;
        rowY += n + gap;
    }
    else
    {
        nameBand = {};
        kitNameEditor->setBounds ({});
    }

    const int top = rowY + 65;

    if (library && statusLabel.isVisible())
    {
        const int s = juce::jmin (26, R);
        statusLabel.setBounds (x0 + 20, top + R - s, 760, s);
        R -= s;
        R -= juce::jmin (4, R);
    }
    else
    {
        statusLabel.setBounds ({});
    }

    if (library)
    {
        browser.setBounds (x0 + 20, top, 760, R);
        return;
    }

    const int k = juce::jmin (78, R);
    R -= k;
    const int L = R - juce::jmin (8, R);
    const int b = juce::jmin ((k - 4) / 2, 28);
    const int c = k / 2 + R + rowY;
    octaveUpButton.setBounds (x0 + 756, c - b + 63, 24, b);
    octaveDownButton.setBounds (x0 + 756, c + 67, 24, b);
    auditionKeyboard->setBounds (x0 + 20, rowY + R + 65, 732, k);
    auditionKeyboard->setKeyWidth (732.0f / 21.0f);

    instrumentsArea = { x0 + 20, top, 300, L };
    soundsArea = { x0 + 334, top, 446, L };

    int a = juce::jmax (L - 20, 0);
    const int band = juce::jmin (a, capturePromptLabel.isVisible() || statusLabel.isVisible() ? 26 : 0);
    const int bandY = top + 10 + juce::jmax (L - 20, 0) - band;
    instructionsLabel.setBounds (x0 + 348, bandY, 418, band);
    capturePromptLabel.setBounds (x0 + 348, bandY, 418, band);
    if (statusLabel.isVisible())
        statusLabel.setBounds (x0 + 348, bandY, 418, band);
    a -= band;

    int y = top + 10;
    const int header = juce::jmin (16, a);
    soundsHeaderLabel.setBounds (x0 + 348, y, 418, header);
    a -= header;
    y += header;

    const int line = juce::jmin (24, a);
    rows[(size_t) selectedRow]->channelBox.setBounds (x0 + 712, y, 54, line);
    channelLabel.setBounds (x0 + 348, y, 356, line);
    a -= line;
    y += line;
    const int gap = juce::jmin (8, a);
    a -= gap;
    y += gap;

    const int labelHeight = juce::jmin (24, a);
    soundsLabel.setBounds (x0 + 348, y, 418, labelHeight);
    a -= labelHeight;
    y += labelHeight;
    const int listGap = juce::jmin (4, a);
    a -= listGap;
    y += listGap;
    soundListViewport.setBounds (x0 + 348, y, 418, a);

    const int x1 = x0 + 20;
    instrumentsLabel.setBounds (x1 + 10, top + 10, 280, juce::jmin (18, juce::jmax (L - 20, 0)));
    int left = juce::jmax (L - 20, 0) - 18 - 6;
    int rowTop = top + 34;

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const int q = juce::jmax (0, juce::jmin (38, left));
        rowAreas[(size_t) r] = { x1 + 10, rowTop, 280, q };
        row.selectButton.setBounds (x1 + 15, rowTop + 3, 241, juce::jmax (q - 6, 0));
        row.auditionButton.setBounds (x1 + 256, rowTop + 3, 29, juce::jmax (q - 6, 0));
        row.noteCountLabel.setBounds (6, 18, juce::jmin (juce::jmax (row.selectButton.getWidth() - 12, 0), 50), 14);
        left -= q;
        const int rowGap = juce::jmax (0, juce::jmin (4, left));
        left -= rowGap;
        rowTop += q + rowGap;
    }
}

void DeviceProfileOverlay::paint (juce::Graphics& g)
{
    g.fillAll (OverlayLook::isDark() ? OverlayLook::get (Role::mantle).withMultipliedAlpha (0.85f)
                                     : OverlayLook::get (Role::text).withMultipliedAlpha (0.42f));

    const auto panel = panelBounds();
    g.setColour (OverlayLook::get (Role::base));
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);

    g.setColour (OverlayLook::get (Role::mantle));
    g.fillRoundedRectangle (panel.withHeight (55).toFloat(), 6.0f);
    g.fillRect (panel.getX(), panel.getY() + 6, panel.getWidth(), 49);

    g.setColour (OverlayLook::get (Role::overlay2));
    g.drawRoundedRectangle ((float) panel.getX() + 0.5f, (float) panel.getY() + 0.5f, 799.0f,
                            (float) juce::jmax (panel.getHeight() - 1, 0), 6.0f, 1.0f);

    if (libraryMode == 1)
        return;

    g.drawRoundedRectangle (nameBand.toFloat(), 5.0f, 1.0f);
    g.setColour (OverlayLook::get (Role::mantle));
    g.fillRoundedRectangle (soundsArea.toFloat(), 5.0f);
    g.fillRoundedRectangle (instrumentsArea.toFloat(), 5.0f);

    for (int r = 0; r < numRows; ++r)
    {
        const bool selected = r == selectedRow;
        const auto area = rowAreas[(size_t) r].toFloat();
        g.setColour (selected ? kitRowColour (r).withMultipliedAlpha (0.13f) : OverlayLook::get (Role::mantle));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (selected ? kitRowColour (r) : OverlayLook::get (Role::surface2));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    }
}

void DeviceProfileOverlay::applyTheme()
{
    titleLabel.setColour (juce::Label::textColourId, OverlayLook::get (Role::text));

    for (auto& button : themedButtons)
        if (button != nullptr)
            OverlayLook::applyToTextButton (*button);

    const auto accentText = OverlayLook::readableAccentText();
    loadKitButton.setColour (juce::TextButton::textColourOffId, accentText);
    loadKitButton.setColour (juce::TextButton::textColourOnId, accentText);
    saveButton.setColour (juce::TextButton::textColourOffId, accentText);
    saveButton.setColour (juce::TextButton::textColourOnId, accentText);
    const auto redText = OverlayLook::ensureContrast (OverlayLook::get (Role::red), OverlayLook::get (Role::surface0), 4.5f);
    deleteButton.setColour (juce::TextButton::textColourOffId, redText);
    deleteButton.setColour (juce::TextButton::textColourOnId, redText);

    for (auto& label : themedLabels)
        if (label != nullptr)
            label->setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1));

    OverlayLook::applyToTextEditor (*kitNameEditor);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        OverlayLook::applyToTextEditor (row.soundNameEditor);
        row.soundNameEditor.setTextToShowWhenEmpty (instrumentRowName (r), OverlayLook::get (Role::subtext1));
        OverlayLook::applyToTextEditor (row.midiNoteEditor);
        row.midiNoteEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        row.midiNoteEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        row.midiNoteEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        row.midiNoteEditor.applyColourToAllText (OverlayLook::get (Role::subtext1));
        row.channelBox.setColour (juce::ComboBox::backgroundColourId, OverlayLook::get (Role::mantle));
        row.channelBox.setColour (juce::ComboBox::textColourId, OverlayLook::get (Role::text));
        row.channelBox.setColour (juce::ComboBox::outlineColourId, OverlayLook::get (Role::surface2));
        row.channelBox.setColour (juce::ComboBox::buttonColourId, OverlayLook::get (Role::surface0));
        row.channelBox.setColour (juce::ComboBox::arrowColourId, accentText);
        row.channelBox.setColour (juce::ComboBox::focusedOutlineColourId, OverlayLook::focusRing());
        row.overflowChip.setColour (juce::Label::textColourId, kitRowColour (r));
    }

    capturePromptLabel.setColour (juce::Label::textColourId, accentText);
    statusLabel.setColour (juce::Label::textColourId, statusColour (statusIsError));
    tooltipWindow->applyTheme();
    browser.applyTheme();
    repaint();
}

//==============================================================================
bool DeviceProfileOverlay::DraftNameEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (onHistoryKey && mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z'))
        return onHistoryKey (key);

    return juce::TextEditor::keyPressed (key);
}

//==============================================================================
DeviceProfileOverlay::KitTooltipWindow::KitTooltipWindow (DeviceProfileOverlay& ownerToUse)
    : juce::TooltipWindow (&ownerToUse, 500), owner (ownerToUse)
{
    setComponentID ("kit-tooltips");
    setOpaque (false);
    applyTheme();
    setLookAndFeel (&lookAndFeel);
}

DeviceProfileOverlay::KitTooltipWindow::~KitTooltipWindow()
{
    setLookAndFeel (nullptr);
}

void DeviceProfileOverlay::KitTooltipWindow::applyTheme()
{
    lookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, OverlayLook::get (Role::surface0));
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, OverlayLook::get (Role::text));
    lookAndFeel.setColour (juce::TooltipWindow::outlineColourId, OverlayLook::get (Role::overlay2));
}

juce::String DeviceProfileOverlay::KitTooltipWindow::getTipFor (juce::Component& component)
{
    if (! owner.isShowing() || owner.libraryMode != 0)
        return {};

    if (&component != owner.undoButton.get() && &component != owner.redoButton.get() && &component != &owner.saveButton)
        return {};

    return juce::TooltipWindow::getTipFor (component);
}

void DeviceProfileOverlay::KitTooltipWindow::TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f), 4.0f, 1.0f);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, OverlayLook::font (13.0f, true), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayout (attributed, 400.0f);
    layout.draw (g, bounds);
}
