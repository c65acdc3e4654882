// Writes down every block the host plays and the notes in it, to the file named by
// KADRO_MIDI_LOG, so a checker can place each note on the timeline the host gives this plug-in.
// The MIDI and audio pass unchanged. Test tooling only; never shipped.
//
// Positions are the block's beat position (ppq) turned into samples at the logged tempo and
// rate, not its time in samples: while Ardour pre-rolls the plug-ins before a latency at the
// start of play, the time it hands over lies before the timeline's start and JUCE's wrapper
// reports it as 0, but the beat position runs on as the plug-in sees it. Lines, as they happen:
//   tempo <bpm> <sample rate>              at the first block of each roll
//   loop <start> <end>                     the host's loop, in beats, the first time it loops
//   block <sample> <length> <time>         every block while rolling: its position, its length
//                                          and the host's time in samples (0 in a pre-roll)
//   idle <sample> <length> <time>          a block the host says is not playing, unless it stands
//                                          where the block before started (a count-in runs on; a
//                                          block a few samples long may share its rounded position
//                                          with the next, which goes on from it)
//   note <number> <velocity> <sample>      a note-on, at the block's position plus its offset
//   off <number> <sample>                  a note-off
// Samples are written with one decimal: a beat position on the host's 1/1920-beat grid falls
// between samples.

#include <cmath>
#include <cstdio>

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

            if (log == nullptr || ! position.hasValue()
                || ! position->getPpqPosition().hasValue() || ! position->getBpm().hasValue())
            {
                rolling = false;
                return;
            }

            const double bpm = *position->getBpm();
            const double samplesPerBeat = getSampleRate() * 60.0 / bpm;
            const double blockStart = *position->getPpqPosition() * samplesPerBeat;
            const bool goesOn = std::abs (blockStart - (lastStart + lastLength)) <= 2.0 * samplesPerBeat / 1920.0 + 1.0;
            const bool stands = blockStart == lastStart && ! goesOn;
            lastStart = blockStart;
            lastLength = audio.getNumSamples();

            // stopped, the host hands the same position block after block: those are not written
            if (! position->getIsPlaying())
            {
                rolling = false;

                if (! stands)
                {
                    std::fprintf (log, "idle %.1f %d %lld\n", blockStart, audio.getNumSamples(),
                                  (long long) position->getTimeInSamples().orFallback (0));
                    writeNotes (midi, blockStart);
                    std::fflush (log);
                }

                return;
            }

            if (! rolling)
                std::fprintf (log, "tempo %.6f %.1f\n", bpm, getSampleRate());

            rolling = true;

            if (const auto loop = position->getLoopPoints(); ! loopLogged && position->getIsLooping() && loop.hasValue())
            {
                std::fprintf (log, "loop %.6f %.6f\n", loop->ppqStart, loop->ppqEnd);
                loopLogged = true;
            }

            std::fprintf (log, "block %.1f %d %lld\n", blockStart, audio.getNumSamples(),
                          (long long) position->getTimeInSamples().orFallback (0));
            writeNotes (midi, blockStart);
            std::fflush (log);
        }

        using TestPlugin::processBlock;

    private:
        void writeNotes (const juce::MidiBuffer& midi, double blockStart)
        {
            for (const auto event : midi)
            {
                const auto message = event.getMessage();

                if (message.isNoteOn())
                    std::fprintf (log, "note %d %d %.1f\n", message.getNoteNumber(), (int) message.getVelocity(),
                                  blockStart + event.samplePosition);
                else if (message.isNoteOff())
                    std::fprintf (log, "off %d %.1f\n", message.getNoteNumber(), blockStart + event.samplePosition);
            }
        }

        std::FILE* log = nullptr;
        bool rolling = false;
        bool loopLogged = false;
        double lastStart = -1.0e12;
        int lastLength = 0;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MidiLogger();
}
