/*
 * Pins down the conversion between pattern JSON and Kadro::PatternData in both directions. Text
 * goes through SafeJson::parse into a juce::var, which parsePatternJson turns into a pattern;
 * toJson goes the other way, and the round-trip tests join the two. The reader is lenient: a value
 * it cannot use is dropped or replaced by a default, and the rest of the pattern is kept. Chances
 * are also checked by validatePatternProbabilities and validateProbabilitiesDeep, which report the
 * same bad input with a message. Alias keys such as CL are merged into the canonical rows on
 * reading.
 */
#include <gtest/gtest.h>

#include "core/model/DrumNoteTables.h"
#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"

namespace
{
// A failure is reported together with the text, which tells the cases of a loop apart, and the
// test goes on with whatever var came out.
juce::var parsed (const juce::String& text)
{
    juce::var result;
    const auto outcome = SafeJson::parse (text, result);
    EXPECT_TRUE (outcome.wasOk()) << text << ": " << outcome.getErrorMessage();
    return result;
}

Kadro::PatternData readPattern (const juce::String& text)
{
    return parsePatternJson (parsed (text));
}

// Gives the keys in the order the object holds them, which in JUCE is the order they were added,
// so a comparison also checks the order in which toJson writes. The var must be an object, since
// getDynamicObject returns null for anything else.
std::vector<juce::String> keysOf (const juce::var& object)
{
    std::vector<juce::String> keys;
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.push_back (property.name.toString());
    return keys;
}

// One chance for each of 16 steps, written as JSON to be spliced into the texts below. With 100
// throughout there is nothing worth storing.
const juce::String sixteen100 = "[100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]";
// The same with 95 at index 7. Chances go in steps of 5, so this is the smallest drop below 100,
// and one such step is enough to keep the whole row.
const juce::String sixteenWith95 = "[100,100,100,100,100,100,100,95,100,100,100,100,100,100,100,100]";
} // namespace

TEST (PatternJson, MinimalPatternWritesOnlyNameAndInstruments)
{
    Kadro::PatternData pattern;
    pattern.name = "Four";
    pattern.instruments[BD] = "x...x...x...x...";

    // Routing is asked for, yet no note_layers key appears, because the pattern has none. A
    // default repeatCount, an empty section and empty tags are left out in the same way.
    const auto json = pattern.toJson (true);
    EXPECT_EQ (keysOf (json), (std::vector<juce::String> { "name", "instruments" }));
    EXPECT_EQ (SafeJson::toJsonText (json, false), R"({"name": "Four", "instruments": {"BD": "x...x...x...x..."}})");

    // Even without rows the instruments object is there.
    EXPECT_EQ (SafeJson::toJsonText (Kadro::PatternData {}.toJson (false), false), R"({"name": "", "instruments": {}})");
}

TEST (PatternJson, FullPatternWritesKeysInFixedOrderAndRowsInRowOrder)
{
    Kadro::PatternData pattern;
    // Above the limit of 8 on purpose. The writer clamps it, so 8 is expected below, whereas the
    // reader turns an out-of-range count such as 9 into 1.
    pattern.repeatCount = 12;
    pattern.name = "Full";
    pattern.section = "User";
    pattern.tags = { "funk", "live" };
    pattern.instruments = { { OH, "a" }, { BD, "x" }, { 9, "x" } };   // row 9 has no key and is skipped
    pattern.probabilities[BD] = std::vector<int> (16, 50);
    pattern.note_layers[BD] = { 36, 35 };
    pattern.note_mappings[BD] = 36;
    pattern.clock_divisions = { { BD, 5 }, { OH, 42 } };             // 42 has no label: written as the default

    const auto json = pattern.toJson (true);
    EXPECT_EQ (keysOf (json), (std::vector<juce::String> { "repeatCount", "name", "section", "tags", "instruments",
                                                           "probabilities", "note_layers", "note_mappings", "clock_divisions" }));
    EXPECT_EQ ((int) json["repeatCount"], 8);
    EXPECT_EQ (keysOf (json["instruments"]), (std::vector<juce::String> { "BD", "OH" }));
    // Divisions are held as an index and written as a label: 5 is "1/8T", and
    // NoteLayersMappingsAndDivisions shows the same label being read back as 5.
    EXPECT_EQ (json["clock_divisions"]["BD"].toString(), "1/8T");
    EXPECT_EQ (json["clock_divisions"]["OH"].toString(), "1/16");

    // Without routing the layers stay out; mappings and divisions are written whenever present.
    EXPECT_EQ (keysOf (pattern.toJson (false)), (std::vector<juce::String> { "repeatCount", "name", "section", "tags", "instruments",
                                                                            "probabilities", "note_mappings", "clock_divisions" }));
}

