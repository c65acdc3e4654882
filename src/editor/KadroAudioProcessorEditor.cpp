#include "editor/KadroAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PatternComparisons.h"
#include "core/SpeedTable.h"
#include "core/SupportSnapshot.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/EditorShortcuts.h"
#include "editor/PlayheadProgress.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/BrandTitlePainter.h"
#include "editor/EmbeddedFonts.h"
#include "editor/ServiceDialogs.h"
#include "overlays/KitOverlayHooks.h"
#include "kit/platform/AtomicFile.h"
#include "kit/services/MidiExportFolder.h"

namespace
{
    constexpr const char* muteNames[] { "Kick", "Snare", "Drum 1", "Drum 2", "Closed Hat", "Open Hat" };

    // 24 x 24 icons whose one path is filled with "{fill}".
    constexpr const char* speakerSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M3 9h4l5-4.5v15L7 15H3z M15.5 7.6l1.3-1.4a8.2 8.2 0 0 1 0 11.6l-1.3-1.4a6.2 6.2 0 0 0 0-8.8z"/></svg>)";
    // The voice-export toggle: an upward chevron to show the row exports, a bar to hide them.
    constexpr const char* showExportsSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M12 7l6.7 6.7-1.4 1.4L12 9.8l-5.3 5.3-1.4-1.4z"/></svg>)";
    constexpr const char* hideExportsSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M5 11h14v2H5z"/></svg>)";
    constexpr const char* mutedSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M3 9h4l5-4.5v15L7 15H3z M15.5 7.6l1.3-1.4a8.2 8.2 0 0 1 0 11.6l-1.3-1.4a6.2 6.2 0 0 0 0-8.8z M3.4 2l18.6 18.6-1.4 1.4L2 3.4z"/></svg>)";

    std::unique_ptr<juce::Drawable> makeIconFromSvg (const char* svg, juce::Colour fill)
    {
        const auto text = juce::String (svg).replace ("{fill}", "#" + fill.toDisplayString (false));
        if (const auto xml = juce::parseXML (text))
            return juce::Drawable::createFromSVG (*xml);
        return {};
    }

    /** Round half to even, as the knob labels count percent. */
    int roundHalfEven (double value)
    {
        return (int) std::nearbyint (value);
    }
}

//==============================================================================
void KadroAudioProcessorEditor::ContentWrapper::paint (juce::Graphics& g)
{
    if (owner != nullptr)
        owner->paintBody (g);
}

void KadroAudioProcessorEditor::ContentWrapper::resized()
{
    if (owner != nullptr)
        owner->layoutContent();
}

bool KadroAudioProcessorEditor::useTealAccent()
{
    ostrel::theme::current().accentRole = ostrel::theme::Role::teal;
    ostrel::theme::refreshAccent();
    return true;
}

