#pragma once

#include <array>
#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/model/SongMode.h"
#include "editor/AutoAdvanceButton.h"
#include "editor/ChainNameOverlay.h"
#include "editor/ConfirmationOverlay.h"
#include "editor/ChainCommands.h"
#include "editor/DrumGridComponent.h"
#include "editor/EditorDisplay.h"
#include "editor/EditorHelp.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/InstrumentRowComponent.h"
#include "editor/JsonProjectLoader.h"
#include "editor/KnobGesture.h"
#include "editor/KnobSlider.h"
#include "editor/PatternDragGhost.h"
#include "editor/PatternBrowserController.h"
#include "editor/PlayheadFollower.h"
#include "editor/ProjectEditSession.h"
#include "editor/SectionCommands.h"
#include "editor/StatusLineModel.h"
#include "overlays/DeviceProfileOverlay.h"
#include "overlays/SongJsonOverlay.h"
#include "editor/RowExportButton.h"
#include "editor/SectionStripComponent.h"
#include "editor/SongRowComponent.h"
#include "editor/SongRowStripDrag.h"
#include "kit/services/MidiFileSaveController.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"
#include "kit/theme/ThemeAttachment.h"
#include "kit/ui/BrandTitle.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/SmoothViewport.h"

class KadroAudioProcessor;
class EditorProjectLibrary;

/** The plug-in's window: the pattern of the active section in a six-row step grid with the
    row headers, the four feel knobs, the row mutes and the kit button, on a 960 x 518
    canvas that one transform scales to the window.

    Edits go straight into the processor's patternEngine; each recorded edit writes the live
    pattern into the active chain slot and asks the audio thread to reload it, so the next
    block plays it. The edit state, Write, Revert and undo live in ProjectEditSession; the
    status line's priorities in StatusLineModel; the keys in EditorShortcuts. This class
    wires them to the controls, one concern a file (KadroAudioProcessorEditor*.cpp; the
    constructor in KadroAudioProcessorEditor.cpp lists the parts).

    Thread: message only. Hosts may open and close it at any time; nothing outside keeps
    a pointer to it.
*/
class KadroAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  private juce::Timer
{
public:
    using EditorButtonLookAndFeel = ::EditorButtonLookAndFeel;
    using FillModeButtonLookAndFeel = ::FillModeButtonLookAndFeel;
    using SpeedSliderLookAndFeel = ::SpeedSliderLookAndFeel;
    using AutoAdvanceButton = ::AutoAdvanceButton;
    using PatternDragGhost = ::PatternDragGhost;

    static constexpr int logicalWidth = 960;
    static constexpr int logicalHeight = 518;

    explicit KadroAudioProcessorEditor (KadroAudioProcessor& processor);
    ~KadroAudioProcessorEditor() override;

    /** Holds every control of the canvas, so one transform scales them all. */
    class ContentWrapper : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void resized() override;

