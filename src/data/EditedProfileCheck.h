#pragma once

#include <juce_core/juce_core.h>

#include "data/DeviceProfile.h"

/** The kit editor's checks before a save: the name is trimmed and must be 1..256 UTF-8
    bytes; every row BD..OH must have 1..128 variants, a default index among them, a
    channel 1..16, notes 0..127 used once, labels of at most 256 bytes. Empty labels become
    the note's name and the default flags follow the default index.

    Works on the kit in place; on failure returns the first message ("Row 2: MIDI note 38
    is already used by another variant.") and the kit may be half filled in, so callers
    pass a copy. Thread: any.
*/
[[nodiscard]] juce::Result checkEditedProfile (DeviceProfiles::DeviceProfile& kit);

/** Fails, with checkEditedProfile's message ("Row 3: use 1 to 128 sound variants."), when
    a row holds more sounds than a save accepts: the kit editor does not open such a kit,
    since every sound becomes a card. Rows without sounds pass (the editor fills them). */
[[nodiscard]] juce::Result checkEditedProfileVariantCounts (const DeviceProfiles::DeviceProfile& kit);

/** Most sounds one row of an edited kit may hold. */
inline constexpr size_t maxVariantsPerRow = 128;

/** Longest name or label the kit editor saves, in UTF-8 bytes. */
inline constexpr size_t maxProfileTextBytes = 256;
