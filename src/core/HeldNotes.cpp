/*
 * Keeps the sounding notes packed at the front of a fixed array and writes note messages as raw
 * bytes into a MIDI buffer. Entries below count are live; what lies beyond is stale and gets
 * overwritten.
 */
#include "core/HeldNotes.h"

void HeldNotes::add (const HeldNote& note) noexcept
{
    if (count < capacity)
        notes[(size_t) count++] = note;
}

void HeldNotes::removeAt (int index) noexcept
{
    // Lets the -1 of a failed indexOf pass without effect.
    if (index < 0 || index >= count)
        return;

    // Closing the gap by shifting keeps note-on order, which swapping in the last entry would
    // break.
    for (int i = index + 1; i < count; ++i)
        notes[(size_t) (i - 1)] = notes[(size_t) i];

    --count;
}

int HeldNotes::indexOf (int channel, int note) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (notes[(size_t) i].channel == channel && notes[(size_t) i].note == note)
            return i;

    return -1;
}

void HeldNotes::flush (juce::MidiBuffer& midi, int sampleOffset)
{
    for (int i = 0; i < count; ++i)
        addNoteOff (midi, notes[(size_t) i].channel, notes[(size_t) i].note, sampleOffset);

    count = 0;
}

void addNoteOff (juce::MidiBuffer& midi, int channel, int note, int sampleOffset)
{
    const juce::uint8 bytes[] { (juce::uint8) (0x80 + juce::jlimit (1, 16, channel) - 1), (juce::uint8) juce::jlimit (0, 127, note), 0 };
    midi.addEvent (bytes, 3, sampleOffset);
}

void addNoteOn (juce::MidiBuffer& midi, int channel, int note, int velocity, int sampleOffset)
{
    // Channel 10 gives status 0x99. Velocity stays at 1 or more because a note-on with velocity 0
    // means note-off in MIDI.
    const juce::uint8 bytes[] { (juce::uint8) (0x90 + juce::jlimit (1, 16, channel) - 1), (juce::uint8) juce::jlimit (0, 127, note),
                                (juce::uint8) juce::jlimit (1, 127, velocity) };
    midi.addEvent (bytes, 3, sampleOffset);
}
