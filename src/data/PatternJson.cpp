/*
 * Converts a drum pattern between JSON and Kadro::PatternData and checks its step chances. Reading
 * is lenient: unknown row keys, unusable notes and unknown clock divisions are skipped while the
 * rest loads. Chances are all or nothing, and are read only once validatePatternProbabilities has
 * passed the whole pattern. The reading order matters, because instrument keys, note layers and
 * note mappings write to the same note fields and later steps override or complete earlier ones.
 * Writing uses canonical row keys only, so an alias accepted on input does not come back out.
 */
#include "data/PatternJson.h"

#include <algorithm>
#include <set>

#include "core/model/DrumNoteTables.h"
#include "kit/platform/SafeJson.h"
#include "core/model/StepRowNotation.h"

namespace
{
const juce::Identifier repeatCountKey ("repeatCount");
const juce::Identifier nameKey ("name");
const juce::Identifier sectionKey ("section");
const juce::Identifier tagsKey ("tags");
const juce::Identifier instrumentsKey ("instruments");
const juce::Identifier probabilitiesKey ("probabilities");
const juce::Identifier noteLayersKey ("note_layers");
const juce::Identifier noteMappingsKey ("note_mappings");
const juce::Identifier clockDivisionsKey ("clock_divisions");

// Lies outside 0..127, so it cannot be mistaken for a real note.
constexpr int noNote = -1;

juce::var intArray (const std::vector<int>& values)
{
    juce::Array<juce::var> array;
    for (const int v : values)
        array.add (v);
    return array;
}

// Builds an object keyed by canonical row key; rows without a key are skipped.
template <typename Map, typename ToVar>
juce::var rowObject (const Map& map, ToVar&& toVar)
{
    // The Ptr keeps the object alive while it is filled; the returned var takes its own reference
    // before the Ptr lets go.
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    for (const auto& [row, value] : map)
        if (const auto key = instrumentRowKey (row); key.isNotEmpty())
            object->setProperty (key, toVar (value));
    return juce::var (object.get());
}

juce::String clockDivisionLabel (int index)
{
    for (const auto& [i, label] : ClockDivisionLabels)
        if (i == index)
            return label;
    // An index without a label is written as this division, not left out.
    return "1/16";
}

std::optional<int> rowOfKey (const juce::String& key)
{
    if (const auto found = InstrumentKeyRows.find (key); found != InstrumentKeyRows.end())
        return found->second;
    return std::nullopt;
}

bool isCanonicalRowKey (const juce::String& key)
{
    const auto row = rowOfKey (key);
    // An alias finds its row, but the row's own key then differs from it, so the round trip tells
    // aliases from canonical keys.
    return row.has_value() && instrumentRowKey (*row) == key;
}

// Only the space character counts as a blank inside a row text.
juce::String rowTextOf (const juce::var& value)
{
    return SafeJson::toText (value).removeCharacters (" ");
}

// A MIDI note from any number, read in 64 bits so 2^32 + 36 is no 36; noNote when out of range.
int midiNoteOf (const juce::var& value)
{
    const int note = SafeJson::getIntClamped (value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max(), noNote);
    // Notes out of range are dropped, not pulled to the nearest end: 128 does not become 127.
    return note >= 0 && note <= 127 ? note : noNote;
}

// A second key for the same row: the louder step wins, ties keep the earlier key's step.
juce::String mergeRowTexts (const juce::String& earlier, const juce::String& later)
{
    auto merged = parseStepRow (earlier);
    const auto incoming = parseStepRow (later);

    // The longer row sets the length, so no step of either text is cut off.
    merged.length = std::max (merged.length, incoming.length);
    for (size_t i = 0; i < merged.velocity.size(); ++i)
    {
        // Strictly greater, so ties stay with the earlier key. Velocities 0, 80 merged with 100,
        // 80 give 100, 80, where only the first step comes from the later row. Sub-hits move along
        // with the velocity they belong to.
        if (incoming.velocity[i] > merged.velocity[i])
        {
            merged.velocity[i] = incoming.velocity[i];
            merged.subHits[i] = incoming.subHits[i];
        }
    }

    return encodeStepRow (merged);
}

void readInstruments (juce::DynamicObject& instruments, Kadro::PatternData& pattern)
{
    for (const auto& property : instruments.getProperties())
    {
        const auto key = property.name.toString();
        const auto row = rowOfKey (key);
        if (! row)
            continue;

        const auto text = rowTextOf (property.value);

        // Some keys stand for a particular note as well as a row. If several such keys share a
        // row, the last one in the file sets the note, while their steps are merged below.
        if (const auto note = InstrumentKeyNotes.find (key); note != InstrumentKeyNotes.end())
            pattern.note_mappings[*row] = note->second;

        // A row's first text is stored unparsed; only a second key for the row sends it through
        // the parser and encoder.
        if (const auto existing = pattern.instruments.find (*row); existing == pattern.instruments.end())
            pattern.instruments[*row] = text;
        else
            existing->second = mergeRowTexts (existing->second, text);
    }
}

void readClockDivisions (juce::DynamicObject& divisions, Kadro::PatternData& pattern)
{
    for (const auto& property : divisions.getProperties())
    {
        const auto row = rowOfKey (property.name.toString());
        const auto index = ClockDivisionIndex.find (SafeJson::toText (property.value));
        // An unknown label leaves the row without an entry instead of failing the pattern.
        if (row && index != ClockDivisionIndex.end())
            pattern.clock_divisions[*row] = index->second;
    }
}

void readNoteLayers (juce::DynamicObject& layers, Kadro::PatternData& pattern)
{
    for (const auto& property : layers.getProperties())
    {
        const auto row = rowOfKey (property.name.toString());
        const auto* notes = property.value.getArray();
        if (! row || notes == nullptr)
            continue;

        std::vector<int> layer;
        for (const auto& element : *notes)
            if (const int note = midiNoteOf (element); note != noNote)
                layer.push_back (note);

        // A list with no usable note leaves the row alone, so a note mapping can still supply one.
        // [200, 38, 40] becomes the layer 38, 40 with 38 as the mapped note.
        if (! layer.empty())
        {
            // The first note must be read before the move on the next line empties the layer.
            pattern.note_mappings[*row] = layer.front();
            pattern.note_layers[*row] = std::move (layer);
        }
    }
}

void readNoteMappings (juce::DynamicObject& mappings, Kadro::PatternData& pattern)
{
    for (const auto& property : mappings.getProperties())
    {
        const auto row = rowOfKey (property.name.toString());
        const int note = midiNoteOf (property.value);
        if (! row || note == noNote)
            continue;

        // An explicit mapping overrides the note taken from the layer, but the layer itself stays:
        // layer 38, 40 with mapping 40 keeps both notes and maps to 40.
        pattern.note_mappings[*row] = note;
        if (pattern.note_layers.count (*row) == 0)
            pattern.note_layers[*row] = { note };
    }
}

// Runs only after validatePatternProbabilities: keys are canonical, values whole percents.
void readProbabilities (juce::DynamicObject& probabilities, Kadro::PatternData& pattern)
{
    for (const auto& property : probabilities.getProperties())
    {
        const auto row = rowOfKey (property.name.toString());
        const auto* values = property.value.getArray();
        if (! row || values == nullptr)
            continue;

        std::vector<int> chances;
        for (const auto& element : *values)
            chances.push_back ((int) SafeJson::getInteger (element).value_or (100));

        // A row where each step has 100 is not stored, so a missing row means that all its steps
        // have full chance.
        if (std::any_of (chances.begin(), chances.end(), [] (int c) { return c != 100; }))
            pattern.probabilities[*row] = std::move (chances);
    }
}
} // namespace