//==============================================================================
KadroAudioProcessorEditor::KadroAudioProcessorEditor (KadroAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      kadroProcessor (p),
      grid (p),
      clock ([] { return juce::Time::getMillisecondCounter(); }),
      editSession (p, [this] { return now(); })
{
    editSession.hooks.refreshPatternViews = [this]
    {
        for (auto* header : instrumentRows)
        {
            header->rebuild();
            header->repaint();
        }
        syncFillButton();
        grid.repaint();
    };

    ostrel::theme::applyPaletteToLookAndFeel (editorButtonLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (speedSliderLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (fillModeButtonLookAndFeel);
    setLookAndFeel (&editorButtonLookAndFeel);
    setWantsKeyboardFocus (true);
    // so the editor's keys work after any click, except into a text field
    focusMouseListener = std::make_unique<ostrel::KeyboardFocusMouseListener> (*this);
    addMouseListener (focusMouseListener.get(), true);
    brandTitle.onPaint = paintBrandTitle;
    addAndMakeVisible (brandTitle);

    fillButton = std::make_unique<juce::TextButton> ("Fill");
    addChildComponent (*fillButton);
    fillButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    fillButton->addMouseListener (this, false);
    fillButton->setLookAndFeel (&fillModeButtonLookAndFeel);
    fillButton->setClickingTogglesState (false);
    fillButton->onClick = [this] { toggleFill(); };
    syncFillButton();

    const auto makeButton = [this] (const juce::String& text, bool visible)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->addMouseListener (this, false);
        addChildComponent (*button);
        button->setVisible (visible);
        return button;
    };

    recentPresetsButton = makeButton (juce::String::charToString ((juce::juce_wchar) 0x21ba), false);
    recentPresetsButton->onClick = [this]
    {
        if (chainCommands != nullptr)
            chainCommands->showRecentPresetsMenu (*recentPresetsButton);
    };

    resetButton = makeButton ("Reset", false);
    resetButton->onClick = [this] { resetPattern(); };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto* header = instrumentRows.add (new InstrumentRowComponent (row, p.patternEngine));
        addAndMakeVisible (header);
        header->onChange = [this] { recordGridEdit(); };

        auto* mute = muteButtons.add (new juce::DrawableButton ("Mute", juce::DrawableButton::ImageFitted));
        mute->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        mute->setClickingTogglesState (true);
        if (p.parameters.getParameter (ParameterIds::mutes[(size_t) row]) != nullptr)
            muteAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (p.parameters, ParameterIds::mutes[(size_t) row], *mute));
        mute->addMouseListener (this, false);
        addAndMakeVisible (mute);
    }

    addAndMakeVisible (grid);
    grid.addMouseListener (this, false);
    grid.onEdited = [this] { recordGridEdit(); };
    // the next tick puts the hint into the status line, which repaints itself
    grid.onHoverText = [this] (const juce::String& text) { hoverHint = text; };

    for (auto* header : instrumentRows)
        header->rebuild();

    addAndMakeVisible (kitButton);
    kitButton.setComponentID ("deviceProfileButton");
    kitButton.setTitle ("MIDI kit library");
    kitButton.setTooltip ("Browse MIDI kits, load an output mapping, or choose Edit kit to modify it");
    kitButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    kitButton.addMouseListener (this, false);
    updateKitButtonText();

    addAndMakeVisible (jsonButton);
    jsonButton.setComponentID ("jsonButton");
    jsonButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    jsonButton.addMouseListener (this, false);
    jsonButton.onClick = [this] { showProjectJson(); };

    updateMuteIcons();

    buildExportButtons();

    octaveUpButton = makeButton ("+", false);
    octaveDownButton = makeButton ("-", false);
    octaveUpButton->onClick = [this] { shiftOctave (1); };
    octaveDownButton->onClick = [this] { shiftOctave (-1); };
    addChildComponent (octaveLabel);
    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setText (octaveText (p.patternEngine.getOctaveOffset()), juce::dontSendNotification);

    addAndMakeVisible (statusLabel);
    statusLabel.setFont (EmbeddedFonts::font (12.5f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.addMouseListener (this, false);

    buildKnob (humanize, "HUMANIZE");
    buildKnob (drift, "DRIFT");
    buildKnob (speed, "SPEED");
    speed.slider.setLookAndFeel (&speedSliderLookAndFeel);
    buildKnob (chaos, "CHAOS");
    humanize.value.setText (humanizeName (parameterValue (humanize.parameterId, 0.0f)), juce::dontSendNotification);
    drift.value.setText (percentText (parameterValue (drift.parameterId, 0.0f)), juce::dontSendNotification);
    chaos.value.setText (percentText (parameterValue (chaos.parameterId, 0.0f)), juce::dontSendNotification);
    speed.value.setText (speedText (parameterValue (speed.parameterId, (float) defaultSpeedIndex)), juce::dontSendNotification);

    startTimerHz (30);

    for (auto* label : { &sectionsLabel, &patternsLabel })
    {
        addAndMakeVisible (*label);
        label->setFont (EmbeddedFonts::font (9.0f));
        label->setJustificationType (juce::Justification::centredRight);
    }
    sectionsLabel.setText ("SECTIONS", juce::dontSendNotification);
    patternsLabel.setText ("PATTERNS", juce::dontSendNotification);
    patternsLabel.addMouseListener (this, false);
    buildSectionStrip();

    writeButton = makeButton ("Write", true);
    revertButton = makeButton ("Revert", true);
    writeButton->onClick = [this] { writeProjectChanges(); };
    revertButton->onClick = [this] { revertProjectChanges (true); };

    // A reopened editor continues the processor's open edit and keeps its unsaved state;
    // only the first editor of a song takes the song as saved.
    buildSongRow();
    buildSectionCommands();
    ensureChainNotEmpty();
    editSession.editBaseline = kadroProcessor.dirtyBaseline;
    if (kadroProcessor.projectDirty && editSession.editBaseline.has_value())
        refreshProjectEditState();
    if (! kadroProcessor.projectRecord.hasSavedReference())
        markProjectSaved();
    else
        editSession.refreshUnsavedState();
    editSession.getHistory().reset (editSession.makeSnapshot());
    // an editor opened on a song shows it at once, not only after the first change
    refreshViews();

    addChildComponent (chainNameOverlay);
    addChildComponent (confirmationOverlay);

    // Everything built so far moves into the scaled canvas, keeping its visibility.
    contentWrapper.owner = this;
    addAndMakeVisible (contentWrapper);
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
        if (child != &contentWrapper)
            contentWrapper.addChildComponent (child);

    patternBrowser = std::make_unique<PatternBrowserController> (kadroProcessor, *chainCommands, editSession);
    patternBrowser->clearHovers = [this]
    {
        songRow.clearHover();
        sectionStrip.clearHover();
    };
    contentWrapper.addChildComponent (patternBrowser->getOverlay());

    // The kit overlay reaches the processor only through its hooks. Without a message box
    // of the editor's own it asks with its themed alert window.
    auto kitHooks = makeKitOverlayHooks (kadroProcessor);
    kitHooks.showMessageBox = [safe = juce::Component::SafePointer<KadroAudioProcessorEditor> (this)]
                              (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
    {
        if (safe != nullptr)
            safe->showMessageBox (options, std::move (onResult));
        else if (onResult)
            onResult (0);
    };
    kitOverlay = std::make_unique<DeviceProfileOverlay> (std::move (kitHooks));
    kitOverlay->onKitChanged = [this]
    {
        updateKitButtonText();
        for (auto* header : instrumentRows)
        {
            header->rebuild();
            header->repaint();
        }
        grid.repaint();
        editSession.getHistory().reset (editSession.makeSnapshot());   // undo never crosses a kit switch
    };
    contentWrapper.addChildComponent (*kitOverlay);
    kitButton.onClick = [this] { openKitLibrary(); };

    buildJsonPanel();

    help = std::make_unique<EditorHelp> (kadroProcessor, contentWrapper);
    help->getHelpButton().addMouseListener (this, false);

    supportDialog = ServiceDialogs::makeSupportDialog (kadroProcessor);
    projectLibrary = std::make_unique<EditorProjectLibrary> (*this, kadroProcessor, editSession, contentWrapper);
    projectLibrary->getProjectsButton().addMouseListener (this, false);

    supportDialog->getProjectSnapshot = [this] { return projectLibrary->makeSupportSnapshotJson(); };
    supportDialog->onClose = [this] { help->showHelpDialog(); };
    help->onSupportRequested = [this] { openSupportDialog(); };
    contentWrapper.addChildComponent (*supportDialog);

    welcomeDialog = ServiceDialogs::makeWelcomeDialog (kadroProcessor);
    welcomeDialog->onTelemetryConsentChanged = [this] (bool consent) { telemetryConsentChosen (consent); };
    welcomeDialog->onDismissed = [this] (bool)
    {
        help->showHelpDialog();
        layoutContent();
    };
    contentWrapper.addChildComponent (*welcomeDialog);

    // the ghost lies over everything and never takes the mouse
    contentWrapper.addChildComponent (dragGhost);
    SongRowStripDrag::Targets dropTargets;
    dropTargets.sendToSection = [this] (int slot, int section) { return chainCommands->sendPatternToSection (slot, section); };
    dropTargets.sendToNewSection = [this] (int slot, int at) { return chainCommands->sendPatternToNewSection (slot, at); };
    dropTargets.songPanel = [this] { return songPanel; };
    stripDrag = std::make_unique<SongRowStripDrag> (songRow, sectionStrip, dragGhost, contentWrapper, std::move (dropTargets));
    stripDrag->attach();

    setResizable (true, false);
    display = std::make_unique<EditorDisplay> (*this, contentWrapper);   // sets the size limits and aspect
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, getConstrainer());
    addAndMakeVisible (*resizer);

    applyThemeColours();
    themeAttachment.onThemeChanged = [this] { applyThemeColours(); };

    lastProjectChangeCount = kadroProcessor.projectChangeCounter.load();
    lastKitChangeCount = kadroProcessor.kitChangeCounter.load();
    displayedSection = kadroProcessor.patternEngine.getActiveSectionIndex();
    editSession.recordingEnabled = true;

    setSize (logicalWidth, logicalHeight);
    display->startUp();
    help->editorOpened();

    welcomeDialog->setBounds (0, 0, logicalWidth, logicalHeight);
    if (welcomeDialog->showIfDue())
        layoutContent();

    vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { updatePlayheads(); });
}

KadroAudioProcessorEditor::~KadroAudioProcessorEditor()
{
    kadroProcessor.onSelectSection = nullptr;   // first: a pick from another instance no longer reaches this editor
    vblank.reset();
    display.reset();                // detaches OpenGL, saves a pending scale
    midiSaveController->cancel();   // a dialog answer after this reaches nobody
    editSession.recordingEnabled = false;
    stopTimer();
    kitOverlay.reset();
    projectLibrary.reset();
    songJsonOverlay.reset();
    welcomeDialog.reset();
    supportDialog.reset();   // its request ends without reaching anyone
    removeMouseListener (focusMouseListener.get());
    setLookAndFeel (nullptr);
    speed.slider.setLookAndFeel (nullptr);
    fillButton->setLookAndFeel (nullptr);
    statusLabel.removeMouseListener (this);
    help.reset();
    resizer.reset();
}

void KadroAudioProcessorEditor::buildKnob (Knob& knob, const juce::String& captionText)
{
    addAndMakeVisible (knob.slider);
    knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if (kadroProcessor.parameters.getParameter (knob.parameterId) != nullptr)
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (kadroProcessor.parameters, knob.parameterId, knob.slider);

    knob.slider.onValueChange = [this, &knob] { knobChanged (knob); };
    // one undo step per drag; wheel and key bursts end in the timer
    knob.slider.onDragEnd = [this, &knob]
    {
        if (! knob.slider.isHandlingWheel() && knobGesture.dragEnded())
            pushHistorySnapshot();
    };
    knob.slider.addMouseListener (this, false);

    addAndMakeVisible (knob.caption);
    knob.caption.setText (captionText, juce::dontSendNotification);
    knob.caption.setFont (EmbeddedFonts::font (11.0f));
    knob.caption.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (knob.value);
    knob.value.setFont (EmbeddedFonts::font (11.0f, true));
    knob.value.setJustificationType (juce::Justification::centredRight);
}

float KadroAudioProcessorEditor::parameterValue (const char* id, float neutral) const
{
    if (const auto* value = kadroProcessor.parameters.getRawParameterValue (id))
        return value->load();
    return neutral;
}

juce::Slider& KadroAudioProcessorEditor::getKnob (const juce::String& id)
{
    for (auto* knob : { &humanize, &drift, &speed, &chaos })
        if (id == knob->parameterId)
            return knob->slider;
    jassertfalse;
    return humanize.slider;
}

juce::Label& KadroAudioProcessorEditor::getKnobValueLabel (const juce::String& id)
{
    for (auto* knob : { &humanize, &drift, &speed, &chaos })
        if (id == knob->parameterId)
            return knob->value;
    jassertfalse;
    return humanize.value;
}

//==============================================================================
// Knob texts and colours

juce::String KadroAudioProcessorEditor::humanizeName (float value)
{
    if (value < 0.15f) return "Robot";
    if (value < 0.4f)  return "Tight";
    if (value < 0.6f)  return "Human";
    if (value < 0.85f) return "Loose";
    return "Drunk";
}

juce::String KadroAudioProcessorEditor::percentText (float value)
{
    return juce::String (roundHalfEven ((double) value * 100.0)) + "%";
}

juce::String KadroAudioProcessorEditor::speedText (double value)
{
    const auto index = std::clamp ((int) std::round (value), 0, (int) SpeedTable.size() - 1);   // half away from zero
    return SpeedTable[(size_t) index].label;
}

juce::Colour KadroAudioProcessorEditor::driftColour (double value)
{
    return ostrel::theme::current().accent.interpolatedWith (ostrel::theme::current().peach, (float) std::clamp (value, 0.0, 1.0));
}

juce::Colour KadroAudioProcessorEditor::chaosColour (double value)
{
    const auto& p = ostrel::theme::current();
    if (value < 0.0)
        return ostrel::theme::highlightColour();

    const double v = std::min (value, 1.0);
    if (v < 0.65)
        return ostrel::theme::highlightColour().interpolatedWith (p.peach, (float) (v / 0.65));
    return p.peach.interpolatedWith (p.red, (float) ((v - 0.65) / 0.35));
}

void KadroAudioProcessorEditor::knobChanged (Knob& knob)
{
    const auto& p = ostrel::theme::current();
    const double v = knob.slider.getValue();
    const auto applyAccent = [&p] (Knob& k, juce::Colour c)
    {
        k.slider.setColour (juce::Slider::rotarySliderFillColourId, c);
        k.slider.setColour (juce::Slider::thumbColourId, c);
        k.slider.setColour (juce::Slider::rotarySliderOutlineColourId, p.surface2);
        k.value.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (c, p.surface0, 4.5));
    };

    if (&knob == &humanize)
        knob.value.setText (humanizeName ((float) v), juce::dontSendNotification);
    else if (&knob == &speed)
        knob.value.setText (speedText (v), juce::dontSendNotification);
    else
    {
        knob.value.setText (percentText ((float) v), juce::dontSendNotification);
        applyAccent (knob, &knob == &drift ? driftColour (v) : chaosColour (v));
    }

    // Only the user's hand on the knob edits the project: host automation and the editor's
    // own loads move the knob without opening an edit or an undo step.
    if (knob.slider.isChangingFromUser() && ! editSession.suppressEditRecording && editSession.recordingEnabled)
    {
        editSession.recordSectionSettingsEdit (false);
        knobGesture.userChanged (now(), knob.slider.isBeingDragged());
    }
}

