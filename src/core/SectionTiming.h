#pragma once

#include <vector>

#include "core/model/SongMode.h"
#include "core/SongPositions.h"

/*  Section and song lengths and positions, in beats.

    Every pattern repeat counts 4 beats whatever its rows' lengths; repeat counts are
    clamped to 1..8 as they are read. Beats that are not finite give the empty position.

    Thread: any (pure functions).
*/

/** Section repeat x the chain's summed pattern repeats (at least 1) x 4 beats. */
double sectionLengthInBeats (const SongMode::Section& section) noexcept;

/** Which pattern of the section's chain sounds at a beat; the section loops, so any beat
    (negative ones too) has a place. Empty chain or a beat that is not finite: the empty
    position (pattern -1, zeros). */
SectionPosition sectionPositionAt (const SongMode::Section& section, double beat) noexcept;

/** Which section sounds at a beat when the song plays the sections in order and loops.
    No sections or a beat that is not finite: section -1. */
SongPosition songPositionAt (const std::vector<SongMode::Section>& sections, double beat) noexcept;
/** The same from the sections' lengths (sectionLengthInBeats of each), worked out beforehand. */
SongPosition songPositionFromLengths (const std::vector<double>& sectionLengths, double beat) noexcept;
