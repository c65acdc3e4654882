/*
 * Checks a parsed kit against a strict schema and collects the findings in a list. The entry
 * function tests the top-level keys, then has a Checker examine the texts and the instruments,
 * which in turn examines each row's mapping. A finding does not end the check; only a value that
 * is not an object cuts its own branch short, since there is nothing inside to look at. The order
 * of the calls is the order of the findings.
 */
#include "data/DeviceProfileValidation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "kit/platform/SafeJson.h"

namespace
{

const std::set<juce::String>& allowedKitKeys()
{
    // "id" is not in this set, so a kit that carries one is reported as having unsupported fields.
    static const std::set<juce::String> keys { "name", "vendor", "description", "instruments" };
    return keys;
}

const std::set<juce::String>& allowedMappingKeys()
{
    static const std::set<juce::String> keys { "notes", "labels", "default_index", "channel" };
    return keys;
}

// This order also sets the order in which the rows are checked and reported.
const char* const canonicalKeys[] = { "BD", "SN", "D1", "D2", "CH", "OH" };

// Finds extra keys only. A missing key shows up later, when its absent value fails the type check
// for that field.
bool hasOnlyKeys (juce::DynamicObject& object, const std::set<juce::String>& allowed)
{
    for (const auto& property : object.getProperties())
        if (allowed.count (property.name.toString()) == 0)
            return false;

    return true;
}

// The limits count bytes, not characters: 128 letters of two bytes each fill the 256-byte limit,
// and one more exceeds it.
int utf8Bytes (const juce::String& text)
{
    return (int) text.getNumBytesAsUTF8();
}

// Both bounds are inclusive. When minValue is above maxValue no number passes, which checkMapping
// relies on for an empty note list.
std::optional<juce::int64> integerIn (const juce::var& value, juce::int64 minValue, juce::int64 maxValue)
{
    const auto number = SafeJson::getInteger (value);

    if (number.has_value() && *number >= minValue && *number <= maxValue)
        return number;

    return std::nullopt;
}

// Holds the findings of one run. Create a new one for each kit, because issues is only ever added
// to.
class Checker
{
public:
    std::vector<ProfileValidationIssue> issues;

    void add (const juce::String& path, const char* message)
    {
        issues.push_back ({ path, message });
    }

    void checkTexts (juce::DynamicObject& kit)
    {
        const auto& name = kit.getProperty ("name");

        // Surrounding spaces are reported, not removed: " Kit " fails where "Kit" passes. An
        // absent name fails the isString test first.
        if (! name.isString() || name.toString().trim().isEmpty() || name.toString() != name.toString().trim()
            || utf8Bytes (name.toString()) > 256)
            add ("$.name", "name must be a trimmed string from 1 to 256 bytes");

        const auto& vendor = kit.getProperty ("vendor");

        // Unlike the name, the vendor and the description may be empty, but they must be present
        // as strings.
        if (! vendor.isString() || utf8Bytes (vendor.toString()) > 256)
            add ("$.vendor", "vendor must be a string of at most 256 bytes");

        const auto& description = kit.getProperty ("description");

        if (! description.isString() || utf8Bytes (description.toString()) > 2048)
            add ("$.description", "description must be a string of at most 2048 bytes");
    }

