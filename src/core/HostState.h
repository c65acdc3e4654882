#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

class KadroAudioProcessor;
class PatternEngine;

/*  The plug-in's state block as the host stores it in a song: one "KadroState" XML element
    inside JUCE's binary wrapper ("VC2!", a 32-bit little-endian length, UTF-8 text, a 0 byte).
    It holds the whole project, the parameter tree, the kit routing and the editor's
    selection; the JSON inside is the pattern, sections and sequence documents.

    Reading accepts the layouts of older versions: parameters as root attributes, variant
    flags without their notes, "MidiMappings", and a "SongChain" of library "Step"s.

    The bytes come from song files, so nothing in them is trusted: text that is not valid
    UTF-8 or that a strict XML reader would not take (StrictXmlCheck: no processing
    instruction but the declaration, no DOCTYPE, no entity but XML's five and character
    references, no deeper nesting than maxXmlDepth, no more than maxXmlNodes elements or
    maxXmlBytes bytes, no element or attribute name that no Kadro state has held) is refused
    before JUCE's parser, which mishandles some of that, sees it; every JSON payload goes
    through SafeJson::parse within bounds of nesting, members and distinct keys (a payload
    beyond them is ignored as one that does not parse); numbers are read saturated, and a
    parameter value that is no finite number is not taken (the parameter keeps its current
    value); a song of more sections than a song holds is refused; and a refused block
    changes nothing but the note overrides.

    Thread: message thread only. Hosts call the state methods there, and the pattern
    library (which the fallback patterns come from) lives there without a lock; the engines
    lock themselves per call while the audio thread renders.
*/
namespace HostState
{
    /** The whole state of processor as the host's block. Never fails. */
    void writeState (KadroAudioProcessor& processor, juce::MemoryBlock& destination);

    /** Restores processor from a block. Both engines' note overrides are cleared first; a
        block that is not JUCE's XML wrapper, whose element is not "KadroState", whose
        payloads carry chances the pattern check refuses, or whose song has more than
        SongMode::maxSections sections changes nothing else. Returns whether the state was
        taken. The caller bumps projectChangeCounter either way. */
    bool readState (KadroAudioProcessor& processor, const void* data, int sizeInBytes);

    /** Appends every note of the pattern's note layers and note mappings to its row's list. */
    void collectNoteRouting (std::map<int, std::vector<int>>& notesPerRow, const Kadro::PatternData& pattern);
    /** The same for every pattern of every section. */
    void collectNoteRouting (std::map<int, std::vector<int>>& notesPerRow, const SongMode::SectionedProject& project);

    /** Appends a copy unless the chain already holds 16 patterns or ends with an equal one. */
    void appendToChainUnlessRepeat (std::vector<Kadro::PatternData>& chain, const Kadro::PatternData& pattern);

    /** The pattern a restored state without a usable song puts in its chain: the stored
        live pattern, else library pattern selectedPatternIndex, else the engine's live
        pattern; an empty name becomes "Init" and an empty category "Basic Patterns".
        Reads the pattern library: message thread. */
    Kadro::PatternData restoredStatePattern (const std::optional<Kadro::PatternData>& storedLive,
                                             const PatternEngine& engine, int selectedPatternIndex);

    /** The deepest element nesting accepted; the states we write nest 3 deep. */
    inline constexpr int maxXmlDepth = 32;

    /** The most elements, comments and CDATA sections accepted. A state we write holds
        about 50 elements (one per parameter, six per row table); an older one at most a
        few dozen more. */
    inline constexpr int maxXmlNodes = 1024;

    /** The longest XML text accepted. The largest state Kadro writes is 35.2 MB: 32 sections
        of 16 patterns of six rows of 32 nine-hit groups with a chance on every step, every
        row layered on all 128 notes, every name 256 bytes of the character that grows most
        when written, and the same song again as the unsaved-edit baseline. This leaves it
        room to grow by more than half. */
    inline constexpr size_t maxXmlBytes = 64u * 1024 * 1024;
}
