// libFuzzer target for MIDI input in processBlock: random MIDI buffers in blocks of random
// size, with the transport playing, stopping and jumping, while the kit editor's audition
// and note capture are in use, over a song whose rows play dense patterns.
//
// Input: a header (song steps per row, feel knobs, mutes, sample rate), then operations:
//   0..3  a block: size, transport (playing, jump, tempo) and up to 15 MIDI events of
//         1 to 3 raw bytes at random offsets;
//   4     an audition request (one-shot, start held, stop held) for a note and channel;
//   5     an audition reset or held stop;
//   6     note capture armed before the next block.
// Besides crashes and sanitizer reports it stops when
//   - a note the processor itself sends (the input passes through and is set aside) is
//     left without its note-off once the transport has stopped and the audition has been
//     reset and has run out;
//   - an armed capture does not give the first note-on of the next block.

#include <array>

#include "FuzzSupport.h"

#include "core/ParameterLayout.h"
#include "data/SectionsJson.h"

namespace
{
using kadrofuzz::require;

class FuzzPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override   { return position; }
    juce::Optional<PositionInfo> position;
};

struct Event
{
    int offset;
    std::array<uint8_t, 3> bytes;
    int size;
    bool operator== (const Event& other) const
    {
        return offset == other.offset && size == other.size
            && std::equal (bytes.begin(), bytes.begin() + size, other.bytes.begin());
    }
};

/** Held count per channel and note of what the processor itself sent. */
using Held = std::array<std::array<int, 128>, 16>;

std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;
    for (const auto m : midi)
    {
        Event e { m.samplePosition, {}, std::min (m.numBytes, 3) };
        std::copy (m.data, m.data + e.size, e.bytes.begin());
        events.push_back (e);
    }
    return events;
}

void account (Held& held, const std::vector<Event>& incoming, const juce::MidiBuffer& out)
{
    auto remaining = incoming;

    for (const auto& e : eventsOf (out))
    {
        // the input passes through unchanged: each input event is set aside once
        if (const auto it = std::find (remaining.begin(), remaining.end(), e); it != remaining.end())
        {
            remaining.erase (it);
            continue;
        }

        require (e.size == 3, "the processor sends three-byte messages");
        const int status = e.bytes[0] & 0xf0;
        const int channel = e.bytes[0] & 0x0f;
        const int note = e.bytes[1];
        require (note < 128 && e.bytes[2] < 128, "the processor sends valid data bytes");

        if (status == 0x90 && e.bytes[2] > 0)
            ++held[(size_t) channel][(size_t) note];
        else if (status == 0x80 || status == 0x90)
            held[(size_t) channel][(size_t) note] = std::max (0, held[(size_t) channel][(size_t) note] - 1);
    }

    require (remaining.empty(), "every input event passes through");
}

juce::String steps (kadrofuzz::Bytes& in)
{
    static const char notation[] = ".xXgGaA.";
    juce::String row;
    for (int i = 0; i < 16; ++i)
        row << juce::String::charToString (notation[in.byte() % 8]);
    return row;
}