juce::var Kadro::PatternData::toJson (bool includeRouting) const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());

    // One is what parseRepeatCount gives for a missing key, so it is left out. Other values are
    // clamped on writing: 12 is saved as 8 and 0 as 1.
    if (repeatCount != 1)
        object->setProperty (repeatCountKey, std::clamp (repeatCount, 1, 8));

    object->setProperty (nameKey, name);

    if (section.isNotEmpty())
        object->setProperty (sectionKey, section);

    if (! tags.isEmpty())
    {
        juce::Array<juce::var> tagArray;
        for (const auto& tag : tags)
            tagArray.add (tag);
        object->setProperty (tagsKey, tagArray);
    }

    object->setProperty (instrumentsKey, rowObject (instruments, [] (const juce::String& text) { return juce::var (text); }));

    if (! probabilities.empty())
        object->setProperty (probabilitiesKey, rowObject (probabilities, intArray));

    // Without routing only the mapped note is written, so a row layered 38, 40 and mapped to 38
    // reads back with the single layer note 38.
    if (includeRouting && ! note_layers.empty())
        object->setProperty (noteLayersKey, rowObject (note_layers, intArray));

    if (! note_mappings.empty())
        object->setProperty (noteMappingsKey, rowObject (note_mappings, [] (int note) { return juce::var (note); }));

    if (! clock_divisions.empty())
        object->setProperty (clockDivisionsKey, rowObject (clock_divisions, [] (int index) { return juce::var (clockDivisionLabel (index)); }));

    return juce::var (object.get());
}

bool parseRepeatCount (const juce::var& value, int& out)
{
    // Set first so that each failing path leaves a usable count behind.
    out = 1;

    // An absent property reads as void and counts as valid.
    if (value.isVoid())
        return true;

    // Turned away before the number check so that true is not taken for a count of 1.
    if (value.isBool())
        return false;

    const auto count = SafeJson::getWholeNumber (value);
    // The range is tested before the cast to int, so the cast only sees 1 to 8.
    if (! count || *count < 1 || *count > 8)
        return false;

    out = (int) *count;
    return true;
}