    void checkMapping (const juce::String& path, const juce::var& value)
    {
        auto* mapping = value.getDynamicObject();

        if (mapping == nullptr)
        {
            add (path, "instrument mapping must be an object");
            return;
        }

        if (! hasOnlyKeys (*mapping, allowedMappingKeys()))
            add (path, "instrument mapping contains unsupported fields");

        const auto* notes = mapping->getProperty ("notes").getArray();

        if (notes == nullptr || notes->isEmpty() || notes->size() > 128)
            add (path + ".notes", "notes must contain 1 to 128 unique MIDI notes from 0 to 127");

        // Runs even after a finding about the count, so a list of the wrong length still has each
        // element checked. The labels below are treated the same way.
        if (notes != nullptr)
        {
            std::array<bool, 128> seen {};

            for (int i = 0; i < notes->size(); ++i)
            {
                const auto elementPath = path + ".notes[" + juce::String (i) + "]";

                if (const auto note = integerIn (notes->getReference (i), 0, 127))
                {
                    // The note can index the array because integerIn has already limited it to
                    // 0..127. For the notes 36, 38, 36 the finding is placed on element 2, the
                    // repeat, not on the first use.
                    if (seen[(size_t) *note])
                        add (elementPath, "MIDI notes must be unique within an instrument");

                    seen[(size_t) *note] = true;
                }
                else
                {
                    add (elementPath, "MIDI note must be an integer from 0 to 127");
                }
            }
        }

        const auto* labels = mapping->getProperty ("labels").getArray();

        // Without a notes array there is no length to match, so the labels are reported as well.
        if (labels == nullptr || notes == nullptr || labels->size() != notes->size())
            add (path + ".labels", "labels must contain one entry for each MIDI note");

        if (labels != nullptr)
        {
            for (int i = 0; i < labels->size(); ++i)
            {
                const auto& label = labels->getReference (i);

                // Trimming serves only the emptiness test here. A label with spaces around it
                // passes, while one made only of spaces fails.
                if (! label.isString() || label.toString().trim().isEmpty() || utf8Bytes (label.toString()) > 256)
                    add (path + ".labels[" + juce::String (i) + "]", "label must be a non-empty string of at most 256 bytes");
            }
        }

        // Three notes allow the indexes 0 to 2. With no notes the range is 0 to -1, so any
        // default_index is reported.
        const auto noteCount = notes != nullptr ? (juce::int64) notes->size() : 0;

        if (! integerIn (mapping->getProperty ("default_index"), 0, noteCount - 1).has_value())
            add (path + ".default_index", "default_index must select an available MIDI note");

        if (! integerIn (mapping->getProperty ("channel"), 1, 16).has_value())
            add (path + ".channel", "channel must be an integer from 1 to 16");
    }

    void checkInstruments (const juce::var& value)
    {
        auto* instruments = value.getDynamicObject();

        if (instruments == nullptr || value.isArray())
        {
            add ("$.instruments", "instruments must be an object");
            return;
        }

        // The count alone cannot prove the right keys. If "OH" is replaced by "XX" there are still
        // six, and the two loops below report "OH" as missing and "XX" as unsupported.
        if (instruments->getProperties().size() != 6)
            add ("$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH");

        for (const auto* key : canonicalKeys)
        {
            const auto path = juce::String ("$.instruments.") + key;

            if (! instruments->hasProperty (key))
                add (path, "instrument mapping is required");
            else
                checkMapping (path, instruments->getProperty (key));
        }

        // Covers the opposite direction from the loop above: keys that are present but not
        // expected, in the order the object holds them.
        for (const auto& property : instruments->getProperties())
        {
            const auto key = property.name.toString();

            if (std::find (std::begin (canonicalKeys), std::end (canonicalKeys), key) == std::end (canonicalKeys))
                add ("$.instruments." + key, "unsupported instrument key");
        }
    }
};

} // namespace

std::vector<ProfileValidationIssue> validateDeviceProfileJson (const juce::var& profile)
{
    Checker checker;
    auto* kit = profile.getDynamicObject();

    if (kit == nullptr)
    {
        checker.add ("$", "Profile must be a JSON object");
        return checker.issues;
    }

    if (! hasOnlyKeys (*kit, allowedKitKeys()))
        checker.add ("$", "Profile contains unsupported fields");

    checker.checkTexts (*kit);
    // An absent "instruments" arrives as an empty value and is reported as not being an object.
    checker.checkInstruments (kit->getProperty ("instruments"));
    return checker.issues;
}