void setParameter (KadroAudioProcessor& p, const char* id, float plain)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;

    auto& p = kadrofuzz::processor();
    static FuzzPlayHead playHead;
    p.setPlayHead (&playHead);

    kadrofuzz::Bytes in (data, size);
    static const double rates[] = { 48000.0, 44100.0, 96000.0, 22050.0 };
    const double sampleRate = rates[in.byte() % 4];
    p.setRateAndBufferSizeDetails (sampleRate, 4096);
    p.prepareToPlay (sampleRate, 4096);

    // The song: two sections, each a chain of two patterns with all six rows set from the input.
    auto project = p.patternEngine.getProject();
    project.sections.clear();
    for (int s = 0; s < 2; ++s)
    {
        SongMode::Section section;
        section.name = "S" + juce::String (s + 1);
        for (int c = 0; c < 2; ++c)
        {
            Kadro::PatternData pattern;
            pattern.name = "P" + juce::String (s * 2 + c);
            for (int row = 0; row < numInstrumentRows; ++row)
                pattern.instruments[row] = steps (in);
            pattern.repeatCount = 1 + in.byte() % 2;
            section.sequence.push_back (pattern);
        }
        project.sections.push_back (section);
    }
    project.activeSectionIndex = 0;
    p.patternEngine.setProject (project);

    setParameter (p, ParameterIds::humanize, (float) (in.byte() % 101) / 100.0f);
    setParameter (p, ParameterIds::drift, (float) (in.byte() % 101) / 100.0f);
    setParameter (p, ParameterIds::chaos, (float) (in.byte() % 101) / 100.0f);
    setParameter (p, ParameterIds::speed, (float) (in.byte() % 5));
    setParameter (p, ParameterIds::fillMode, (float) (in.byte() % 2));
    const auto mutes = in.byte();
    for (size_t row = 0; row < ParameterIds::mutes.size(); ++row)
        setParameter (p, ParameterIds::mutes[row], (mutes >> row) & 1 ? 1.0f : 0.0f);

    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer midi;
    Held held {};
    double ppq = 0.0;
    double bpm = 120.0;
    uint64_t captureToken = 0;

    const auto runBlock = [&] (int numSamples, bool playing, const std::vector<Event>& incoming)
    {
        midi.clear();
        for (const auto& e : incoming)
            midi.addEvent (e.bytes.data(), e.size, e.offset);
        const auto sent = eventsOf (midi);   // as JUCE stored them (lengths follow the status byte)

        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        playHead.position = info;

        audio.setSize (2, numSamples, false, false, true);
        p.processBlock (audio, midi);
        account (held, sent, midi);

        if (captureToken != 0)
        {
            std::optional<int> expected;
            for (const auto& e : sent)
                if (e.size == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[1] < 128 && e.bytes[2] >= 1 && e.bytes[2] <= 127)
                {
                    expected = e.bytes[1];
                    break;
                }

            require (p.noteCapture.poll (captureToken) == expected, "capture gives the block's first note-on");
            if (! expected.has_value())
                p.noteCapture.cancel (captureToken);
            captureToken = 0;
        }

        if (playing)
            ppq += numSamples * bpm / (sampleRate * 60.0);
    };

    for (int op = 0; op < 64 && ! in.empty(); ++op)
    {
        const auto kind = in.byte() % 8;

        if (kind < 4)
        {
            const int numSamples = in.word() % 4097;
            const auto transport = in.byte();
            const bool playing = (transport & 1) != 0;
            if ((transport & 2) != 0)
                ppq = (double) in.word() / 64.0 - 16.0;
            if ((transport & 4) != 0)
                bpm = 20.0 + in.byte() * 2.0;

            std::vector<Event> incoming;
            const int count = in.byte() % 16;
            for (int i = 0; i < count; ++i)
            {
                const int offset = in.word();
                Event e { numSamples > 0 ? offset % numSamples : 0, { in.byte(), in.byte(), in.byte() }, 1 + in.byte() % 3 };
                incoming.push_back (e);
            }
            runBlock (numSamples, playing, incoming);
        }
        else if (kind == 4)
        {
            const auto type = (NotePreviewRequest::Type) (in.byte() % 3);
            const int note = in.byte() % 128;
            const int channel = 1 + in.byte() % 16;
            p.notePreviewQueue.pushNotePreview (type, note, channel);
        }
        else if (kind == 5)
        {
            if (in.byte() & 1)
                p.notePreviewQueue.requestReset();
            else
                p.notePreviewQueue.requestHeldStop();
        }
        else if (kind == 6)
        {
            captureToken = p.noteCapture.begin();
        }
        else
        {
            p.setPlayHead ((in.byte() & 1) != 0 ? nullptr : &playHead);
        }
    }

    // Stop: the transport halts, the audition is reset, and blocks run until any one-shot
    // would have ended.
    p.setPlayHead (&playHead);
    runBlock (64, false, {});
    p.notePreviewQueue.requestReset();
    for (int i = 0; i < 4; ++i)
        runBlock (4096, false, {});

    for (const auto& channel : held)
        for (const auto count : channel)
            require (count == 0, "every note the processor sent has its note-off after a stop");

    if (captureToken != 0)
        p.noteCapture.cancel (captureToken);
    return 0;
}
