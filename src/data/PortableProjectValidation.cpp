/*
 * Checks the JSON of a portable project from the outside in: forbidden routing keys, the allowed
 * keys at each level, then names, ranges and step rows, and finally a trial load by the sections
 * parser. Each check returns the first failure as a juce::Result, so the order of checks decides
 * which message the user sees. The checks change nothing in the JSON. The name rules are separate
 * functions returning a NameRule, so code that stores names can apply the same limits.
 * fitActiveSectionIndex stands apart: it chooses an index instead of judging one.
 */
#include "data/PortableProjectValidation.h"

#include <algorithm>
#include <initializer_list>

#include "core/model/SongMode.h"
#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"
#include "core/model/StepRowNotation.h"

namespace
{
// The failure text in validateSection spells out this number, so the two must change together.
constexpr int maxPatternsPerSection = 16;

// Looks only for keys outside the list, compared case-sensitively. A missing key passes, even in
// an empty object, so required fields have to be checked by the caller. A value that is no object
// gives false.
bool hasOnlyKeys (const juce::var& value, std::initializer_list<const char*> allowed)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        if (std::none_of (allowed.begin(), allowed.end(), [&name] (const char* key) { return name == key; }))
            return false;
    }

    return true;
}

// The returned pointer refers to the array held by value. Callers pass the temporary var from
// getProperty; that works because JUCE vars share an array by reference count, so it lives as long
// as the parent object keeps it.
const juce::Array<juce::var>* arrayOfSize (const juce::var& value, int minSize, int maxSize)
{
    const auto* array = value.getArray();
    return array != nullptr && array->size() >= minSize && array->size() <= maxSize ? array : nullptr;
}

juce::Result sectionNameResult (const juce::var& name, int position)
{
    // A name that is not a string, or is missing, is handled as blank. The switch has no default,
    // so a compiler can point out a NameRule added later.
    switch (name.isString() ? sectionNameRule (name.toString(), position) : NameRule::blank)
    {
        case NameRule::kept:
            return juce::Result::ok();
        case NameRule::firstSectionInit:
            return juce::Result::fail ("Each Kadro section requires a canonical name; the first section cannot be named Init");
        case NameRule::tooLong:
            return juce::Result::fail ("Each Kadro section requires a canonical name of at most "
                                       + juce::String (maxPortableNameBytes) + " bytes in UTF-8");
        case NameRule::blank:
        case NameRule::surroundingWhitespace:
            break;
    }

    return juce::Result::fail ("Each Kadro section requires a canonical name without surrounding whitespace");
}

juce::Result patternNameResult (const juce::var& name)
{
    switch (name.isString() ? patternNameRule (name.toString()) : NameRule::blank)
    {
        case NameRule::kept:
            return juce::Result::ok();
        case NameRule::tooLong:
            return juce::Result::fail ("Each Kadro pattern requires a valid name of at most "
                                       + juce::String (maxPortableNameBytes) + " bytes in UTF-8");
        // patternNameRule does not return the last two of these; they are listed to keep the
        // switch complete.
        case NameRule::blank:
        case NameRule::surroundingWhitespace:
        case NameRule::firstSectionInit:
            break;
    }

    return juce::Result::fail ("Each Kadro pattern requires a valid name");
}

// Needs at least one row but not all six: an object with only "BD" passes. Alias keys, which
// parsePatternJson accepts, are refused here.
juce::Result validateRows (const juce::var& instruments)
{
    auto* rows = instruments.getDynamicObject();
    if (rows == nullptr || rows->getProperties().isEmpty())
        return juce::Result::fail ("Each Kadro pattern requires instrument rows");

    for (const auto& property : rows->getProperties())
    {
        const auto key = property.name.toString();
        if (key != "BD" && key != "SN" && key != "D1" && key != "D2" && key != "CH" && key != "OH")
            return juce::Result::fail ("Kadro instrument must be BD, SN, D1, D2, CH, or OH");

        // The type is checked first because toString would turn a number into text whose
        // characters could then be counted as steps.
        if (! property.value.isString() || countRowSteps (property.value.toString()) != 16)
            return juce::Result::fail ("Each Kadro instrument row must contain exactly 16 valid steps");
    }

    return juce::Result::ok();
}

