#include "editor/KadroAudioProcessorEditor.h"

#include <algorithm>

#include "core/KadroAudioProcessor.h"
#include "editor/BrandTitlePainter.h"
#include "editor/EditorProjectLibrary.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The editor in parts, one file each:
//   KadroAudioProcessorEditorPattern.cpp   row headers, grid, mutes; Fill, Reset, recent presets, octave
//   KadroAudioProcessorEditorKnobs.cpp     the four feel knobs, their texts and colours
//   KadroAudioProcessorEditorOutputs.cpp   the kit button and the MIDI clip exports
//   KadroAudioProcessorEditorSong.cpp      section strip, song row, their commands, playheads, following
//   KadroAudioProcessorEditorOverlays.cpp  the overlays and dialogs over the canvas, the JSON panel
//   KadroAudioProcessorEditorStatus.cpp    the status line and the hover hints
//   KadroAudioProcessorEditorEdits.cpp     Write, Revert, undo, outside changes and the keys
//   KadroAudioProcessorEditorLook.cpp      layout, painting and theme colours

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
        rebuildRowHeaders();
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

    // the parts, in the order they stack on the canvas
    buildPatternButtons();
    buildPatternRows();
    buildKitButton();
    buildJsonButton();
    updateMuteIcons();
    buildExportButtons();
    buildOctaveButtons();
    buildStatusLine();
    buildKnobs();

    startTimerHz (30);

    buildSongPanel();
    continueProcessorEdit();

    addChildComponent (chainNameOverlay);
    addChildComponent (confirmationOverlay);

    // Everything built so far moves into the scaled canvas, keeping its visibility.
    contentWrapper.owner = this;
    addAndMakeVisible (contentWrapper);
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
        if (child != &contentWrapper)
            contentWrapper.addChildComponent (child);

    buildOverlays();
    buildStripDrag();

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

std::unique_ptr<juce::TextButton> KadroAudioProcessorEditor::makeHeaderButton (const juce::String& text, bool visible)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addMouseListener (this, false);
    addChildComponent (*button);
    button->setVisible (visible);
    return button;
}

float KadroAudioProcessorEditor::parameterValue (const char* id, float neutral) const
{
    if (const auto* value = kadroProcessor.parameters.getRawParameterValue (id))
        return value->load();
    return neutral;
}

//==============================================================================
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

        rebuildRowHeaders();
    }

    if (kitOverlay != nullptr)
        kitOverlay->timerTick();

    if (projectLibrary != nullptr)
        projectLibrary->timerTick();

    if (patternBrowser != nullptr)
        patternBrowser->timerTick();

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

void KadroAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (ostrel::theme::current().base);
}

// The processor creates its editor here, so the core never includes editor headers.
juce::AudioProcessorEditor* KadroAudioProcessor::createEditor()
{
    return new KadroAudioProcessorEditor (*this);
}
