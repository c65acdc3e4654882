#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

/** A generated note that has had its note-on and not yet its note-off. */
struct HeldNote
{
    int row = 0;        // InstrumentRow
    int note = 0;       // 0..127
    int channel = 1;    // 1..16

    bool operator== (const HeldNote&) const = default;
};

/** The processor's sounding notes, in the order their note-ons went out.

    A channel and note is held at most once, so 16 x 128 entries always fit: the list has
    that fixed room and never allocates.

    Thread: audio thread only (prepareToPlay, processBlock, releaseResources).
*/
class HeldNotes
{
public:
    static constexpr int capacity = 16 * 128;

    int size() const noexcept                              { return count; }
    bool empty() const noexcept                            { return count == 0; }
    const HeldNote& operator[] (int index) const noexcept  { return notes[(size_t) index]; }

    /** Forgets every note without sending anything. */
    void clear() noexcept                                  { count = 0; }

    /** Appends a note; full lists (never reached while channel and note stay unique) drop it. */
    void add (const HeldNote& note) noexcept;
    void removeAt (int index) noexcept;
    /** The first entry with this channel and note, or -1. */
    int indexOf (int channel, int note) const noexcept;

    /** A note-off at offset for every entry, in list order; the list ends empty. */
    void flush (juce::MidiBuffer& midi, int sampleOffset);

private:
    std::array<HeldNote, capacity> notes {};
    int count = 0;
};

/** Note messages as the processor writes them: channel clamped to 1..16, note
    clamped to 0..127, velocity to 1..127 (note-off velocity 0). */
void addNoteOff (juce::MidiBuffer& midi, int channel, int note, int sampleOffset);
void addNoteOn (juce::MidiBuffer& midi, int channel, int note, int velocity, int sampleOffset);