        KadroAudioProcessorEditor* owner = nullptr;
    };

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override {}
    /** The shortcuts (EditorShortcuts); while the kit overlay is open it gets every key. */
    bool keyPressed (const juce::KeyPress& key) override;

    using ChainNameOverlay = ::ChainNameOverlay;
    using ConfirmationOverlay = ::ConfirmationOverlay;
    using Clock = ProjectEditSession::Clock;

    void layoutContent();
    void paintBody (juce::Graphics& g);
    void applyThemeColours();

    //==============================================================================
    // Project edits (see ProjectEditSession; these forward to it)

    ProjectEditSession& getEditSession() noexcept              { return editSession; }
    void beginProjectEdit()                                    { editSession.beginProjectEdit(); }
    void commitGridToActiveSlot()                              { editSession.commitGridToActiveSlot(); }
    void pushSectionSettings()                                 { editSession.pushSectionSettings(); }
    void refreshProjectEditState()                             { editSession.refreshProjectEditState(); }
    void commitGridIfEdited()                                  { editSession.commitGridIfEdited(); }
    void recordGridEdit()                                      { editSession.recordGridEdit(); }
    void pushHistorySnapshot()                                 { editSession.pushHistorySnapshot(); }
    void setProjectEdited (bool edited, bool resetHistory)     { editSession.setProjectEdited (edited, resetHistory); }
    void ensureChainNotEmpty()                                 { editSession.ensureChainNotEmpty(); }
    bool selectChainSlot (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)
    {
        return editSession.selectChainSlot (slot, updateSectionParameter, keepEdits, resetHistory, keepFill);
    }
    bool isProjectDirty()                                      { return editSession.isProjectDirty(); }
    void markProjectSaved()                                    { editSession.markProjectSaved(); }
    /** Write: "Status: Project changes written". */
    void writeProjectChanges();
    /** Revert; with showStatus "Status: Project changes reverted". */
    void revertProjectChanges (bool showStatus);
    /** After the project was replaced from outside: the session adopts the processor's edit
        state, then every view refreshes; the replacement counts as seen by the timer. */
    void refreshAfterProjectChange();
    /** Ctrl+Z / Ctrl+Shift+Z; false when there is nothing to undo or redo. */
    bool undo();
    bool redo();

    //==============================================================================
    // Status line

    /** Chooses what the status line shows now (the timer does it every tick). */
    void updateStatusLine();
    /** A transient message held for 2000 ms. */
    void showTransientStatus (const juce::String& text, juce::Colour colour);
    /** The same for project commands; isError colours nothing here (the caller chose the
        colour) but reaches the project library overlay when there is one. */
    void showStatus (const juce::String& text, juce::Colour colour, bool isError);
    /** Green, peach or red made readable on the status panel. */
    static juce::Colour statusColour (juce::String role);

    //==============================================================================
    // Dialogs

    ChainNameOverlay& getChainNameOverlay() noexcept           { return chainNameOverlay; }
    ConfirmationOverlay& getConfirmationOverlay() noexcept     { return confirmationOverlay; }
    /** The kit editor's questions, asked on the confirmation overlay (1 confirms, 0 not). */
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult);
    /** True while any overlay or dialog of the editor shows: hints, follow and keys wait. */
    bool isAnyOverlayVisible() const;
    /** The theme picker floats over the canvas: it takes the keys as a dialog does. */
    bool isThemePickerOpen();
    /** The visible dialog in front that takes the keys reaching the editor (the kit overlay,
        the welcome card and the project panels have their own routes); null when none. */
    juce::Component* frontDialog();

    //==============================================================================
    // The song row and its commands

    ChainCommands& getChainCommands() noexcept                 { return *chainCommands; }
    PatternBrowserController& getPatternBrowser() noexcept     { return *patternBrowser; }
    SectionCommands& getSectionCommands() noexcept             { return *sectionCommands; }
    SongRowComponent& getSongRow() noexcept                    { return songRow; }
    juce::Viewport& getSongViewport() noexcept                 { return songViewport; }

    //==============================================================================
    // The section strip, the playheads and the drag ghost

    SectionStripComponent& getSectionStrip() noexcept          { return sectionStrip; }
    AutoAdvanceButton& getAutoAdvanceButton() noexcept         { return autoAdvanceButton; }
    PatternDragGhost& getDragGhost() noexcept                  { return dragGhost; }
    /** The strip shows the engine's project again; the processor's section name follows. */
    void refreshSectionViews();
    /** Every view shows the processor's song, selected slot and edit again, as an editor
        freshly opened on it shows them: the song row (chain, selection, modified marks),
        Write and Revert (dimmed while no edit is open), the strip and the instrument rows. The edit session and the commands call it after
        each change; it changes nothing but the views, and a view whose model did not move
        is left alone (a drag on it goes on). */
    void refreshViews();
    /** The song row's and the strip's playheads from the last block, moved on to now. */
    void updatePlayheads();
    /** Places the ghost of a song-row pattern dragged over the strip. */
    void positionDragGhost (const Kadro::PatternData& pattern, juce::Point<int> screenPosition, const SectionDropTarget& target);
    void hideDragGhost();
    /** Tests: the high-resolution millisecond clock the playheads extrapolate with. */
    void setPlayheadClockForTesting (std::function<double()> hiResClock) { playheadClock = std::move (hiResClock); }

    //==============================================================================
    // Header controls

    void updateKitButtonText();
    /** The kit button: opens the kit library over the canvas unless it is open already. */
    void openKitLibrary();
    void updateParameterLabels();
    void updateMuteIcons();
    void syncFillButton();
    /** The hidden Fill button: chaotic fill on or off, recorded as an edit. */
    void toggleFill();
    /** The hidden Reset button: the grid goes back to the pattern as loaded. */
    void resetPattern();
    /** The hidden octave buttons: the engine limits the offset to -4..4. */
    void shiftOctave (int delta);
    /** "Oct: +1" or "Oct: -3". */
    static juce::String octaveText (int offset);

    /** "Robot", "Tight", "Human", "Loose" or "Drunk"; each bound belongs to the higher name. */
    static juce::String humanizeName (float value);
    /** value x 100, rounded half to even, and "%". */
    static juce::String percentText (float value);
    static juce::String speedText (double value);
    /** The drift knob's colour: accent toward peach by the value. */
    static juce::Colour driftColour (double value);
    /** The chaos knob's colour: highlight toward peach up to 0.65, then peach toward red. */
    static juce::Colour chaosColour (double value);

    //==============================================================================
    // MIDI clips out of the editor

    /** "Save to Disk" of an export button: the prepared file through the save dialog, which
        suggests suggestedName. */
    void onMidiSaveRequested (const juce::File& file, const juce::String& description, const juce::String& suggestedName);
    /** "Status: " + text in red or green for 2 s. */
    void showMidiExportStatus (const juce::String& text, bool isError);
    void updateVoiceExportToggle();
    /** Replaces the save dialogs (tests); an empty back end means the system's. */
    void setMidiSaveBackend (ostrel::MidiFileSaveController::Backend backend);

    //==============================================================================
    // Project JSON

    /** The "{}" button: the project as a sections document in the JSON panel. */
    void showProjectJson();
    juce::TextButton& getJsonButton() noexcept                 { return jsonButton; }
    SongJsonOverlay& getSongJsonOverlay() noexcept             { return *songJsonOverlay; }
    JsonProjectLoader& getJsonLoader() noexcept                { return *jsonLoader; }

    //==============================================================================
    // Support form and welcome card

    /** The help panel's support request: the form over the whole canvas, reply address empty. */
    void openSupportDialog();
    /** The consent the user gave: a heartbeat is asked for when it is on. */
    void telemetryConsentChosen (bool consent);

    //==============================================================================
    // For tests and tools: the canvas and its controls.
    ContentWrapper& getContent() noexcept                      { return contentWrapper; }
    DrumGridComponent& getGrid() noexcept                      { return grid; }
    InstrumentRowComponent& getInstrumentRow (int row)         { return *instrumentRows[row]; }
    juce::DrawableButton& getMuteButton (int row)              { return *muteButtons[row]; }
    juce::Slider& getKnob (const juce::String& parameterId);
    juce::Label& getKnobValueLabel (const juce::String& parameterId);
    juce::TextButton& getKitButton() noexcept                  { return kitButton; }
    DeviceProfileOverlay& getKitOverlay() noexcept             { return *kitOverlay; }
    ostrel::SupportDialog& getSupportDialog() noexcept         { return *supportDialog; }
    ostrel::WelcomeDialog& getWelcomeDialog() noexcept         { return *welcomeDialog; }
    juce::TextButton& getFillButton() noexcept                 { return *fillButton; }
    juce::TextButton& getWriteButton() noexcept                { return *writeButton; }
    juce::TextButton& getRevertButton() noexcept               { return *revertButton; }
    juce::TextButton& getResetButton() noexcept                { return *resetButton; }
    juce::TextButton& getRecentPresetsButton() noexcept        { return *recentPresetsButton; }
    juce::Label& getOctaveLabel() noexcept                     { return octaveLabel; }
    /** Tests and tools: the clock behind the status line, knob bursts and the unsaved poll. */
    void setClockForTesting (Clock clock);
    const juce::String& getHoverHint() const noexcept          { return hoverHint; }
    juce::Label& getStatusLabel() noexcept                     { return statusLabel; }
    ostrel::BrandTitle& getBrandTitle() noexcept               { return brandTitle; }
    RowExportButton& getRowExportButton (int row)              { return *rowExportButtons[row]; }
    RowExportButton& getAllRowsExportButton() noexcept         { return *allRowsExportButton; }
    juce::DrawableButton& getVoiceExportToggle() noexcept      { return *voiceExportToggle; }
    EditorDisplay& getDisplay() noexcept                       { return *display; }
    EditorHelp& getHelp() noexcept                             { return *help; }
    EditorProjectLibrary& getProjectLibrary() noexcept         { return *projectLibrary; }
    /** How many timer ticks have run: tests wait for ticks, not for time. */
    uint64_t getTickCount() const noexcept                     { return ticks; }
    /** 1 speaker, 2 muted, 0 none yet. */
    int getMuteIconState (int row) const                       { return muteIconStates[(size_t) row]; }

