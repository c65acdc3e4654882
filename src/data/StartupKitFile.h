#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "data/DeviceProfile.h"

/** Remembers kitId as the start-up kit of new instances ("" clears it). An id that no kit
    of availableKits has fails with "This kit is no longer available."; a folder or target
    that cannot be written safely fails with "Could not save the startup favorite.". */
[[nodiscard]] juce::Result saveStartupKit (const juce::String& kitId,
                                           const std::vector<DeviceProfiles::DeviceProfile>& availableKits);
