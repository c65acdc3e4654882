// What the test plug-ins built in tools/ share: a JUCE processor that takes and makes MIDI,
// on the buses it is given, with no editor, programs or state. Test tooling only; never shipped.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TestPlugin : public juce::AudioProcessor
{
public:
    TestPlugin (juce::String pluginName, const BusesProperties& buses)
        : juce::AudioProcessor (buses), name (std::move (pluginName))
    {
    }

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

    /** A stereo effect's buses: what the probes placed after an instrument have. */
    static BusesProperties stereoEffect()
    {
        return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

private:
    const juce::String name;
};
