/*
 * Checks how a portable project is validated, down to the exact error texts, by breaking a known
 * good project in small ways. validProject parses a fixed text into a JUCE tree, small helpers
 * reach into that tree so a case can change one spot, and validatePortableProject then gives the
 * result to compare. Further tests send a passing project through parseSectionsJson and
 * portableProjectToJson and back, and call the routing, integer and name checks directly. The
 * tests share no changeable state: each change is made to a freshly parsed tree.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/PortableProjectValidation.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

namespace
{
// Three sections; the second has two patterns, the first pattern of the second carries chances.
const char* validProjectText = R"({
  "activeSectionIndex": 0,
  "sectionPlaybackMode": "loopSection",
  "sections": [
    {"name": "Intro", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
     "sequence": [{"name": "Kick In", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "repeatCount": 2, "speed": 4, "humanize": 100, "drift": 5, "chaos": 0,
     "sequence": [{"name": " Intro ", "repeatCount": 8,
                   "instruments": {"BD": "x.x.....x.x.....", "SN": "....a..g.[gx]..a..3", "CH": "x.x.x.x.x.x.x.x."},
                   "probabilities": {"CH": [100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 0]}},
                  {"name": "Fill", "instruments": {"SN": "....x...xxxx3333", "D1": "9..............."}}]},
    {"name": "Init", "speed": 0, "humanize": 0, "drift": 0, "chaos": 0,
     "sequence": [{"name": "Outro", "instruments": {"OH": "a..............."}}]}
  ]
})";

// Parses the text anew on each call. Copies of a juce::var share the object they point to, so a
// single stored project would carry the change of one case into the next. The text also holds edge
// values that must pass: a padded pattern name, a third section named Init, a chance of 0, and an
// SN row of 19 characters that counts as 16 steps because [gx] is one step.
juce::var validProject()
{
    juce::var project;
    const auto parsed = SafeJson::parse (validProjectText, project);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns the project.
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    return project;
}

// Gives the live object, so setting a property on it changes the project itself. The index counts
// from 0, while error messages count from 1: index 2 is reported as section 3. There is no null
// check, so the section must exist and be an object.
juce::DynamicObject& section (juce::var& project, int index)
{
    return *project["sections"][index].getDynamicObject();
}

// Both indexes count from 0 and must name an existing pattern. In the valid project only section 1
// has a pattern 1.
juce::DynamicObject& patternOf (juce::var& project, int sectionIndex, int patternIndex)
{
    return *project["sections"][sectionIndex]["sequence"][patternIndex].getDynamicObject();
}

// The rows object is shared with the project, so a row set here is seen by the validator. It must
// be called before a case replaces "instruments" with something that is not an object.
juce::DynamicObject& rowsOf (juce::var& project, int sectionIndex, int patternIndex)
{
    return *patternOf (project, sectionIndex, patternIndex).getProperty ("instruments").getDynamicObject();
}

// Builds an array of count separate copies. Adding the element without clone would put the same
// object in every place, and a later change to one entry would show in all of them.
juce::var arrayOf (int count, const juce::var& element)
{
    juce::Array<juce::var> array;
    for (int i = 0; i < count; ++i)
        array.add (element.clone());
    return array;
}

// One row of the table: what to change in a valid project and the error text expected afterwards.
struct Case
{
    const char* label;
    // Edits the tree in place through the reference. Where a case sets more than one bad thing, it
    // is there to show which error wins.
    std::function<void (juce::var&)> change;
    juce::String message;   // empty: passes
};

// Expected for padded names and also for blank, missing and numeric ones. It wins over the Init
// message: " Init" in the first section gets this text.
const juce::String sectionBlank = "Each Kadro section requires a canonical name without surrounding whitespace";
// Applies to the first section alone; the third section of the valid project is named Init and
// passes.
const juce::String sectionInit = "Each Kadro section requires a canonical name; the first section cannot be named Init";
const juce::String sectionLength = "Each Kadro section requires a canonical name of at most 256 bytes in UTF-8";
// Length is counted with surrounding blanks included: one blank plus 256 letters is 257 bytes and
// too long, though padding by itself is allowed in a pattern name.
const juce::String patternLength = "Each Kadro pattern requires a valid name of at most 256 bytes in UTF-8";
// Steps are counted, not characters. In the ten-in-a-group case the bracket is one step and 15
// follow, so the count of 16 is right and the group alone is at fault.
const juce::String rowSteps = "Each Kadro instrument row must contain exactly 16 valid steps";
// Keys must match exactly: "bd" and "CL" are refused even though their rows hold 16 valid steps.
const juce::String rowKey = "Kadro instrument must be BD, SN, D1, D2, CH, or OH";
} // namespace

// Pins the full wording of each error, so rewording a message in the validator means changing it
// here too. Cases on both sides of a limit, such as 32 and 33 sections or 16 and 17 patterns, fix
// where the limit lies.
TEST (PortableProjectValidation, MessagesAreExact)
{
    // Some values are picked to catch a particular slip. The chaos value 1 << 40 has 32 zero low
    // bits, so cutting it to 32 bits would give 0 and pass. 129 two-byte letters make 258 bytes,
    // so counting characters would pass them. Whole numbers written as doubles differ by field:
    // speed 2.0 and activeSectionIndex 1.0 are refused, but a pattern repeatCount of 2.0 passes
    // and 2.5 does not. With three sections, activeSectionIndex may be 0 to 2.
    const Case cases[] = {
        { "the valid project", [] (juce::var&) {}, {} },

        // Routing is refused before anything else, at any depth.
        { "root note_layers", [] (juce::var& p) { p.getDynamicObject()->setProperty ("note_layers", new juce::DynamicObject()); },
          "Portable Kadro projects cannot change output routing" },
        { "nested octaveOffset", [] (juce::var& p) { patternOf (p, 1, 1).setProperty ("octaveOffset", 2); },
          "Portable Kadro projects cannot change output routing" },
        { "routing beside a bad field", [] (juce::var& p) { p.getDynamicObject()->setProperty ("version", 2); section (p, 2).setProperty ("midi_channels", juce::var()); },
          "Portable Kadro projects cannot change output routing" },
        { "routing key inside a row object", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("deviceProfileId", "x"); },
          "Portable Kadro projects cannot change output routing" },

        { "extra root key", [] (juce::var& p) { p.getDynamicObject()->setProperty ("version", 2); },
          "Portable Kadro project contains unsupported fields" },
        { "33 sections", [] (juce::var& p) { p.getDynamicObject()->setProperty ("sections", arrayOf (33, p["sections"][0])); },
          "Portable Kadro projects require 1 to 32 sections" },
        { "32 sections", [] (juce::var& p) { p.getDynamicObject()->setProperty ("sections", arrayOf (32, p["sections"][0])); }, {} },
        { "no sections", [] (juce::var& p) { p.getDynamicObject()->setProperty ("sections", juce::Array<juce::var>()); },
          "Portable Kadro projects require 1 to 32 sections" },
        { "sections as object", [] (juce::var& p) { p.getDynamicObject()->setProperty ("sections", new juce::DynamicObject()); },
          "Portable Kadro projects require 1 to 32 sections" },
        { "missing activeSectionIndex", [] (juce::var& p) { p.getDynamicObject()->removeProperty ("activeSectionIndex"); },
          "Portable Kadro activeSectionIndex is invalid" },
        { "activeSectionIndex 1.0", [] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 1.0); },
          "Portable Kadro activeSectionIndex is invalid" },
        { "activeSectionIndex 3 of 3", [] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 3); },
          "Portable Kadro activeSectionIndex is invalid" },
        { "activeSectionIndex -1", [] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", -1); },
          "Portable Kadro activeSectionIndex is invalid" },
        { "activeSectionIndex 2 of 3", [] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 2); }, {} },
        { "mode with capital", [] (juce::var& p) { p.getDynamicObject()->setProperty ("sectionPlaybackMode", "AdvanceSections"); },
          "Portable Kadro sectionPlaybackMode is invalid" },
        { "mode missing", [] (juce::var& p) { p.getDynamicObject()->removeProperty ("sectionPlaybackMode"); }, {} },

        { "tags in section 2", [] (juce::var& p) { section (p, 1).setProperty ("tags", juce::Array<juce::var>()); },
          "Kadro section 2 contains unsupported fields" },
        { "section not an object", [] (juce::var& p) { p["sections"].getArray()->set (2, "Outro"); },
          "Kadro section 3 contains unsupported fields" },
        { "section repeat 9", [] (juce::var& p) { section (p, 0).setProperty ("repeatCount", 9); },
          "Section repeatCount must be an integer from 1 to 8" },
        // each name rule says which rule it is
        { "first section Init", [] (juce::var& p) { section (p, 0).setProperty ("name", "Init"); }, sectionInit },
        { "first section padded Init", [] (juce::var& p) { section (p, 0).setProperty ("name", " Init"); }, sectionBlank },
        { "leading blank", [] (juce::var& p) { section (p, 0).setProperty ("name", " Verse"); }, sectionBlank },
        { "trailing tab", [] (juce::var& p) { section (p, 1).setProperty ("name", "Verse\t"); }, sectionBlank },
        { "blank name", [] (juce::var& p) { section (p, 1).setProperty ("name", "  "); }, sectionBlank },
        { "missing name", [] (juce::var& p) { section (p, 1).removeProperty ("name"); }, sectionBlank },
        { "numeric name", [] (juce::var& p) { section (p, 1).setProperty ("name", 7); }, sectionBlank },
        { "name of 257 bytes", [] (juce::var& p) { section (p, 1).setProperty ("name", juce::String::repeatedString ("n", 257)); }, sectionLength },
        { "name of 256 bytes", [] (juce::var& p) { section (p, 1).setProperty ("name", juce::String::repeatedString ("n", 256)); }, {} },
        { "first section of 300 bytes", [] (juce::var& p) { section (p, 0).setProperty ("name", juce::String::repeatedString ("n", 300)); }, sectionLength },
        { "two-byte letters over 256 bytes", [] (juce::var& p) { section (p, 1).setProperty ("name", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 129)); }, sectionLength },
        { "missing humanize", [] (juce::var& p) { section (p, 0).removeProperty ("humanize"); }, "humanize must be an integer from 0 to 100." },
        { "speed 2.0", [] (juce::var& p) { section (p, 0).setProperty ("speed", 2.0); }, "speed must be an integer from 0 to 4." },
        { "speed 5", [] (juce::var& p) { section (p, 0).setProperty ("speed", 5); }, "speed must be an integer from 0 to 4." },
        { "speed as text", [] (juce::var& p) { section (p, 0).setProperty ("speed", "2"); }, "speed must be an integer from 0 to 4." },
        { "drift 101", [] (juce::var& p) { section (p, 0).setProperty ("drift", 101); }, "drift must be an integer from 0 to 100." },
        { "chaos huge", [] (juce::var& p) { section (p, 0).setProperty ("chaos", (juce::int64) 1 << 40); }, "chaos must be an integer from 0 to 100." },
        { "empty sequence", [] (juce::var& p) { section (p, 0).setProperty ("sequence", juce::Array<juce::var>()); },
          "Each Kadro section requires 1 to 16 patterns" },
        { "17 patterns", [] (juce::var& p) { section (p, 0).setProperty ("sequence", arrayOf (17, p["sections"][0]["sequence"][0])); },
          "Each Kadro section requires 1 to 16 patterns" },
        { "16 patterns", [] (juce::var& p) { section (p, 0).setProperty ("sequence", arrayOf (16, p["sections"][0]["sequence"][0])); }, {} },

        { "section key in pattern", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("section", "User"); },
          "Kadro pattern contains unsupported fields" },
        { "pattern repeat 2.5", [] (juce::var& p) { patternOf (p, 1, 0).setProperty ("repeatCount", 2.5); },
          "Pattern repeatCount must be an integer from 1 to 8" },
        { "pattern repeat 2.0", [] (juce::var& p) { patternOf (p, 1, 0).setProperty ("repeatCount", 2.0); }, {} },
        { "empty pattern name", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("name", ""); }, "Each Kadro pattern requires a valid name" },
        { "blank pattern name", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("name", "   "); }, "Each Kadro pattern requires a valid name" },
        { "pattern name too long", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("name", " " + juce::String::repeatedString ("p", 256)); },
          patternLength },
        { "pattern named Init", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("name", "Init"); }, {} },
        { "chance not a multiple of 5", [] (juce::var& p) { patternOf (p, 1, 0).getProperty ("probabilities")["CH"].getArray()->set (0, 42); },
          "Chance must be an integer from 0 to 100 in steps of 5." },
        { "chance for a missing row", [] (juce::var& p) { patternOf (p, 1, 0).getProperty ("probabilities").getDynamicObject()->setProperty ("OH", arrayOf (16, 50)); },
          "probabilities must name an existing canonical instrument row." },
        { "no rows", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("instruments", new juce::DynamicObject()); },
          "Each Kadro pattern requires instrument rows" },
        { "rows as text", [] (juce::var& p) { patternOf (p, 0, 0).setProperty ("instruments", "x...x...x...x..."); },
          "Each Kadro pattern requires instrument rows" },
        { "lower-case key", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("bd", "x...x...x...x..."); }, rowKey },
        { "alias key", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("CL", "x...x...x...x..."); }, rowKey },
        { "seventeen steps", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", "x...x...x...x...x"); }, rowSteps },
        { "fifteen steps", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", "x...x...x...x.."); }, rowSteps },
        { "a blank", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", "x...x...x...x.. "); }, rowSteps },
        { "the digit 1", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", "1...x...x...x..."); }, rowSteps },
        { "ten in a group", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", "[xxxxxxxxxx]...x...x...x..."); }, rowSteps },
        { "row as number", [] (juce::var& p) { rowsOf (p, 0, 0).setProperty ("BD", 16); }, rowSteps },
    };

    for (const auto& c : cases)
    {
        // Adds the label to any failure below, since all cases fail on the same lines.
        SCOPED_TRACE (c.label);
        auto project = validProject();
        c.change (project);
        const auto result = validatePortableProject (project);
        EXPECT_EQ (result.getErrorMessage(), c.message);
        // Checked apart from the text so that the result and its message must agree: an empty
        // expected message means success, any other means failure.
        EXPECT_EQ (result.wasOk(), c.message.isEmpty());
    }
}

// Covers null, a number, an array and the text "{}", which stays text and is not parsed into an
// object.
TEST (PortableProjectValidation, NonObjectsAreRefusedFirst)
{
    for (const juce::var& value : { juce::var(), juce::var (3), juce::var ("{}"), juce::var (juce::Array<juce::var>()) })
        EXPECT_EQ (validatePortableProject (value).getErrorMessage(), "Portable Kadro project must be an object");
}

// Shows that a project which passes can be read into the song model and written out again without
// loss between the two reads.
TEST (PortableProjectValidation, PassingProjectsReadAndWriteBackTheSame)
{
    const auto project = validProject();
    // Stops here on failure, because the later steps mean nothing for a project that does not
    // pass.
    ASSERT_TRUE (validatePortableProject (project).wasOk());

    SongMode::SectionedProject read;
    juce::String error;
    // The parser takes JSON text, so the tree is turned into text first. On failure the reason it
    // left in error is printed.
    ASSERT_TRUE (parseSectionsJson (read, SafeJson::toJsonText (project, true), error)) << error;

    // Written back, the same project checks again and reads to the same song.
    const auto written = portableProjectToJson (read);
    EXPECT_TRUE (validatePortableProject (written).wasOk()) << validatePortableProject (written).getErrorMessage();

    SongMode::SectionedProject again;
    ASSERT_TRUE (parseSectionsJson (again, SafeJson::toJsonText (written, true), error)) << error;
    EXPECT_EQ (again, read);
    // The second written text is compared with the first, not with the starting project, so the
    // writer may lay out a project differently from its source but must then stay stable.
    EXPECT_EQ (SafeJson::toJsonText (portableProjectToJson (again), true), SafeJson::toJsonText (written, true));
}

// Tests the search on its own, outside the full validation, with key names that must be found and
// near misses that must not.
TEST (PortableProjectValidation, RoutingKeysAreFoundAtAnyDepthAndOnlyByExactName)
{
    for (const auto* key : { "clock_divisions", "note_layers", "note_mappings", "midi_channels",
                             "deviceProfile", "deviceProfileId", "octaveOffset" })
    {
        SCOPED_TRACE (key);
        juce::var deep;
        // Puts the key at a[1].b[0][0], so the search has to pass through objects, arrays and an
        // array directly inside an array. The value is null, which shows that the key's presence
        // counts and not its value.
        ASSERT_TRUE (SafeJson::parse (juce::String (R"({"a": [1, {"b": [[{")") + key + R"(": null}]]}]})", deep).wasOk());
        EXPECT_TRUE (containsOutputRouting (deep));
    }

    juce::var near;
    // Near misses: a different capital, a shorter name, a routing name used as a value instead of
    // a key, and a lower-case spelling.
    ASSERT_TRUE (SafeJson::parse (R"({"Note_layers": 1, "octave": 2, "x": ["octaveOffset"], "deviceprofile": {}})", near).wasOk());
    EXPECT_FALSE (containsOutputRouting (near));
}

// Tries the integer check at the ends of the 64-bit range and on input that has no such property.
TEST (PortableProjectValidation, IntegerPropertyMessages)
{
    juce::var object;
    // "huge" is 2^64 + 1. Wrapped to 64 bits it would become 1, which lies inside the range asked
    // for below, so it must be refused and not wrapped.
    ASSERT_TRUE (SafeJson::parse (R"({"big": 9223372036854775807, "small": -9223372036854775807, "huge": 18446744073709551617})", object).wasOk());

    const auto maxInt64 = std::numeric_limits<juce::int64>::max();
    // The value equals the upper limit, so limits are inclusive and the comparison must hold at
    // the largest 64-bit integer.
    EXPECT_TRUE (checkIntegerProperty (object, "big", 0, maxInt64).wasOk());
    EXPECT_TRUE (checkIntegerProperty (object, "small", -maxInt64, 0).wasOk());
    EXPECT_EQ (checkIntegerProperty (object, "huge", 0, maxInt64).getErrorMessage(),
               "huge must be an integer from 0 to 9223372036854775807.");
    // A missing property is an error and is not read as 0, which would pass because 0 lies between
    // -4 and 4.
    EXPECT_EQ (checkIntegerProperty (object, "absent", -4, 4).getErrorMessage(), "absent must be an integer from -4 to 4.");
    // A value that is not an object has no properties to look up, and gets the same range message
    // as a bad number.
    EXPECT_EQ (checkIntegerProperty (juce::var (5), "speed", 0, 4).getErrorMessage(), "speed must be an integer from 0 to 4.");
}

// Runs each name through the section rule and the pattern rule, then through the whole validator,
// so that the rules and the validator cannot drift apart.
TEST (PortableProjectValidation, NameRulesCountBytesInUtf8)
{
    // Goes through fromUTF8 because JUCE expects plain ASCII when a String is made straight from a
    // char pointer.
    const auto text = [] (const char* utf8, int times = 1) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    const auto sa = "\xe3\x82\xb5", note = "\xf0\x9f\x8e\xb5";   // サ (3 bytes), 🎵 (4 bytes)

    struct NameCase
    {
        const char* label;
        juce::String name;
        // Counts from 1, as sectionNameRule expects; 1 is the first section, where Init is
        // refused.
        int position;
        NameRule section, pattern;
    };

    // Multi-byte names sit on both sides of the limit: 85 × 3 + 1 = 256 and 64 × 4 = 256 are kept,
    // 86 × 3 = 258 and 65 × 4 = 260 are too long. The last row shows the order of the rules: a
    // section name reports its padding before its length, while a pattern name may be padded and
    // so reports the length.
    const NameCase cases[] = {
        { "plain", "Verse", 2, NameRule::kept, NameRule::kept },
        { "non-Latin with a blank inside", text ("\xe3\x82\xb5\xe3\x83\x93 ") + text (note), 1, NameRule::kept, NameRule::kept },
        { "empty", "", 2, NameRule::blank, NameRule::blank },
        { "blanks", " \t ", 2, NameRule::blank, NameRule::blank },
        { "padded", "  Chorus  ", 2, NameRule::surroundingWhitespace, NameRule::kept },
        { "Init first", "Init", 1, NameRule::firstSectionInit, NameRule::kept },
        { "Init second", "Init", 2, NameRule::kept, NameRule::kept },
        { "init first, other case", "init", 1, NameRule::kept, NameRule::kept },
        { "256 ASCII bytes", text ("n", 256), 2, NameRule::kept, NameRule::kept },
        { "257 ASCII bytes", text ("n", 257), 2, NameRule::tooLong, NameRule::tooLong },
        { "300 characters pasted", text ("x", 300), 1, NameRule::tooLong, NameRule::tooLong },
        { "85 three-byte letters and one more byte: 256", text (sa, 85) + "x", 2, NameRule::kept, NameRule::kept },
        { "86 three-byte letters: 258 bytes, 86 characters", text (sa, 86), 2, NameRule::tooLong, NameRule::tooLong },
        { "64 four-byte notes: 256", text (note, 64), 2, NameRule::kept, NameRule::kept },
        { "65 four-byte notes: 260 bytes", text (note, 65), 2, NameRule::tooLong, NameRule::tooLong },
        { "padded and too long", " " + text ("p", 256), 2, NameRule::surroundingWhitespace, NameRule::tooLong },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (sectionNameRule (c.name, c.position), c.section);
        EXPECT_EQ (patternNameRule (c.name), c.pattern);

        // the check holds the project to the same rules
        auto project = validProject();
        // Turns the position into a 0-based index. The cases use positions 1 and 2, both present
        // in the valid project.
        section (project, c.position - 1).setProperty ("name", c.name);
        EXPECT_EQ (validatePortableProject (project).wasOk(), c.section == NameRule::kept);

        // Starts again from a valid project; otherwise a section name refused above would also
        // fail the pattern check.
        project = validProject();
        patternOf (project, 0, 0).setProperty ("name", c.name);
        EXPECT_EQ (validatePortableProject (project).wasOk(), c.pattern == NameRule::kept);
    }
}
