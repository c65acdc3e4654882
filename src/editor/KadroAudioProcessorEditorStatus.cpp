#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The status row: what the line shows now (StatusLineModel decides), transient messages,
// and the hint for the control under the mouse.

namespace
{
    constexpr const char* muteNames[] { "Kick", "Snare", "Drum 1", "Drum 2", "Closed Hat", "Open Hat" };
}

void KadroAudioProcessorEditor::buildStatusLine()
{
    addAndMakeVisible (statusLabel);
    statusLabel.setFont (EmbeddedFonts::font (12.5f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.addMouseListener (this, false);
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

//==============================================================================
// Hover hints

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

    // At once, but ranked as the tick ranks it: a dialog closing under a still pointer enters
    // the control beneath, and its hint must not hide the message the dialog's command just
    // showed.
    updateStatusLine();
}

void KadroAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    hoverHint = {};
}
