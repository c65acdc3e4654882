#include "core/HostState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PatternEngine.h"
#include "core/StrictXmlCheck.h"
#include "core/XmlLongValues.h"
#include "data/LegacyFactoryNoteTable.h"
#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"
#include "data/SectionsJson.h"

namespace
{
    constexpr int maxChainLength = 16;
    constexpr const char* payloadKey = "jsonPayload";

    //==============================================================================
    // Reading the block

    /** Every name a Kadro state has held: what writeState writes, JUCE's layout of the
        parameter tree, and the older layouts the reader still takes (feel values on the
        root, "MidiMappings", a "SongChain" of "Step"s). */
    const StrictXmlCheck::Vocabulary& stateVocabulary()
    {
        static const StrictXmlCheck::Vocabulary vocabulary {
            { "KadroState", "KadroAPVTS", "PARAM", "LivePattern", "DirtyProjectBaseline", "FillBasePattern",
              "NoteLayers", "Instrument", "MidiChannels", "Channel", "ClockDivisions", "Division",
              "SectionedProject", "SongChain", "Step", "MidiMappings", "Mapping" },
            { "selectedSection", "selectedPatternIndex", "selectedSongSlotIndex", "patternBufferDirty", "octaveOffset",
              "deviceProfileId", "humanize", "analogueDrift", "chaos", "id", "value", payloadKey, "flags",
              "candidateNotes", "instrument", "channel", "division", "note", "patternIndex" }
        };

        return vocabulary;
    }

    /** The XML of JUCE's state wrapper, refused unless a strict reader takes it. */
    std::unique_ptr<juce::XmlElement> xmlFromBlock (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;   // "VC2!"

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        // The text ends at its length or its first 0 byte. It must be valid UTF-8: JUCE's XML
        // parser steps through a broken multi-byte sequence past the end of its buffer.
        const auto* start = static_cast<const char*> (data) + 8;
        const auto* end = start + std::min (sizeInBytes - 8, length);
        end = std::find (start, end, '\0');

        // A name taken in an overlong form would be written back cut short, and the song
        // saved with it would not restore.
        if (! isWellFormedUtf8 (start, end))
            return {};

        // Only text a strict reader takes goes to JUCE's parser, which loops for ever or
        // expands without a limit on some of what it tolerates, and whose time and memory grow
        // faster than the text with every name it has not seen and every element.
        if (StrictXmlCheck::check (start, end, { HostState::maxXmlDepth, HostState::maxXmlBytes,
                                                 HostState::maxXmlNodes, &stateVocabulary() }).failed())
            return {};

        return XmlLongValues::parse (start, end);
    }

