/*
 * Tallies incoming note messages per channel and note on the audio side and mirrors them into
 * per-note atomic totals that getSnapshot reads. Each total in heldPerNote is the sum of that
 * note's heldCount over all channels, so both must change together.
 */
#include "core/HostMidiNoteActivity.h"

void HostMidiNoteActivity::update (const juce::MidiBuffer& incoming) noexcept
{
    for (const auto metadata : incoming)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;

        // Lets only channel messages through; system messages and stray data bytes are skipped.
        if (data == nullptr || size < 1 || data[0] < 0x80 || data[0] > 0xef)
            continue;

        const int status = data[0] & 0xf0;
        const int channel = data[0] & 0x0f;

        if (size < 3)
            continue;

        const int note = data[1];
        const int velocity = data[2];

        // A note-on with velocity 0 falls through to the note-off branch, as MIDI defines it.
        if (status == 0x90 && note < 128 && velocity != 0)
            noteOn (channel, note);
        else if ((status == 0x80 || status == 0x90) && note < 128)
            noteOff (channel, note);
        else if (status == 0xb0 && (note == 120 || note == 123))
            allNotesOff (channel);
    }
}

void HostMidiNoteActivity::noteOn (int channel, int note) noexcept
{
    auto& count = heldCount[(size_t) channel][(size_t) note];

    // A full counter stays put instead of wrapping to 0, and the total is then left alone too, so
    // the two still agree.
    if (count != 65535)
    {
        ++count;
        heldPerNote[(size_t) note].fetch_add (1, std::memory_order_relaxed);
    }

    noteOnCount[(size_t) note].fetch_add (1, std::memory_order_relaxed);

    // Skips 0 when the counter wraps, since getSnapshot takes 0 to mean no note-on yet.
    if (++noteOnSequence == 0)
        ++noteOnSequence;

    // Sequence and note share one atomic so a reader never pairs one note-on's number with
    // another's note: sequence 3 and note 60 pack to 828.
    lastNoteOn.store (((uint64_t) noteOnSequence << 8) + (uint64_t) note, std::memory_order_release);
}

void HostMidiNoteActivity::noteOff (int channel, int note) noexcept
{
    auto& count = heldCount[(size_t) channel][(size_t) note];

    // A note-off without a counted note-on is ignored, which keeps the total from going negative.
    if (count != 0)
    {
        --count;
        heldPerNote[(size_t) note].fetch_sub (1, std::memory_order_relaxed);
    }
}

void HostMidiNoteActivity::allNotesOff (int channel) noexcept
{
    for (size_t note = 0; note < 128; ++note)
    {
        auto& count = heldCount[(size_t) channel][note];
        // Takes off only this channel's share, so a note held on another channel still shows as
        // held.
        heldPerNote[note].fetch_sub (count, std::memory_order_relaxed);
        count = 0;
    }
}

void HostMidiNoteActivity::reset() noexcept
{
    for (auto& channel : heldCount)
        channel.fill (0);

    for (auto& held : heldPerNote)
        held.store (0, std::memory_order_relaxed);
}

HostMidiNoteActivity::Snapshot HostMidiNoteActivity::getSnapshot() const noexcept
{
    Snapshot snapshot;

    for (size_t note = 0; note < 128; ++note)
    {
        snapshot.held[note] = heldPerNote[note].load (std::memory_order_relaxed) != 0;
        snapshot.noteOnCount[note] = noteOnCount[note].load (std::memory_order_relaxed);
    }

    const auto last = lastNoteOn.load (std::memory_order_acquire);
    snapshot.lastSequence = (int) (last >> 8);
    snapshot.lastNote = snapshot.lastSequence == 0 ? -1 : (int) (last & 0x7f);
    return snapshot;
}
