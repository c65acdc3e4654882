#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kit/services/TelemetryHostContext.h"

/** The plug-in instance a host creates: it makes no sound and writes drum notes as MIDI.

    The VST3 wrapper finds the client extensions by casting the processor, so the
    processor carries them and hands the host's application object on to telemetry.

    Thread: constructed, destroyed and asked for state on the message thread;
    processBlock, prepareToPlay and releaseResources run on the host's audio thread.
*/
class KadroAudioProcessor : public juce::AudioProcessor,
                            public juce::VST3ClientExtensions
{
public:
    KadroAudioProcessor();
    ~KadroAudioProcessor() override;

    // audio thread
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // message thread
    const juce::String getName() const override;
    double getTailLengthSeconds() const override   { return 0.0; }
    bool acceptsMidi() const override              { return true; }
    bool producesMidi() const override             { return true; }
    bool isMidiEffect() const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    juce::AudioProcessorEditor* createEditor() override;   // defined with the editor
    bool hasEditor() const override                { return true; }

    int getNumPrograms() override                  { return 1; }
    int getCurrentProgram() override               { return 0; }
    void setCurrentProgram (int) override          {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** True for the wrapper types that carry no audio bus (VST, AAX, Unity, LV2). */
    static bool isMidiEffectWrapper (WrapperType type);

    /** The host's name for telemetry: "Standalone", the VST3 host's own name, or JUCE's guess. */
    juce::String hostNameForTelemetry() const;

private:
    static BusesProperties busesFor (WrapperType type);

    ostrel::TelemetryHostContext telemetryHostContext;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadroAudioProcessor)
};
