#pragma once

#include <juce_core/juce_core.h>

/*  The strict check of a portable project that comes from outside (a project file, the
    assistant) before it replaces the whole edited project: only the documented keys,
    exact counts and ranges, canonical names, exactly 16 strict steps per row, and no
    output routing at all. A project that passes also reads through parseSectionsJson.

    Messages carry no final full stop, except the integer-range messages and those
    passed on from the pattern and sections readers.

    Every function is pure; any thread may call them (they allocate). Nesting is bounded
    by whoever parsed the value (SafeJson's depth limit).
*/

/** Success, or failure with the first message found: not an object, output routing
    anywhere, a field check, and last the sections reader's own message. */
juce::Result validatePortableProject (const juce::var& project);

/** True when any object at any depth has one of the routing keys ("clock_divisions",
    "note_layers", "note_mappings", "midi_channels", "deviceProfile", "deviceProfileId",
    "octaveOffset"; exact, case-sensitive). */
bool containsOutputRouting (const juce::var& value);

/** The field-by-field check, stopping at the first failure. */
juce::Result validatePortableProjectFields (const juce::var& project);

/** The rules a portable project holds its names to, in the order they are tested. */
enum class NameRule
{
    kept,                    // the project can hold the name
    blank,                   // no text, or white space only
    surroundingWhitespace,   // section names only: white space before or after the text
    firstSectionInit,        // the first section cannot be named "Init"
    tooLong                  // more than maxPortableNameBytes bytes in UTF-8
};

inline constexpr int maxPortableNameBytes = 256;

/** The rule a section name breaks at its position (counted from 1: only the first section
    may not be named "Init"), or NameRule::kept. The check and every dialog that names a
    section use it, so a name a dialog takes is one the check takes. */
NameRule sectionNameRule (const juce::String& name, int position);

/** The rule a pattern name breaks, or NameRule::kept; white space around a pattern's name
    is allowed, and any pattern may be named "Init". */
NameRule patternNameRule (const juce::String& name);

/** The check of one section of a portable project at its position (1-based: the first
    section may not be named "Init"), as the project check runs it. */
juce::Result validatePortableSection (const juce::var& section, int position);

/** Success when object has key and its value was written as an integer from minValue to
    maxValue; else "<key> must be an integer from <min> to <max>." */
juce::Result checkIntegerProperty (const juce::var& object, const juce::String& key,
                                   juce::int64 minValue, juce::int64 maxValue);

/** The "activeSectionIndex" a portable project gets when the live one (the section the user
    is on) is carried over into it: the live index when the project has that section, else
    the project's own index clamped into its sections. A project without sections, or whose
    own index is not a whole number, is left to the check. */
juce::var fitActiveSectionIndex (const juce::var& liveIndex, const juce::var& project);
