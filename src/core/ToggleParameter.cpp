/*
 * Holds a host parameter at exactly 0 or 1 by cutting incoming numbers at 0.5; the value is
 * atomic, so one thread can read it while another sets it.
 */
#include "core/ToggleParameter.h"

ToggleParameter::ToggleParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultOn)
    : juce::RangedAudioParameter (id, parameterName),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue)
{
}

float ToggleParameter::getValue() const          { return value.load(); }
float ToggleParameter::getDefaultValue() const   { return defaultValue; }

void ToggleParameter::setValue (float newValue)
{
    value = newValue >= 0.5f ? 1.0f : 0.0f;
}

juce::String ToggleParameter::getText (float v, int maximumLength) const
{
    // A negative maximumLength counts as 0 and gives empty text; a length of 2 cuts "Off" to "Of".
    return juce::String (v >= 0.5f ? "On" : "Off").substring (0, juce::jmax (0, maximumLength));
}

float ToggleParameter::getValueForText (const juce::String& text) const
{
    const auto trimmed = text.trim();

    for (auto word : { "on", "yes", "true" })
        if (trimmed.equalsIgnoreCase (word))
            return 1.0f;

    for (auto word : { "off", "no", "false" })
        if (trimmed.equalsIgnoreCase (word))
            return 0.0f;

    // Other text is read as a number: "0.7" gives 1, while a word without a number reads as 0 and
    // so means off.
    return trimmed.getFloatValue() >= 0.5f ? 1.0f : 0.0f;
}
