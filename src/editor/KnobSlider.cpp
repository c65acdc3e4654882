#include "editor/KnobSlider.h"

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    juce::Slider::mouseDrag (e);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    juce::Slider::mouseUp (e);
}

void KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    juce::Slider::mouseDoubleClick (e);
}

void KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    const juce::ScopedValueSetter<bool> notch (this->wheel, true);
    juce::Slider::mouseWheelMove (e, wheelDetails);
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const juce::ScopedValueSetter<bool> user (userInput, true);
    return juce::Slider::keyPressed (key);
}