TEST (PatternJson, RoundTripsThroughText)
{
    Kadro::PatternData pattern;
    pattern.repeatCount = 3;
    pattern.name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"beat\"\x07"));   // a BEL must survive as valid JSON
    pattern.section = "User";
    pattern.tags = { "a", "b" };
    // A bracket group is one step, so the BD text has 12 steps and still takes the 16 chances on
    // the next line. The CH row is longer than 16, with 24 steps.
    pattern.instruments = { { BD, "x...[gxa]...3..." }, { CH, juce::String::repeatedString ("g.", 12) } };
    pattern.probabilities[BD] = { 50, 100, 100, 100, 0, 100, 100, 100, 5, 100, 100, 100, 95, 100, 100, 100 };
    // Layers and mappings are both given for the same rows. The reader fills in whichever of the
    // two is missing, so a pattern with only one of them would come back with more than was
    // written and not compare equal.
    pattern.note_layers = { { BD, { 36, 35 } }, { SN, { 38 } } };
    pattern.note_mappings = { { BD, 36 }, { SN, 38 } };
    pattern.clock_divisions = { { CH, 6 } };

    for (const bool multiLine : { false, true })
    {
        SCOPED_TRACE (multiLine);
        const auto text = SafeJson::toJsonText (pattern.toJson (true), multiLine);
        EXPECT_EQ (readPattern (text), pattern);
    }
}

