/*
 * Checks how songs are written to JSON and read back, in the portable, sections and sequence
 * forms. Most tests start from one sample song of two sections and use helpers that either expect
 * a successful read or expect a refusal with the song left unchanged. Together they fix the
 * boundary between lenient and strict: out-of-range speeds and feel values are pulled into range,
 * while wrong shapes, repeat counts and chances refuse the whole document with one exact message.
 */
#include <gtest/gtest.h>

#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

namespace
{
// The category and the tags are filled in for every pattern made here, so that a test can see
// whether they reach the written text. The repeat count stays at its default.
Kadro::PatternData pattern (const juce::String& name, std::map<int, juce::String> rows)
{
    Kadro::PatternData p;
    p.name = name;
    p.section = "Breakbeats";
    p.tags = { "Kick and Snare" };
    p.instruments = std::move (rows);
    return p;
}

SongMode::SectionedProject twoSectionSong()
{
    SongMode::Section intro;
    intro.name = "Intro";
    intro.speedIndex = 1;
    intro.humanize = 0.25f;
    intro.drift = 0.1f;
    intro.chaos = 0.0f;
    intro.sequence.push_back (pattern ("Kick In", { { BD, "x...x...x...x..." } }));

    // The bracketed group shares a single step, so the snare row has 16 steps like the others:
    // nine before the group, the group itself and six after it.
    auto groove = pattern ("Groove", { { BD, "x.x.....x.x....." }, { SN, "....a..g.[gx]..a..3" }, { CH, "x.x.x.x.x.x.x.x." } });
    groove.repeatCount = 2;
    groove.probabilities[CH] = { 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50 };
    // Only this pattern carries routing. It is what the portable form must leave out and what the
    // round trip with routing must bring back.
    groove.note_mappings[SN] = 40;
    groove.note_layers[SN] = { 40 };
    groove.clock_divisions[CH] = 4;

    // The speed is not set, so the default of 2 is what appears in the written text.
    SongMode::Section verse;
    verse.name = "Verse";
    verse.repeatCount = 4;
    verse.chaos = 0.5f;
    verse.sequence = { groove, pattern ("Fill", { { SN, "....x...xxxx3333" } }) };

    SongMode::SectionedProject song;
    song.sections = { intro, verse };
    song.activeSectionIndex = 1;
    song.sectionPlaybackMode = SongMode::SectionedProject::advanceSections;
    return song;
}

juce::String portableText (const SongMode::SectionedProject& project)
{
    return SafeJson::toJsonText (portableProjectToJson (project), true);
}

SongMode::SectionedProject readSections (const juce::String& text)
{
    SongMode::SectionedProject project;
    juce::String error;
    // A failed read is recorded without ending the test, and the project is returned in whatever
    // state the reader left it.
    EXPECT_TRUE (parseSectionsJson (project, text, error)) << text << ": " << error;
    return project;
}

juce::String sectionsReadError (const juce::String& text)
{
    // The read starts from a filled song, so a reader that stores part of its result before it
    // finds the fault would be caught by the comparison.
    auto project = twoSectionSong();
    const auto before = project;
    juce::String error;
    EXPECT_FALSE (parseSectionsJson (project, text, error)) << text;
    EXPECT_EQ (project, before) << "a failed read must leave the project unchanged";
    return error;
}

// The body may hold several sections separated by commas, because it is placed between the array
// brackets unchanged.
juce::String sectionsWith (const juce::String& sectionBody)
{
    return R"({"sections": [)" + sectionBody + "]}";
}

juce::String patterns (int count)
{
    juce::StringArray list;
    // The names count from P1, so the last name in a shortened chain tells which patterns were
    // kept.
    for (int i = 0; i < count; ++i)
        list.add (R"({"name": "P)" + juce::String (i + 1) + R"(", "instruments": {"BD": "x..............."}})");
    return "[" + list.joinIntoString (", ") + "]";
}
} // namespace

