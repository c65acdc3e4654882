#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KadroAudioProcessor;

/** The plug-in's window: for now the product's name on an empty 960 x 518 surface.

    Thread: message only. Hosts may open and close it at any time; nothing outside keeps
    a pointer to it.
*/
class KadroAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int logicalWidth = 960;
    static constexpr int logicalHeight = 518;

    explicit KadroAudioProcessorEditor (KadroAudioProcessor& processor);
    ~KadroAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadroAudioProcessorEditor)
};