void KadroAudioProcessorEditor::updateParameterLabels()
{
    const juce::ScopedValueSetter<bool> quiet (editSession.suppressEditRecording, true);

    for (auto* knob : { &humanize, &drift, &speed, &chaos })
    {
        const float neutral = knob == &speed ? (float) defaultSpeedIndex : 0.0f;
        knob->slider.setValue (parameterValue (knob->parameterId, neutral), juce::dontSendNotification);
        knobChanged (*knob);
    }
}

//==============================================================================
// Header controls

void KadroAudioProcessorEditor::updateKitButtonText()
{
    const auto& engine = kadroProcessor.patternEngine;
    const auto kit = engine.findProfile (engine.getActiveProfileId());
    kitButton.setButtonText (kit.has_value() ? kit->name : juce::String ("Choose a MIDI kit"));
}

void KadroAudioProcessorEditor::updateMuteIcons()
{
    const auto& p = ostrel::theme::current();

    if (speakerIcon == nullptr)
        speakerIcon = makeIconFromSvg (speakerSvg, ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.mantle, 4.5));
    if (mutedIcon == nullptr)
        mutedIcon = makeIconFromSvg (mutedSvg, ostrel::theme::ensureContrast (p.red, p.surface1, 4.5));

    for (int row = 0; row < muteButtons.size() && row < numInstrumentRows; ++row)
    {
        const int wanted = parameterValue (ParameterIds::mutes[(size_t) row], 0.0f) > 0.5f ? 2 : 1;

        if (wanted == muteIconStates[(size_t) row])
            continue;

        muteIconStates[(size_t) row] = wanted;
        muteButtons[row]->setImages (wanted == 2 ? mutedIcon.get() : speakerIcon.get());
    }
}

void KadroAudioProcessorEditor::syncFillButton()
{
    if (fillButton == nullptr)
        return;

    auto& engine = kadroProcessor.patternEngine;
    const bool wanted = parameterValue (ParameterIds::fillMode, 0.0f) > 0.5f;
    bool on = engine.isChaoticFillOn();

    if (wanted != on)
    {
        if (! wanted)
            engine.setChaoticFill (false);
        else if (! engine.setChaoticFill (true))
            if (auto* fill = kadroProcessor.parameters.getParameter (ParameterIds::fillMode))
                fill->setValueNotifyingHost (0.0f);

        on = engine.isChaoticFillOn();
        recordGridEdit();
        grid.repaint();
    }

    const int state = on ? 2 : (engine.hasLivePattern() ? 1 : 0);

    if (state == fillButtonState)
        return;

    fillButtonState = state;
    fillButton->setToggleState (on, juce::dontSendNotification);

    const auto& p = ostrel::theme::current();
    const auto accent = ostrel::theme::current().accent;
    const auto set = [this] (juce::Colour button, juce::Colour buttonOn, juce::Colour text, juce::Colour outline)
    {
        fillButton->setColour (juce::TextButton::buttonColourId, button);
        fillButton->setColour (juce::TextButton::buttonOnColourId, buttonOn);
        fillButton->setColour (juce::TextButton::textColourOnId, text);
        fillButton->setColour (juce::TextButton::textColourOffId, text);
        fillButton->setColour (fillButtonOutlineColourId, outline);
    };

    if (state == 2)
        set (accent, accent, ostrel::theme::readableOnButtonStates (accent), accent);
    else if (state == 1)
        set (p.surface0, p.surface1, ostrel::theme::accentTextColour(), accent);
    else
        set (p.mantle, p.mantle, p.overlay0, p.surface2);

    fillButton->repaint();
}

//==============================================================================
// Timer and status

void KadroAudioProcessorEditor::timerCallback()
{
    if (const auto count = kadroProcessor.projectChangeCounter.load(); count != lastProjectChangeCount)
    {
        lastProjectChangeCount = count;
        refreshAfterProjectChange();
    }

    if (const auto count = kadroProcessor.kitChangeCounter.load(); count != lastKitChangeCount)
    {
        lastKitChangeCount = count;
        updateKitButtonText();

        for (auto* header : instrumentRows)
        {
            header->rebuild();
            header->repaint();
        }
    }

    if (kitOverlay != nullptr)
        kitOverlay->timerTick();

    if (projectLibrary != nullptr)
        projectLibrary->timerTick();

    editSession.pollUnsavedState();

    if (knobGesture.tick (now()))
        pushHistorySnapshot();

    autoAdvanceButton.setToggleState (kadroProcessor.isAutoAdvance(), juce::dontSendNotification);
    followPlayhead();
    updateStatusLine();
    updateMuteIcons();
    syncFillButton();
    displayedSection = kadroProcessor.patternEngine.getActiveSectionIndex();
    updatePlayheads();
    ++ticks;
}

bool KadroAudioProcessorEditor::isAnyOverlayVisible() const
{
    return (kitOverlay != nullptr && kitOverlay->isVisible())
        || (songJsonOverlay != nullptr && songJsonOverlay->isVisible())
        || (help != nullptr && help->getHelpComponent().isVisible())
        || (supportDialog != nullptr && supportDialog->isVisible())
        || (welcomeDialog != nullptr && welcomeDialog->isVisible())
        || (projectLibrary != nullptr && projectLibrary->isAnyOverlayVisible())
        || chainNameOverlay.isVisible()
        || confirmationOverlay.isVisible()
        || (patternBrowser != nullptr && patternBrowser->isOpen());
}

