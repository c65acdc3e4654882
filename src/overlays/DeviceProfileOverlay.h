#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/HostMidiNoteActivity.h"
#include "data/DeviceProfile.h"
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

    // Kits: selection, switching, the discard question, deleting
    void selectKit (const juce::String& id);
    void requestKitSwitch (const juce::String& id, bool openForEditing);
    void confirmDiscardChanges (std::function<void()> continuation);
    void deleteKit();
    void performDelete (const juce::String& id, const juce::String& revision);
    const DeviceProfiles::DeviceProfile* getSelectedKit() const;
    const DeviceProfiles::DeviceProfile& getEditedKit() const   { return editedKit; }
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
    juce::StringArray kitEditSignature() const;
    KitEditSnapshot makeEditSnapshot() const;
    void recordEdit();
    void cancelCapture (bool report);
    void releaseHeldNote();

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

    static constexpr int libraryPanelHeight = 420;
    static constexpr int editingPanelHeight = 506;
    static constexpr int panelWidth = 800;

private:
    juce::Rectangle<int> panelBounds() const;
    void onCloseClicked();
    void clearNoteOverridesEverywhere();
    void resetActivity();
    static juce::String rowName (int row, const juce::String& soundName);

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
    juce::Viewport soundListViewport { "profile-variants" };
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
    int soundNameEditIndex = -1;
    int captureVariant = -1;
    std::array<bool, 6> noteOverrideActive {};
    std::array<int, 6> noteOverrideNote {};
    std::array<int, 6> noteOverrideChannel {};
    int heldAuditionNote = -1;
    int keyboardLowestNote = 36;
    int captureRow = -1;
    uint64_t captureToken = 0;
    int selectedRow = 0;
    bool isNewKit = false;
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

    // remembered by resized for paint
    juce::Rectangle<int> nameBand, instrumentsArea, soundsArea;
    std::array<juce::Rectangle<int>, 6> rowAreas;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceProfileOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileOverlay)
};

//==============================================================================
/** The kit name field: Ctrl+Z and Ctrl+Shift+Z step the kit's history, not the field's. */
class DeviceProfileOverlay::DraftNameEditor : public juce::TextEditor
{
public:
    std::function<bool (const juce::KeyPress&)> onHistoryKey;
    bool keyPressed (const juce::KeyPress& key) override;
};

/** A MIDI note shown as a small chip. */
class DeviceProfileOverlay::NoteChip : public juce::Label
{
public:
    bool isDefault = false;
    bool isHovered = false;
};

/** An icon button of the kit editor: 0 undo, 1 redo, 2 set default, 3 play, 4 record, 5 remove. */
class DeviceProfileOverlay::IconButton : public juce::TextButton
{
public:
    explicit IconButton (int iconKind) : kind (iconKind) {}
    const int kind;
};

/** The last entry of the sound list: adds a sound by recording a note. */
class DeviceProfileOverlay::AddSoundRow : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
};

/** An instrument row's button in the editing view. */
class DeviceProfileOverlay::SoundSelectButton : public juce::TextButton
{
};

/** The on-screen keyboard under the sound list. */
class DeviceProfileOverlay::AuditionKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit AuditionKeyboard (juce::MidiKeyboardState& state)
        : juce::MidiKeyboardComponent (state, juce::MidiKeyboardComponent::horizontalKeyboard) {}
};

/** The controls of one instrument row in the editing view. */
struct DeviceProfileOverlay::RowControls
{
    juce::Label noteCountLabel;
    NoteChip overflowChip;
    std::array<std::unique_ptr<NoteChip>, 128> noteChips;
    std::vector<int> notes;
    int defaultNote = -1;
    juce::TextEditor soundNameEditor;    // never shown: the default sound's name
    juce::TextEditor midiNoteEditor;     // never shown: the default sound's note
    juce::ComboBox channelBox;
    SoundSelectButton selectButton;
    juce::TextButton auditionButton { juce::String::fromUTF8 ("\xe2\x96\xb6") };
};

/** The overlay's tooltips: only undo, redo and save pop up, and only while editing. */
class DeviceProfileOverlay::KitTooltipWindow : public juce::TooltipWindow
{
public:
    explicit KitTooltipWindow (DeviceProfileOverlay& owner);
    ~KitTooltipWindow() override;

    juce::String getTipFor (juce::Component& component) override;

    class TooltipLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    };

    void applyTheme();

private:
    DeviceProfileOverlay& owner;
    TooltipLookAndFeel lookAndFeel;
};