TEST (SectionsJson, PortableProjectWritesMusicalContentOnlyInFixedKeyOrder)
{
    const auto text = portableText (twoSectionSong());

    // Routing, categories and tags never reach a portable project.
    for (const auto* absent : { "note_mappings", "note_layers", "clock_divisions", "section\"", "tags" })
        EXPECT_FALSE (text.contains (absent)) << absent;

    // A repeat count appears only where it differs from 1: 4 for "Verse" and 2 for "Groove", none
    // for "Intro" or "Fill". Feel values are percentages, so 0.25 is written as 25. Chances are
    // written only for the row that has them, seven pairs and then a last pair without the final
    // comma. The lines end in a carriage return and a line feed, and nothing follows the last
    // brace.
    const juce::String expected =
        "{\r\n"
        "  \"activeSectionIndex\": 1,\r\n"
        "  \"sectionPlaybackMode\": \"advanceSections\",\r\n"
        "  \"sections\": [\r\n"
        "    {\r\n"
        "      \"name\": \"Intro\",\r\n"
        "      \"speed\": 1,\r\n"
        "      \"humanize\": 25,\r\n"
        "      \"drift\": 10,\r\n"
        "      \"chaos\": 0,\r\n"
        "      \"sequence\": [\r\n"
        "        {\r\n"
        "          \"name\": \"Kick In\",\r\n"
        "          \"instruments\": {\r\n"
        "            \"BD\": \"x...x...x...x...\"\r\n"
        "          }\r\n"
        "        }\r\n"
        "      ]\r\n"
        "    },\r\n"
        "    {\r\n"
        "      \"name\": \"Verse\",\r\n"
        "      \"repeatCount\": 4,\r\n"
        "      \"speed\": 2,\r\n"
        "      \"humanize\": 0,\r\n"
        "      \"drift\": 0,\r\n"
        "      \"chaos\": 50,\r\n"
        "      \"sequence\": [\r\n"
        "        {\r\n"
        "          \"name\": \"Groove\",\r\n"
        "          \"repeatCount\": 2,\r\n"
        "          \"instruments\": {\r\n"
        "            \"BD\": \"x.x.....x.x.....\",\r\n"
        "            \"SN\": \"....a..g.[gx]..a..3\",\r\n"
        "            \"CH\": \"x.x.x.x.x.x.x.x.\"\r\n"
        "          },\r\n"
        "          \"probabilities\": {\r\n"
        "            \"CH\": [\r\n"
        + juce::String::repeatedString ("              100,\r\n              50,\r\n", 7)
        + "              100,\r\n              50\r\n"
        "            ]\r\n"
        "          }\r\n"
        "        },\r\n"
        "        {\r\n"
        "          \"name\": \"Fill\",\r\n"
        "          \"instruments\": {\r\n"
        "            \"SN\": \"....x...xxxx3333\"\r\n"
        "          }\r\n"
        "        }\r\n"
        "      ]\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ (text, expected);
}

TEST (SectionsJson, DocumentsSurviveWriteReadWriteUnchanged)
{
    const auto song = twoSectionSong();

    const auto portable = portableText (song);
    // Comparing the texts, not the songs, is needed here: the portable form drops routing and
    // tags, so the song read back is not equal to the original.
    EXPECT_EQ (portableText (readSections (portable)), portable);

    for (const bool includeRouting : { false, true })
    {
        SCOPED_TRACE (includeRouting ? "with routing" : "without routing");
        const auto sections = song.toJsonText (includeRouting);
        EXPECT_EQ (readSections (sections).toJsonText (includeRouting), sections);
    }

    // With routing the sections document carries the whole song, categories and tags included.
    const auto full = readSections (song.toJsonText (true));
    // Whole patterns can be compared in this form, because nothing is left out when routing is
    // included.
    EXPECT_EQ (full.sections[1].sequence[0], song.sections[1].sequence[0]);
    EXPECT_EQ (full.sections[0].sequence[0].tags, juce::StringArray ("Kick and Snare"));

    // The chain is built from the verse, whose first pattern carries routing and chances, so the
    // sequence form is tested with them too.
    SongMode::SongChain chain { song.sections[1].sequence };
    const auto sequenceText = chain.toJsonText (true);
    SongMode::SongChain read;
    juce::String error;
    ASSERT_TRUE (parseSequenceJson (read, sequenceText, error)) << error;
    EXPECT_EQ (read, chain);
    EXPECT_EQ (read.toJsonText (true), sequenceText);
}