void KadroAudioProcessorEditor::updateStatusLine()
{
    const auto& p = ostrel::theme::current();
    StatusLineModel::Inputs in;
    in.overlayVisible = isAnyOverlayVisible();
    in.lastAssistantChangeMs = kadroProcessor.lastMcpChangeMs.load();
    in.projectEdited = kadroProcessor.projectDirty;
    if (in.overlayVisible)
    {
        hoverHint = {};   // hints never show over an overlay
        sectionStrip.clearHover();
        songRow.clearHover();
    }
    else
    {
        in.hoverHint = hoverHint;
        in.stripTip = sectionStrip.getTooltip();
        in.rowTip = songRow.getTooltip();
    }

    const auto line = statusModel.decide (in, now());
    const auto hint = ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5);

    switch (line.kind)
    {
        case StatusLineModel::Kind::held:
            showStatusLine (statusLabel.getText(), statusLabel.findColour (juce::Label::textColourId));
            break;
        case StatusLineModel::Kind::assistant:
            showStatusLine (line.text, statusColour ("green"));
            break;
        case StatusLineModel::Kind::projectEdited:
            showStatusLine (line.text, statusColour ("peach"));
            break;
        case StatusLineModel::Kind::hover:
        case StatusLineModel::Kind::stripTip:
        case StatusLineModel::Kind::rowTip:
            showStatusLine (line.text, hint);
            break;
        case StatusLineModel::Kind::empty:
            setStatusLine ({}, {}, hint);
            break;
    }
}

void KadroAudioProcessorEditor::showStatusLine (const juce::String& text, juce::Colour colour)
{
    setStatusLine (statusRect, text, colour);
}

void KadroAudioProcessorEditor::setStatusLine (juce::Rectangle<int> bounds, const juce::String& text, juce::Colour colour)
{
    // every tick sets the line again: each setter repaints only when its value changed
    statusLabel.setBounds (bounds);
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.setMouseCursor (juce::MouseCursor::NormalCursor);
    statusLabel.setTooltip ({});
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void KadroAudioProcessorEditor::showTransientStatus (const juce::String& text, juce::Colour colour)
{
    showStatusLine (text, colour);
    statusModel.hold (now());
}

void KadroAudioProcessorEditor::showStatus (const juce::String& text, juce::Colour colour, bool isError)
{
    showTransientStatus (text, colour);

    if (projectLibrary != nullptr)
        projectLibrary->setPanelStatus (text.fromFirstOccurrenceOf ("Status: ", false, false), isError);
}

juce::Colour KadroAudioProcessorEditor::statusColour (juce::String role)
{
    const auto& p = ostrel::theme::current();
    const auto base = role == "green" ? p.green : (role == "red" ? p.red : p.peach);
    return ostrel::theme::ensureContrast (base, p.surface0, 4.5);
}

void KadroAudioProcessorEditor::setClockForTesting (Clock newClock)
{
    clock = std::move (newClock);
}

void KadroAudioProcessorEditor::followPlayhead()
{
    auto& engine = kadroProcessor.patternEngine;
    PlayheadFollower::Inputs in;
    in.autoAdvance = kadroProcessor.isAutoAdvance();
    in.playing = kadroProcessor.playing.load();
    in.playingSection = kadroProcessor.sequencer.playingSection.load();
    in.playingPattern = kadroProcessor.sequencer.playingPattern.load();
    // never pull the project from under a gesture or a question (the edit would be lost or
    // land in another section)
    in.busy = isAnyOverlayVisible() || grid.isMouseButtonDown (true) || songRow.isMouseButtonDown (true)
           || sectionStrip.isMouseButtonDown (true);
    in.sectionCount = engine.getSectionCount();
    in.patternCount = [&engine] (int section) { return engine.getSectionPatternCount (section); };

    const auto pair = follower.step (in);
    if (! pair.has_value())
        return;

    const auto [section, slot] = *pair;
    commitGridIfEdited();

    if (! engine.selectSection (section))
        return;

    const bool edited = kadroProcessor.projectDirty;
    kadroProcessor.selectedPatternIndex = -1;
    kadroProcessor.selectedSongSlotIndex = slot;
    kadroProcessor.activeSectionName = engine.getSectionName (section);
    ensureChainNotEmpty();
    selectChainSlot (slot, false, edited, false, true);
}

//==============================================================================
// Project edits

void KadroAudioProcessorEditor::writeProjectChanges()
{
    editSession.writeProjectChanges();
    showTransientStatus ("Status: Project changes written", statusColour ("green"));
}

void KadroAudioProcessorEditor::revertProjectChanges (bool showStatusText)
{
    editSession.revertProjectChanges();

    if (showStatusText)
        showTransientStatus ("Status: Project changes reverted", statusColour ("peach"));
}

void KadroAudioProcessorEditor::refreshAfterProjectChange()
{
    lastProjectChangeCount = kadroProcessor.projectChangeCounter.load();
    editSession.refreshAfterProjectChange();
    if (patternBrowser != nullptr)
        patternBrowser->projectReplaced();

    updateParameterLabels();
    updateKitButtonText();
    updateMuteIcons();
    syncFillButton();

    for (auto* header : instrumentRows)
    {
        header->rebuild();
        header->repaint();
    }

    grid.repaint();
    layoutContent();
    editSession.getHistory().reset (editSession.makeSnapshot());
}

bool KadroAudioProcessorEditor::undo()
{
    if (! editSession.undo())
        return false;

    showTransientStatus ("Status: Pattern undone", ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    return true;
}

bool KadroAudioProcessorEditor::redo()
{
    if (! editSession.redo())
        return false;

    showTransientStatus ("Status: Pattern redone", ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    return true;
}

void KadroAudioProcessorEditor::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    confirmationOverlay.showMessageBox (options, std::move (onResult));
}

//==============================================================================
// Hidden header controls

void KadroAudioProcessorEditor::toggleFill()
{
    auto& engine = kadroProcessor.patternEngine;
    const bool wasOn = engine.isChaoticFillOn();
    auto* fill = kadroProcessor.parameters.getParameter (ParameterIds::fillMode);

    if (wasOn)
    {
        engine.setChaoticFill (false);
    }
    else if (! engine.setChaoticFill (true))
    {
        if (fill != nullptr)
            fill->setValueNotifyingHost (0.0f);
        showTransientStatus ("Fill needs an active pattern row", statusColour ("peach"));
        syncFillButton();
        return;
    }

    if (fill != nullptr)
        fill->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);

    recordGridEdit();
    syncFillButton();
    grid.repaint();
}

void KadroAudioProcessorEditor::resetPattern()
{
    kadroProcessor.patternEngine.resetLiveToReference();

    for (auto* header : instrumentRows)
        header->rebuild();

    syncFillButton();
    recordGridEdit();
    grid.repaint();
}

void KadroAudioProcessorEditor::shiftOctave (int delta)
{
    auto& engine = kadroProcessor.patternEngine;
    engine.setOctaveOffset (engine.getOctaveOffset() + delta);
    octaveLabel.setText (octaveText (engine.getOctaveOffset()), juce::dontSendNotification);
}

juce::String KadroAudioProcessorEditor::octaveText (int offset)
{
    return "Oct: " + juce::String (offset >= 0 ? "+" : "") + juce::String (offset);
}

juce::String KadroAudioProcessorEditor::hintFor (juce::Component* control)
{
    if (control == &kitButton)
        return "Browse MIDI kits, then choose Load kit or Edit kit";
    if (projectLibrary != nullptr && control == &projectLibrary->getProjectsButton())
        return "Save, load, or delete local projects";
    if (control == &jsonButton)
        return "Import or export project and pattern JSON";
    if (help != nullptr && control == &help->getHelpButton())
        return kadroProcessor.updateChecker.isUpdateAvailable() ? "Update available - open Help & Privacy" : "Open Help & Privacy dialog";
    if (control == &autoAdvanceButton)
        return "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first";
    if (control == writeButton.get())
        return "Write the edited section";
    if (control == revertButton.get())
        return "Revert the section changes";
    if (control == octaveUpButton.get())
        return "Shift all MIDI notes up one octave";
    if (control == octaveDownButton.get())
        return "Shift all MIDI notes down one octave";
    if (control == recentPresetsButton.get())
        return "Show last 10 recently used presets";
    if (control == resetButton.get())
        return "Reset pattern to original preset (undo all step edits)";
    if (control == &patternsLabel)
        return "Patterns form this section's chain: played left to right, including each pattern's repeats";
    if (control == &grid)
        return grid.getTooltip().isNotEmpty()
                 ? grid.getTooltip()
                 : juce::String ("Alt") + juce::String::fromUTF8 ("-drag Chance (5%) | Click Normal \xc2\xb7 Ctrl Calm \xc2\xb7 Shift Accent \xc2\xb7 Right-click Remove \xc2\xb7 Ctrl Right-click Revert \xc2\xb7 Scroll Ratchet");
    if (control == &humanize.slider)
        return "Humanize: Push/pull notes off grid to create static mechanical swing";
    if (control == &drift.slider)
        return "Analogue Drift: Brownian modulation of timing and velocity across loop iterations";
    if (control == &chaos.slider)
        return "Realtime Chaos: probability of dropping hits and rolling calm notes across loop iterations";
    if (control == &speed.slider)
        return "Section Speed: Microtonic-style divisions from 1/8 to 1/32";
    if (control == fillButton.get())
    {
        auto& engine = kadroProcessor.patternEngine;
        if (engine.isChaoticFillOn())
            return "Fill active - click to return to the base groove";
        return engine.hasLivePattern() ? "Create a fill variation from the current pattern" : "Fill needs an active pattern row";
    }

    if (control == voiceExportToggle.get())
        return voiceExportToggle->getTooltip();

    for (int row = 0; row < muteButtons.size(); ++row)
        if (control == muteButtons[row])
            return juce::String (muteNames[row])
                 + (parameterValue (ParameterIds::mutes[(size_t) row], 0.0f) > 0.5f ? " [MUTED]" : " - click to mute");

    return hoverHint;
}

void KadroAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    hoverHint = hintFor (e.eventComponent);

    if (hoverHint.isNotEmpty())
        showStatusLine (hoverHint, ostrel::theme::ensureContrast (ostrel::theme::current().subtext1, ostrel::theme::current().surface0, 4.5));
}

void KadroAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    hoverHint = {};
}

//==============================================================================
// Layout and painting

void KadroAudioProcessorEditor::resized()
{
    if (display != nullptr)
        display->editorResized();

    const float scale = (float) getWidth() / (float) logicalWidth;
    contentWrapper.setTransform (juce::AffineTransform::scale (scale));
    contentWrapper.setBounds (0, 0, logicalWidth, logicalHeight);
    layoutContent();

    if (resizer != nullptr)
    {
        resizer->setBounds (getWidth() - 18, getHeight() - 18, 18, 18);
        resizer->toBehind (&contentWrapper);
        resizer->toFront (false);
    }

    if (welcomeDialog != nullptr && welcomeDialog->isVisible())
        welcomeDialog->toFront (true);
}

void KadroAudioProcessorEditor::layoutContent()
{
    // room for the resize corner, which has the same size in window pixels at every scale
    const double scale = getWidth() > 0 ? (double) getWidth() / logicalWidth : 1.0;
    const int cornerRoom = std::max (10, (int) std::ceil (18.0 / scale - 1.0e-9));
    const int H = 508 - cornerRoom;

    const int titleWidth = juce::roundToInt (brandTitleWidth (30.0f, brandTitle.productName)) + 2;
    brandTitle.setBounds (10, 10, std::min (titleWidth, 780), 30);

    // header buttons right to left from the help button; each shrinks to the room the title leaves
    {
        const int right = 922 - 4, room = std::max (0, right - brandTitle.getRight());
        const int width = std::min (30, room);
        jsonButton.setBounds (right - width, 12, width, 26);
    }
    headerSeparator = { 0, 50, 960, 1 };
    songPanel = { 10, 59, 940, 80 };
    sectionsLabel.setBounds (16, 68, 48, 22);
    patternsLabel.setBounds (16, 102, 48, 28);

    const int G = H - 237;
    gridPanel = { 10, 145, 940, G };
    grid.setBounds (181, 151, 733, G - 12);

    const double p = (double) (G - 12) / 6.0;
    const auto top = [p] (int i) { return (int) std::round (i * p); };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const int y = top (row), h = top (row + 1) - y;
        instrumentRows[row]->setBounds (16, 151 + y, 160, h);
        muteButtons[row]->setBounds (919, 161 + y, 20, h > 19 ? h - 20 : 0);
        muteButtons[row]->setVisible (! showVoiceExports);
        rowExportButtons[row]->setBounds (918, 160 + y, 22, h > 17 ? h - 18 : 0);
        rowExportButtons[row]->setVisible (showVoiceExports);
    }

    const int Y = 10 + H - 96;
    slidersPanel = { 10, Y, 632, 62 };
    outputsPanel = { 650, Y, 300, 62 };
    voiceExportToggle->setBounds (913, Y + 8, 22, 14);
    allRowsExportButton->setBounds (910, Y + 28, 28, 26);
    statusPanel = { 10, Y + 68, 940, 28 };
    statusRect = { 22, Y + 70, 916, 24 };
    if (display != nullptr)
        display->placeIn (statusRect);
    statusLabel.toFront (false);

    const int columnX[] { 10, 162, 314, 466 };
    const int columnWidth[] { 146, 146, 146, 148 };
    Knob* order[] { &speed, &humanize, &drift, &chaos };

    for (int i = 0; i < 4; ++i)
    {
        const int x = columnX[i];
        order[i]->caption.setBounds (x + 14, Y + 5, 54, 20);
        order[i]->value.setBounds (x + 14, Y + 25, 54, 32);
        order[i]->slider.setBounds (x + 65, Y + 2, columnWidth[i] - 48, 58);
    }

    kitButton.setBounds (660, Y + 28, 240, 26);

    sectionStrip.setBounds (64, 64, 684, 30);
    autoAdvanceButton.setBounds (752, 64, 110, 30);
    songViewport.setBounds (64, 98, 802, 36);
    songRow.updateRepeatButtons();

    if (projectLibrary != nullptr)
        projectLibrary->layout (brandTitle.getRight());

    if (help != nullptr)
        help->layout();

    for (auto* dialog : { (juce::Component*) supportDialog.get(), (juce::Component*) welcomeDialog.get() })
    {
        if (dialog != nullptr && dialog->isVisible())
        {
            dialog->setBounds (0, 0, logicalWidth, logicalHeight);
            dialog->toFront (false);
        }
    }

    writeButton->setBounds (872, 68, 72, 22);
    revertButton->setBounds (872, 102, 72, 22);

    for (auto* overlay : std::initializer_list<juce::Component*> { &chainNameOverlay, &confirmationOverlay })
        if (overlay->isVisible())
        {
            overlay->setBounds (0, 0, logicalWidth, logicalHeight);
            overlay->toFront (false);
        }

    if (kitOverlay != nullptr && kitOverlay->isVisible())
    {
        kitOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
        kitOverlay->toFront (false);
    }

    if (songJsonOverlay != nullptr && songJsonOverlay->isVisible())
    {
        songJsonOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
        songJsonOverlay->toFront (false);
    }
}

void KadroAudioProcessorEditor::openKitLibrary()
{
    if (kitOverlay == nullptr || kitOverlay->isVisible())
        return;

    kitOverlay->showLibrary();
    kitOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
    kitOverlay->toFront (true);
}

bool KadroAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // a click on the project panel's buttons leaves the focus here: its keys still reach it
    if (projectLibrary != nullptr && projectLibrary->keyPressed (key))
        return true;

    using EditorShortcuts::Action;
    EditorShortcuts::Context context;
    context.welcomeVisible = welcomeDialog != nullptr && welcomeDialog->isVisible();
    context.kitOverlayVisible = kitOverlay != nullptr && kitOverlay->isVisible();
    context.otherOverlayVisible = isAnyOverlayVisible();
    context.kitButtonFocusedAndClickable = kitButton.hasKeyboardFocus (false) && kitButton.isEnabled()
                                        && ! kitButton.isCurrentlyBlockedByAnotherModalComponent();
    context.projectEdited = kadroProcessor.projectDirty;

    switch (EditorShortcuts::decide (key, context))
    {
        case Action::toKitOverlay:   return kitOverlay->keyPressed (key);
        case Action::toOpenDialog:   return keyToFrontDialog (key);
        case Action::swallow:        return true;
        case Action::clickKitButton: kitButton.triggerClick(); return true;
        case Action::releaseFocus:   giveAwayKeyboardFocus(); return false;
        case Action::write:          writeProjectChanges(); return true;
        case Action::revert:         revertProjectChanges (true); return true;
        case Action::undo:           undo(); return true;
        case Action::redo:           redo(); return true;
        case Action::notConsumed:    break;
    }

    return false;
}

