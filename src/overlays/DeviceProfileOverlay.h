#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ui/SmoothViewport.h"
#include "core/HostMidiNoteActivity.h"
#include "data/DeviceProfile.h"
#include "kit/ui/SmoothViewport.h"
#include "overlays/DeviceProfileBrowser.h"

/** "MIDI Kits": the kit library and kit editor, one full-canvas overlay of the editor.

    Two modes: the library (browse, load, delete kits and choose the start-up favourite)
    and editing (a draft of one kit). It never touches the processor or the kit files
    itself: every outside effect goes through the eighteen Hooks the editor fills, and
    onKitChanged tells the editor that the active kit changed. A hook left empty counts as
    failure (an empty list, "", a failed result, answer 0), never as a crash.

    Questions are asynchronous; every continuation holds a safe pointer to the overlay and
    does nothing once it is gone.

    Thread: message only.
*/
class DeviceProfileOverlay : public juce::Component
{
public:
    struct Hooks
    {
        std::function<std::vector<DeviceProfiles::DeviceProfile>()> getProfiles;                            // 0
        std::function<juce::String()> getActiveKitId;                                                        // 1
        std::function<juce::Result (DeviceProfiles::DeviceProfile& kit, bool saveAsNew,
                                    const juce::String& baseRevision, bool& changedElsewhere)> saveProfile;  // 2
        std::function<juce::Result (const juce::String& id, const juce::String& revision,
                                    bool& changedElsewhere)> deleteProfile;                                  // 3
        std::function<void (const juce::MessageBoxOptions&, std::function<void (int)> onResult)> showMessageBox; // 4
        std::function<uint64_t()> beginMidiLearn;                                                            // 5
        std::function<uint64_t (uint64_t token)> cancelMidiLearn;                                            // 6
        std::function<std::optional<int> (uint64_t token)> pollMidiLearn;                                    // 7
        std::function<juce::Result (const juce::String& id)> activateProfile;                                // 8
        std::function<bool (int note, int channel)> auditionNote;                                            // 9
        std::function<void()> resetAudition;                                                                 // 10
        std::function<bool (int row, int note, int channel)> setRowMapping;                                  // 11
        std::function<void()> clearNoteOverrides;                                                            // 12
        std::function<bool()> isPlaying;                                                                     // 13
        std::function<bool (int note, int channel)> startHeldNote;                                           // 14
        std::function<bool()> stopHeldNote;                                                                  // 15
        std::function<HostMidiNoteActivity::Snapshot()> getNoteActivity;                                     // 16
        std::function<uint64_t()> getProfileStoreRevision;                                                   // 17
    };

    /** One button of a question: value 1 confirms; role 1 marks a destructive action,
        which the fallback message box paints red. */
    struct QuestionButton
    {
        juce::String text;
        int value = 0;
        int role = 0;

        [[nodiscard]] QuestionButton withRole (int newRole) const   { auto copy = *this; copy.role = newRole; return copy; }
    };

    /** What the kit editor's undo history keeps of one state. */
    struct KitEditSnapshot
    {
        DeviceProfiles::DeviceProfile draft;
        juce::String kitName;
        juce::StringArray signature;
        std::array<juce::String, 6> soundNames;
        std::array<juce::String, 6> noteTexts;
        std::array<int, 6> channels {};
        std::array<bool, 6> overrideActive {};
        std::array<int, 6> overrideNote {};
        std::array<int, 6> overrideChannel {};
    };

    class DraftNameEditor;
    class NoteChip;
    class IconButton;
    class AddSoundRow;
    class SoundSelectButton;
    class SoundNameLabel;
    class SoundCard;
    class AuditionKeyboard;
    class KitTooltipWindow;
    struct RowControls;

    // Declared first so that they outlive every child that may still call them.
    std::function<void()> onKitChanged;

    explicit DeviceProfileOverlay (Hooks&& hooks);
    ~DeviceProfileOverlay() override;

    //==============================================================================
    /** Opens the library with the active kit loaded as the draft and selected. */
    void showLibrary();
    void setLibraryMode (int mode);            // 1 library, 0 editing
    bool isLibraryMode() const                 { return libraryMode == 1; }
    void refreshControls();
    void setStatus (const juce::String& text, bool isError);
    juce::String getStatusText() const         { return statusLabel.getText(); }
    bool isStatusError() const                 { return statusIsError; }

