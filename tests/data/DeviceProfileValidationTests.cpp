/*
 * Checks validateDeviceProfileJson by comparing the exact list of issues it returns, with their
 * paths, wording and order. Most tests start from a kit that passes, break it with edits addressed
 * by dotted paths, and compare the result with the expected list after both have been flattened to
 * text. Since the kits are parsed from JSON text, numbers arrive with the types a real file would
 * give them, which matters for cases such as 36.0. The edits work in place on a kit's object tree,
 * so a test or table row needs a newly built kit of its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/DeviceProfileValidation.h"
#include "kit/platform/SafeJson.h"

namespace
{

using Issues = std::vector<ProfileValidationIssue>;

// The expectation is not fatal: text that fails to parse marks the test as failed and prints the
// text, but the caller still goes on with whatever json holds.
juce::var parse (const juce::String& text)
{
    juce::var json;
    EXPECT_TRUE (SafeJson::parse (text, json).wasOk()) << text;
    return json;
}

/** Six mappings of one note 36 each, on channel 10, trimmed name, empty vendor and
    description: the smallest valid kit. */
juce::var validKit()
{
    // The comma goes in front of a row, and only when rows already has content, so the first row
    // gets none and no trailing comma is left. All six rows share note 36 and channel 10, so
    // repeats between instruments must be accepted; uniqueness counts only within one row.
    juce::String rows;
    for (const auto* key : { "BD", "SN", "D1", "D2", "CH", "OH" })
        rows << (rows.isEmpty() ? "" : ",") << "\"" << key << R"(":{"notes":[36],"labels":["Kick"],"default_index":0,"channel":10})";

    // Parsing anew on each call yields an independent tree. Copying one shared juce::var would not
    // do, because copies refer to the same DynamicObject and an edit would leak into later cases.
    return parse (R"({"name":"My Kit","vendor":"","description":"","instruments":{)" + rows + "}}");
}

// Edits the caller's tree in place. Each key before the last must already exist and hold an
// object, since the walk dereferences it directly; only the last key may be new. Array elements
// cannot be addressed, so a test replaces the whole array instead.
void set (juce::var& object, const juce::String& path, const juce::var& value)
{
    // path like "instruments.BD.notes": walks objects, sets the last key
    auto parts = juce::StringArray::fromTokens (path, ".", "");
    auto* target = object.getDynamicObject();

    // For "instruments.BD.notes" the loop takes the first two of the three parts and stops with
    // target on BD's object, leaving "notes" for the final step. A path with one part, such as
    // "name", skips the loop and edits the kit itself.
    for (int i = 0; i < parts.size() - 1; ++i)
        target = target->getProperty (parts[i]).getDynamicObject();

    // Removed first: JUCE keeps an existing value that compares equal (36 == 36.0).
    target->removeProperty (parts[parts.size() - 1]);
    // Because the old entry is gone, this adds the key at the end of its object, so a replaced key
    // moves behind its neighbours.
    target->setProperty (parts[parts.size() - 1], value);
}

// Makes a field absent, which the tests treat separately from a field of the wrong type. The
// parents must exist as in set(), while a last key that is not there leaves the object unchanged.
void remove (juce::var& object, const juce::String& path)
{
    auto parts = juce::StringArray::fromTokens (path, ".", "");
    auto* target = object.getDynamicObject();

    for (int i = 0; i < parts.size() - 1; ++i)
        target = target->getProperty (parts[i]).getDynamicObject();

    target->removeProperty (parts[parts.size() - 1]);
}

// Joins the issues in list order as "(path, message) ", so comparing two of these strings checks
// count, order, paths and wording at once, and a failure prints readable text. An empty list gives
// an empty string.
std::string describe (const Issues& issues)
{
    std::string text;
    for (const auto& issue : issues)
        text.append ("(").append (issue.path.toStdString()).append (", ").append (issue.message.toStdString()).append (") ");
    return text;
}

