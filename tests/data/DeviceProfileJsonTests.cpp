/*
 * Checks the way from kit JSON to a profile and back, then the revision computed from the written
 * text. The reader takes odd values in and makes them usable or stores them as they are, while the
 * writer settles the order of keys, the channel range and the line endings. The revision is a hash
 * of that canonical text, so a change to the writer's layout changes the revision of a kit whose
 * content is the same. A fixed table of older factory notes is checked at the end, because
 * positions in it carry meaning.
 */
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfile.h"
#include "data/LegacyFactoryNoteTable.h"
#include "kit/platform/SafeJson.h"

namespace
{

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failed
// parse the test therefore runs on with whatever json holds.
juce::var parse (const juce::String& text)
{
    juce::var json;
    EXPECT_TRUE (SafeJson::parse (text, json).wasOk()) << text;
    return json;
}

DeviceProfiles::DeviceProfile read (const juce::String& text)
{
    return parseDeviceProfileJson (parse (text));
}

// Keeps the order of the variants and their duplicates, so the comparisons cover both.
std::vector<int> notesOf (const InstrumentMapping& mapping)
{
    std::vector<int> notes;
    for (const auto& v : mapping.variants)
        notes.push_back (v.note);
    return notes;
}

std::vector<juce::String> labelsOf (const InstrumentMapping& mapping)
{
    std::vector<juce::String> labels;
    for (const auto& v : mapping.variants)
        labels.push_back (v.label);
    return labels;
}

} // namespace

