/*
 * Turns queued audition requests into MIDI events. render first applies pending resets and held
 * stops, then drains the ring, then counts down the one-shot voices and writes the note-offs that
 * fall inside the block. A voice keeps its remaining samples between blocks, while the held note
 * lasts until a stop, a reset or a new held note.
 */
#include "core/NotePreviewQueue.h"

#include <cmath>

#include "core/HeldNotes.h"

NotePreviewQueue::NotePreviewQueue() noexcept = default;

bool NotePreviewQueue::pushNotePreview (NotePreviewRequest::Type type, int note, int channel) noexcept
{
    const auto write = writeIndex.load (std::memory_order_relaxed);

    // Unsigned subtraction gives the pending count even after the indices wrap: write 2 and read
    // 0xFFFFFFFE give 4.
    if (write - readIndex.load (std::memory_order_acquire) >= (uint32_t) ringSize)
        return false;

    auto& slot = ring[write % ringSize];
    slot.note = (uint8_t) note;
    slot.channel = (uint8_t) channel;
    // The stamps must be in the slot before writeIndex is published, because render uses them to
    // tell requests made before a reset or held stop from later ones.
    slot.resetStamp = resetGeneration.load (std::memory_order_acquire);
    slot.heldStamp = heldGeneration.load (std::memory_order_acquire);
    slot.type = type;

    writeIndex.store (write + 1, std::memory_order_release);
    return true;
}

int NotePreviewQueue::oneShotLengthInSamples (double sampleRate) noexcept
{
    const double samples = oneShotSeconds * sampleRate;

    // Catches NaN and infinite, zero or negative rates. At 44100 Hz the result is 5292.
    if (! std::isfinite (samples) || samples < 1.0)
        return 1;

    return (int) std::min (std::nearbyint (samples), (double) std::numeric_limits<int>::max());
}

void NotePreviewQueue::render (juce::MidiBuffer& midi, int numSamples, double sampleRate)
{
    const int reset = resetGeneration.load (std::memory_order_acquire);
    const int heldGen = heldGeneration.load (std::memory_order_acquire);

    if (reset == seenResetGeneration)
    {
        if (heldGen != seenHeldGeneration)
            stopHeldNote (midi);
    }
    else
    {
        stopHeldNote (midi);

        for (auto& voice : voices)
        {
            if (voice.remainingSamples > 0)
                addNoteOff (midi, voice.channel, voice.note, 0);

            voice.remainingSamples = 0;
        }

        seenResetGeneration = reset;
    }

    seenHeldGeneration = heldGen;

    const auto end = writeIndex.load (std::memory_order_acquire);

    for (auto read = readIndex.load (std::memory_order_relaxed); read != end; ++read)
    {
        const auto request = ring[read % ringSize];

        // A skipped request still gives its slot back, since readIndex moves to end after the
        // loop.
        if (request.resetStamp != reset)
            continue;

        if (request.type == NotePreviewRequest::oneShot)
        {
            if (numSamples > 0)
                startNote (midi, request.note, request.channel, oneShotLengthInSamples (sampleRate));

            continue;
        }

        if (request.heldStamp != heldGen)
            continue;

        if (request.type == NotePreviewRequest::stopHeld)
        {
            stopHeldNote (midi);
        }
        else if (request.type == NotePreviewRequest::startHeld && numSamples > 0)
        {
            stopHeldNote (midi);

            // A one-shot on the same note and channel must end here, or its timed note-off would
            // later cut the held note.
            for (auto& voice : voices)
            {
                if (voice.remainingSamples > 0 && voice.note == request.note && voice.channel == request.channel)
                {
                    addNoteOff (midi, voice.channel, voice.note, 0);
                    voice.remainingSamples = 0;
                }
            }

            addNoteOn (midi, request.channel, request.note, velocity, 0);
            held = { request.note, request.channel, true };
        }
    }

    readIndex.store (end, std::memory_order_release);

    if (numSamples <= 0)
        return;

    for (auto& voice : voices)
    {
        if (voice.remainingSamples <= 0)
            continue;

        if (voice.remainingSamples > numSamples)
        {
            voice.remainingSamples -= numSamples;
        }
        else
        {
            // With 5292 samples and blocks of 512, ten blocks leave 172, so the note-off lands at
            // sample 172 of the eleventh. When exactly 512 remain, it is pulled back to 511, the
            // last valid offset.
            addNoteOff (midi, voice.channel, voice.note, std::min (voice.remainingSamples, numSamples - 1));
            voice.remainingSamples = 0;
        }
    }
}

void NotePreviewQueue::startNote (juce::MidiBuffer& midi, int note, int channel, int durationInSamples)
{
    // Retriggers a held note without taking a voice, so no timed note-off is set up that would end
    // it early.
    if (held.active && held.note == note && held.channel == channel)
    {
        addNoteOff (midi, channel, note, 0);
        addNoteOn (midi, channel, note, velocity, 0);
        return;
    }

    Voice* chosen = nullptr;

    // Reusing the voice that already plays this note leaves one pending note-off for it instead of
    // two.
    for (auto& voice : voices)
    {
        if (voice.remainingSamples > 0 && voice.note == note && voice.channel == channel)
        {
            addNoteOff (midi, channel, note, 0);
            chosen = &voice;
            break;
        }
    }

    if (chosen == nullptr)
        for (auto& voice : voices)
            if (voice.remainingSamples <= 0)
            {
                chosen = &voice;
                break;
            }

    if (chosen == nullptr)
    {
        // All voices are busy, so the first is taken over; its note ends now because overwriting
        // the voice loses its countdown.
        chosen = &voices[0];
        addNoteOff (midi, chosen->channel, chosen->note, 0);
    }

    addNoteOn (midi, channel, note, velocity, 0);
    *chosen = { note, channel, std::max (1, durationInSamples) };
}

void NotePreviewQueue::stopHeldNote (juce::MidiBuffer& midi)
{
    if (held.active)
        addNoteOff (midi, held.channel, held.note, 0);

    held.active = false;
}