juce::Component* KadroAudioProcessorEditor::frontDialog()
{
    const juce::Component* dialogs[] { songJsonOverlay.get(), help != nullptr ? &help->getHelpComponent() : nullptr,
                                       supportDialog.get(), &chainNameOverlay, &confirmationOverlay,
                                       patternBrowser != nullptr ? &patternBrowser->getOverlay() : nullptr };

    for (int i = contentWrapper.getNumChildComponents(); --i >= 0;)
        if (auto* child = contentWrapper.getChildComponent (i);
            child->isVisible() && std::find (std::begin (dialogs), std::end (dialogs), child) != std::end (dialogs))
            return child;

    return nullptr;
}

bool KadroAudioProcessorEditor::keyToFrontDialog (const juce::KeyPress& key)
{
    // A click on a dialog's own surface gives the editor the focus (so that its keys work
    // after any click); the keys still belong to the dialog. With the focus inside the
    // dialog it has had the key already.
    auto* dialog = frontDialog();
    return dialog != nullptr && ! dialog->hasKeyboardFocus (true) && dialog->keyPressed (key);
}

void KadroAudioProcessorEditor::openSupportDialog()
{
    if (supportDialog == nullptr)
        return;

    supportDialog->setBounds (0, 0, logicalWidth, logicalHeight);
    supportDialog->open ({});
}

void KadroAudioProcessorEditor::telemetryConsentChosen (bool consent)
{
    help->getHelpComponent().setTelemetryConsent (kadroProcessor.telemetryClient.isEnabled());

    if (consent)
        kadroProcessor.requestTelemetrySend();
}

void KadroAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (ostrel::theme::current().base);
}

void KadroAudioProcessorEditor::paintBody (juce::Graphics& g)
{
    const auto& p = ostrel::theme::current();
    g.fillAll (p.base);

    if (! headerSeparator.isEmpty())
    {
        g.setColour (p.base);
        g.fillRect (0, 0, logicalWidth, 50);
        const float physical = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour (p.surface2);
        g.fillRect (0.0f, 50.0f, (float) logicalWidth, 1.0f / physical);
    }

    const auto panel = [&g, &p] (juce::Rectangle<int> r, juce::Colour fill)
    {
        if (r.isEmpty())
            return;
        const auto area = r.toFloat().reduced (0.5f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (p.surface2);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    };

    panel (songPanel, p.surface0);
    panel (gridPanel, p.mantle);
    panel (slidersPanel, p.surface0);
    panel (outputsPanel, p.surface0);
    panel (statusPanel, p.surface0);

    g.setColour (p.surface2.withAlpha (0.34f));
    for (int i = 1; i <= 5; ++i)
    {
        const float y = (float) gridPanel.getY() + 6.0f + std::round ((float) i * (float) (gridPanel.getHeight() - 12) / 6.0f);
        g.fillRect ((float) gridPanel.getX() + 1.0f, y, (float) gridPanel.getWidth() - 2.0f, 1.0f);
    }

    g.setColour (ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5));
    g.setFont (EmbeddedFonts::font (12.0f, true));
    g.drawText ("Outputs", outputsPanel.getX() + 10, outputsPanel.getY() + 7, outputsPanel.getWidth() - 20,
                std::min (outputsPanel.getHeight() - 14, 18), juce::Justification::centredLeft, false);
}

void KadroAudioProcessorEditor::applyThemeColours()
{
    const auto& p = ostrel::theme::current();
    ostrel::theme::applyPaletteToLookAndFeel (editorButtonLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (speedSliderLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (fillModeButtonLookAndFeel);

    const auto kitText = ostrel::theme::ensureContrast (p.text, p.surface1, 4.5);
    kitButton.setColour (juce::TextButton::buttonColourId, p.surface1);
    kitButton.setColour (juce::TextButton::buttonOnColourId, p.surface2);
    kitButton.setColour (juce::TextButton::textColourOnId, kitText);
    kitButton.setColour (juce::TextButton::textColourOffId, kitText);

    const auto setButton = [] (juce::TextButton& button, juce::Colour fill, juce::Colour on, juce::Colour textOn, juce::Colour textOff)
    {
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOnId, textOn);
        button.setColour (juce::TextButton::textColourOffId, textOff);
    };
    const auto red = ostrel::theme::ensureContrast (p.red, p.surface0, 4.5);
    setButton (*resetButton, p.surface0, p.surface1, red, p.subtext1);
    setButton (*recentPresetsButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*octaveUpButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*octaveDownButton, p.surface0, p.surface1, p.text, p.text);
    setButton (jsonButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*writeButton, p.surface0, p.surface1, ostrel::theme::accentTextColour(), ostrel::theme::accentTextColour());
    setButton (*revertButton, p.surface0, p.surface1, red, red);
    octaveLabel.setColour (juce::Label::textColourId, p.text);
    chainNameOverlay.applyColours();
    confirmationOverlay.applyColours();
    if (projectLibrary != nullptr)
    {
        projectLibrary->applyTheme();

        // the kit's header buttons match "Projects"
        if (display != nullptr)
        {
            auto& projects = projectLibrary->getProjectsButton();
            for (juce::Component* button : { (juce::Component*) &display->getScaling(), (juce::Component*) &display->getRendering(),
                                             (juce::Component*) &display->getThemeMenu(), (juce::Component*) &display->getDisplayMenu() })
                projects.copyAllExplicitColoursTo (*button);
        }
    }
    if (patternBrowser != nullptr)
        patternBrowser->getOverlay().applyTheme();

    if (! statusModel.isHolding (now()))
        statusLabel.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5));

    const auto caption = ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5);
    for (auto* knob : { &humanize, &drift, &speed, &chaos })
    {
        knob->caption.setColour (juce::Label::textColourId, caption);
        knob->slider.setColour (juce::Slider::rotarySliderOutlineColourId, p.surface2);
    }

    for (auto* knob : { &humanize, &drift })
    {
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, ostrel::theme::current().accent);
        knob->slider.setColour (juce::Slider::thumbColourId, ostrel::theme::current().accent);
    }
    for (auto* knob : { &speed, &chaos })
    {
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, ostrel::theme::highlightColour());
        knob->slider.setColour (juce::Slider::thumbColourId, ostrel::theme::highlightColour());
    }

    humanize.value.setColour (juce::Label::textColourId, ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    speed.value.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.surface0, 4.5));

    {
        const juce::ScopedValueSetter<bool> quiet (editSession.suppressEditRecording, true);
        knobChanged (drift);
        knobChanged (chaos);
    }

    for (auto* label : { &sectionsLabel, &patternsLabel })
        label->setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (p.subtext0, p.surface0, 4.5));

    fillButtonState = -1;
    syncFillButton();

    for (auto* mute : muteButtons)
    {
        mute->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        mute->setColour (juce::DrawableButton::backgroundOnColourId, p.surface1);
    }

    speakerIcon.reset();
    mutedIcon.reset();
    muteIconStates.fill (0);
    updateMuteIcons();

    for (auto* header : instrumentRows)
        header->lookAndFeelChanged();

    for (auto* exportButton : rowExportButtons)
        exportButton->setIconColour (ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.mantle, 4.5));

    allRowsExportButton->setIconColour (ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.surface0, 4.5));
    showExportsIcon.reset();
    hideExportsIcon.reset();
    updateVoiceExportToggle();

    repaint();
    contentWrapper.repaint();
}

//==============================================================================
// MIDI clips out of the editor

