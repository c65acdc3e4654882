// A plug-in with latency, as a look-ahead limiter after an instrument would be: it reports its
// latency to the host and delays the MIDI it is given by as much, so a host that compensates
// runs whatever comes before it that far ahead of the timeline, and what comes after it hears
// that MIDI on the timeline again. The audio passes unchanged. Test tooling only; never shipped.
//
// The latency is KADRO_PROBE_LATENCY samples (0 to 8192), 272 when that is not set: read when
// the host makes the plug-in, which Ardour's Lua tool does in its own process, so a test sets
// it in the tool's environment and checks the latency the host took.

#include "TestPlugin.h"

namespace
{
    int latencyFromEnvironment()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("KADRO_PROBE_LATENCY", "272");
        return juce::jlimit (0, 8192, text.getIntValue());
    }

    class LatencyProbe : public TestPlugin
    {
    public:
        LatencyProbe() : TestPlugin ("Kadro Latency Probe", stereoEffect())
        {
            setLatencySamples (latencySamples);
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
                delayed.addEvent (event.getMessage(), event.samplePosition + latencySamples);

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
        const int latencySamples = latencyFromEnvironment();
        juce::MidiBuffer delayed, later;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LatencyProbe();
}
