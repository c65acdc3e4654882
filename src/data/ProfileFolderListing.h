#pragma once

#include <juce_core/juce_core.h>

/** Largest kit file that is read: 4 MiB (exactly 4 MiB is read). */
inline constexpr size_t maxProfileFileBytes = 4 * 1024 * 1024;

/** The "*.json" entries directly in folder that are not folders and not hidden (our
    temporaries are hidden and never end in ".json"), sorted by the bytes of their UTF-8
    names. Symbolic links are included; each caller decides about them.

    Thread: any.
*/
[[nodiscard]] juce::Array<juce::File> listProfileFiles (const juce::File& folder);
