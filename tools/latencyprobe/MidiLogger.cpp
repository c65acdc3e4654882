// Writes down the notes that reach it while the host plays, each at its place on the timeline
// the host gives this plug-in (the block's position in samples plus the note's offset), to the
// file named by KADRO_MIDI_LOG. The MIDI and audio pass unchanged. Lines, as they happen:
//   loop <start> <end>             the host's loop, in beats, the first time it loops
//   tempo <bpm> <sample rate>      at the first block of each roll
//   start <sample>                 the position of that block
//   jump <expected> <sample>       a block that does not start where the last one ended
//   note <number> <sample>         a note-on
// Test tooling only; never shipped.

#include <cstdio>
#include <optional>

#include "TestPlugin.h"

namespace
{
    class MidiLogger : public TestPlugin
    {
    public:
        MidiLogger() : TestPlugin ("Kadro MIDI Logger", stereoEffect()) {}

        ~MidiLogger() override
        {
            if (log != nullptr)
                std::fclose (log);
        }

        void prepareToPlay (double, int) override
        {
            const auto path = juce::SystemStats::getEnvironmentVariable ("KADRO_MIDI_LOG", {});

            if (log == nullptr && path.isNotEmpty())
                log = std::fopen (path.toRawUTF8(), "a");
        }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            const auto* head = getPlayHead();
            const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

            if (log == nullptr || ! position.hasValue() || ! position->getIsPlaying() || ! position->getTimeInSamples().hasValue())
            {
                nextSample.reset();
                return;
            }

            const auto blockStart = *position->getTimeInSamples();

            if (const auto loop = position->getLoopPoints(); ! loopLogged && position->getIsLooping() && loop.hasValue())
            {
                std::fprintf (log, "loop %.6f %.6f\n", loop->ppqStart, loop->ppqEnd);
                loopLogged = true;
            }

            if (! nextSample.has_value())
            {
                std::fprintf (log, "tempo %.6f %.1f\n", position->getBpm().orFallback (0.0), getSampleRate());
                std::fprintf (log, "start %lld\n", (long long) blockStart);
            }
            else if (*nextSample != blockStart)
            {
                std::fprintf (log, "jump %lld %lld\n", (long long) *nextSample, (long long) blockStart);
            }

            for (const auto event : midi)
                if (event.getMessage().isNoteOn())
                    std::fprintf (log, "note %d %lld\n", event.getMessage().getNoteNumber(),
                                  (long long) (blockStart + event.samplePosition));

            std::fflush (log);
            nextSample = blockStart + audio.getNumSamples();
        }

        using TestPlugin::processBlock;

    private:
        std::FILE* log = nullptr;
        std::optional<juce::int64> nextSample;
        bool loopLogged = false;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MidiLogger();
}