TEST (PatternJson, RepeatCount)
{
    struct Case { const char* json; bool accepted; int count; };
    // A missing value and null are accepted and give 1. A whole number written as 3.0 is accepted
    // too, but fractions, text, true, arrays, objects and numbers outside 1 to 8 are refused, and
    // then the count is 1 as well.
    const Case cases[] = {
        { "{}",                       true,  1 },
        { R"({"v": 1})",              true,  1 },
        { R"({"v": 8})",              true,  8 },
        { R"({"v": 3.0})",            true,  3 },
        { R"({"v": 0})",              false, 1 },
        { R"({"v": 9})",              false, 1 },
        { R"({"v": -2})",             false, 1 },
        { R"({"v": 2.5})",            false, 1 },
        { R"({"v": "3"})",            false, 1 },
        { R"({"v": true})",           false, 1 },
        { R"({"v": null})",           true,  1 },   // JUCE reads null as a missing value
        { R"({"v": [3]})",            false, 1 },
        { R"({"v": {}})",             false, 1 },
        { R"({"v": 4294967298})",     false, 1 },   // 2^32 + 2 is no 2
        { R"({"v": 1e300})",          false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Starts at a count that no case expects, so a call that leaves out untouched is noticed.
        // Refused values must set it to 1 too.
        int out = 5;
        EXPECT_EQ (parseRepeatCount (parsed (c.json)["v"], out), c.accepted);
        EXPECT_EQ (out, c.count);
        // The same text serves the whole reader once "v" is renamed to the real key, which shows
        // that a refused count does not stop the pattern from being read.
        EXPECT_EQ (readPattern (juce::String (c.json).replace ("\"v\"", "\"repeatCount\"")).repeatCount, c.count);
    }
}

TEST (PatternJson, ReadsNamesAndTagsAsText)
{
    const auto pattern = readPattern (R"({"name": " Beat ", "section": {"x": 1}, "tags": [" a", "a", "", "b ", 7, {"o": 1}, [1], "b"]})");
    EXPECT_EQ (pattern.name, " Beat ");                 // not trimmed
    EXPECT_EQ (pattern.section, "");                    // an object is no text
    // Tags are trimmed first, then empty and repeated ones are dropped: " a" and "a" leave one
    // "a", and "b " and "b" leave one "b". The number becomes the text "7", while the object and
    // the array are left out.
    EXPECT_EQ (pattern.tags, juce::StringArray ({ "a", "b", "7" }));

    const auto numbers = readPattern (R"({"name": 12, "section": true})");
    EXPECT_EQ (numbers.name, "12");
    // A juce::var holding true gives "1" as text.
    EXPECT_EQ (numbers.section, "1");

    // Anything but an object reads as the default pattern.
    for (const char* notAnObject : { "[1, 2]", R"([{"name": "x"}])" })
        EXPECT_EQ (readPattern (notAnObject), Kadro::PatternData {}) << notAnObject;
    // Handed over as a var directly, so the text parser has no part in this case.
    EXPECT_EQ (parsePatternJson (juce::var ("text")), Kadro::PatternData {});
}

TEST (PatternJson, InstrumentKeysAliasesAndMerging)
{
    // CL is an alias of SN, so the two texts are merged step by step, each filled up with rests to
    // 16 steps. XX names no row, and the lower-case bd does not count as BD, so neither leaves a
    // row behind.
    const auto merged = readPattern (R"({"instruments": {"SN": "x...", "CL": "....a", "XX": "xxxx", "bd": "x"}})");
    EXPECT_EQ (merged.instruments, (std::map<int, juce::String> { { SN, "x...a..........." } }));
    // The alias brings its own note into the merged row, even though SN was written as well.
    EXPECT_EQ (merged.note_mappings, (std::map<int, int> { { SN, 39 } }));

    // Ties keep the earlier key's step; the louder step brings its sub-hits.
    EXPECT_EQ (readPattern (R"({"instruments": {"SN": "g", "CL": "g"}})").instruments.at (SN), "g...............");
    // HC lands on SN too, and each step is decided by itself. Both groups on the first step hold
    // the same two hits, yet HC's [xg] wins over [gx]. On the second step SN's plain x stays
    // against the 3.
    EXPECT_EQ (readPattern (R"({"instruments": {"SN": "[gx]x", "HC": "[xg]3"}})").instruments.at (SN), "[xg]x..............");
    // The merged row is as long as the longer text: 20 steps, where the x wins the first step and
    // the other 19 come from AC.
    EXPECT_EQ (readPattern (R"({"instruments": {"D2": "x", "AC": "gggggggggggggggggggg"}})").instruments.at (D2),
               "x" + juce::String::repeatedString ("g", 19));

    // A single key keeps its text as written, blanks removed.
    EXPECT_EQ (readPattern (R"({"instruments": {"BD": "x . x ."}})").instruments.at (BD), "x.x.");
    EXPECT_EQ (readPattern (R"({"instruments": {"BD": "X.?"}})").instruments.at (BD), "X.?");
    // An object is no text, so the row is kept but empty. at would throw if the key had been
    // dropped.
    EXPECT_EQ (readPattern (R"({"instruments": {"BD": {"a": 1}}})").instruments.at (BD), "");

    // An alias alone maps its row: "CB" and "LC" keep their document notes, each the row's
    // one note, so the pattern reads back the same from what it writes.
    const auto aliases = readPattern (R"({"instruments": {"CB": "x", "LC": "x", "SH": "x", "HT": "x"}})");
    EXPECT_EQ (aliases.note_mappings, (std::map<int, int> { { D1, 41 }, { D2, 51 }, { CH, 82 } }));
    EXPECT_EQ (aliases.note_layers, (std::map<int, std::vector<int>> { { D1, { 41 } }, { D2, { 51 } }, { CH, { 82 } } }));
    // toJson writes canonical keys, so the alias names are gone from the text, and the notes they
    // brought survive only through the layers and mappings.
    EXPECT_EQ (readPattern (SafeJson::toJsonText (aliases.toJson (true), false)), aliases);
}

TEST (PatternJson, MergedRowsStayBoundedBySubHits)
{
    // Writing SN as well makes this a merge; a key alone would keep its text as written. The long
    // group of equal hits is cut to 9 and then written as the digit 9.
    const auto pattern = readPattern (R"({"instruments": {"SN": ".", "CL": "[xxxxxxxxxxxxxxxxxxxx]"}})");
    EXPECT_EQ (pattern.instruments.at (SN), "9...............");
}

TEST (PatternJson, NoteLayersMappingsAndDivisions)
{
    // 200 and -1 lie outside the MIDI range and are dropped, 36.9 is cut to 36, a repeated note is
    // kept, and the text "40" is read as a number. The last value is 2^32 + 36, which must be
    // dropped and not wrap round to 36.
    const auto layered = readPattern (R"({"note_layers": {"BD": [36, 200, -1, 35, 36.9, "40", 4294967332]}})");
    EXPECT_EQ (layered.note_layers, (std::map<int, std::vector<int>> { { BD, { 36, 35, 36, 40 } } }));
    // With no mapping given, the first layer note becomes the row's mapping.
    EXPECT_EQ (layered.note_mappings, (std::map<int, int> { { BD, 36 } }));

    // A mapping that is given wins over the one taken from the layers, and it need not be one of
    // the layer notes.
    const auto remapped = readPattern (R"({"note_layers": {"BD": [36, 35]}, "note_mappings": {"BD": 40}})");
    EXPECT_EQ (remapped.note_layers.at (BD), (std::vector<int> { 36, 35 }));
    EXPECT_EQ (remapped.note_mappings.at (BD), 40);

    // 128 is above the MIDI range and "tom" is no number, so CH and D1 get nothing, while the text
    // "46" is read. HT is an alias of D2. Each mapping that is kept also becomes a layer list of
    // one note.
    const auto mappedOnly = readPattern (R"({"note_mappings": {"SN": 38, "CH": 128, "OH": "46", "HT": 50, "D1": "tom"}})");
    EXPECT_EQ (mappedOnly.note_mappings, (std::map<int, int> { { SN, 38 }, { D2, 50 }, { OH, 46 } }));
    EXPECT_EQ (mappedOnly.note_layers, (std::map<int, std::vector<int>> { { SN, { 38 } }, { D2, { 50 } }, { OH, { 46 } } }));

    // Layers read after the instruments override an alias key's mapping.
    const auto overridden = readPattern (R"({"instruments": {"CL": "x"}, "note_layers": {"SN": [40]}})");
    EXPECT_EQ (overridden.note_mappings.at (SN), 40);

    // When no note is left the row is absent, not present with an empty list. The same goes for a
    // bare number where an array is expected.
    EXPECT_TRUE (readPattern (R"({"note_layers": {"BD": [200, -1]}})").note_layers.empty());
    EXPECT_TRUE (readPattern (R"({"note_layers": {"BD": 36}})").note_layers.empty());

    const auto divisions = readPattern (R"({"clock_divisions": {"BD": "1/3", "SN": "1/8T", "LT": "1/4", "CH": 2, "XX": "1/4"}})");
    // "1/3" is no known label, the 2 for CH is a number and not a label, and XX is no row, so
    // those three are dropped. LT is an alias of D1, and "1/4" has index 0.
    EXPECT_EQ (divisions.clock_divisions, (std::map<int, int> { { SN, 5 }, { D1, 0 } }));
}

TEST (PatternJson, ChancesAreKeptOnlyWhenSomeStepIsBelowFullChance)
{
    const auto allFull = readPattern (R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + sixteen100 + "}}");
    EXPECT_TRUE (allFull.probabilities.empty());

    const auto oneBelow = readPattern (R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + sixteenWith95 + "}}");
    ASSERT_EQ (oneBelow.probabilities.count (BD), 1u);
    EXPECT_EQ (oneBelow.probabilities.at (BD).size(), 16u);
    EXPECT_EQ (oneBelow.probabilities.at (BD)[7], 95);

    // A 24-step row takes 24 chances.
    const auto longRow = readPattern (R"({"instruments": {"SN": "x . . . x . . . x . . . x . . . x . . . x . . ."},
                                         "probabilities": {"SN": [50,100,100,100,100,100,100,100,100,100,100,100,
                                                                  100,100,100,100,100,100,100,100,100,100,100,100]}})");
    // Blanks are removed before the steps are counted: "x . . ." six times gives 24 steps.
    EXPECT_EQ (longRow.probabilities.at (SN).size(), 24u);
}

