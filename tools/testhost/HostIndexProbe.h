#pragma once

#include <juce_core/juce_core.h>

/** Asks a VST3 bundle's factory, component and edit controller (connected, as a host connects
    them) for things by index with indexes a host should not pass: class infos at -1, the class
    count and the largest index; parameter infos at -1, the parameter count and the largest
    index; MIDI controller assignments at channels -1 and 16 and controller numbers -1, 130 and
    32767. Each answer is printed as JSON ({"classInfo": [...], "parameterInfo": [...],
    "midiControllerAssignment": [...]}, each a VST3 result code). A module that reads outside
    what it holds may crash or throw instead; the process then ends without that output.
    1 and a message on stderr when the bundle cannot be opened. */
int probeHostIndexes (const juce::File& bundle);