TEST (DeviceProfileJson, ReaderChannelRules)
{
    struct Case { const char* name; const char* json; int expectedChannel; };
    // A channel that is missing, not numeric or below 1 takes the global channel, which is itself
    // held to 1 to 16 and is 1 when absent. A channel above 16 becomes 16. The huge numbers guard
    // against cutting to 32 bits: 4294967297 would turn into 1, a valid channel, and so would
    // -4294967295, yet the first must give 16 and the second the global channel.
    const Case cases[] = {
        { "no channel, no global",        R"({"instruments":{"BD":{"notes":[36]}}})",                                  1 },
        { "row channel kept",             R"({"instruments":{"BD":{"notes":[36],"channel":10}}})",                     10 },
        { "channel 16 kept",              R"({"instruments":{"BD":{"notes":[36],"channel":16}}})",                     16 },
        { "0 takes the global channel",   R"({"global_channel":5,"instruments":{"BD":{"notes":[36],"channel":0}}})",   5 },
        { "negative takes global",        R"({"global_channel":7,"instruments":{"BD":{"notes":[36],"channel":-2}}})",  7 },
        { "40 becomes 16",                R"({"instruments":{"BD":{"notes":[36],"channel":40}}})",                     16 },
        { "missing takes global",         R"({"global_channel":9,"instruments":{"BD":{"notes":[36]}}})",               9 },
        { "global -3 becomes 1",          R"({"global_channel":-3,"instruments":{"BD":{"notes":[36]}}})",              1 },
        { "global 99 becomes 16",         R"({"global_channel":99,"instruments":{"BD":{"notes":[36]}}})",              16 },
        { "2^32+1 is out of range",       R"({"instruments":{"BD":{"notes":[36],"channel":4294967297}}})",             16 },
        { "global 2^32+1 out of range",   R"({"global_channel":4294967297,"instruments":{"BD":{"notes":[36]}}})",      16 },
        { "huge negative takes global",   R"({"global_channel":3,"instruments":{"BD":{"notes":[36],"channel":-4294967295}}})", 3 },
        { "numeric text is its number",   R"({"global_channel":4,"instruments":{"BD":{"notes":[36],"channel":"10"}}})", 10 },
        { "quoted global channel",        R"({"global_channel":" 5 ","instruments":{"BD":{"notes":[36]}}})",           5 },
        { "quoted 2^64+1 is out of range", R"({"instruments":{"BD":{"notes":[36],"channel":"18446744073709551617"}}})", 16 },
        { "other text takes global",      R"({"global_channel":4,"instruments":{"BD":{"notes":[36],"channel":"ten"}}})", 4 },
        { "1e300 is out of range",        R"({"instruments":{"BD":{"notes":[36],"channel":1e300}}})",                  16 },
        { "2^64+1 is out of range",       R"({"global_channel":3,"instruments":{"BD":{"notes":[36],"channel":18446744073709551617}}})", 16 },
        { "-1e300 takes global",          R"({"global_channel":3,"instruments":{"BD":{"notes":[36],"channel":-1e300}}})", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kit = read (c.json);
        // Stops here when the row is absent, since at() would throw in the next check.
        ASSERT_EQ (kit.instruments.count (BD), 1u);
        EXPECT_EQ (kit.instruments.at (BD).channel, c.expectedChannel);
    }
}

TEST (DeviceProfileJson, ReaderAliasKeysAndLaterKeyWins)
{
    struct Case { const char* name; const char* json; std::vector<int> snareNotes; };
    // SN, CL and HC name the same row, and the order of the keys in the text decides between them.
    // The later entry replaces the earlier one whole: the result is { 39 }, not { 38, 39 }.
    const Case cases[] = {
        { "SN then CL keeps CL", R"({"instruments":{"SN":{"notes":[38]},"CL":{"notes":[39]}}})", { 39 } },
        { "CL then SN keeps SN", R"({"instruments":{"CL":{"notes":[39]},"SN":{"notes":[38]}}})", { 38 } },
        { "two aliases: HC last", R"({"instruments":{"CL":{"notes":[39]},"HC":{"notes":[40]}}})", { 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kit = read (c.json);
        ASSERT_EQ (kit.instruments.size(), 1u);
        EXPECT_EQ (notesOf (kit.instruments.at (SN)), c.snareNotes);
    }

    // Every alias lands on its row; unknown and lower-case keys are skipped.
    const auto kit = read (R"({"instruments":{"LT":{"notes":[41]},"CY":{"notes":[49]},"SH":{"notes":[82]},
                                              "bd":{"notes":[1]},"XX":{"notes":[2]}}})");
    // LT, CY and SH land on three rows; "bd" and "XX" add none.
    EXPECT_EQ (kit.instruments.size(), 3u);
    EXPECT_EQ (notesOf (kit.instruments.at (D1)), std::vector<int> { 41 });
    EXPECT_EQ (notesOf (kit.instruments.at (D2)), std::vector<int> { 49 });
    EXPECT_EQ (notesOf (kit.instruments.at (CH)), std::vector<int> { 82 });
}

TEST (DeviceProfileJson, ReaderKeepsNotesDefaultsAndMakesLabels)
{
    // The D2 row gathers the awkward numbers. 36.7 loses its fraction and gives 36, null and "x36"
    // give 0, and values too large in either direction stop at the limits of int: 1e300 at the
    // maximum, -18446744073709551652 at the minimum.
    const auto kit = read (R"({"instruments":{
        "BD":{"notes":[36,40],"labels":["Kick"]},
        "SN":{"notes":[38,38,200,-1],"labels":["", 12, {"a":1}, true],"default_index":1},
        "D1":{"notes":[36,37],"default_index":9},
        "D2":{"notes":[4294967332, 36.7, "36", null, 1e300, -18446744073709551652, "4294967332", "x36"],"default_index":"1"},
        "CH":{"labels":["orphan"]}}})");

    // There are two notes but one label, so the second label is made from its note: 40 is E1.
    EXPECT_EQ (labelsOf (kit.instruments.at (BD)), (std::vector<juce::String> { "Kick", "E1" }));

    const auto& snare = kit.instruments.at (SN);
    EXPECT_EQ (notesOf (snare), (std::vector<int> { 38, 38, 200, -1 }));        // no range check, duplicates kept
    // A label that is present is kept even when empty, and no note name is put in its place. Other
    // values are turned into text: 12 gives "12", true gives "1" and an object gives an empty
    // label.
    EXPECT_EQ (labelsOf (snare), (std::vector<juce::String> { "", "12", "", "1" }));
    EXPECT_FALSE (snare.variants[0].isDefault);
    // The mark comes from default_index alone, which is how the second of two equal notes can be
    // the default.
    EXPECT_TRUE (snare.variants[1].isDefault);

    const auto& d1 = kit.instruments.at (D1);
    EXPECT_EQ (d1.defaultIndex, 9);                                             // stored as read, not clamped
    // An index past the end marks no variant, so code that uses defaultIndex has to check it
    // against the number of variants first.
    EXPECT_FALSE (d1.variants[0].isDefault || d1.variants[1].isDefault);

    // A note beyond 32 bits must never wrap onto a real note (4294967332 mod 2^32 is 36).
    const auto d2 = notesOf (kit.instruments.at (D2));
    // Numeric text reads as its number ("36"), through the same saturation; other text as 0.
    EXPECT_EQ (d2, (std::vector<int> { std::numeric_limits<int>::max(), 36, 36, 0,
                                       std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max(), 0 }));
    // Quoted numbers are accepted for the index just as they are for notes and channels.
    EXPECT_EQ (kit.instruments.at (D2).defaultIndex, 1);

    // Labels without notes still create the row, but with no variants, whereas a row absent from
    // the JSON gets no entry. Finding a row therefore does not mean that it has a note.
    EXPECT_TRUE (kit.instruments.at (CH).variants.empty());
    EXPECT_EQ (kit.instruments.count (OH), 0u);
}

