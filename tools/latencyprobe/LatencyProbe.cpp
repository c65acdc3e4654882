// A plug-in with latency, as a look-ahead limiter after an instrument would be: it reports its
// latency to the host and delays the MIDI it is given by as much, so a host that compensates
// runs whatever comes before it that far ahead of the timeline, and what comes after it hears
// that MIDI on the timeline again. The audio passes unchanged. Test tooling only; never shipped.

#include "TestPlugin.h"

namespace
{
    constexpr int probeLatencySamples = 272;

    class LatencyProbe : public TestPlugin
    {
    public:
        LatencyProbe() : TestPlugin ("Kadro Latency Probe", stereoEffect())
        {
            setLatencySamples (probeLatencySamples);
        }

        void prepareToPlay (double, int) override
        {
            delayed.clear();
            delayed.ensureSize (4096);
            later.ensureSize (4096);
        }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            const int numSamples = audio.getNumSamples();

            // every position is counted from this block's sample 0
            for (const auto event : midi)
                delayed.addEvent (event.getMessage(), event.samplePosition + probeLatencySamples);

            midi.clear();
            later.clear();

            for (const auto event : delayed)
            {
                if (event.samplePosition < numSamples)
                    midi.addEvent (event.getMessage(), event.samplePosition);
                else
                    later.addEvent (event.getMessage(), event.samplePosition - numSamples);
            }

            delayed.swapWith (later);
        }

        using TestPlugin::processBlock;

    private:
        juce::MidiBuffer delayed, later;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LatencyProbe();
}