    /** Element names match ignoring case, as JUCE matches them (without its debug assertion). */
    const juce::XmlElement* childNamed (const juce::XmlElement& parent, juce::StringRef name)
    {
        for (const auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    template <typename Visit>
    void forEachChildNamed (const juce::XmlElement& parent, juce::StringRef name, Visit&& visit)
    {
        for (const auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                visit (*child);
    }

    /** JUCE's integer reading (leading white space, a sign, the leading digits; 0 without
        digits), saturated instead of wrapping: "-2147483648" or "99999999999" in a song file
        must not overflow. */
    int integerOf (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (negative || *p == '+')
            ++p;

        juce::int64 value = 0;

        while (*p >= '0' && *p <= '9')
        {
            value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
            ++p;
        }

        value = negative ? -value : value;
        return (int) std::clamp<juce::int64> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    int intAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
    {
        return element.hasAttribute (name) ? integerOf (element.getStringAttribute (name)) : defaultValue;
    }

    const juce::String& payloadOf (const juce::XmlElement* element)
    {
        static const juce::String none;
        return element != nullptr ? element->getStringAttribute (payloadKey) : none;
    }

    /** The bounds a payload is read within. Our documents nest 6 deep, hold at most a dozen
        members in an object and a few dozen distinct keys; JUCE's JSON parser takes time
        growing with the square of the members of an object and of the distinct keys. */
    constexpr SafeJson::ParseLimits payloadLimits { 64, 64, 256 };

    /** Every "jsonPayload" at any depth must pass the chance check, and the song's payload
        (song: the element the reader takes it from) may hold at most SongMode::maxSections
        sections: a song of more could not be saved, exported or sent to the assistant.
        Text that does not parse within payloadLimits is removed: its reader would ignore it,
        and must not spend the time parsing it again. Each payload is parsed once. */
    bool payloadsPassChecks (juce::XmlElement& element, const juce::XmlElement* song)
    {
        if (element.hasAttribute (payloadKey))
        {
            juce::var value;

            if (SafeJson::parse (element.getStringAttribute (payloadKey), value, payloadLimits).wasOk())
            {
                if (validateProbabilitiesDeep (value).failed())
                    return false;

                if (const auto* sections = value.getProperty ("sections", {}).getArray();
                    &element == song && sections != nullptr && sections->size() > SongMode::maxSections)
                    return false;
            }
            else
            {
                element.removeAttribute (payloadKey);
            }
        }

        for (auto* child : element.getChildIterator())
            if (! payloadsPassChecks (*child, song))
                return false;

        return true;
    }

    /** A stored parameter value as the float a parameter holds, or nothing when it is no
        finite float ("nan", "inf", "1e309", "1e39"). Such a value is refused: the parameter
        keeps its current value. JUCE took NaN, and every later save wrote "nan" back. */
    std::optional<float> parameterValueOf (double stored)
    {
        if (! std::isfinite (stored) || std::abs (stored) > std::numeric_limits<float>::max())
            return std::nullopt;

        return (float) stored;
    }

    /** The parameter tree as stored: one "PARAM" child (its id and value) per parameter the
        processor has, the first stored for it, with the current value where the stored one
        is refused. Leaving a parameter's element out would not do: JUCE gives a parameter
        the tree does not hold its default. Anything else the stored tree held is dropped:
        it would be written back with every save, and a song whose tree holds many children
        would be saved as a state too large to read back. */
    juce::ValueTree parameterTreeOf (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& parameters)
    {
        juce::ValueTree tree (parameters.state.getType());

        for (const auto* child : element.getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            const auto* parameter = parameters.getParameter (id);

            if (parameter == nullptr || tree.getChildWithProperty ("id", id).isValid())
                continue;

            juce::ValueTree kept ("PARAM");
            kept.setProperty ("id", id, nullptr);

            if (child->hasAttribute ("value"))
            {
                const auto stored = child->getDoubleAttribute ("value");
                kept.setProperty ("value", parameterValueOf (stored) ? stored : parameter->convertFrom0to1 (parameter->getValue()), nullptr);
            }

            tree.appendChild (kept, nullptr);
        }

        return tree;
    }

    std::optional<Kadro::PatternData> patternPayload (const juce::XmlElement& root, juce::StringRef name)
    {
        const auto* element = childNamed (root, name);

        if (element == nullptr)
            return {};

        juce::var value;

        if (SafeJson::parse (payloadOf (element), value).failed() || ! value.isObject())
            return {};

        return parsePatternJson (value);
    }

    juce::RangedAudioParameter* parameterOf (KadroAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getParameter (id);
    }

    void setNotifyingHost (juce::RangedAudioParameter* parameter, float plainValue)
    {
        if (parameter == nullptr)
            return;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }

    /** One row of "NoteLayers" as read. */
    struct StoredRow
    {
        std::vector<bool> flags;
        std::optional<std::vector<int>> candidateNotes;
    };

    std::vector<int> candidateNotesOf (const juce::String& text)
    {
        std::vector<int> notes;

        for (auto piece : juce::StringArray::fromTokens (text, ",", ""))
        {
            piece = piece.trim();
            const bool digits = piece.isNotEmpty() && piece.containsOnly ("0123456789");
            const int note = digits && piece.length() <= 3 ? piece.getIntValue() : 128;
            notes.push_back (note < 128 ? note : -1);
        }

        return notes;
    }

    StoredRow storedRowOf (const juce::XmlElement& instrument, int row,
                           const std::optional<Kadro::PatternData>& live, const juce::String& kitId)
    {
        StoredRow stored;

        for (const auto& piece : juce::StringArray::fromTokens (instrument.getStringAttribute ("flags"), ",", ""))
            stored.flags.push_back (integerOf (piece) != 0);

        if (instrument.hasAttribute ("candidateNotes"))
        {
            stored.candidateNotes = candidateNotesOf (instrument.getStringAttribute ("candidateNotes"));
            return stored;
        }

        // Older states kept only flags by position: find the notes they meant.
        const auto on = (size_t) std::count (stored.flags.begin(), stored.flags.end(), true);

        if (on > 0 && live.has_value())
        {
            std::vector<int> notes;

            if (const auto layer = live->note_layers.find (row); layer != live->note_layers.end())
                notes = layer->second;
            else if (const auto mapping = live->note_mappings.find (row); mapping != live->note_mappings.end())
                notes = { mapping->second };

            if (! notes.empty() && notes.size() == on)
            {
                stored.candidateNotes = notes;
                stored.flags.assign (on, true);
                return stored;
            }
        }

        const auto& legacy = legacyFactoryNoteTable();

        if (const auto kit = legacy.find (kitId); kit != legacy.end())
            stored.candidateNotes = kit->second[(size_t) row];

        return stored;
    }

    void addNotes (std::map<int, std::vector<int>>& notesPerRow, int row, const std::vector<int>& notes)
    {
        auto& list = notesPerRow[row];

        for (const int note : notes)
            if (note >= 0 && note <= 127)
                list.push_back (note);
    }

    /** The song of an older state: one section holding the stored chain. */
    SongMode::SectionedProject singleSectionProject (const juce::String& name, std::vector<Kadro::PatternData> chain)
    {
        SongMode::Section section;
        section.name = name.isNotEmpty() ? name : juce::String ("Section 1");
        section.sequence = std::move (chain);

        SongMode::SectionedProject project;
        project.sections = { std::move (section) };
        return project;
    }

    /** Chaotic fill on again after a restore; the switch goes off when the pattern cannot hold it. */
    void engageFill (KadroAudioProcessor& processor)
    {
        if (! processor.patternEngine.setChaoticFill (true))
            setNotifyingHost (parameterOf (processor, ParameterIds::fillMode), 0.0f);
    }
}

//==============================================================================
void HostState::collectNoteRouting (std::map<int, std::vector<int>>& notesPerRow, const Kadro::PatternData& pattern)
{
    for (const auto& [row, notes] : pattern.note_layers)
        if (isInstrumentRow (row))
            addNotes (notesPerRow, row, notes);

    for (const auto& [row, note] : pattern.note_mappings)
        if (isInstrumentRow (row))
            addNotes (notesPerRow, row, { note });
}

void HostState::collectNoteRouting (std::map<int, std::vector<int>>& notesPerRow, const SongMode::SectionedProject& project)
{
    for (const auto& section : project.sections)
        for (const auto& pattern : section.sequence)
            collectNoteRouting (notesPerRow, pattern);
}

void HostState::appendToChainUnlessRepeat (std::vector<Kadro::PatternData>& chain, const Kadro::PatternData& pattern)
{
    if ((int) chain.size() >= maxChainLength || (! chain.empty() && chain.back() == pattern))
        return;

    chain.push_back (pattern);
}

Kadro::PatternData HostState::restoredStatePattern (const std::optional<Kadro::PatternData>& storedLive,
                                                    const PatternEngine& engine, int selectedPatternIndex)
{
    auto pattern = storedLive.has_value() ? *storedLive
                 : engine.getLibraryPattern (selectedPatternIndex).value_or (engine.getLivePattern());

    if (pattern.name.isEmpty())
        pattern.name = "Init";
    if (pattern.section.isEmpty())
        pattern.section = "Basic Patterns";

    return pattern;
}

//==============================================================================
void HostState::writeState (KadroAudioProcessor& processor, juce::MemoryBlock& destination)
{
    const auto& engine = processor.patternEngine;
    const auto payload = [] (const juce::var& json) { return SafeJson::toJsonText (json, true, 15); };

    juce::XmlElement root ("KadroState");
    root.setAttribute ("selectedSection", engine.getSectionName (engine.getActiveSectionIndex()));
    root.setAttribute ("selectedPatternIndex", processor.selectedPatternIndex);
    root.setAttribute ("selectedSongSlotIndex", processor.selectedSongSlotIndex);
    root.setAttribute ("patternBufferDirty", processor.projectDirty ? 1 : 0);
    root.setAttribute ("octaveOffset", engine.getOctaveOffset());
    root.setAttribute ("deviceProfileId", engine.getActiveProfileId());

    // The tree's copy with every parameter's own current value: a parameter set quietly
    // (without the host told, as the project apply does with the fill switch) has not reached
    // the tree, and the song must not bring back the old value.
    auto parameterTree = processor.parameters.copyState();

    for (auto child : parameterTree)
        if (auto* parameter = processor.parameters.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);

    if (auto tree = parameterTree.createXml())
        root.addChildElement (tree.release());

    root.createNewChildElement ("LivePattern")->setAttribute (payloadKey, payload (engine.getLivePattern().toJson (true)));

    if (processor.projectDirty && processor.dirtyBaseline.has_value())
        root.createNewChildElement ("DirtyProjectBaseline")->setAttribute (payloadKey, processor.dirtyBaseline->toJsonText (true));

    if (const auto fillBase = engine.getFillBasePattern())
        root.createNewChildElement ("FillBasePattern")->setAttribute (payloadKey, payload (fillBase->toJson (true)));

    auto* layers = root.createNewChildElement ("NoteLayers");
    const auto candidates = engine.getRowCandidateNotes();

    for (const auto& [row, bits] : engine.getVariantSelection())
    {
        const auto notes = candidates.find (row);
        const auto count = notes != candidates.end() ? notes->second.size() : bits.size();
        juce::StringArray flags, noteTexts;

        for (size_t i = 0; i < count; ++i)
            flags.add (i < bits.size() && bits[i] ? "1" : "0");

        if (notes != candidates.end())
            for (const int note : notes->second)
                noteTexts.add (juce::String (note));

        auto* instrument = layers->createNewChildElement ("Instrument");
        instrument->setAttribute ("id", row);
        instrument->setAttribute ("flags", flags.joinIntoString (","));
        instrument->setAttribute ("candidateNotes", noteTexts.joinIntoString (","));
    }

    auto* channels = root.createNewChildElement ("MidiChannels");

    for (const auto& [row, channel] : engine.getRowChannels())
    {
        auto* element = channels->createNewChildElement ("Channel");
        element->setAttribute ("instrument", row);
        element->setAttribute ("channel", channel);
    }

    auto* divisions = root.createNewChildElement ("ClockDivisions");

    for (const auto& [row, division] : engine.getClockDivisions())
    {
        auto* element = divisions->createNewChildElement ("Division");
        element->setAttribute ("instrument", row);
        element->setAttribute ("division", division);
    }

    root.createNewChildElement ("SectionedProject")->setAttribute (payloadKey, engine.getProject().toJsonText (true));
    root.createNewChildElement ("SongChain")->setAttribute (payloadKey, SongMode::SongChain { engine.getActiveSectionChain() }.toJsonText (true));

    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

//==============================================================================
bool HostState::readState (KadroAudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto& engine = processor.patternEngine;
    processor.clearNoteOverrides();

    const auto xml = xmlFromBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KadroState")
        || ! payloadsPassChecks (*xml, childNamed (*xml, "SectionedProject")))
        return false;

    const auto& root = *xml;

    // selection and octave
    processor.activeSectionName = root.getStringAttribute ("selectedSection");
    processor.selectedPatternIndex = intAttribute (root, "selectedPatternIndex", -1);
    processor.selectedSongSlotIndex = intAttribute (root, "selectedSongSlotIndex", 0);
    processor.projectDirty = root.getBoolAttribute ("patternBufferDirty", false);
    processor.dirtyBaseline.reset();
    engine.setOctaveOffset (intAttribute (root, "octaveOffset", 0));

    // parameters: the tree, or the three feel values of older states
    if (const auto* tree = childNamed (root, processor.parameters.state.getType().toString()))
    {
        processor.parameters.replaceState (parameterTreeOf (*tree, processor.parameters));
    }
    else
    {
        const std::pair<const char*, const char*> olderFeel[] { { "humanize", ParameterIds::humanize },
                                                                { "analogueDrift", ParameterIds::drift },
                                                                { "chaos", ParameterIds::chaos } };

        for (const auto& [attribute, id] : olderFeel)
            if (root.hasAttribute (attribute))
                if (const auto value = parameterValueOf (root.getDoubleAttribute (attribute)))
                    setNotifyingHost (parameterOf (processor, id), *value);
    }

    engine.activateProfile (root.getStringAttribute ("deviceProfileId", "gm_standard"));
    engine.setChaoticFill (false);

    const auto live = patternPayload (root, "LivePattern");
    const auto fillBase = patternPayload (root, "FillBasePattern");

    // variant layers
    VariantSelection storedFlags;
    std::map<int, std::vector<int>> storedNotes;
    const auto* noteLayers = childNamed (root, "NoteLayers");

    if (noteLayers != nullptr)
    {
        forEachChildNamed (*noteLayers, "Instrument", [&] (const juce::XmlElement& instrument)
        {
            const int row = intAttribute (instrument, "id", -1);

            if (! isInstrumentRow (row))
                return;

            auto stored = storedRowOf (instrument, row, live, engine.getActiveProfileId());
            storedFlags[row] = std::move (stored.flags);

            if (stored.candidateNotes.has_value())
                storedNotes[row] = std::move (*stored.candidateNotes);
            else
                storedNotes.erase (row);
        });
    }

    // note mappings of the oldest states
    std::map<int, int> mappedNotes;

    if (noteLayers == nullptr && ! live.has_value())
        if (const auto* mappings = childNamed (root, "MidiMappings"))
            forEachChildNamed (*mappings, "Mapping", [&] (const juce::XmlElement& mapping)
            {
                const int row = intAttribute (mapping, "instrument", -1);
                const int note = intAttribute (mapping, "note", 0);

                if (isInstrumentRow (row) && note >= 0 && note <= 127)
                    mappedNotes[row] = note;
            });

    // channels and (no longer used) divisions
    std::map<int, int> channels;
    bool anyDivision = false;

    if (const auto* midiChannels = childNamed (root, "MidiChannels"))
        forEachChildNamed (*midiChannels, "Channel", [&] (const juce::XmlElement& element)
        {
            const int row = intAttribute (element, "instrument", -1);
            const int channel = intAttribute (element, "channel", 1);

            if (isInstrumentRow (row) && channel >= 1 && channel <= 16)
                channels[row] = channel;
        });

    if (const auto* clockDivisions = childNamed (root, "ClockDivisions"))
        forEachChildNamed (*clockDivisions, "Division", [&] (const juce::XmlElement& element)
        {
            anyDivision = anyDivision || isInstrumentRow (intAttribute (element, "instrument", -1));
        });

    // the song: the sections document, else the chain of older states
    SongMode::SectionedProject project;
    juce::String error;
    const auto& projectText = payloadOf (childNamed (root, "SectionedProject"));
    const bool projectRead = projectText.isNotEmpty() && parseSectionsJson (project, projectText, error);

    const auto fallback = [&] { return restoredStatePattern (live, engine, processor.selectedPatternIndex); };

    if (! projectRead)
    {
        SongMode::SongChain chain;
        bool chainRead = false;

        if (const auto* songChain = childNamed (root, "SongChain"))
        {
            if (const auto& chainText = payloadOf (songChain); chainText.isNotEmpty())
            {
                chainRead = parseSequenceJson (chain, chainText, error);
            }
            else
            {
                int examined = 0;

                for (const auto* step : songChain->getChildIterator())
                {
                    if (! step->getTagName().equalsIgnoreCase ("Step") || examined++ >= maxChainLength)
                        continue;

                    if (const auto pattern = engine.getLibraryPattern (intAttribute (*step, "patternIndex", -1)))
                        appendToChainUnlessRepeat (chain.patterns, *pattern);
                }

                chainRead = true;
            }
        }

        if (! chainRead || chain.patterns.empty())
        {
            chain.patterns = { fallback() };
            processor.selectedSongSlotIndex = 0;
        }

        project = singleSectionProject (processor.activeSectionName, std::move (chain.patterns));
    }

    sanitizeProject (project);

    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        auto& section = project.sections[i];

        if (section.name.trim().isEmpty())
            section.name = "Section " + juce::String ((int) i + 1);

        if (section.sequence.empty())
            section.sequence = { fallback() };
    }

    // the project as it was before unsaved edits
    if (processor.projectDirty)
    {
        const auto& baselineText = payloadOf (childNamed (root, "DirtyProjectBaseline"));
        SongMode::SectionedProject baseline;

        // a baseline of more sections than a song holds is no song Revert could go back to
        if (baselineText.isNotEmpty() && parseSectionsJson (baseline, baselineText, error) && ! baseline.sections.empty()
            && (int) baseline.sections.size() <= SongMode::maxSections)
            processor.dirtyBaseline = std::move (baseline);
    }

    // every note the song, the baseline and the stored patterns route to must exist as a variant
    std::map<int, std::vector<int>> routedNotes;

    for (const auto& [row, notes] : storedNotes)
        addNotes (routedNotes, row, notes);

    collectNoteRouting (routedNotes, project);

    if (processor.dirtyBaseline.has_value())
        collectNoteRouting (routedNotes, *processor.dirtyBaseline);
    if (live.has_value())
        collectNoteRouting (routedNotes, *live);
    if (fillBase.has_value())
        collectNoteRouting (routedNotes, *fillBase);

    for (const auto& [row, note] : mappedNotes)
        addNotes (routedNotes, row, { note });

    engine.ensureLayerVariants (routedNotes);
    processor.playbackEngine.activateProfile (engine.getActiveProfileId());
    processor.playbackEngine.ensureLayerVariants (routedNotes);

    engine.setProject (std::move (project));
    processor.activeSectionName = engine.getSectionName (engine.getActiveSectionIndex());

    if (! channels.empty())
        engine.setRowChannels (channels);

    if (const int patterns = engine.getActiveSectionPatternCount();
        processor.selectedSongSlotIndex < 0 || processor.selectedSongSlotIndex >= patterns)
        processor.selectedSongSlotIndex = patterns > 0 ? 0 : -1;

    // a song saved on "Auto-Advance" (the project says advance) reopens advancing
    if (auto* section = processor.sectionParameter)
        section->setValue (sectionParameterValue (*section, engine.getSectionPlaybackMode() == SongMode::SectionedProject::advanceSections
                                                                ? engine.getSectionCount()
                                                                : engine.getActiveSectionIndex()));

    processor.sequencer.requestRestart();

    // the grid's pattern
    const int libraryIndex = processor.selectedPatternIndex;
    const auto reference = engine.getLibraryPattern (libraryIndex);
    const auto* fillMode = parameterOf (processor, ParameterIds::fillMode);
    const bool fillOn = fillMode != nullptr && fillMode->getValue() > 0.5f;

    if (fillOn && fillBase.has_value())
    {
        engine.loadPatternPair (*fillBase, reference, libraryIndex);
        engageFill (processor);
    }
    else if (live.has_value())
    {
        engine.loadPatternPair (*live, reference, libraryIndex);

        if (fillOn)
            engageFill (processor);
    }
    else
    {
        if (reference.has_value())
            engine.loadLibraryPattern (libraryIndex);

        if (! storedFlags.empty())
            engine.applyVariantSelection (storedFlags, storedNotes);

        for (const auto& [row, note] : mappedNotes)
            engine.selectRowNote (row, note);

        if (anyDivision)
            engine.clearClockDivisions ({});

        if (fillOn)
            engageFill (processor);
    }

    if (! storedFlags.empty())
        engine.applyVariantSelection (storedFlags, storedNotes);

    if (! channels.empty())
        engine.setRowChannels (channels);

    if (anyDivision)
        engine.clearClockDivisions ({});

    return true;
}