private:
    struct Knob
    {
        explicit Knob (const char* id) : parameterId (id) {}

        const char* parameterId;
        KnobSlider slider;
        juce::Label caption, value;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // The parts, each built and wired in its own file (the constructor lists them).
    std::unique_ptr<juce::TextButton> makeHeaderButton (const juce::String& text, bool visible);
    void buildPatternButtons();
    void buildPatternRows();
    void buildOctaveButtons();
    void buildKitButton();
    void buildJsonButton();
    void buildExportButtons();
    void buildStatusLine();
    void buildKnobs();
    void buildSongPanel();
    void buildSectionStrip();
    void buildSongRow();
    void buildSectionCommands();
    /** A reopened editor continues the processor's open edit; the first takes the song as saved. */
    void continueProcessorEdit();
    void buildOverlays();
    void buildJsonPanel();
    void buildStripDrag();

    void timerCallback() override;
    void followPlayhead();
    bool keyToFrontDialog (const juce::KeyPress& key);
    uint32_t now() const                                       { return clock(); }
    void buildKnob (Knob& knob, const juce::String& captionText);
    void knobChanged (Knob& knob);
    /** The row headers read their pattern and kit again. */
    void rebuildRowHeaders();
    void showStatusLine (const juce::String& text, juce::Colour colour);
    void setStatusLine (juce::Rectangle<int> bounds, const juce::String& text, juce::Colour colour);
    void showCommandStatus (const juce::String& text, ChainCommands::StatusKind kind);
    /** The commands' questions: the confirmation overlay and the name dialog. */
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& button,
                       std::function<void()> confirmed);
    void askForName (const juce::String& title, const juce::String& button, const juce::String& label,
                     const juce::String& name, std::function<void (const juce::String&)> entered,
                     std::function<NameRule (const juce::String&)> check);
    float parameterValue (const char* id, float neutral) const;
    juce::String hintFor (juce::Component* control);

    /** Sets this plug-in's accent (teal) on the process-wide theme; true. */
    static bool useTealAccent();

    // The accent is set before anything reads a colour; the attachment applies the stored
    // theme and calls applyThemeColours on every change.
    const bool tealAccent = useTealAccent();
    ostrel::ThemeAttachment themeAttachment { *this, "OSTREL/Kadro" };

    // look-and-feels outlive every component that uses them
    EditorButtonLookAndFeel editorButtonLookAndFeel;
    SpeedSliderLookAndFeel speedSliderLookAndFeel;
    FillModeButtonLookAndFeel fillModeButtonLookAndFeel;

    KadroAudioProcessor& kadroProcessor;
    std::unique_ptr<ostrel::KeyboardFocusMouseListener> focusMouseListener;
    ostrel::KeyboardNavigationFocus::Tracker focusTracker { *this };
    ostrel::BrandTitle brandTitle { "Kadro" };

    juce::OwnedArray<InstrumentRowComponent> instrumentRows;
    DrumGridComponent grid;
    std::unique_ptr<juce::TextButton> fillButton;
    std::unique_ptr<juce::Drawable> speakerIcon, mutedIcon;
    std::array<int, 6> muteIconStates {};
    juce::OwnedArray<juce::DrawableButton> muteButtons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachments;
    juce::TextButton kitButton;
    juce::TextButton jsonButton { "{}" };
    std::unique_ptr<ostrel::MidiFileSaveController> midiSaveController;
    juce::OwnedArray<RowExportButton> rowExportButtons;
    std::unique_ptr<RowExportButton> allRowsExportButton;
    std::unique_ptr<juce::DrawableButton> voiceExportToggle;
    std::unique_ptr<juce::Drawable> showExportsIcon, hideExportsIcon;
    bool showVoiceExports = false;                       // per-row exports instead of the mutes
    juce::Label statusLabel;
    juce::String hoverHint;
    StatusLineModel statusModel;
    KnobGesture knobGesture;
    PlayheadFollower follower;
    Clock clock;

    std::unique_ptr<juce::TextButton> writeButton, revertButton, recentPresetsButton, resetButton, octaveUpButton, octaveDownButton;
    juce::Label octaveLabel;

    juce::Rectangle<int> headerSeparator, songPanel, gridPanel, slidersPanel, outputsPanel, statusPanel, statusRect;
    int fillButtonState = -1;

    Knob humanize { "humanize" }, drift { "drift" }, speed { "speed" }, chaos { "chaos" };
    juce::Label sectionsLabel, patternsLabel;

    ProjectEditSession editSession;
    uint64_t lastProjectChangeCount = 0, lastKitChangeCount = 0;
    int displayedSection = -1;
    uint64_t ticks = 0;

    ostrel::SmoothViewport songViewport;
    SongRowComponent songRow;
    std::unique_ptr<ChainCommands> chainCommands;
    std::unique_ptr<SectionCommands> sectionCommands;
    std::unique_ptr<JsonProjectLoader> jsonLoader;

    AutoAdvanceButton autoAdvanceButton;
    SectionStripComponent sectionStrip;
    PatternDragGhost dragGhost;
    std::unique_ptr<SongRowStripDrag> stripDrag;
    std::function<double()> playheadClock;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    ContentWrapper contentWrapper;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    std::unique_ptr<DeviceProfileOverlay> kitOverlay;     // a hidden child of the canvas until opened
    std::unique_ptr<SongJsonOverlay> songJsonOverlay;      // hidden until "{}"; its callbacks reach jsonLoader
    std::unique_ptr<EditorHelp> help;                      // "?" and the help panel
    std::unique_ptr<EditorProjectLibrary> projectLibrary;  // "Projects", its panel and question
    std::unique_ptr<EditorDisplay> display;                // scale and rendering
    std::unique_ptr<ostrel::SupportDialog> supportDialog; // hidden children of the canvas
    std::unique_ptr<ostrel::WelcomeDialog> welcomeDialog;
    ChainNameOverlay chainNameOverlay;
    ConfirmationOverlay confirmationOverlay;
    std::unique_ptr<PatternBrowserController> patternBrowser;   // its overlay is a hidden child of the canvas

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadroAudioProcessorEditor)
};
