#include "core/KadroAudioProcessor.h"

KadroAudioProcessor::KadroAudioProcessor()
    : juce::AudioProcessor (busesFor (juce::PluginHostType::getPluginLoadedAs()))
{
}

KadroAudioProcessor::~KadroAudioProcessor() = default;

bool KadroAudioProcessor::isMidiEffectWrapper (WrapperType type)
{
    switch (type)
    {
        case wrapperType_Undefined:
        case wrapperType_VST3:
        case wrapperType_AudioUnit:
        case wrapperType_AudioUnitv3:
        case wrapperType_Standalone:
            return false;
        default:
            return true;
    }
}

juce::AudioProcessor::BusesProperties KadroAudioProcessor::busesFor (WrapperType type)
{
    if (isMidiEffectWrapper (type))
        return {};

    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String KadroAudioProcessor::getName() const   { return "Kadro"; }
const juce::String KadroAudioProcessor::getProgramName (int) { return "Default"; }

bool KadroAudioProcessor::isMidiEffect() const
{
    return isMidiEffectWrapper (wrapperType);
}

bool KadroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input  = layout.inputBuses.isEmpty()  ? juce::AudioChannelSet() : layout.getMainInputChannelSet();
    const auto output = layout.outputBuses.isEmpty() ? juce::AudioChannelSet() : layout.getMainOutputChannelSet();

    if (isMidiEffect())
        return input.size() == 0 && output.size() == 0;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void KadroAudioProcessor::prepareToPlay (double, int) {}
void KadroAudioProcessor::releaseResources() {}

void KadroAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    audio.clear();
}

void KadroAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KadroAudioProcessor::setStateInformation (const void*, int) {}

void KadroAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    telemetryHostContext.setIHostApplication (host);
}

juce::String KadroAudioProcessor::hostNameForTelemetry() const
{
    if (wrapperType == wrapperType_Standalone)
        return "Standalone";

    if (wrapperType == wrapperType_VST3)
        if (auto name = telemetryHostContext.getHostName(); name.isNotEmpty())
            return name;

    return juce::PluginHostType().getHostDescription();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KadroAudioProcessor();
}
