#pragma once

/*  Where a beat falls in the song and in a section.

    Both work in whatever beats the caller passes (section sequencing passes host beats).
    Lengths count 4 beats per pattern pass times its repeats, whatever the speed.

    Thread: any (plain values).
*/

/** Which section sounds at a beat, and where its current pass began. */
struct SongPosition
{
    int sectionIndex = -1;          // -1: no section
    double sectionStartBeat = 0.0;  // the beat at which this pass of the section began
    double beatInSection = 0.0;

    bool operator== (const SongPosition&) const = default;
};

/** Which pattern of a section's chain sounds at a beat. */
struct SectionPosition
{
    int patternIndex = -1;          // -1: no pattern
    float patternProgress = 0.0f;   // 0..1
    float sectionProgress = 0.0f;   // 0..1
    double beatInPattern = 0.0;
    double patternLengthBeats = 0.0;
    double beatInSection = 0.0;
    double sectionLengthBeats = 0.0;

    bool operator== (const SectionPosition&) const = default;
};
