#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A two-state host parameter (chaotic fill, row mutes): 0 or 1, shown as "Off" and "On".

    Thread: any. The value is a plain float written by the host or the editor and read by
    the audio thread through the tree's raw value.
*/
class ToggleParameter : public juce::RangedAudioParameter
{
public:
    ToggleParameter (const juce::ParameterID& id, const juce::String& name, bool defaultOn = false);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override                { return 2; }
    bool isDiscrete() const override                { return true; }
    bool isBoolean() const override                 { return true; }
    juce::String getText (float value, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
};
