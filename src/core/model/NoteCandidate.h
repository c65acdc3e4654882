#pragma once

#include <juce_core/juce_core.h>

/** One note variant a row may play: the MIDI note and what the instrument calls it.

    Kits carry a list of these per row; the General MIDI fallback list is the same type.
    Readers keep whatever a file holds, so the note is not guaranteed to be 0..127.

    Thread: any (plain value; copying allocates for the label).
*/
struct NoteCandidate
{
    int note = 0;
    juce::String label;
    bool isDefault = false;   // true exactly for the kit row's default variant

    bool operator== (const NoteCandidate&) const = default;
};