TEST (PatternJson, MalformedChancesAreRefusedWithTheirMessage)
{
    // Messages are compared whole, so a change of wording must be made here too. The cases also
    // show the order of the checks: object, row, count, then the single value. The unknown key
    // with an empty list is refused for its row, not its count.
    const char* notAnObject = "probabilities must be an instrument object.";
    const char* noRow = "probabilities must name an existing canonical instrument row.";
    const char* wrongCount = "probabilities must contain one percentage per step.";
    const char* badChance = "Chance must be an integer from 0 to 100 in steps of 5.";

    const juce::String fifteen = "[50,100,100,100,100,100,100,100,100,100,100,100,100,100,100]";
    // Puts the bad value first and fifteen times 100 after it, so the count is right and only the
    // value can be at fault.
    const auto withChance = [] (const juce::String& bad)
    {
        return "[" + bad + ",100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]";
    };

    struct Case { const char* label; juce::String json; const char* message; };
    // Chances must use a canonical key that is itself written in instruments. That is why CL is
    // refused as a key, and why SN is refused when only its alias CL is there. A chance must also
    // be a plain integer: 50.0 fails here, although repeatCount takes 3.0.
    const Case cases[] = {
        { "array",            R"({"instruments": {"BD": "x"}, "probabilities": [50]})",                         notAnObject },
        { "text",             R"({"instruments": {"BD": "x"}, "probabilities": "50"})",                         notAnObject },
        { "null",             R"({"instruments": {"BD": "x"}, "probabilities": null})",                         notAnObject },
        { "row not in instruments", R"({"instruments": {"SN": "x"}, "probabilities": {"BD": )" + sixteenWith95 + "}}", noRow },
        { "alias key",        R"({"instruments": {"CL": "x"}, "probabilities": {"CL": )" + sixteenWith95 + "}}", noRow },
        { "alias row only",   R"({"instruments": {"CL": "x"}, "probabilities": {"SN": )" + sixteenWith95 + "}}", noRow },
        { "unknown key",      R"({"instruments": {"BD": "x"}, "probabilities": {"ZZ": []}})",                   noRow },
        { "no instruments",   R"({"probabilities": {"BD": )" + sixteenWith95 + "}}",                            noRow },
        { "fifteen of 16",    R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + fifteen + "}}",      wrongCount },
        { "not an array",     R"({"instruments": {"BD": "x"}, "probabilities": {"BD": 50}})",                   wrongCount },
        { "50.0",             R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("50.0") + "}}", badChance },
        { "7",                R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("7") + "}}",    badChance },
        { "105",              R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("105") + "}}",  badChance },
        { "-5",               R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("-5") + "}}",   badChance },
        { "\"50\"",           R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("\"50\"") + "}}", badChance },
        { "true",             R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("true") + "}}", badChance },
        { "2^32 + 50",        R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + withChance ("4294967346") + "}}", badChance },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto object = parsed (c.json);
        // The check looks at the raw object, because once the pattern has been read, an alias row
        // already stands under its canonical key.
        const auto result = validatePatternProbabilities (object);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.message);

        // The reader drops the chances but keeps the rest.
        const auto pattern = parsePatternJson (object);
        EXPECT_TRUE (pattern.probabilities.empty());
    }

    // Only chances that are present can be refused: a missing or empty object passes, and so does
    // a top level that is not a pattern at all.
    for (const char* good : { "{}", "[]", R"({"instruments": {"BD": "x"}})",
                              R"({"instruments": {"BD": "x"}, "probabilities": {}})" })
        EXPECT_TRUE (validatePatternProbabilities (parsed (good)).wasOk()) << good;
}

