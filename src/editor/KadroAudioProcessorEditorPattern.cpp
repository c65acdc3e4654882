#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "editor/SvgIcon.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The pattern's controls: the row headers, the step grid and the mutes, with the hidden
// Fill, Reset, recent-presets and octave buttons.

namespace
{
    // 24 x 24 icons whose one path is filled with "{fill}".
    constexpr const char* speakerSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M3 9h4l5-4.5v15L7 15H3z M15.5 7.6l1.3-1.4a8.2 8.2 0 0 1 0 11.6l-1.3-1.4a6.2 6.2 0 0 0 0-8.8z"/></svg>)";
    constexpr const char* mutedSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M3 9h4l5-4.5v15L7 15H3z M15.5 7.6l1.3-1.4a8.2 8.2 0 0 1 0 11.6l-1.3-1.4a6.2 6.2 0 0 0 0-8.8z M3.4 2l18.6 18.6-1.4 1.4L2 3.4z"/></svg>)";
}

void KadroAudioProcessorEditor::buildPatternButtons()
{
    fillButton = std::make_unique<juce::TextButton> ("Fill");
    addChildComponent (*fillButton);
    fillButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    fillButton->addMouseListener (this, false);
    fillButton->setLookAndFeel (&fillModeButtonLookAndFeel);
    fillButton->setClickingTogglesState (false);
    fillButton->onClick = [this] { toggleFill(); };
    syncFillButton();

    recentPresetsButton = makeHeaderButton (juce::String::charToString ((juce::juce_wchar) 0x21ba), false);
    recentPresetsButton->onClick = [this]
    {
        if (chainCommands != nullptr)
            chainCommands->showRecentPresetsMenu (*recentPresetsButton);
    };

    resetButton = makeHeaderButton ("Reset", false);
    resetButton->onClick = [this] { resetPattern(); };
}

void KadroAudioProcessorEditor::buildPatternRows()
{
    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto* header = instrumentRows.add (new InstrumentRowComponent (row, kadroProcessor.patternEngine));
        addAndMakeVisible (header);
        header->onChange = [this] { recordGridEdit(); };

        auto* mute = muteButtons.add (new juce::DrawableButton ("Mute", juce::DrawableButton::ImageFitted));
        mute->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        mute->setClickingTogglesState (true);
        if (kadroProcessor.parameters.getParameter (ParameterIds::mutes[(size_t) row]) != nullptr)
            muteAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (kadroProcessor.parameters, ParameterIds::mutes[(size_t) row], *mute));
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
}

void KadroAudioProcessorEditor::buildOctaveButtons()
{
    octaveUpButton = makeHeaderButton ("+", false);
    octaveDownButton = makeHeaderButton ("-", false);
    octaveUpButton->onClick = [this] { shiftOctave (1); };
    octaveDownButton->onClick = [this] { shiftOctave (-1); };
    addChildComponent (octaveLabel);
    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setText (octaveText (kadroProcessor.patternEngine.getOctaveOffset()), juce::dontSendNotification);
}

void KadroAudioProcessorEditor::rebuildRowHeaders()
{
    for (auto* header : instrumentRows)
    {
        header->rebuild();
        header->repaint();
    }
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