TEST (SectionsJson, ActiveIndexIsClampedOnlyInThePortableProject)
{
    auto song = twoSectionSong();
    // With three sections the last valid index is 2, so 7 is written as 2 in the portable form and
    // -3 as 0.
    song.sections.push_back (song.sections[0]);
    song.activeSectionIndex = 7;

    EXPECT_EQ ((int) portableProjectToJson (song)["activeSectionIndex"], 2);

    juce::var sections;
    ASSERT_TRUE (SafeJson::parse (song.toJsonText (false), sections).wasOk());
    // The sections form writes the index as it stands, and it is left to the reader to bring it
    // into range.
    EXPECT_EQ ((int) sections["activeSectionIndex"], 7);

    song.activeSectionIndex = -3;
    EXPECT_EQ ((int) portableProjectToJson (song)["activeSectionIndex"], 0);

    // A project without sections has no valid index, so -1 is written instead of 0.
    EXPECT_EQ ((int) portableProjectToJson (SongMode::SectionedProject {})["activeSectionIndex"], -1);
}

TEST (SectionsJson, FeelValuesAreWrittenAsWholePercents)
{
    struct Case { float value; int percent; };
    // The value is multiplied by 100, rounded and kept within 0 to 100: 0.125 gives 12.5 and
    // rounds up to 13, 0.124 gives 12, and 1.7 gives 170 and is cut to 100. Infinity becomes 0 and
    // not 100, so values that are not finite are sorted out before the range is applied.
    const Case cases[] = {
        { 0.125f, 13 }, { 0.124f, 12 }, { 1.7f, 100 }, { -0.2f, 0 }, { 0.0f, 0 }, { 1.0f, 100 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto song = twoSectionSong();
        song.sections[0].humanize = c.value;
        song.sections[0].drift = c.value;
        song.sections[0].chaos = c.value;
        const auto section = portableProjectToJson (song)["sections"][0];
        EXPECT_EQ (SafeJson::getInteger (section["humanize"]), c.percent);
        EXPECT_EQ (SafeJson::getInteger (section["drift"]), c.percent);
        EXPECT_EQ (SafeJson::getInteger (section["chaos"]), c.percent);
    }
}

TEST (SectionsJson, PatternWithoutRowsIsWrittenWithOneRestingKickRow)
{
    auto song = twoSectionSong();
    song.sections[0].sequence[0].instruments.clear();
    // Skipping this row leaves the pattern with none, and a kick row of 16 rests takes its place
    // so that the written instruments object is not empty.
    song.sections[0].sequence[0].instruments[9] = "xxxx";   // a row without a key is skipped

    const auto instruments = portableProjectToJson (song)["sections"][0]["sequence"][0]["instruments"];
    EXPECT_EQ (SafeJson::toJsonText (instruments, false), R"({"BD": "................"})");
}

TEST (SectionsJson, SectionFieldsAreReadLeniently)
{
    // Speeds are rounded and kept within 0 to 4: 2.5 gives 3, 9 gives 4 and -1 gives 0, while text
    // that is no number falls back to 2. Feel values are percentages, so 250 ends at 1.0 and 12.5
    // becomes 0.125. A missing or blank name is replaced by "Section" and the position counted
    // from one.
    const auto project = readSections (sectionsWith (
        R"({"name": "A", "speed": 2.5, "humanize": 250, "sequence": []},)"
        R"({"name": "B", "speed": 9, "drift": -5, "sequence": []},)"
        R"({"speed": -1, "chaos": 12.5, "sequence": []},)"
        R"({"name": "   ", "sequence": []},)"
        R"({"name": " Padded ", "speed": "fast", "sequence": []},)"
        R"({"name": "Quoted", "speed": " 3 ", "humanize": "50", "drift": "12.5", "sequence": []})"));

    ASSERT_EQ (project.sections.size(), 6u);
    EXPECT_EQ (project.sections[0].speedIndex, 3);
    EXPECT_FLOAT_EQ (project.sections[0].humanize, 1.0f);
    EXPECT_EQ (project.sections[1].speedIndex, 4);
    EXPECT_FLOAT_EQ (project.sections[1].drift, 0.0f);
    EXPECT_EQ (project.sections[2].speedIndex, 0);
    EXPECT_FLOAT_EQ (project.sections[2].chaos, 0.125f);
    EXPECT_EQ (project.sections[2].name, "Section 3");
    EXPECT_EQ (project.sections[3].name, "Section 4");
    EXPECT_EQ (project.sections[4].name, "Padded");
    EXPECT_EQ (project.sections[4].speedIndex, 2);
    // Hand-edited numbers in quotes read as the numbers they hold.
    EXPECT_EQ (project.sections[5].speedIndex, 3);
    EXPECT_FLOAT_EQ (project.sections[5].humanize, 0.5f);
    EXPECT_FLOAT_EQ (project.sections[5].drift, 0.125f);
    // The document names no playback mode, and the default is to loop the section.
    EXPECT_EQ (project.sectionPlaybackMode, SongMode::SectionedProject::loopSection);
}

TEST (SectionsJson, ChainsKeepTheirFirstSixteenPatterns)
{
    const auto project = readSections (sectionsWith (R"({"name": "Long", "sequence": )" + patterns (20) + "}"));
    ASSERT_EQ (project.sections[0].sequence.size(), 16u);
    EXPECT_EQ (project.sections[0].sequence.back().name, "P16");

    // Elements past the sixteenth are not even looked at.
    const auto withBadTail = readSections (sectionsWith (R"({"sequence": )" + patterns (16).dropLastCharacters (1) + R"(, 5]})"));
    // The 17th element is the number 5, which would refuse the document if it stood among the
    // first sixteen.
    EXPECT_EQ (withBadTail.sections[0].sequence.size(), 16u);

    SongMode::SongChain chain;
    juce::String error;
    ASSERT_TRUE (parseSequenceJson (chain, R"({"sequence": )" + patterns (20) + "}", error)) << error;
    EXPECT_EQ (chain.patterns.size(), 16u);

    // The chain still holds sixteen patterns from the read before, so this shows that an empty
    // sequence is valid and replaces them, with no default pattern put in.
    ASSERT_TRUE (parseSequenceJson (chain, R"({"sequence": []})", error));
    EXPECT_TRUE (chain.patterns.empty());
}

TEST (SectionsJson, EmptySectionListGivesTheDefaultSection)
{
    // A song needs at least one section, so one is made with the default speed. The index 4 then
    // points past the end and is brought back to 0.
    const auto project = readSections (R"({"sections": [], "activeSectionIndex": 4})");
    ASSERT_EQ (project.sections.size(), 1u);
    EXPECT_EQ (project.sections[0].name, "Section 1");
    EXPECT_EQ (project.sections[0].speedIndex, 2);
    EXPECT_EQ (project.activeSectionIndex, 0);
}

TEST (SectionsJson, ReaderCleansUpTheSong)
{
    const auto project = readSections (R"({"activeSectionIndex": 9, "sectionPlaybackMode": "advanceSections", "sections": [)"
                                       R"({"name": "Init", "sequence": []}, {"name": "Init", "sequence": []}]})");
    // Two sections make 1 the highest index, so 9 is brought down to it.
    EXPECT_EQ (project.activeSectionIndex, 1);
    // Only the first section loses the name "Init" and becomes "Section 1". The second keeps it,
    // so the replacement depends on the position as well as on the name.
    EXPECT_EQ (project.sections[0].name, "Section 1");
    EXPECT_EQ (project.sections[1].name, "Init");
    EXPECT_EQ (project.sectionPlaybackMode, SongMode::SectionedProject::advanceSections);
}

TEST (SectionsJson, RefusedDocumentsGiveOneExactMessage)
{
    struct Case { const char* label; juce::String text; juce::String message; };
    // Repeat counts are stricter than speeds: a quoted "2" is refused, where a quoted speed is
    // read as a number. The bad chance is 7 in a list of the full 16 entries, so the step of 5 is
    // the only rule it breaks. The chance list for the missing row is empty as well, but the
    // message is about the row.
    const Case cases[] = {
        { "truncated",              "{",                           "Invalid JSON syntax." },
        { "empty",                  "",                            "Invalid JSON syntax." },
        { "bare number",            "5",                           "Invalid JSON syntax." },
        { "too deep",               juce::String::repeatedString ("[", 200), "Invalid JSON syntax." },
        { "array root",             "[1, 2]",                      "Root JSON must be an object." },
        { "mode with capital",      R"({"sectionPlaybackMode": "AdvanceSections", "sections": []})", "Unknown sectionPlaybackMode." },
        { "mode as number",         R"({"sectionPlaybackMode": 1, "sections": []})", "Unknown sectionPlaybackMode." },
        { "sections as object",     R"({"sections": {}})",        "Missing or invalid 'sections' array." },
        { "no sections",            R"({})",                      "Missing or invalid 'sections' array." },
        { "section not object",     sectionsWith ("[]"),          "Sections array must contain objects." },
        { "section repeat 0",       sectionsWith (R"({"repeatCount": 0, "sequence": []})"), "Section repeatCount must be an integer from 1 to 8." },
        { "section repeat text",    sectionsWith (R"({"repeatCount": "2", "sequence": []})"), "Section repeatCount must be an integer from 1 to 8." },
        { "no sequence",            sectionsWith (R"({"name": "A"})"), "Section sequence must be an array." },
        { "pattern not object",     sectionsWith (R"({"sequence": ["x..."]})"), "Section sequence must contain pattern objects." },
        { "pattern repeat 9",       sectionsWith (R"({"sequence": [{"repeatCount": 9, "instruments": {}}]})"), "Pattern repeatCount must be an integer from 1 to 8." },
        { "bad chance",             sectionsWith (R"({"sequence": [{"instruments": {"BD": "x"}, "probabilities": {"BD": [7,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]}}]})"),
                                    "Chance must be an integer from 0 to 100 in steps of 5." },
        { "chance on missing row",  sectionsWith (R"({"sequence": [{"instruments": {}, "probabilities": {"SN": []}}]})"),
                                    "probabilities must name an existing canonical instrument row." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (sectionsReadError (c.text), c.message);
    }
}

TEST (SectionsJson, RefusedSequenceDocumentsGiveOneExactMessage)
{
    struct Case { const char* label; juce::String text; juce::String message; };
    // The wording differs from that of the sections form for the same kind of fault, so the
    // messages tell which form was being read. The last two cases have no instruments, yet the
    // message names the repeat count or the chances.
    const Case cases[] = {
        { "truncated",          R"({"sequence": [)",                   "Invalid JSON syntax." },
        { "array root",         "[]",                                  "Root JSON must be an object." },
        { "no sequence",        R"({"patterns": []})",                 "Missing or invalid 'sequence' array." },
        { "not an object",      R"({"sequence": [1]})",                "Sequence array must contain full pattern objects." },
        { "repeat 9",           R"({"sequence": [{"repeatCount": 9}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { "chances not object", R"({"sequence": [{"probabilities": []}]})", "probabilities must be an instrument object." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The chain starts with one pattern, because an empty one would look unchanged even if the
        // failed read had cleared it.
        SongMode::SongChain chain { { pattern ("Kept", {}) } };
        const auto before = chain;
        juce::String error;
        EXPECT_FALSE (parseSequenceJson (chain, c.text, error));
        EXPECT_EQ (error, c.message);
        EXPECT_EQ (chain, before);
    }
}

TEST (SectionsJson, RepeatCountNineFailsInASectionButReadsAsOneAlone)
{
    juce::var alone;
    ASSERT_TRUE (SafeJson::parse (R"({"repeatCount": 9, "instruments": {}})", alone).wasOk());
    // Both document readers refuse a repeat count of 9, but a pattern read alone falls back to 1.
    // Code that has to reject such a value cannot rely on this call to report it.
    EXPECT_EQ (parsePatternJson (alone).repeatCount, 1);
}

TEST (SectionsJson, PlaybackModeNames)
{
    // The start value 7 is no mode, so a call that left the output alone would be noticed. An
    // empty value, as for a missing key, counts as success and selects 0.
    int mode = 7;
    EXPECT_TRUE (parseSectionPlaybackMode ({}, mode));
    EXPECT_EQ (mode, 0);
    EXPECT_TRUE (parseSectionPlaybackMode ("advanceSections", mode));
    EXPECT_EQ (mode, 1);
    EXPECT_TRUE (parseSectionPlaybackMode ("loopSection", mode));
    EXPECT_EQ (mode, 0);

    mode = 7;
    // The names must match exactly, including case and blanks. The number 1 is refused although it
    // is the value of advanceSections, and a refusal leaves the mode at 7.
    for (const juce::var& refused : { juce::var ("loopsection"), juce::var (" loopSection"), juce::var (1), juce::var (true) })
    {
        EXPECT_FALSE (parseSectionPlaybackMode (refused, mode));
        EXPECT_EQ (mode, 7);
    }
}