TEST (PatternJson, BadChancesLeaveTheRestOfThePattern)
{
    // BD's chances are valid by themselves. SN has one chance for 16 steps and fails.
    const auto pattern = readPattern (R"({"name": "Keep", "instruments": {"BD": "x", "SN": "g"},
                                          "probabilities": {"BD": )" + sixteenWith95 + R"(, "SN": [7]}})");
    EXPECT_EQ (pattern.name, "Keep");
    EXPECT_EQ (pattern.instruments.size(), 2u);
    EXPECT_TRUE (pattern.probabilities.empty());   // one bad row drops every row's chances
}

TEST (PatternJson, DeepCheckFindsABadPatternAtAnyDepth)
{
    // Fails on the count, 1 chance for 16 steps, before the 7 is looked at, so the count message
    // is the one expected below.
    const juce::String bad = R"({"instruments": {"BD": "x"}, "probabilities": {"BD": [7]}})";
    const juce::String good = R"({"instruments": {"BD": "x"}, "probabilities": {"BD": )" + sixteenWith95 + "}}";

    EXPECT_TRUE (validateProbabilitiesDeep (parsed (good)).wasOk());
    // Good patterns stand directly in an array and inside an object within it, so the walk has to
    // pass through both kinds and still find nothing to refuse.
    EXPECT_TRUE (validateProbabilitiesDeep (parsed ("[" + good + ", {\"s\": [" + good + "]}]")).wasOk());
    // A plain number has nothing to walk into and passes.
    EXPECT_TRUE (validateProbabilitiesDeep (juce::var (5)).wasOk());

    // The bad pattern stands alone, after a good one, so the walk cannot stop at the first pattern
    // it meets, and then below several levels of objects and arrays.
    for (const juce::String& nested : { bad,
                                       "[" + good + ", " + bad + "]",
                                       R"({"sections": [{"sequence": [)" + good + ", " + bad + "]}]}",
                                       R"({"a": {"b": {"c": [[[)" + bad + "]]]}}}" })
    {
        SCOPED_TRACE (nested);
        const auto result = validateProbabilitiesDeep (parsed (nested));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "probabilities must contain one percentage per step.");
    }
}
