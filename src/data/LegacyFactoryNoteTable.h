#pragma once

#include <array>
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

/** Older versions saved a row's variant choice as on/off flags by position only; flag i
    of a row meant entry i of that row's list here. Keyed by factory kit id (exact), six
    note lists indexed by row. These are the old layouts and differ from today's factory
    kits; an id that is not here has nothing to migrate.

    Thread: any (built once on first use, never changed).
*/
using LegacyFactoryNoteTable = std::map<juce::String, std::array<std::vector<int>, 6>>;

[[nodiscard]] const LegacyFactoryNoteTable& legacyFactoryNoteTable();