juce::Result validatePattern (const juce::var& pattern)
{
    if (! hasOnlyKeys (pattern, { "name", "instruments", "repeatCount", "probabilities" }))
        return juce::Result::fail ("Kadro pattern contains unsupported fields");

    // Only the yes or no matters here; the parsed value is dropped. A missing repeatCount passes
    // as 1.
    int repeatCount = 1;
    if (! parseRepeatCount (pattern.getProperty ("repeatCount", {}), repeatCount))
        return juce::Result::fail ("Pattern repeatCount must be an integer from 1 to 8");

    if (auto name = patternNameResult (pattern.getProperty ("name", {})); name.failed())
        return name;

    // Passes when there are no chances, so a pattern without instruments can get this far;
    // validateRows below refuses it.
    if (auto chances = validatePatternProbabilities (pattern); chances.failed())
        return chances;

    return validateRows (pattern.getProperty ("instruments", {}));
}

// position counts from 1. It appears in the unsupported fields message and tells sectionNameRule
// whether this is the first section.
juce::Result validateSection (const juce::var& section, int position)
{
    if (! hasOnlyKeys (section, { "name", "speed", "humanize", "drift", "chaos", "sequence", "repeatCount" }))
        return juce::Result::fail ("Kadro section " + juce::String (position) + " contains unsupported fields");

    int repeatCount = 1;
    if (! parseRepeatCount (section.getProperty ("repeatCount", {}), repeatCount))
        return juce::Result::fail ("Section repeatCount must be an integer from 1 to 8");

    if (auto name = sectionNameResult (section.getProperty ("name", {}), position); name.failed())
        return name;

    // Speed and the three feel values are required, since checkIntegerProperty fails on a missing
    // key; repeatCount above may be left out.
    if (auto speed = checkIntegerProperty (section, "speed", 0, 4); speed.failed())
        return speed;

    for (const auto* feel : { "humanize", "drift", "chaos" })
        if (auto percent = checkIntegerProperty (section, feel, 0, 100); percent.failed())
            return percent;

    const auto* sequence = arrayOfSize (section.getProperty ("sequence", {}), 1, maxPatternsPerSection);
    if (sequence == nullptr)
        return juce::Result::fail ("Each Kadro section requires 1 to 16 patterns");

    for (const auto& pattern : *sequence)
        if (auto result = validatePattern (pattern); result.failed())
            return result;

    return juce::Result::ok();
}
} // namespace

// The first rule that applies wins: " Init" in the first section is reported for its whitespace,
// not for the word. "Init" is refused only at position 1 and only in that exact case, so "init"
// there or "Init" at position 2 is kept.
NameRule sectionNameRule (const juce::String& name, int position)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return NameRule::blank;
    if (trimmed != name)
        return NameRule::surroundingWhitespace;
    if (position == 1 && name == "Init")
        return NameRule::firstSectionInit;
    // Counts UTF-8 bytes, not characters, so "é" uses two. A name of exactly maxPortableNameBytes
    // is still kept.
    if (name.getNumBytesAsUTF8() > (size_t) maxPortableNameBytes)
        return NameRule::tooLong;
    return NameRule::kept;
}

// Unlike section names, surrounding whitespace is allowed and counts towards the length.
// PatternLibrary trims a name before asking.
NameRule patternNameRule (const juce::String& name)
{
    if (name.trim().isEmpty())
        return NameRule::blank;
    if (name.getNumBytesAsUTF8() > (size_t) maxPortableNameBytes)
        return NameRule::tooLong;
    return NameRule::kept;
}

// Searches by key at any depth and ignores the value, so a null "midi_channels" counts too. For a
// project with sections [{"midi_channels": null}] it goes from the object into the array, then
// into the section, and finds the key there. Plain values give false.
bool containsOutputRouting (const juce::var& value)
{
    if (const auto* array = value.getArray())
        return std::any_of (array->begin(), array->end(), [] (const juce::var& element) { return containsOutputRouting (element); });

    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();

            if (name == "clock_divisions" || name == "note_layers" || name == "note_mappings"
                || name == "midi_channels" || name == "deviceProfile" || name == "deviceProfileId"
                || name == "octaveOffset")
                return true;

            if (containsOutputRouting (property.value))
                return true;
        }
    }

    return false;
}

