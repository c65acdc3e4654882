// What both probe plug-ins share: a stereo effect with a MIDI input and output that a host
// places after an instrument on the same track, with no editor, programs or state. Test
// tooling only; never shipped.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ProbePlugin : public juce::AudioProcessor
{
public:
    explicit ProbePlugin (juce::String probeName)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          name (std::move (probeName))
    {
    }

    using juce::AudioProcessor::processBlock;

    void releaseResources() override                            {}
    const juce::String getName() const override                 { return name; }
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return true; }
    bool producesMidi() const override                          { return true; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}

private:
    const juce::String name;
};
