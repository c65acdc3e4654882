#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

class PatternEngine;

/** The "Section" host parameter: one step per section of the song, then "Auto-Advance".

    The step count is not stored: it is the engine's section count plus one, read again on
    every use, so adding or removing sections moves the steps under an unchanged value.
    The processor tells the host to re-read the texts when sections change.

    Thread: the value is written by the editor and the processor on the message thread and
    by the host on either thread (automation arrives with the block), and read by the audio
    thread (atomic); a move switches the same way whichever thread made it. Counting steps
    takes the engine's lock.
*/
class SectionParameter : public juce::RangedAudioParameter
{
public:
    /** engine must outlive the parameter (the processor owns both). */
    SectionParameter (const PatternEngine& engine, const juce::ParameterID& id, const juce::String& name);

    float getValue() const override;
    void setValue (float newValue) override;   // stored as given, not clamped
    float getDefaultValue() const override       { return 0.0f; }
    int getNumSteps() const override;            // sections + 1, at least 1
    /** False, although the value selects steps: a VST3 host is told a parameter's step
        count once, when the plug-in loads (one section then, so two steps), and snaps what
        it sets to that grid; a song of more sections would then lose every section but the
        first to "Auto-Advance" when the host moves the control. Told of no steps, a host
        passes values through as automation does, and both pick the nearest section. */
    bool isDiscrete() const override             { return false; }
    juce::String getText (float value, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** The step the current value selects; a value that is not finite selects step 0. */
    int getIndex() const;
    /** The step a value selects, with the current step count. */
    int indexForValue (float value) const;

private:
    juce::String textForIndex (int index) const;

    const PatternEngine& engine;
    std::atomic<float> value { 0.0f };
};

/** The normalised value of step index (clamped to the steps there are); 0 with one step. */
float sectionParameterValue (const SectionParameter& parameter, int index);