void KadroAudioProcessorEditor::buildExportButtons()
{
    // Export folders of earlier sessions: a host has long imported what was dropped.
    ostrel::removeStaleMidiExportFolders ("Kadro");
    midiSaveController = std::make_unique<ostrel::MidiFileSaveController>();

    const auto onHint = [this] (juce::String text) { hoverHint = text; };

    const auto onStatus = [this] (juce::String text)
    {
        showTransientStatus (text, ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    };

    const auto onSave = [this] (juce::File file, juce::String description) { onMidiSaveRequested (file, description); };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto* exportButton = rowExportButtons.add (new RowExportButton (kadroProcessor, row, onHint));
        exportButton->onStatus = onStatus;
        exportButton->onSaveRequested = onSave;
        addChildComponent (exportButton);
    }

    allRowsExportButton = std::make_unique<RowExportButton> (kadroProcessor, -2, onHint);
    allRowsExportButton->onStatus = onStatus;
    allRowsExportButton->onSaveRequested = onSave;
    addAndMakeVisible (*allRowsExportButton);

    voiceExportToggle = std::make_unique<juce::DrawableButton> ("IndividualExportToggle", juce::DrawableButton::ImageFitted);
    voiceExportToggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    voiceExportToggle->addMouseListener (this, false);
    voiceExportToggle->onClick = [this]
    {
        showVoiceExports = ! showVoiceExports;
        updateVoiceExportToggle();
        hoverHint = voiceExportToggle->getTooltip();
        layoutContent();
    };
    updateVoiceExportToggle();
    addAndMakeVisible (*voiceExportToggle);
}

void KadroAudioProcessorEditor::updateVoiceExportToggle()
{
    if (voiceExportToggle == nullptr)
        return;

    const auto colour = ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), ostrel::theme::current().surface0, 4.5);

    if (showExportsIcon == nullptr)
        showExportsIcon = makeIconFromSvg (showExportsSvg, colour);

    if (hideExportsIcon == nullptr)
        hideExportsIcon = makeIconFromSvg (hideExportsSvg, colour);

    voiceExportToggle->setImages (showVoiceExports ? hideExportsIcon.get() : showExportsIcon.get());
    voiceExportToggle->setTooltip (showVoiceExports ? "Hide individual voice exports" : "Show individual voice exports");
}

void KadroAudioProcessorEditor::setMidiSaveBackend (ostrel::MidiFileSaveController::Backend backend)
{
    midiSaveController->cancel();
    midiSaveController = std::make_unique<ostrel::MidiFileSaveController> (std::move (backend));
}

void KadroAudioProcessorEditor::onMidiSaveRequested (const juce::File& file, const juce::String& description)
{
    // Our own fresh export, but read with a cap like any file on disk.
    const auto read = SafeFile::readFileBounded (file, 64 * 1024 * 1024);

    if (read.result.failed())
    {
        showMidiExportStatus ("Could not prepare MIDI clip for saving.", true);
        return;
    }

    const auto& p = ostrel::theme::current();
    ostrel::MidiFileSaveController::DialogStyle style;
    style.title = "Kadro / " + description;
    style.colours = { p.base, p.mantle, p.surface0, p.surface1, p.surface2, p.text, p.subtext1,
                      p.overlay2, ostrel::theme::current().accent, p.red, p.green };

    midiSaveController->save (*this, read.data, "Kadro-" + file.getFileName(), "Pattern", std::move (style),
                              [editor = juce::Component::SafePointer<KadroAudioProcessorEditor> (this)]
                              (ostrel::MidiFileSaveController::Result result)
                              {
                                  if (editor == nullptr || result.status == ostrel::MidiFileSaveController::Result::cancelled)
                                      return;

                                  editor->showMidiExportStatus (ostrel::describeMidiSaveResult (result, "Pattern"),
                                                                result.status == ostrel::MidiFileSaveController::Result::failed);
                              });
}

void KadroAudioProcessorEditor::showMidiExportStatus (const juce::String& text, bool isError)
{
    showTransientStatus ("Status: " + text, statusColour (isError ? "red" : "green"));
}

//==============================================================================
// The song row

void KadroAudioProcessorEditor::buildSongRow()
{
    songViewport.setViewedComponent (&songRow, false);
    songViewport.wheelPermissions = {};
    songViewport.setScrollBarsShown (false, true, false, false);
    songViewport.setScrollBarThickness (6);
    songViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (songViewport);
    songRow.setVisible (true);
    songRow.setSize (SongRowComponent::contentWidth (0, 802), SongRowComponent::rowHeight);

    ChainCommands::Session session;
    session.slotReferences = &editSession.pendingSlotEdits;
    session.suppressEditRecording = &editSession.suppressEditRecording;
    session.restoringSnapshot = &editSession.restoringSnapshot;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.refreshProjectEditState = [this] { editSession.refreshProjectEditState(); };
    session.editBaseline = [this] { return editSession.editBaseline; };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.projectReplaced = [this] { editSession.refreshUnsavedState(); };
    session.showStatus = [this] (const juce::String& text, ChainCommands::StatusKind kind) { showCommandStatus (text, kind); };
    session.askToConfirm = [this] (auto&&... args) { askToConfirm (std::forward<decltype (args)> (args)...); };
    session.askForName = [this] (auto&&... args) { askForName (std::forward<decltype (args)> (args)...); };
    session.askForNameAndCategory = [this] (const juce::String& title, const juce::String& button, const juce::String& name,
                                            const juce::String& category, const juce::StringArray& choices,
                                            std::function<void (const juce::String&, const juce::String&)> entered)
    {
        chainNameOverlay.showForNameAndCategory (title, button, name, category, choices, std::move (entered));
    };
    session.openPatternBrowser = [this] (int target, int preselected, const juce::String& title)
    {
        if (patternBrowser != nullptr)
            patternBrowser->open (target, preselected, title);
    };
    session.showBrowserCategory = [this] (const juce::String& category)
    {
        if (patternBrowser != nullptr)
            patternBrowser->showCategory (category);
    };
    session.rememberPendingChoice = [this] { if (patternBrowser != nullptr) patternBrowser->rememberPendingChoice(); };
    session.mergePendingChoiceUndo = [this] { if (patternBrowser != nullptr) patternBrowser->mergePendingChoiceUndo(); };

    session.refreshSectionViews = [this] { refreshViews(); };
    chainCommands = std::make_unique<ChainCommands> (kadroProcessor, songRow, editSession, std::move (session));
    editSession.hooks.refreshViews = [this] { refreshViews(); };

    songRow.onSlotClicked = [this] (int slot) { chainCommands->slotClicked (slot); };
    songRow.onChainWillChange = [this]
    {
        // The press on a tile has selected it on the row; the grid's edit goes into the slot
        // the grid shows, and the row's selection stays, so the pattern moved or copied is
        // the one selected after the change.
        const int pressed = songRow.getSelectedSlot();
        commitGridIfEdited();
        beginProjectEdit();
        songRow.setSelectedSlot (pressed);
    };
    songRow.onChainChanged = [this] { chainCommands->applySongRowChain(); };
    songRow.onRenameSlot = [this] (int slot) { chainCommands->showRenameSlotDialog (slot); };
    songRow.onSaveSlotPattern = [this] (int slot) { chainCommands->showSavePatternDialog (slot); };
    songRow.onAddPattern = [this] { chainCommands->openBrowserToAppend(); };
    songRow.onReplaceSlot = [this] (int slot) { chainCommands->openBrowserToReplace (slot); };
    songRow.onDeleteAll = [this] { chainCommands->openBrowserForWholeChain(); };
}

