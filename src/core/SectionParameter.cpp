#include "core/SectionParameter.h"

#include <cmath>

#include "core/PatternEngine.h"

namespace
{
    int indexOf (float value, int numSteps)
    {
        if (numSteps <= 1 || ! std::isfinite (value))
            return 0;

        return juce::jlimit (0, numSteps - 1, juce::roundToInt ((float) (numSteps - 1) * value));
    }

    float valueOf (int index, int numSteps)
    {
        if (numSteps <= 1)
            return 0.0f;

        return (float) juce::jlimit (0, numSteps - 1, index) / (float) (numSteps - 1);
    }
}

SectionParameter::SectionParameter (const PatternEngine& engineToCount, const juce::ParameterID& id, const juce::String& parameterName)
    : juce::RangedAudioParameter (id, parameterName),
      engine (engineToCount)
{
}

float SectionParameter::getValue() const            { return value.load (std::memory_order_relaxed); }
void SectionParameter::setValue (float newValue)    { value.store (newValue, std::memory_order_relaxed); }

int SectionParameter::getNumSteps() const
{
    return juce::jmax (1, engine.getSectionCount() + 1);
}

const juce::NormalisableRange<float>& SectionParameter::getNormalisableRange() const
{
    static const juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
    return range;
}

int SectionParameter::indexForValue (float v) const   { return indexOf (v, getNumSteps()); }
int SectionParameter::getIndex() const                { return indexForValue (getValue()); }

juce::String SectionParameter::textForIndex (int index) const
{
    if (index >= engine.getSectionCount())
        return "Auto-Advance";

    const auto sectionName = engine.getSectionName (index);
    return sectionName.isNotEmpty() ? sectionName : "Section " + juce::String (index + 1);
}

juce::String SectionParameter::getText (float v, int) const
{
    return textForIndex (indexForValue (v));
}

float SectionParameter::getValueForText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    const int sections = engine.getSectionCount();
    const int steps = getNumSteps();

    if (trimmed.equalsIgnoreCase ("Auto-Advance"))
        return valueOf (sections, steps);

    // an empty text never picks an unnamed section: it means the first one
    for (int i = 0; i < sections && trimmed.isNotEmpty(); ++i)
        if (engine.getSectionName (i).equalsIgnoreCase (trimmed))
            return valueOf (i, steps);

    if (const int number = trimmed.getIntValue(); number > 0)
        return valueOf (number - 1, steps);

    return 0.0f;
}

juce::StringArray SectionParameter::getAllValueStrings() const
{
    juce::StringArray texts;

    for (int i = 0, steps = getNumSteps(); i < steps; ++i)
        texts.add (textForIndex (i));

    return texts;
}

float sectionParameterValue (const SectionParameter& parameter, int index)
{
    return valueOf (index, parameter.getNumSteps());
}