juce::Result checkIntegerProperty (const juce::var& object, const juce::String& key,
                                   juce::int64 minValue, juce::int64 maxValue)
{
    const auto* o = object.getDynamicObject();
    // A missing key, a value that is no object and a value getInteger cannot read all end as
    // nullopt, and so fail below with the same message. Both limits are inclusive.
    const auto value = o != nullptr && o->hasProperty (key) ? SafeJson::getInteger (o->getProperty (key))
                                                            : std::nullopt;

    if (value && *value >= minValue && *value <= maxValue)
        return juce::Result::ok();

    return juce::Result::fail (key + " must be an integer from " + juce::String (minValue)
                               + " to " + juce::String (maxValue) + ".");
}

// Does not look for routing keys or try the parser; validatePortableProject adds both.
juce::Result validatePortableProjectFields (const juce::var& project)
{
    if (! hasOnlyKeys (project, { "activeSectionIndex", "sectionPlaybackMode", "sections" }))
        return juce::Result::fail ("Portable Kadro project contains unsupported fields");

    // The limit comes from SongMode but the message writes it out as 32, so a change of
    // maxSections needs a new text as well.
    const auto* sections = arrayOfSize (project.getProperty ("sections", {}), 1, SongMode::maxSections);
    if (sections == nullptr)
        return juce::Result::fail ("Portable Kadro projects require 1 to 32 sections");

    // Read after the sections because its upper limit is their count: with three sections, 0 to 2
    // pass. The index counts from 0, while the position given to validateSection counts from 1.
    const auto activeIndex = SafeJson::getInteger (project.getProperty ("activeSectionIndex", {}));
    if (! activeIndex || *activeIndex < 0 || *activeIndex >= sections->size())
        return juce::Result::fail ("Portable Kadro activeSectionIndex is invalid");

    int mode = 0;
    if (! parseSectionPlaybackMode (project.getProperty ("sectionPlaybackMode", {}), mode))
        return juce::Result::fail ("Portable Kadro sectionPlaybackMode is invalid");

    for (int i = 0; i < sections->size(); ++i)
        if (auto result = validateSection (sections->getReference (i), i + 1); result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result validatePortableSection (const juce::var& section, int position)
{
    // Runs before the field check, which would otherwise report a routing key at the top of the
    // section merely as an unsupported field.
    if (containsOutputRouting (section))
        return juce::Result::fail ("Portable Kadro projects cannot change output routing");

    return validateSection (section, position);
}

juce::Result validatePortableProject (const juce::var& project)
{
    // Checked first for a message of its own; hasOnlyKeys would also refuse a value that is no
    // object, but as having unsupported fields.
    if (project.getDynamicObject() == nullptr)
        return juce::Result::fail ("Portable Kadro project must be an object");

    if (containsOutputRouting (project))
        return juce::Result::fail ("Portable Kadro projects cannot change output routing");

    if (auto fields = validatePortableProjectFields (project); fields.failed())
        return fields;

    // The trial load goes into a scratch project that is thrown away, so no live state changes. It
    // takes the project as text because that is what parseSectionsJson reads, and it passes on
    // whatever that parser refuses beyond the checks above.
    SongMode::SectionedProject scratch;
    juce::String error;
    if (! parseSectionsJson (scratch, SafeJson::toJsonText (project, true, 15), error))
        return juce::Result::fail (error);

    return juce::Result::ok();
}

// Prefers the live index while it points at a section of the project, then the project's own index
// moved into range. With three sections, live 2 stays 2; live 5 with own 7 gives 2; live 5 with
// own -1 gives 0.
juce::var fitActiveSectionIndex (const juce::var& liveIndex, const juce::var& project)
{
    const auto* sections = project.getProperty ("sections", {}).getArray();
    // Without sections there is no range to fit into. Returning here also keeps count - 1 from
    // going below 0, as std::clamp needs its lower limit not to exceed the upper.
    if (sections == nullptr || sections->isEmpty())
        return liveIndex;

    const auto count = (juce::int64) sections->size();

    if (const auto live = SafeJson::getWholeNumber (liveIndex); live && *live >= 0 && *live < count)
        return liveIndex;

    const auto own = project.getProperty ("activeSectionIndex", {});

    if (const auto index = SafeJson::getWholeNumber (own))
        return std::clamp (*index, (juce::int64) 0, count - 1);

    // An own index that is missing or not a whole number is handed back unchanged, not replaced by
    // a made-up one.
    return own;
}
