/*
 * Turns a kit into JSON, text and a hash, and reads it back from JSON. Writing runs in one chain:
 * toJson builds the object, toCanonicalText prints it and getRevision hashes that text, so a
 * change to keys, their order or the layout changes the revisions of existing kits. Reading goes
 * through parseDeviceProfileJson, which calls readMapping for each recognised instrument key and
 * replaces unusable numbers with defaults. Both directions use InstrumentKeyRows to pair keys with
 * rows.
 */
#include "data/DeviceProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_cryptography/juce_cryptography.h>

#include "core/model/DrumNoteTables.h"
#include "core/model/InstrumentRow.h"
#include "kit/platform/SafeJson.h"

namespace
{

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

// Any number or numeric text ("36"), saturated to int: 4294967297 must not wrap round to 1, and a number beyond
// 64 bits (1e300, 18446744073709551617) is out of range too, not missing.
int readInteger (const juce::var& raw, int defaultValue)
{
    const auto value = SafeJson::numberFromText (raw);

    // Doubles beyond the 64-bit range are settled here, before the clamp: 1e300 gives intMax and
    // -1e300 gives intMin. Smaller ones go on to getIntClamped.
    if (value.isDouble())
    {
        const auto number = SafeJson::getFiniteDouble (value, 0.0);

        if (number >= 9223372036854775807.0)   return intMax;
        if (number <= -9223372036854775807.0)  return intMin;
    }

    return SafeJson::getIntClamped (value, intMin, intMax, defaultValue);
}

juce::String canonicalKeyOf (int row)
{
    static const char* const keys[] = { "BD", "SN", "D1", "D2", "CH", "OH" };

    // The range check must come before keys[row], which has only six entries. An empty result
    // tells toJson to leave the row out.
    if (! isInstrumentRow (row))
        return {};

    // Confirm the key really maps to this row, so the writer follows the shared table.
    const auto found = InstrumentKeyRows.find (keys[row]);
    return found != InstrumentKeyRows.end() && found->second == row ? juce::String (keys[row]) : juce::String();
}

InstrumentMapping readMapping (const juce::var& mappingJson, int globalChannel)
{
    const auto* notes = mappingJson["notes"].getArray();
    const auto* labels = mappingJson["labels"].getArray();

    InstrumentMapping mapping;
    mapping.defaultIndex = readInteger (mappingJson["default_index"], 0);

    // A missing channel takes the kit's global one, and so does zero or a negative number. Too
    // large a number is capped: with a global channel of 10, 0 gives 10 and 20 gives 16.
    const auto channel = readInteger (mappingJson.getProperty ("channel", globalChannel), globalChannel);
    mapping.channel = channel <= 0 ? globalChannel : juce::jmin (channel, 16);

    // The default index and channel read so far are kept even when there is no notes array.
    if (notes == nullptr)
        return mapping;

    for (int i = 0; i < notes->size(); ++i)
    {
        NoteCandidate candidate;
        candidate.note = readInteger (notes->getReference (i), 0);
        // The size is tested for each note because "labels" may be shorter than "notes": with
        // three notes and one label, the second and third get note names.
        candidate.label = labels != nullptr && labels->size() > i
                            ? SafeJson::toText (labels->getReference (i))
                            : juce::MidiMessage::getMidiNoteName (candidate.note, true, true, 3);
        candidate.isDefault = (i == mapping.defaultIndex);
        mapping.variants.push_back (std::move (candidate));
    }

    return mapping;
}

} // namespace

namespace DeviceProfiles
{

juce::var DeviceProfile::toJson() const
{
    auto* kit = new juce::DynamicObject();
    // The var takes shared ownership of the object at once, and the raw pointer stays usable for
    // filling it in. The same holds for rows below.
    juce::var result (kit);
    kit->setProperty ("id", id);
    kit->setProperty ("name", name);
    kit->setProperty ("vendor", vendor);
    kit->setProperty ("description", description);

    auto* rows = new juce::DynamicObject();
    kit->setProperty ("instruments", juce::var (rows));

    for (const auto& [row, mapping] : instruments)
    {
        const auto key = canonicalKeyOf (row);

        if (key.isEmpty())
            continue;

        // Both arrays grow in the same pass, so labels[i] belongs to notes[i], which is how
        // readMapping pairs them again.
        juce::Array<juce::var> notes, labels;

        for (const auto& variant : mapping.variants)
        {
            notes.add (variant.note);
            labels.add (variant.label);
        }

        auto* rowJson = new juce::DynamicObject();
        rowJson->setProperty ("notes", notes);
        rowJson->setProperty ("labels", labels);
        rowJson->setProperty ("default_index", mapping.defaultIndex);
        rowJson->setProperty ("channel", juce::jlimit (1, 16, mapping.channel));
        rows->setProperty (juce::Identifier (key), juce::var (rowJson));
    }

    return result;
}

juce::String DeviceProfile::toCanonicalText() const
{
    return SafeJson::toJsonText (toJson(), true, 15);
}

ProfileRevision DeviceProfile::getRevision() const
{
    const auto text = toCanonicalText();
    return juce::SHA256 (text.toUTF8()).toHexString();
}

} // namespace DeviceProfiles

DeviceProfiles::DeviceProfile parseDeviceProfileJson (const juce::var& json)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = SafeJson::toText (json["id"]);
    kit.name = SafeJson::toText (json["name"]);
    kit.vendor = SafeJson::toText (json["vendor"]);
    kit.description = SafeJson::toText (json["description"]);

    // Read before the instruments because each mapping may fall back on it. The clamp keeps that
    // fallback a real channel: 0 becomes 1 and 99 becomes 16.
    const auto globalChannel = juce::jlimit (1, 16, readInteger (json["global_channel"], 1));

    if (auto* instruments = json["instruments"].getDynamicObject())
    {
        for (const auto& property : instruments->getProperties())
        {
            const auto row = InstrumentKeyRows.find (property.name.toString());

            // Unknown keys are ignored. The assignment replaces the row's whole mapping, so notes
            // from two keys for one row are never merged.
            if (row != InstrumentKeyRows.end())
                kit.instruments[row->second] = readMapping (property.value, globalChannel);
        }
    }

    return kit;
}

bool isWellFormedProfileRevision (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}