// Texts shared by several cases, compared in full, so a change of wording in the validator must be
// repeated here. This one belongs to the list as a whole and is reported at ".notes"; the next two
// belong to a single element and are reported at an index such as ".notes[0]".
const char* const notesMessage = "notes must contain 1 to 128 unique MIDI notes from 0 to 127";
const char* const noteMessage = "MIDI note must be an integer from 0 to 127";
const char* const uniqueMessage = "MIDI notes must be unique within an instrument";
const char* const labelsMessage = "labels must contain one entry for each MIDI note";
const char* const labelMessage = "label must be a non-empty string of at most 256 bytes";
const char* const defaultMessage = "default_index must select an available MIDI note";
const char* const channelMessage = "channel must be an integer from 1 to 16";

} // namespace

// Guards the base of the other tests: if the untouched kit had an issue of its own, it would turn
// up in the table cases too. Comparing text rather than testing for emptiness shows which issue
// appeared.
TEST (DeviceProfileValidation, ValidKitHasNoIssue)
{
    EXPECT_EQ (describe (validateDeviceProfileJson (validKit())), "");
}

TEST (DeviceProfileValidation, EveryMessageWithItsPath)
{
    // One table row: change edits a valid kit, and expected lists the issues in the order they
    // must come. An empty list means the edited kit is still valid, which is how the accepted side
    // of a limit is tested.
    struct Case
    {
        const char* name;
        std::function<void (juce::var&)> change;
        Issues expected;
    };

    // Builds "L0", "L1" and so on, all non-empty and short, so that a case about many notes can
    // match their number without raising label issues.
    const auto labelsOf = [] (int count)
    {
        juce::Array<juce::var> labels;
        for (int i = 0; i < count; ++i)
            labels.add ("L" + juce::String (i));
        return juce::var (labels);
    };
    // Consecutive values are unique, so only count and range can fail. notesFrom (0, 129) ends at
    // 128, which breaks both: one issue for the list and one for element 128.
    const auto notesFrom = [] (int first, int count)
    {
        juce::Array<juce::var> notes;
        for (int i = 0; i < count; ++i)
            notes.add (first + i);
        return juce::var (notes);
    };

    // Limits are tested in pairs, such as 256 bytes accepted and 257 refused. Lengths count UTF-8
    // bytes, not characters: 129 two-byte characters make 258 bytes and fail. One edit can have
    // several consequences: with no notes, the one label no longer matches the count and
    // default_index 0 selects nothing, so three issues follow. The lambdas that capture by
    // reference use labelsOf and notesFrom, which therefore have to outlive the table.
    const std::vector<Case> cases = {
        { "id is unsupported", [] (auto& k) { set (k, "id", "user_1"); }, { { "$", "Profile contains unsupported fields" } } },
        { "two unknown keys give one issue", [] (auto& k) { set (k, "a", 1); set (k, "b", 2); },
          { { "$", "Profile contains unsupported fields" } } },
        { "leading blank in name", [] (auto& k) { set (k, "name", " My Kit"); },
          { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "blank name", [] (auto& k) { set (k, "name", "   "); }, { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "missing name", [] (auto& k) { remove (k, "name"); }, { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "name of 256 bytes", [] (auto& k) { set (k, "name", juce::String::repeatedString ("a", 256)); }, {} },
        { "name of 257 bytes", [] (auto& k) { set (k, "name", juce::String::repeatedString ("a", 257)); },
          { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "name of 129 two-byte characters", [] (auto& k) { set (k, "name", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 129)); },
          { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "missing vendor", [] (auto& k) { remove (k, "vendor"); }, { { "$.vendor", "vendor must be a string of at most 256 bytes" } } },
        { "vendor number", [] (auto& k) { set (k, "vendor", 5); }, { { "$.vendor", "vendor must be a string of at most 256 bytes" } } },
        { "vendor of 257 bytes", [] (auto& k) { set (k, "vendor", juce::String::repeatedString ("v", 257)); },
          { { "$.vendor", "vendor must be a string of at most 256 bytes" } } },
        { "missing description", [] (auto& k) { remove (k, "description"); },
          { { "$.description", "description must be a string of at most 2048 bytes" } } },
        { "description of 2048 bytes", [] (auto& k) { set (k, "description", juce::String::repeatedString ("d", 2048)); }, {} },
        { "description of 2049 bytes", [] (auto& k) { set (k, "description", juce::String::repeatedString ("d", 2049)); },
          { { "$.description", "description must be a string of at most 2048 bytes" } } },
        { "instruments array ends the check", [] (auto& k) { set (k, "instruments", juce::Array<juce::var>()); },
          { { "$.instruments", "instruments must be an object" } } },
        { "missing instruments", [] (auto& k) { remove (k, "instruments"); }, { { "$.instruments", "instruments must be an object" } } },
        { "missing row", [] (auto& k) { remove (k, "instruments.CH"); },
          { { "$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH" },
            { "$.instruments.CH", "instrument mapping is required" } } },
        { "row not an object", [] (auto& k) { set (k, "instruments.SN", 38); },
          { { "$.instruments.SN", "instrument mapping must be an object" } } },
        { "extra alias row", [] (auto& k) { set (k, "instruments.CL", 1); set (k, "instruments.XY", 2); },
          { { "$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH" },
            { "$.instruments.CL", "unsupported instrument key" },
            { "$.instruments.XY", "unsupported instrument key" } } },
        { "unsupported mapping field", [] (auto& k) { set (k, "instruments.D1.velocity", 1); set (k, "instruments.D1.x", 1); },
          { { "$.instruments.D1", "instrument mapping contains unsupported fields" } } },
        { "duplicate note", [] (auto& k) { set (k, "instruments.BD.notes", parse ("[36, 36]")); set (k, "instruments.BD.labels", parse ("[\"a\",\"b\"]")); },
          { { "$.instruments.BD.notes[1]", uniqueMessage } } },
        { "note written 36.0", [] (auto& k) { set (k, "instruments.BD.notes", parse ("[36.0]")); },
          { { "$.instruments.BD.notes[0]", noteMessage } } },
        { "notes 128, -1, string, 2^32+36", [] (auto& k) { set (k, "instruments.BD.notes", parse ("[128, -1, \"36\", 4294967332]"));
                                                          // Four labels for four notes keep the label count
                                                          // right, so only the notes are reported. 4294967332
                                                          // is 2^32 + 36 and would become a valid 36 if cut to
                                                          // 32 bits, so the range has to be checked on the
                                                          // full value. The string "36" must not be converted
                                                          // to a number either.
                                                          set (k, "instruments.BD.labels", parse ("[\"a\",\"b\",\"c\",\"d\"]")); },
          { { "$.instruments.BD.notes[0]", noteMessage }, { "$.instruments.BD.notes[1]", noteMessage },
            { "$.instruments.BD.notes[2]", noteMessage }, { "$.instruments.BD.notes[3]", noteMessage } } },
        { "notes 0 and 127 are fine", [] (auto& k) { set (k, "instruments.BD.notes", parse ("[0, 127]")); set (k, "instruments.BD.labels", parse ("[\"a\",\"b\"]")); }, {} },
        { "empty notes", [] (auto& k) { set (k, "instruments.BD.notes", parse ("[]")); },
          { { "$.instruments.BD.notes", notesMessage }, { "$.instruments.BD.labels", labelsMessage },
            { "$.instruments.BD.default_index", defaultMessage } } },
        { "missing notes", [] (auto& k) { remove (k, "instruments.OH.notes"); },
          { { "$.instruments.OH.notes", notesMessage }, { "$.instruments.OH.labels", labelsMessage },
            { "$.instruments.OH.default_index", defaultMessage } } },
        { "128 distinct notes are fine", [&] (auto& k) { set (k, "instruments.BD.notes", notesFrom (0, 128)); set (k, "instruments.BD.labels", labelsOf (128)); }, {} },
        { "129 notes: every element is still checked", [&] (auto& k) { set (k, "instruments.BD.notes", notesFrom (0, 129)); set (k, "instruments.BD.labels", labelsOf (129)); },
          { { "$.instruments.BD.notes", notesMessage }, { "$.instruments.BD.notes[128]", noteMessage } } },
        { "one label short", [] (auto& k) { set (k, "instruments.SN.labels", parse ("[]")); },
          { { "$.instruments.SN.labels", labelsMessage } } },
        { "labels not an array", [] (auto& k) { set (k, "instruments.SN.labels", "Snare"); },
          { { "$.instruments.SN.labels", labelsMessage } } },
        { "blank, numeric and long labels", [] (auto& k) {
              // Four notes to match the four labels below; otherwise the count issue would be
              // reported as well.
              set (k, "instruments.SN.notes", parse ("[1,2,3,4]"));
              // The last label is accepted although it has blanks around it: unlike the kit's
              // name, a label need not be trimmed, it just must not be blank. The number 5 is
              // refused rather than turned into text.
              set (k, "instruments.SN.labels", juce::Array<juce::var> { " ", 5, juce::String::repeatedString ("x", 257), " ok " }); },
          { { "$.instruments.SN.labels[0]", labelMessage }, { "$.instruments.SN.labels[1]", labelMessage },
            { "$.instruments.SN.labels[2]", labelMessage } } },
        { "default index at the end", [] (auto& k) { set (k, "instruments.CH.default_index", 1); },
          { { "$.instruments.CH.default_index", defaultMessage } } },
        { "default index negative", [] (auto& k) { set (k, "instruments.CH.default_index", -1); },
          { { "$.instruments.CH.default_index", defaultMessage } } },
        { "default index 0.0", [] (auto& k) { set (k, "instruments.CH.default_index", 0.0); },
          { { "$.instruments.CH.default_index", defaultMessage } } },
        { "channel 0", [] (auto& k) { set (k, "instruments.D2.channel", 0); }, { { "$.instruments.D2.channel", channelMessage } } },
        { "channel 17", [] (auto& k) { set (k, "instruments.D2.channel", 17); }, { { "$.instruments.D2.channel", channelMessage } } },
        { "channel \"10\"", [] (auto& k) { set (k, "instruments.D2.channel", "10"); }, { { "$.instruments.D2.channel", channelMessage } } },
        { "channel true", [] (auto& k) { set (k, "instruments.D2.channel", true); }, { { "$.instruments.D2.channel", channelMessage } } },
        { "channel 2^32+1", [] (auto& k) { set (k, "instruments.D2.channel", parse ("[4294967297]")[0]); },
          { { "$.instruments.D2.channel", channelMessage } } },
        { "channels 1 and 16", [] (auto& k) { set (k, "instruments.D2.channel", 1); set (k, "instruments.OH.channel", 16); }, {} },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to any failure below, since all cases fail on the same line.
        SCOPED_TRACE (c.name);
        auto kit = validKit();
        c.change (kit);
        EXPECT_EQ (describe (validateDeviceProfileJson (kit)), describe (c.expected));
    }
}

// A root that is not an object ends the check at once: there is one issue at "$" and none for the
// missing name, vendor or instruments.
TEST (DeviceProfileValidation, NotAnObjectYieldsOneIssue)
{
    for (const auto* text : { "7", "[1]", "\"kit\"", "null", "true" })
    {
        SCOPED_TRACE (text);
        const Issues expected { { "$", "Profile must be a JSON object" } };
        // Uses JUCE's parser directly instead of the helper above, so the test does not depend on
        // SafeJson accepting a bare value as the root. The lists are compared as they are, which
        // relies on the equality of ProfileValidationIssue.
        EXPECT_EQ (validateDeviceProfileJson (juce::JSON::parse (text)), expected);
    }
}

TEST (DeviceProfileValidation, IssuesComeInCheckOrder)
{
    // Canonical rows plus "CL": the count issue, the mappings' issues in row order, then
    // the unsupported key, after the kit-level issues.
    auto kit = validKit();
    // The edits are made in another order than the issues are expected in: SN is broken before BD,
    // yet BD must be reported first. The result therefore reflects the validator's own sequence,
    // not the history of the object.
    set (kit, "id", "x");
    remove (kit, "vendor");
    // An empty object would lack every mapping field, but an unsupported key gets just its one
    // issue and its content is not checked as a mapping.
    set (kit, "instruments.CL", parse ("{}"));
    set (kit, "instruments.SN.channel", 0);
    remove (kit, "instruments.BD.labels");

    const Issues expected {
        { "$", "Profile contains unsupported fields" },
        { "$.vendor", "vendor must be a string of at most 256 bytes" },
        { "$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH" },
        { "$.instruments.BD.labels", labelsMessage },
        { "$.instruments.SN.channel", channelMessage },
        { "$.instruments.CL", "unsupported instrument key" },
    };
    EXPECT_EQ (describe (validateDeviceProfileJson (kit)), describe (expected));
}