TEST (DeviceProfileJson, LabelDefaultsAreNoteNamesWithMiddleCAsC3)
{
    struct Case { int note; const char* label; };
    // The octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3, hence C3, and 127 gives 10
    // - 2 = 8 with 7 semitones left, hence G8. Outside 0 to 127 there is no name, and the label
    // stays empty.
    const Case cases[] = { { 36, "C1" }, { 37, "C#1" }, { 40, "E1" }, { 42, "F#1" }, { 60, "C3" },
                           { 0, "C-2" }, { 127, "G8" }, { 128, "" }, { -1, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto kit = read ("{\"instruments\":{\"BD\":{\"notes\":[" + juce::String (c.note) + "]}}}");
        EXPECT_EQ (kit.instruments.at (BD).variants.at (0).label, juce::String (c.label));
    }
}

TEST (DeviceProfileJson, ReaderTextsAndNonObjects)
{
    const auto kit = read (R"({"id":"my_kit","name":12,"vendor":true,"description":{"x":1}})");
    EXPECT_EQ (kit.id, "my_kit");
    EXPECT_EQ (kit.name, "12");
    // Simple values are turned into text, and true becomes "1". An object has no text form here
    // and gives an empty description.
    EXPECT_EQ (kit.vendor, "1");
    EXPECT_EQ (kit.description, "");
    // The JSON says nothing about this mark: the reader sets it by itself, so it is no evidence of
    // where a kit came from.
    EXPECT_TRUE (kit.isFactory);
    EXPECT_FALSE (kit.legacyFactory);

    for (const auto* text : { "[1,2]", "7", "\"kit\"", "null" })
    {
        SCOPED_TRACE (text);
        // Parses with JUCE directly, so the case does not depend on how SafeJson treats a bare
        // number or text.
        const auto empty = parseDeviceProfileJson (juce::JSON::parse (text));
        // The reader reports no error for such input. An empty kit is the sign, and callers have
        // to look at the id.
        EXPECT_TRUE (empty.id.isEmpty() && empty.name.isEmpty() && empty.instruments.empty());
    }
}

TEST (DeviceProfileJson, WriterCanonicalTextIsExact)
{
    // The alias HC and the missing label, index and channel are deliberate: the text below shows
    // the row under its main key with the defaults written out.
    const auto kit = read (R"({"instruments":{"HC":{"notes":[42]}}})");
    // Indentation, line breaks and the missing line break at the end all count, because the
    // revision is computed from these very bytes.
    const juce::String expected =
        "{\r\n"
        "  \"id\": \"\",\r\n"
        "  \"name\": \"\",\r\n"
        "  \"vendor\": \"\",\r\n"
        "  \"description\": \"\",\r\n"
        "  \"instruments\": {\r\n"
        "    \"SN\": {\r\n"
        "      \"notes\": [\r\n"
        "        42\r\n"
        "      ],\r\n"
        "      \"labels\": [\r\n"
        "        \"F#1\"\r\n"
        "      ],\r\n"
        "      \"default_index\": 0,\r\n"
        "      \"channel\": 1\r\n"
        "    }\r\n"
        "  }\r\n"
        "}";
    EXPECT_EQ (kit.toCanonicalText(), expected);
}

TEST (DeviceProfileJson, WriterOrderClampsAndDropsWhatItNeverWrites)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = "user_1";
    kit.name = "Mine";
    // Both marks are set so that the count of five properties below proves they stay out of the
    // JSON.
    kit.isFactory = true;
    kit.legacyFactory = true;
    // The two numbers after the variants are the default index and the channel. OH is added before
    // BD to show that the written order does not follow insertion.
    kit.instruments[OH] = { { { 46, "Open", true } }, 0, 0 };
    kit.instruments[BD] = { { { 36, "Kick", false }, { 35, "Kick 2", true } }, 5, 99 };
    kit.instruments[7] = { { { 1, "Nowhere", true } }, 0, 1 };

    const auto json = kit.toJson();
    const auto& properties = json.getDynamicObject()->getProperties();
    // Ends the test before names are fetched by position from a list of another size.
    ASSERT_EQ (properties.size(), 5);
    EXPECT_EQ (properties.getName (0).toString(), "id");
    EXPECT_EQ (properties.getName (1).toString(), "name");
    EXPECT_EQ (properties.getName (2).toString(), "vendor");
    EXPECT_EQ (properties.getName (3).toString(), "description");
    EXPECT_EQ (properties.getName (4).toString(), "instruments");

    const auto& rows = json["instruments"].getDynamicObject()->getProperties();
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows.getName (0).toString(), "BD");     // ascending row order, row 7 left out
    EXPECT_EQ (rows.getName (1).toString(), "OH");
    EXPECT_EQ ((int) json["instruments"]["BD"]["channel"], 16);
    // The stored 0 is written as 1. Writing has no global channel to fall back on, so the value is
    // simply clamped.
    EXPECT_EQ ((int) json["instruments"]["OH"]["channel"], 1);
    // The index is written as stored, although 5 is past the two variants.
    EXPECT_EQ ((int) json["instruments"]["BD"]["default_index"], 5);

    // Reading the writer's output gives the kit back, with channels clamped and default
    // marks recomputed from the index.
    auto back = parseDeviceProfileJson (json);
    EXPECT_EQ (back.instruments.size(), 2u);
    EXPECT_EQ (back.instruments.at (BD).channel, 16);
    // This variant was marked as default in the kit, but the index of 5 points to neither of the
    // two, and the index wins.
    EXPECT_FALSE (back.instruments.at (BD).variants[1].isDefault);
    // The two kits differ in channels and default marks, yet their texts agree: the channels were
    // clamped on writing and the marks are not written. A kit thus keeps its revision through
    // saving and loading.
    EXPECT_EQ (back.toCanonicalText(), kit.toCanonicalText());
}