Kadro::PatternData parsePatternJson (const juce::var& object)
{
    Kadro::PatternData pattern;

    auto* source = object.getDynamicObject();
    if (source == nullptr)
        return pattern;

    // The result is ignored on purpose here: a bad count becomes 1 and the rest of the pattern
    // still loads.
    parseRepeatCount (source->getProperty (repeatCountKey), pattern.repeatCount);

    pattern.name = SafeJson::toText (source->getProperty (nameKey));
    pattern.section = SafeJson::toText (source->getProperty (sectionKey));

    if (const auto* tags = source->getProperty (tagsKey).getArray())
    {
        // a set, not a search of the list: a file of many tags must not take their square
        std::set<juce::String> seen;

        for (const auto& element : *tags)
        {
            // Trimmed before the duplicate test, so "kick" and " kick " are one tag. The list
            // keeps the order of first appearance.
            const auto tag = SafeJson::toText (element).trim();
            if (tag.isNotEmpty() && seen.insert (tag).second)
                pattern.tags.add (tag);
        }
    }

    if (auto* instruments = source->getProperty (instrumentsKey).getDynamicObject())
        readInstruments (*instruments, pattern);

    if (auto* divisions = source->getProperty (clockDivisionsKey).getDynamicObject())
        readClockDivisions (*divisions, pattern);

    if (auto* layers = source->getProperty (noteLayersKey).getDynamicObject())
        readNoteLayers (*layers, pattern);

    // Has to follow the layers: readNoteLayers also writes note_mappings and would otherwise
    // overwrite the explicit note.
    if (auto* mappings = source->getProperty (noteMappingsKey).getDynamicObject())
        readNoteMappings (*mappings, pattern);

    // An alias key's note is its row's one note, as a mapping read on its own is, so the
    // pattern writes back to JSON that reads as the same pattern.
    for (const auto& [row, note] : pattern.note_mappings)
        if (pattern.note_layers.count (row) == 0)
            pattern.note_layers[row] = { note };

    // One bad row discards the chances of all rows, but the pattern itself is still returned.
    if (validatePatternProbabilities (object).wasOk())
        if (auto* probabilities = source->getProperty (probabilitiesKey).getDynamicObject())
            readProbabilities (*probabilities, pattern);

    return pattern;
}

juce::Result validatePatternProbabilities (const juce::var& pattern)
{
    auto* object = pattern.getDynamicObject();
    // Chances are optional, so a pattern without them passes, and so does a value that is not an
    // object.
    if (object == nullptr || ! object->hasProperty (probabilitiesKey))
        return juce::Result::ok();

    auto* probabilities = object->getProperty (probabilitiesKey).getDynamicObject();
    if (probabilities == nullptr)
        return juce::Result::fail ("probabilities must be an instrument object.");

    auto* instruments = object->getProperty (instrumentsKey).getDynamicObject();

    for (const auto& property : probabilities->getProperties())
    {
        const auto key = property.name;

        // The row must appear in instruments under this same canonical key; steps stored under an
        // alias do not count.
        if (! isCanonicalRowKey (key.toString()) || instruments == nullptr || ! instruments->hasProperty (key))
            return juce::Result::fail ("probabilities must name an existing canonical instrument row.");

        // Blanks are removed just as readInstruments does, so spacing in the text does not alter
        // the step count. A row of 16 steps needs exactly 16 chances.
        const int steps = parseStepRow (rowTextOf (instruments->getProperty (key))).length;

        const auto* chances = property.value.getArray();
        if (chances == nullptr || chances->size() != steps)
            return juce::Result::fail ("probabilities must contain one percentage per step.");

        for (const auto& element : *chances)
        {
            const auto chance = SafeJson::getInteger (element);
            // Accepts 0, 35 and 100, and rejects 37 and 105.
            if (! chance || *chance < 0 || *chance > 100 || *chance % 5 != 0)
                return juce::Result::fail ("Chance must be an integer from 0 to 100 in steps of 5.");
        }
    }

    return juce::Result::ok();
}

juce::Result validateProbabilitiesDeep (const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        // Each object in the tree is tested as if it were a pattern; those without chances pass.
        // This finds patterns at any depth without knowing the layout around them, and the first
        // failure ends the walk.
        if (auto result = validatePatternProbabilities (value); result.failed())
            return result;

        for (const auto& property : object->getProperties())
            if (auto result = validateProbabilitiesDeep (property.value); result.failed())
                return result;
    }
    else if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            if (auto result = validateProbabilitiesDeep (element); result.failed())
                return result;
    }

    return juce::Result::ok();
}