    // Kits: selection, switching, the discard question, new kits, saving, deleting
    void selectKit (const juce::String& id);
    void requestKitSwitch (const juce::String& id, bool openForEditing);
    void confirmDiscardChanges (std::function<void()> continuation);
    void requestNewKit();
    /** Save; saveAsNew for a new kit, a factory kit, or after the store refused an
        overwrite because the kit changed or vanished elsewhere. */
    void saveKit (bool saveAsNew);
    bool saveCreatesNewKit() const             { return isNewKit || editedKit.isFactory || saveConflict; }
    void performSave (DeviceProfiles::DeviceProfile kit, bool asNew, juce::String revision);
    void deleteKit();
    void performDelete (const juce::String& id, const juce::String& revision);
    const DeviceProfiles::DeviceProfile* getSelectedKit() const;
    const DeviceProfiles::DeviceProfile& getEditedKit() const   { return editedKit; }
    const DeviceProfiles::DeviceProfile& getDraft() const       { return draft; }
    void loadDraft (const DeviceProfiles::DeviceProfile& kit);
    void syncToActiveKit (const juce::String& id);
    void refreshKitList();
    bool hasChanges() const;

    // Browser wiring
    void setStartupFavorite (const juce::String& kitId);
    void showKitMenu (const juce::String& kitId, juce::Rectangle<int> screenArea);
    static juce::PopupMenu buildKitMenu (bool canDelete);
    /** What a kit menu choice does once the menu has closed; ignored when the overlay is
        hidden, in editing mode or the result is 0. */
    void handleKitMenuResult (const juce::String& kitId, int result);

    // Edit history and signature
    static constexpr int maxHistoryEntries = 128;
    juce::StringArray kitEditSignature() const;
    KitEditSnapshot makeEditSnapshot() const;
    void recordEdit();
    void stepEditHistory (int direction);      // -1 undo, +1 redo
    int getHistorySize() const                 { return (int) editHistory.size(); }
    int getHistoryIndex() const                { return editHistoryIndex; }

    // The sound list and note editing
    int getSelectedRow() const                 { return selectedRow; }
    void selectRow (int row);
    void refreshRowFields (int row);
    /** Writes the row's default-sound fields into the draft; false (and, with report,
        the row selected and the reason shown) when the note is not 0..127 or taken. */
    bool commitRowFields (int row, bool report);
    void mergeSharedSounds();
    void mirrorSharedSounds (int row, int oldNote, bool keepEditedName, int editedIndex);
    void setDefaultSound (int index);
    void auditionSound (int index);
    void previewSelectedSound (bool auditionWhenStopped);
    void applyRowNoteOverride (int row);
    void beginSoundNameEdit (int index);
    void commitSoundName (int index);
    void finishSoundNameEdit (int index, bool focusLabel);
    void removeSound (int index);
    void rebuildSoundCards();
    void updateAddSoundRow();
    void layoutSoundCards();
    void updateNoteChips (int row);
    void layoutRowNoteChips (int row, juce::Rectangle<int> area);
    void scrollSoundIntoView (int index);
    void scrollToDefaultSound();
    bool isOverridingRow (int row) const       { return noteOverrideActive[(size_t) juce::jlimit (0, 5, row)]; }

    // The audition keyboard, note capture and MIDI activity
    void handleKeyDown (int note);
    void auditionRowSound (int row);
    void beginAddSound();
    void recordSound (int index);
    void handleCapturedNote (int note);
    /** Ends an armed capture: the processor's word is disarmed by token; with report the
        cancellation is told in the status line. */
    void cancelCapture (bool report);
    bool isCaptureArmed() const                { return captureRow >= 0; }
    int getCaptureVariant() const              { return captureVariant; }
    void releaseHeldNote();
    /** Called by the editor's 30 Hz timer while the overlay exists, hidden or not. */
    void timerTick();
    void pollMidiActivity();
    void resetActivity();
    void updateKeyboardStatus (const std::array<bool, 128>& lit);
    void showKeyboardFrom (int lowestNote);
    int getKeyboardLowestNote() const          { return keyboardLowestNote; }
    AuditionKeyboard& getKeyboard()            { return *auditionKeyboard; }
    /** Milliseconds for the activity display; the hi-res counter unless a test sets it. */
    std::function<double()> clock;

    // Hover help
    void trackHover (const juce::MouseEvent& event);
    void handleKeyHover (int note);
    void updateHover();
    void clearHover();
    int getHoveredNote() const                 { return hoveredNote; }
    int getHoveredRow() const                  { return hoveredRow; }
    int getHoveredCard() const                 { return hoveredCard; }
    KitTooltipWindow& getTooltipWindow()       { return *tooltipWindow; }