void KadroAudioProcessorEditor::buildSectionCommands()
{
    SectionCommands::Session session;
    session.restoringSnapshot = &editSession.restoringSnapshot;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.refreshProjectEditState = [this] { editSession.refreshProjectEditState(); };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.selectChainSlot = [this] (int slot, bool updateParameter, bool keepEdits, bool resetHistory, bool keepFill)
    {
        chainCommands->selectChainSlot (slot, updateParameter, keepEdits, resetHistory, keepFill);
    };
    session.ensureChainNotEmpty = [this] { chainCommands->ensureChainNotEmpty(); };
    session.updateModifiedMarkers = [this] { refreshViews(); };
    session.clearPendingSlotEdits = [this] { chainCommands->clearPendingSlotEdits(); };
    session.refreshSectionViews = [this] { refreshViews(); };
    session.showStatus = [this] (const juce::String& text, SectionCommands::StatusKind kind)
    {
        if (kind == SectionCommands::StatusKind::limit)
            showCommandStatus (text, ChainCommands::StatusKind::limit);
        else
            showTransientStatus (text, statusLabel.findColour (juce::Label::textColourId));
    };
    session.askToConfirm = [this] (auto&&... args) { askToConfirm (std::forward<decltype (args)> (args)...); };
    session.askForName = [this] (auto&&... args) { askForName (std::forward<decltype (args)> (args)...); };

    sectionCommands = std::make_unique<SectionCommands> (kadroProcessor, std::move (session));

    // another instance's pick: shown here, never published again
    kadroProcessor.onSelectSection = [this] (int section) { sectionCommands->editSection (section, true); };

    sectionStrip.onSectionClicked = [this] (int section) { sectionCommands->selectSectionFromStrip (section); };
    sectionStrip.onSectionMoved = [this] (int from, int to) { sectionCommands->moveSection (from, to); };
    sectionStrip.onAddSection = [this] { chainCommands->showChooseOnePatternDialog(); };
    sectionStrip.onRenameSection = [this] (int section) { sectionCommands->showRenameSectionDialog (section); };
    sectionStrip.onDuplicateSection = [this] (int section) { sectionCommands->duplicateSection (section); };
    sectionStrip.onClearSection = [this] (int section) { chainCommands->chooseOnePatternForSection (section); };
    sectionStrip.onDeleteSection = [this] (int section) { sectionCommands->confirmDeleteSection (section); };
    sectionStrip.onSetSectionRepeat = [this] (int section, int count) { sectionCommands->setSectionRepeat (section, count); };

    // the button shows the processor's mode (set every tick); a click asks for the other one
    autoAdvanceButton.onClick = [this]
    {
        const bool on = ! kadroProcessor.isAutoAdvance();
        autoAdvanceButton.setToggleState (on, juce::dontSendNotification);
        sectionCommands->setAutoAdvance (on);
    };
}

//==============================================================================
// The section strip and the playheads

void KadroAudioProcessorEditor::buildSectionStrip()
{
    addAndMakeVisible (autoAdvanceButton);
    autoAdvanceButton.setTitle ("Auto-Advance section playback");
    autoAdvanceButton.addMouseListener (this, false);
    autoAdvanceButton.setToggleState (kadroProcessor.isAutoAdvance(), juce::dontSendNotification);

    addAndMakeVisible (sectionStrip);
    playheadClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

void KadroAudioProcessorEditor::refreshSectionViews()
{
    auto& engine = kadroProcessor.patternEngine;
    const auto name = engine.getSectionName (engine.getActiveSectionIndex()).trim();
    kadroProcessor.activeSectionName = name.isNotEmpty() ? name : juce::String ("Section 1");

    auto project = engine.getProject();
    sanitizeProject (project);

    // the same sections again leave the strip alone: a refresh after an unrelated edit
    // must not end a drag on it
    const auto& shown = sectionStrip.getProject();
    if (project.sections != shown.sections || project.activeSectionIndex != shown.activeSectionIndex)
        sectionStrip.setProject (std::move (project));
}

void KadroAudioProcessorEditor::refreshViews()
{
    auto& engine = kadroProcessor.patternEngine;

    if (const auto chain = engine.getActiveSectionChain(); chain != songRow.getChain())
        songRow.setChain (chain);

    songRow.setSelectedSlot (kadroProcessor.selectedSongSlotIndex);

    if (chainCommands != nullptr)
        songRow.setModifiedSlots (chainCommands->collectModifiedSlots());

    refreshSectionViews();

    for (auto* header : instrumentRows)
        header->refresh();
}

void KadroAudioProcessorEditor::updatePlayheads()
{
    // the extrapolation's time stamp comes from the same clock as the snapshot's
    const auto snapshot = kadroProcessor.playing.load() ? kadroProcessor.playheadRecord.read() : std::nullopt;
    const auto view = PlayheadProgress::from (snapshot, playheadClock(), displayedSection);

    songRow.setPlayhead (view.rowSlot, view.rowProgress);
    sectionStrip.setPlaybackProgress (view.stripSection, view.stripFraction);
}

void KadroAudioProcessorEditor::positionDragGhost (const Kadro::PatternData& pattern, juce::Point<int> screenPosition,
                                                   const SectionDropTarget& target)
{
    if (stripDrag != nullptr)
        stripDrag->positionGhost (pattern, screenPosition, target);
}

void KadroAudioProcessorEditor::hideDragGhost()
{
    if (stripDrag != nullptr)
        stripDrag->hideGhost();
}

void KadroAudioProcessorEditor::showCommandStatus (const juce::String& text, ChainCommands::StatusKind kind)
{
    const auto& p = ostrel::theme::current();
    const auto colour = kind == ChainCommands::StatusKind::success ? p.green
                      : kind == ChainCommands::StatusKind::limit   ? p.peach
                                                                   : p.red;
    showStatus (text, ostrel::theme::ensureContrast (colour, p.surface0, 4.5), kind == ChainCommands::StatusKind::failure);
}

void KadroAudioProcessorEditor::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& button,
                                              std::function<void()> confirmed)
{
    confirmationOverlay.showConfirmation (title, message, button, std::move (confirmed));
}

void KadroAudioProcessorEditor::askForName (const juce::String& title, const juce::String& button, const juce::String& label,
                                            const juce::String& name, std::function<void (const juce::String&)> entered)
{
    chainNameOverlay.showForName (title, button, label, name, std::move (entered));
}

//==============================================================================
// Project JSON

void KadroAudioProcessorEditor::buildJsonPanel()
{
    JsonProjectLoader::Session session;
    session.suppressEditRecording = &editSession.suppressEditRecording;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.selectChainSlot = [this] (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)
    {
        return editSession.selectChainSlot (slot, updateSectionParameter, keepEdits, resetHistory, keepFill);
    };
    session.setProjectEdited = [this] (bool edited, bool resetHistory) { editSession.setProjectEdited (edited, resetHistory); };
    session.ensureChainNotEmpty = [this] { editSession.ensureChainNotEmpty(); };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.refreshUnsavedState = [this] { editSession.refreshUnsavedState(); };
    session.renameActiveSection = [this] (const juce::String& name)
    {
        if (sectionCommands != nullptr)
            sectionCommands->renameActiveSection (name);
    };
    session.showChain = [this] (const std::vector<Kadro::PatternData>&, int) { refreshViews(); };
    session.refreshSectionViews = [this] { refreshViews(); };
    session.refreshPatternViews = [this]
    {
        if (editSession.hooks.refreshPatternViews)
            editSession.hooks.refreshPatternViews();
    };
    session.showApplied = [this] (const juce::String& text) { showStatus (text, statusColour ("green"), false); };
    jsonLoader = std::make_unique<JsonProjectLoader> (kadroProcessor, std::move (session));

    songJsonOverlay = std::make_unique<SongJsonOverlay>();
    songJsonOverlay->onApplyPattern = [this] (const Kadro::PatternData& pattern, const juce::String& section)
    {
        return jsonLoader->loadPatternFromJson (pattern, section);
    };
    songJsonOverlay->onApplySequence = [this] (const SongMode::SongChain& chain, const juce::String& section)
    {
        return jsonLoader->loadChainFromJson (chain, section);
    };
    songJsonOverlay->onApplyProject = [this] (const SongMode::SectionedProject& project)
    {
        return jsonLoader->loadProjectFromJson (project);
    };
    contentWrapper.addChildComponent (*songJsonOverlay);
}

void KadroAudioProcessorEditor::showProjectJson()
{
    if (songJsonOverlay != nullptr)
        songJsonOverlay->showDocument (2, jsonLoader->projectJsonText());
}

// The processor creates its editor here, so the core never includes editor headers.
juce::AudioProcessorEditor* KadroAudioProcessor::createEditor()
{
    return new KadroAudioProcessorEditor (*this);
}
