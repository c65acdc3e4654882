// The yardstick for the host benchmark: the least a JUCE VST3 instrument does that writes
// MIDI in time with the host. One note a beat on channel 10, a silent stereo output,
// nothing else. Test tooling only; never shipped.

#include <cmath>

#include "TestPlugin.h"

namespace
{
    class TrivialInstrument : public TestPlugin
    {
    public:
        TrivialInstrument()
            : TestPlugin ("Trivial Instrument", BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
        }

        void prepareToPlay (double, int) override    { sounding = -1; }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            audio.clear();

            const auto* head = getPlayHead();
            const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

            if (! position.hasValue() || ! position->getIsPlaying() || ! position->getPpqPosition().hasValue()
                || ! position->getBpm().hasValue() || getSampleRate() <= 0.0)
                return;

            const double start = *position->getPpqPosition();
            const double beatsPerSample = *position->getBpm() / (60.0 * getSampleRate());
            const double end = start + audio.getNumSamples() * beatsPerSample;

            for (double beat = std::ceil (start); beat < end; beat += 1.0)
            {
                const int offset = juce::jlimit (0, audio.getNumSamples() - 1, (int) ((beat - start) / beatsPerSample));

                if (sounding >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (10, sounding), offset);

                sounding = 36;
                midi.addEvent (juce::MidiMessage::noteOn (10, sounding, (juce::uint8) 110), offset);
            }
        }

        using TestPlugin::processBlock;

    private:
        int sounding = -1;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TrivialInstrument();
}
