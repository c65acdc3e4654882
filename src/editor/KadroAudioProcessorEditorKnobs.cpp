/*
 * Connects the four rotary knobs to the processor's parameters and keeps their value texts and
 * colours in step. A value change from an attachment or the user's hand arrives in knobChanged,
 * which redraws the text and, for a user's change, records a project edit. The undo snapshot is
 * separate: it waits until knobGesture reports that the drag has ended. updateParameterLabels goes
 * the other way, pulling parameter values into the sliders silently while edit recording is
 * suppressed.
 */
#include "editor/KadroAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

#include "core/KadroAudioProcessor.h"
#include "core/SpeedTable.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The four feel knobs: built on their parameters, their value texts and colours, and one
// undo step per gesture.

namespace
{
    /** Round half to even, as the knob labels count percent. */
    int roundHalfEven (double value)
    {
        // nearbyint follows the current rounding mode, which by default sends halves to the even
        // neighbour: 12.5 gives 12 and 13.5 gives 14.
        return (int) std::nearbyint (value);
    }
}

void KadroAudioProcessorEditor::buildKnobs()
{
    buildKnob (humanize, "HUMANIZE");
    buildKnob (drift, "DRIFT");
    buildKnob (speed, "SPEED");
    speed.slider.setLookAndFeel (&speedSliderLookAndFeel);
    buildKnob (chaos, "CHAOS");
    // The first texts are written by hand because buildKnob creates the attachment, which sets the
    // starting value, before it assigns onValueChange, so that value does not reach knobChanged.
    humanize.value.setText (humanizeName (parameterValue (humanize.parameterId, 0.0f)), juce::dontSendNotification);
    drift.value.setText (percentText (parameterValue (drift.parameterId, 0.0f)), juce::dontSendNotification);
    chaos.value.setText (percentText (parameterValue (chaos.parameterId, 0.0f)), juce::dontSendNotification);
    speed.value.setText (speedText (parameterValue (speed.parameterId, (float) defaultSpeedIndex)), juce::dontSendNotification);
}

void KadroAudioProcessorEditor::buildKnob (Knob& knob, const juce::String& captionText)
{
    addAndMakeVisible (knob.slider);
    knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if (kadroProcessor.parameters.getParameter (knob.parameterId) != nullptr)
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (kadroProcessor.parameters, knob.parameterId, knob.slider);

    // The callbacks keep a reference to the knob, so it must stay at the same address as long as
    // its slider can call them.
    knob.slider.onValueChange = [this, &knob] { knobChanged (knob); };
    // one undo step per drag; wheel and key bursts end in the timer
    knob.slider.onDragEnd = [this, &knob]
    {
        // JUCE wraps each wheel step in its own drag start and end, so without the wheel test a
        // scroll could ask for a snapshot at each notch.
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

// An unknown id asserts in debug builds and otherwise falls back to the humanize slider, so a
// valid reference comes back either way.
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
    // Each bound belongs to the name above it: 0.15f is already "Tight" and 0.85f is "Drunk".
    if (value < 0.15f) return "Robot";
    if (value < 0.4f)  return "Tight";
    if (value < 0.6f)  return "Human";
    if (value < 0.85f) return "Loose";
    return "Drunk";
}

juce::String KadroAudioProcessorEditor::percentText (float value)
{
    // Halves go to the even percent, so 0.125 reads "12%" and 0.375 reads "38%".
    return juce::String (roundHalfEven ((double) value * 100.0)) + "%";
}

juce::String KadroAudioProcessorEditor::speedText (double value)
{
    // Clamping keeps the index inside the table, so a value below zero shows the first label and
    // one past the end shows the last.
    const auto index = std::clamp ((int) std::round (value), 0, (int) SpeedTable.size() - 1);   // half away from zero
    return SpeedTable[(size_t) index].label;
}

juce::Colour KadroAudioProcessorEditor::driftColour (double value)
{
    return ostrel::theme::current().accent.interpolatedWith (ostrel::theme::current().peach, (float) std::clamp (value, 0.0, 1.0));
}

// Blends in two stretches that meet at peach: highlight to peach up to 0.65, then peach to red up
// to 1. For example, 0.325 is halfway through the first and 0.825 halfway through the second
// (0.175 / 0.35).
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

// Knobs are told apart by address. Only drift and chaos are recoloured by value; humanize and
// speed keep the colours applyThemeColours gives them.
void KadroAudioProcessorEditor::knobChanged (Knob& knob)
{
    const auto& p = ostrel::theme::current();
    const double v = knob.slider.getValue();
    const auto applyAccent = [&p] (Knob& k, juce::Colour c)
    {
        k.slider.setColour (juce::Slider::rotarySliderFillColourId, c);
        k.slider.setColour (juce::Slider::thumbColourId, c);
        k.slider.setColour (juce::Slider::rotarySliderOutlineColourId, p.surface2);
        // The text sits on the sliders panel, which is filled with surface0, so its contrast is
        // measured against that colour.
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
        // The edit is recorded at each user change, but no snapshot is taken here; the gesture
        // only learns the time and whether a drag is under way.
        editSession.recordSectionSettingsEdit (false);
        knobGesture.userChanged (now(), knob.slider.isBeingDragged());
    }
}

void KadroAudioProcessorEditor::updateParameterLabels()
{
    const juce::ScopedValueSetter<bool> quiet (editSession.suppressEditRecording, true);

    for (auto* knob : { &humanize, &drift, &speed, &chaos })
    {
        // Speed is an index into SpeedTable, so its fallback is the default index; 0 would select
        // the first entry.
        const float neutral = knob == &speed ? (float) defaultSpeedIndex : 0.0f;
        // Setting the value silently keeps it from being written back to the parameter, but also
        // skips onValueChange, hence the direct knobChanged call.
        knob->slider.setValue (parameterValue (knob->parameterId, neutral), juce::dontSendNotification);
        knobChanged (*knob);
    }
}