TEST (DeviceProfileJson, RevisionIsSha256OfCanonicalBytes)
{
    const auto kit = read (R"({"id":"a","instruments":{"BD":{"notes":[36],"labels":["Kick"]}}})");
    const auto text = kit.toCanonicalText();
    // The hash is taken over the UTF-8 bytes without a terminating zero, so the size has to come
    // from the string itself.
    const std::string bytes = text.toStdString();
    EXPECT_EQ (kit.getRevision(), juce::SHA256 (bytes.data(), bytes.size()).toHexString());
    EXPECT_NE (kit.getRevision(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");   // not the empty text
    EXPECT_EQ (kit.getRevision().length(), 64);
    EXPECT_TRUE (kit.getRevision().containsOnly ("0123456789abcdef"));

    // Known value: the empty kit's canonical text.
    const auto empty = parseDeviceProfileJson ({});
    const juce::String emptyText = "{\r\n  \"id\": \"\",\r\n  \"name\": \"\",\r\n  \"vendor\": \"\",\r\n"
                                   "  \"description\": \"\",\r\n  \"instruments\": {\r\n  }\r\n}";
    EXPECT_EQ (empty.toCanonicalText(), emptyText);
    // A fixed value catches changes that the comparison with a freshly computed hash would follow
    // along with. If it has to change, revisions computed earlier no longer match their kits.
    EXPECT_EQ (empty.getRevision(), "c1b594a5b2cb99d1401769153515b986637a10a28542795a648a5fd23e4da524");

    struct Case { const char* text; bool wellFormed; };
    // Capital digits are accepted, although getRevision writes small ones, so two well-formed
    // texts can differ in case and still mean the same hash. One character too few or too many, or
    // a "g", is refused.
    const Case cases[] = {
        { "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true },
        { "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", true },
        { "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde", false },
        { "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0", false },
        { "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (isWellFormedProfileRevision (c.text), c.wellFormed);
    }
}

TEST (DeviceProfileJson, LegacyNoteTable)
{
    const auto& table = legacyFactoryNoteTable();
    EXPECT_EQ (table.size(), 17u);
    EXPECT_EQ (table.count ("bitwig_drum_machine"), 0u);
    // Ids are looked up exactly as written, so the spelling in capitals finds nothing.
    EXPECT_EQ (table.count ("GM_STANDARD"), 0u);

    // Flags 1,0,1 of gm_standard's D2 row mean entries 0 and 2.
    const auto& d2 = table.at ("gm_standard")[D2];
    const bool flags[] = { true, false, true };
    std::vector<int> notes;
    // Flags are matched to notes by position, which is why inserting, removing or sorting entries
    // would make the same flags select other notes.
    for (size_t i = 0; i < std::size (flags); ++i)
        if (flags[i])
            notes.push_back (d2.at (i));
    EXPECT_EQ (notes, (std::vector<int> { 37, 51 }));

    EXPECT_EQ (table.at ("drumcomputer")[BD], std::vector<int> { 24 });
    EXPECT_EQ (table.at ("drumcomputer")[OH], std::vector<int> { 29 });
    // This row is not in ascending order, and the comparison holds it to that order because of the
    // positions.
    EXPECT_EQ (table.at ("tr8s")[D2], (std::vector<int> { 37, 56, 39, 54, 49, 61, 51, 63 }));
    EXPECT_EQ (table.at ("baby_audio_tekno")[D2], (std::vector<int> { 46, 49, 50, 51, 52, 53 }));
    EXPECT_EQ (table.at ("microtonic")[CH], (std::vector<int> { 41, 42 }));

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& cells = table.at ("myth_rhythm")[(size_t) row];
        // Has to come first, since front() and back() on an empty list are undefined.
        ASSERT_EQ (cells.size(), 16u);
        EXPECT_EQ (cells.front(), 60);
        EXPECT_EQ (cells.back(), 75);
        EXPECT_TRUE (std::is_sorted (cells.begin(), cells.end()));
    }
}
