#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

/** Counts the notes arriving on the plug-in's MIDI input, so the kit editor can show
    which notes are held and which arrived last.

    Thread: update and reset on the audio thread; getSnapshot on the message thread. The
    per-channel counts are the audio thread's own; what the editor reads is atomic.
    Fixed size, never allocates on the audio thread.
*/
class HostMidiNoteActivity
{
public:
    struct Snapshot
    {
        std::array<bool, 128> held {};
        std::array<int, 128> noteOnCount {};
        int lastSequence = 0;
        int lastNote = -1;      // -1 before the first note-on
    };

    void update (const juce::MidiBuffer& incoming) noexcept;
    /** Forgets what is held; the note-on counts and the last note stay. */
    void reset() noexcept;

    Snapshot getSnapshot() const noexcept;

private:
    void noteOn (int channel, int note) noexcept;
    void noteOff (int channel, int note) noexcept;
    void allNotesOff (int channel) noexcept;

    // audio thread only
    std::array<std::array<uint16_t, 128>, 16> heldCount {};
    uint32_t noteOnSequence = 0;

    // read by the editor
    std::array<std::atomic<int>, 128> heldPerNote {};
    std::array<std::atomic<int>, 128> noteOnCount {};
    std::atomic<uint64_t> lastNoteOn { 0 };
};
