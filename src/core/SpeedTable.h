#pragma once

#include <array>

/** One playback speed: how much faster than sixteenths the grid runs, and its note value. */
struct SpeedEntry
{
    float multiplier;     // 1.0: one step lasts a sixteenth note
    const char* label;    // the note value one step lasts
};

/** The five speeds, indexed by the "speed" parameter or a section's speed index.
    Callers clamp the index to 0..4 first; 2 ("1/16") is the default.

    Thread: any (compile-time constant, safe on the audio thread).
*/
inline constexpr std::array<SpeedEntry, 5> SpeedTable { {
    { 0.5f,  "1/8" },
    { 0.75f, "1/8T" },
    { 1.0f,  "1/16" },
    { 1.5f,  "1/16T" },
    { 2.0f,  "1/32" },
} };

inline constexpr int defaultSpeedIndex = 2;