    /** Asks a question through the showMessageBox hook; continuation gets 1 or 0. */
    void askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const QuestionButton& confirm, const QuestionButton& decline, std::function<void (int)> continuation);
    /** The fallback message box when the editor gives none: the look-and-feel's alert
        window, its destructive button red. */
    void showThemedAlert (const juce::MessageBoxOptions& options, std::function<void (int)> onResult);

    DeviceProfileBrowser& getBrowser()   { return browser; }
    void applyTheme();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    static constexpr int libraryPanelHeight = 420;
    static constexpr int editingPanelHeight = 506;
    static constexpr int panelWidth = 800;
    static constexpr int cardPitch = 40;
    static constexpr int cardHeight = 36;
    static constexpr int addRowHeight = 48;

private:
    juce::Rectangle<int> panelBounds() const;
    void onCloseClicked();
    void clearNoteOverridesEverywhere();
    juce::String rowName (int row) const;
    juce::String keyboardRowName (int row) const;
    InstrumentMapping& draftRow (int row);
    const InstrumentMapping* findDraftRow (int row) const;
    void armCaptureToken();
    void buildSoundCard();
    void restoreSnapshot (const KitEditSnapshot& snapshot);
    double now() const;

    // 1. hooks (onKitChanged is declared above)
    Hooks hooks;

    // 2. kit list cache
    std::vector<DeviceProfiles::DeviceProfile> kitList;
    std::optional<uint64_t> kitListRevision;

    // 3. the draft
    DeviceProfiles::DeviceProfile editedKit;
    DeviceProfiles::DeviceProfile draft;
    std::optional<DeviceProfiles::DeviceProfile> selectedKit;
    juce::String baseRevision;
    juce::String activeKitIdAtLoad;
    juce::StringArray savedSignature;

    // 4. mode
    int libraryMode = 0;

    // 5. the library view
    DeviceProfileBrowser browser;

    // 6. labels and controls
    juce::Label titleLabel;
    juce::Label channelLabel;
    juce::Label instructionsLabel;
    juce::Label statusLabel;
    juce::Label soundsHeaderLabel;
    juce::Label capturePromptLabel;
    juce::Label instrumentsLabel;
    std::unique_ptr<DraftNameEditor> kitNameEditor;
    juce::Label soundsLabel;
    std::unique_ptr<AddSoundRow> addSoundRow;
    juce::Component soundListContent;
    ostrel::SmoothViewport soundListViewport { "profile-variants" };
    std::unique_ptr<IconButton> undoButton, redoButton;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<AuditionKeyboard> auditionKeyboard;
    std::vector<std::unique_ptr<RowControls>> rows;
    juce::TextButton newKitButton { "+ New kit" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton closeButton { "Close" };
    juce::TextButton loadKitButton { "Load kit" };
    juce::TextButton editKitButton { "Edit kit" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton octaveDownButton { "<" }, octaveUpButton { ">" };
    std::unique_ptr<KitTooltipWindow> tooltipWindow;

    // 7. editing state
    std::vector<std::unique_ptr<SoundCard>> soundCards;   // a pool that only grows
    int soundNameEditIndex = -1;
    int captureVariant = -1;
    std::array<bool, 6> noteOverrideActive {};
    std::array<int, 6> noteOverrideNote {};
    std::array<int, 6> noteOverrideChannel {};
    int keyboardLowestNote = 36;
    int captureRow = -1;
    uint64_t captureToken = 0;
    int selectedRow = 0;
    bool isNewKit = false;
    bool saveConflict = false;     // the store refused an overwrite: the next Save creates a kit
    bool refreshing = false;
    std::vector<KitEditSnapshot> editHistory;
    int editHistoryIndex = 0;
    bool loadingDraft = false;
    bool coalescingEdit = false;
    bool lastEditCoalesced = false;
    std::vector<juce::Component::SafePointer<juce::TextButton>> themedButtons;
    std::vector<juce::Component::SafePointer<juce::Label>> themedLabels;
    bool statusIsError = false;
    std::vector<QuestionButton> questionButtons;   // of the question being asked

    // activity display
    juce::String keyboardDescription;
    std::array<int, 128> lastNoteOnCount {};
    std::array<double, 128> litUntil {};
    int lastActivitySequence = 0;

    // fonts of the note chips, made once (making one parses the typeface again)
    juce::Font chipFont, chipBoldFont;

    // hover
    int hoveredNote = -1, hoveredRow = -1, hoveredCard = -1;

    // remembered by resized for paint
    juce::Rectangle<int> nameBand, instrumentsArea, soundsArea;
    std::array<juce::Rectangle<int>, 6> rowAreas;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceProfileOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileOverlay)
};
