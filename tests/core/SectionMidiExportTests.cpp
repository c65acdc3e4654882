#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/SectionMidiExport.h"

#include <tuple>

/** Makes failures print events readably. */
static void PrintTo (const ExportNoteEvent& e, std::ostream* os)
{
    *os << "{ " << e.startTick << ".." << e.endTick << " ch " << e.channel << " note " << e.note
        << " vel " << e.velocity << " }";
}

namespace
{
    using namespace SectionMidiExport;

    ExportNoteEvent kick (int start, int end, int velocity = 110)   { return { start, end, 10, 36, velocity }; }

    SongMode::Section sectionOf (std::vector<Kadro::PatternData> chain, int repeatCount = 1, juce::String name = "Verse")
    {
        SongMode::Section section;
        section.name = name;
        section.sequence = std::move (chain);
        section.repeatCount = repeatCount;
        return section;
    }

    /** Makes section `active` of a project of `count` sections the active one; the others hold Init. */
    void setActiveSection (PatternEngine& engine, SongMode::Section section, int active = 0, int count = 1)
    {
        SongMode::SectionedProject project;
        for (int i = 0; i < count; ++i)
            project.sections.push_back (i == active ? section : sectionOf ({ makeInitPattern() }, 1, "Other " + juce::String (i)));
        project.activeSectionIndex = active;
        engine.setProject (project);
    }

    /** One message of a track as a line: "<tick> on|off <channel> <note> <velocity>" or "<tick> end". */
    std::vector<std::string> describe (const juce::MidiMessageSequence& track)
    {
        std::vector<std::string> lines;
        for (const auto* holder : track)
        {
            const auto& m = holder->message;
            const auto tick = juce::String (juce::roundToInt (m.getTimeStamp()));
            if (m.isEndOfTrackMetaEvent())
                lines.push_back ((tick + " end").toStdString());
            else if (m.isNoteOn())
                lines.push_back ((tick + " on " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()) + " "
                                  + juce::String (m.getVelocity())).toStdString());
            else if (m.isNoteOff (true))
                lines.push_back ((tick + " off " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber())).toStdString());
        }
        return lines;
    }

    struct TempFolder
    {
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("kadro-midi-export-" + juce::Uuid().toString()) };
    };
}

//==============================================================================
TEST (SectionMidiExport, RowEventsFollowTheGrid)
{
    EngineHarness h;
    auto& engine = *h.engine;

    struct Case
    {
        const char* label;
        int row;
        juce::String steps;
        int octave;
        std::vector<ExportNoteEvent> expected;
    };

    const Case cases[] = {
        { "quarter kicks", BD, "x...x...x...x...", 0,
          { kick (0, 239), kick (960, 1199), kick (1920, 2159), kick (2880, 3119) } },
        { "accent and ghost", BD, "a.g.............", 0, { kick (0, 239, 127), kick (480, 719, 70) } },
        { "three sub-hits", BD, ".3..............", 0, { kick (240, 319), kick (320, 399), kick (400, 479) } },
        { "a group with a rest", BD, "[x.a]...............", 0, { kick (0, 79), kick (160, 239, 127) } },
        { "nine sub-hits", BD, "9...............", 0,
          { kick (0, 25), kick (26, 51), kick (52, 77), kick (78, 103), kick (104, 129),
            kick (130, 155), kick (156, 181), kick (182, 207), kick (208, 233) } },
        { "octave up", BD, "x...............", 1, { { 0, 239, 10, 48, 110 } } },
        { "hi-hats softer, halves to even", CH, "xa..............", 0, { { 0, 239, 10, 42, 94 }, { 240, 479, 10, 42, 108 } } },
        { "open hi-hat ghost", OH, "g...............", 0, { { 0, 239, 10, 46, 60 } } },   // 59.5 -> 60
        { "a 32-step row runs on", SN, "...............................x", 0, { { 7440, 7679, 10, 38, 110 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        engine.loadPattern (patternWithRows ({ { c.row, c.steps } }));
        engine.setOctaveOffset (c.octave);

        std::vector<ExportNoteEvent> events;
        const int length = renderRowExportEvents (engine, c.row, 0, events);
        EXPECT_EQ (length, engine.getRowLength (c.row));
        EXPECT_EQ (events, c.expected);

        // The offset moves every event; absent and invalid rows add nothing.
        std::vector<ExportNoteEvent> shifted;
        renderRowExportEvents (engine, c.row, 3840, shifted);
        ASSERT_EQ (shifted.size(), c.expected.size());
        for (size_t i = 0; i < shifted.size(); ++i)
            EXPECT_EQ (shifted[i].startTick, c.expected[i].startTick + 3840);

        std::vector<ExportNoteEvent> none;
        EXPECT_EQ (renderRowExportEvents (engine, (c.row + 1) % numInstrumentRows, 0, none), 0);
        EXPECT_EQ (renderRowExportEvents (engine, 6, 0, none), 0);
        EXPECT_TRUE (none.empty());
    }
}

TEST (SectionMidiExport, TwoVariantsSoundTogetherAndClampAtTheTop)
{
    EngineHarness h;
    auto& engine = *h.engine;
    auto pattern = patternWithRows ({ { CH, "x..............." } });
    pattern.note_layers[CH] = { 42, 82 };
    engine.loadPattern (pattern);
    ASSERT_EQ (engine.getSelectedVariants (CH), (std::vector<int> { 42, 82 }));

    std::vector<ExportNoteEvent> events;
    renderRowExportEvents (engine, CH, 0, events);
    EXPECT_EQ (events, (std::vector<ExportNoteEvent> { { 0, 239, 10, 42, 94 }, { 0, 239, 10, 82, 94 } }));

    engine.setOctaveOffset (4);
    events.clear();
    renderRowExportEvents (engine, CH, 0, events);
    EXPECT_EQ (events, (std::vector<ExportNoteEvent> { { 0, 239, 10, 90, 94 }, { 0, 239, 10, 127, 94 } }));
}

TEST (SectionMidiExport, SectionLengthCountsPassesPatternsAndRepeats)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto first = patternWithRows ({ { BD, "x..............." }, { SN, "....x..........." } }, "A");
    first.repeatCount = 2;
    auto second = patternWithRows ({ { BD, "........x......." } }, "B");
    setActiveSection (engine, sectionOf ({ first, second }, 2));

    std::vector<ExportNoteEvent> all;
    EXPECT_EQ (renderSectionEvents (engine, -1, all), 2 * 3 * 3840);

    std::vector<int> kickStarts, snareStarts;
    for (const auto& e : all)
        (e.note == 36 ? kickStarts : snareStarts).push_back (e.startTick);

    // pass 1: A, A, B; pass 2: A, A, B
    EXPECT_EQ (kickStarts, (std::vector<int> { 0, 3840, 7680 + 1920, 11520, 15360, 19200 + 1920 }));
    EXPECT_EQ (snareStarts, (std::vector<int> { 960, 3840 + 960, 11520 + 960, 15360 + 960 }));

    std::vector<ExportNoteEvent> snareOnly, both;
    EXPECT_EQ (renderSectionEvents (engine, SN, snareOnly), 23040) << "one row keeps the section's length";
    EXPECT_EQ (snareOnly.size(), 4u);
    for (const auto& e : snareOnly)
        EXPECT_EQ (e.note, 38);

    EXPECT_EQ (renderSectionEvents (engine, -2, both), 23040);
    EXPECT_EQ (both, all);

    std::vector<ExportNoteEvent> noRow;
    EXPECT_EQ (renderSectionEvents (engine, D1, noRow), 23040);
    EXPECT_TRUE (noRow.empty());
}

TEST (SectionMidiExport, SectionUsesTheEditedKitSettings)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // A pattern without note layers takes the edited engine's selection; octave and
    // channels come along too. The edited engine's own slots are left alone.
    engine.selectRowNote (BD, 35);
    engine.setOctaveOffset (-1);
    engine.setRowChannel (BD, 3);
    const auto liveBefore = engine.getLivePattern();

    setActiveSection (engine, sectionOf ({ patternWithRows ({ { BD, "x..............." } }) }));

    std::vector<ExportNoteEvent> events;
    renderSectionEvents (engine, -1, events);
    EXPECT_EQ (events, (std::vector<ExportNoteEvent> { { 0, 239, 3, 23, 110 } }));
    EXPECT_EQ (engine.getLivePattern(), liveBefore);
}

TEST (SectionMidiExport, MergingKeepsTheLouderAndLonger)
{
    std::vector<ExportNoteEvent> events {
        { 240, 300, 10, 38, 70 }, { 0, 239, 10, 36, 110 }, { 240, 479, 10, 38, 127 },
        { 240, 479, 2, 38, 50 }, { 240, 260, 10, 38, 90 }, { 0, 100, 10, 35, 100 },
    };
    mergeExportEvents (events);
    EXPECT_EQ (events, (std::vector<ExportNoteEvent> {
        { 0, 100, 10, 35, 100 }, { 0, 239, 10, 36, 110 }, { 240, 479, 2, 38, 50 }, { 240, 479, 10, 38, 127 } }));
}

TEST (SectionMidiExport, TracksEndWithTheEndOfTrack)
{
    const std::vector<ExportNoteEvent> kicks { kick (0, 239), kick (960, 1199), kick (1920, 2159), kick (2880, 3119) };

    struct Case
    {
        const char* label;
        std::vector<ExportNoteEvent> events;
        int length;
        bool held;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { "short notes", kicks, 3840, false,
          { "0 on 10 36 110", "239 off 10 36", "960 on 10 36 110", "1199 off 10 36", "1920 on 10 36 110", "2159 off 10 36",
            "2880 on 10 36 110", "3119 off 10 36", "3840 end" } },
        { "held notes end at the next", kicks, 3840, true,
          { "0 on 10 36 110", "960 off 10 36", "960 on 10 36 110", "1920 off 10 36", "1920 on 10 36 110", "2880 off 10 36",
            "2880 on 10 36 110", "3840 off 10 36", "3840 end" } },
        { "held notes of two notes close in opening order", { { 0, 239, 10, 38, 90 }, { 0, 239, 10, 36, 110 } }, 3840, true,
          { "0 on 10 36 110", "0 on 10 38 90", "3840 off 10 36", "3840 off 10 38", "3840 end" } },
        { "a one-tick note still lasts a tick", { { 100, 100, 1, 60, 64 } }, 3840, false,
          { "100 on 1 60 64", "101 off 1 60", "3840 end" } },
        { "a note past the length moves the end", { { 3800, 4000, 10, 36, 110 } }, 3840, false,
          { "3800 on 10 36 110", "4000 off 10 36", "4000 end" } },
        { "a held note starting at the length", { { 3840, 4079, 10, 36, 110 } }, 3840, true,
          { "3840 on 10 36 110", "3841 off 10 36", "3841 end" } },
        { "nothing at all", {}, 0, true, { "0 end" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto track = buildExportTrack (c.events, c.length, c.held);
        EXPECT_EQ (describe (track), c.expected);

        for (const auto* holder : track)
            if (holder->message.isNoteOn())
            {
                EXPECT_NE (holder->noteOffObject, nullptr) << "every note-on is matched";
            }
    }
}

TEST (SectionMidiExport, FileNamesComeFromTheActiveSection)
{
    EngineHarness h;
    auto& engine = *h.engine;
    TempFolder temp;
    const auto chain = std::vector<Kadro::PatternData> { patternWithRows ({ { BD, "x..............." }, { CH, "x.x.x.x.x.x.x.x." } }) };

    setActiveSection (engine, sectionOf (chain, 1, ""), 2, 3);
    EXPECT_EQ (exportFileBaseName (engine), "Section 3");
    EXPECT_EQ (exportSectionMidi (engine, temp.folder, -1, false), temp.folder.getChildFile ("Section 3.mid"));
    EXPECT_EQ (exportSectionMidi (engine, temp.folder, CH, false), temp.folder.getChildFile ("Section 3 - Closed Hi-Hat.mid"));

    struct Case { juce::String sectionName; juce::String baseName; };
    const Case cases[] = {
        { "  Chorus  ", "Chorus" },
        { "../../escape", "....escape" },
        { "a/b\\c:d", "abcd" },
        { "..", ".." },
        { "~", "~" },
        { "?*:", "Section 1" },
        { "Tab\there", "Tabhere" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sectionName);
        setActiveSection (engine, sectionOf (chain, 1, c.sectionName));
        EXPECT_EQ (exportFileBaseName (engine), c.baseName);

        const auto file = exportSectionMidi (engine, temp.folder, BD, true);
        // Not getChildFile: that would read a leading "~" as the home folder.
        EXPECT_EQ (file, juce::File (temp.folder.getFullPathName() + "/" + c.baseName + " - Kick Drum.mid"));
        EXPECT_EQ (file.getParentDirectory(), temp.folder) << "a section name never leaves the folder";
        EXPECT_TRUE (file.existsAsFile());
    }

    EXPECT_EQ (temp.folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "escape*"), 0);
}

// Every name the section dialog takes (up to 256 bytes) gives a file: the name is cut
// between characters so that, with the row's name, it fits a file name's 255 bytes.
TEST (SectionMidiExport, LongSectionNamesAreCutToFitAFileName)
{
    EngineHarness h;
    auto& engine = *h.engine;
    TempFolder temp;
    const auto chain = std::vector<Kadro::PatternData> { patternWithRows ({ { BD, "x..............." } }) };
    const auto note = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), kana = juce::String::fromUTF8 ("\xe3\x81\x82");
    const auto mixed = juce::String::fromUTF8 ("\xd0\x96\xe3\x81\x82\xf0\x9f\xa5\x81");   // 2, 3 and 4 bytes
    const auto times = [] (const juce::String& text, int count) { return juce::String::repeatedString (text, count); };

    struct Case { const char* what; juce::String name; juce::String allRowsBase; juce::String kickBase; };
    const Case cases[] = {
        { "64 notes",  times (note, 64),                    times (note, 62),                    times (note, 59) },
        { "80 kana",   times (kana, 80),                    times (kana, 80),                    times (kana, 79) },
        { "85 kana",   times (kana, 85),                    times (kana, 83),                    times (kana, 79) },
        { "mixed",     times (mixed + " ", 24) + mixed,     times (mixed + " ", 24) + mixed,     times (mixed + " ", 23) + mixed },
        { "200 ASCII", times ("a", 200),                    times ("a", 200),                    times ("a", 200) },
        { "255 ASCII", times ("a", 255),                    times ("a", 251),                    times ("a", 239) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setActiveSection (engine, sectionOf (chain, 1, c.name));

        for (const auto& [row, base, suffix] : { std::tuple<int, juce::String, const char*> { -1, c.allRowsBase, ".mid" },
                                                 std::tuple<int, juce::String, const char*> { BD, c.kickBase, " - Kick Drum.mid" } })
        {
            const auto file = exportSectionMidi (engine, temp.folder, row, false);
            ASSERT_TRUE (file.existsAsFile());
            EXPECT_EQ (file.getFileName(), base + suffix);
            EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
            EXPECT_GT (file.getSize(), 0);

            // Save to Disk suggests the name after "Kadro-": whole where it fits
            const auto suggested = exportFileName (engine, row, "Kadro-");
            EXPECT_LE (suggested.getNumBytesAsUTF8(), 255u);
            if (("Kadro-" + c.name + suffix).getNumBytesAsUTF8() <= 255)
            {
                EXPECT_EQ (suggested, "Kadro-" + c.name + suffix);
            }
        }
    }
}

TEST (SectionMidiExport, UnwritableFolderGivesNoFile)
{
    EngineHarness h;
    TempFolder temp;
    const auto missing = temp.folder.getChildFile ("missing");
    EXPECT_EQ (exportSectionMidi (*h.engine, missing, -1, false), juce::File());
    EXPECT_FALSE (missing.exists());

    const auto notAFolder = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_EQ (exportSectionMidi (*h.engine, notAFolder, -1, false), juce::File());
}

//==============================================================================
namespace
{
    /** The file as the independent reader sees it, one line per message (see the script). */
    std::optional<std::vector<std::string>> readWithMido (const juce::File& file, int& exitCode)
    {
        juce::ChildProcess reader;
        if (! reader.start (juce::StringArray { "/usr/bin/python3", KADRO_MIDO_DUMP_SCRIPT, file.getFullPathName() }))
            return std::nullopt;

        const auto output = reader.readAllProcessOutput();
        reader.waitForProcessToFinish (30000);
        exitCode = (int) reader.getExitCode();

        std::vector<std::string> lines;
        for (const auto& line : juce::StringArray::fromLines (output.trim()))
            lines.push_back (line.toStdString());
        return lines;
    }

    bool moduleAvailable()
    {
        juce::ChildProcess probe;
        return juce::File ("/usr/bin/python3").existsAsFile()
            && probe.start (juce::StringArray { "/usr/bin/python3", "-c", "import mido" })
            && probe.waitForProcessToFinish (30000)
            && probe.getExitCode() == 0;
    }
}

TEST (SectionMidiExport, AnIndependentReaderAgrees)
{
    // tools/setup.sh installs python3-mido; without it this check must fail, not vanish.
    ASSERT_TRUE (moduleAvailable()) << "python3-mido is not installed";

    EngineHarness h;
    auto& engine = *h.engine;
    TempFolder temp;

    auto groove = patternWithRows ({ { BD, "x...x...x...x..." }, { CH, "..x...3........." } }, "Groove");
    groove.repeatCount = 2;
    setActiveSection (engine, sectionOf ({ groove }, 1, "Groove Verse"));

    struct Case
    {
        int row;
        bool held;
        juce::String fileName;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { BD, false, "Groove Verse - Kick Drum.mid",
          { "type 1", "ticks_per_beat 960", "track 0",
            "0 note_on 10 36 110", "239 note_off 10 36 0", "960 note_on 10 36 110", "1199 note_off 10 36 0",
            "1920 note_on 10 36 110", "2159 note_off 10 36 0", "2880 note_on 10 36 110", "3119 note_off 10 36 0",
            "3840 note_on 10 36 110", "4079 note_off 10 36 0", "4800 note_on 10 36 110", "5039 note_off 10 36 0",
            "5760 note_on 10 36 110", "5999 note_off 10 36 0", "6720 note_on 10 36 110", "6959 note_off 10 36 0",
            "7680 end_of_track" } },
        // Held: the last kick ends exactly at the section's end, and the end-of-track still follows it.
        { BD, true, "Groove Verse - Kick Drum.mid",
          { "type 1", "ticks_per_beat 960", "track 0",
            "0 note_on 10 36 110", "960 note_off 10 36 0", "960 note_on 10 36 110", "1920 note_off 10 36 0",
            "1920 note_on 10 36 110", "2880 note_off 10 36 0", "2880 note_on 10 36 110", "3840 note_off 10 36 0",
            "3840 note_on 10 36 110", "4800 note_off 10 36 0", "4800 note_on 10 36 110", "5760 note_off 10 36 0",
            "5760 note_on 10 36 110", "6720 note_off 10 36 0", "6720 note_on 10 36 110", "7680 note_off 10 36 0",
            "7680 end_of_track" } },
        { CH, false, "Groove Verse - Closed Hi-Hat.mid",
          { "type 1", "ticks_per_beat 960", "track 0",
            "480 note_on 10 42 94", "719 note_off 10 42 0",
            "1440 note_on 10 42 94", "1519 note_off 10 42 0", "1520 note_on 10 42 94", "1599 note_off 10 42 0",
            "1600 note_on 10 42 94", "1679 note_off 10 42 0",
            "4320 note_on 10 42 94", "4559 note_off 10 42 0",
            "5280 note_on 10 42 94", "5359 note_off 10 42 0", "5360 note_on 10 42 94", "5439 note_off 10 42 0",
            "5440 note_on 10 42 94", "5519 note_off 10 42 0",
            "7680 end_of_track" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName + (c.held ? " held" : ""));
        const auto file = exportSectionMidi (engine, temp.folder, c.row, c.held);
        ASSERT_EQ (file, temp.folder.getChildFile (c.fileName));

        int exitCode = -1;
        const auto lines = readWithMido (file, exitCode);
        ASSERT_TRUE (lines.has_value());
        EXPECT_EQ (exitCode, 0);
        EXPECT_EQ (*lines, c.expected);
    }

    // All rows in one file: kicks and hi-hats together, the end-of-track last.
    const auto all = exportSectionMidi (engine, temp.folder, -1, true);
    EXPECT_EQ (all.getFileName(), "Groove Verse.mid");
    int exitCode = -1;
    const auto lines = readWithMido (all, exitCode);
    ASSERT_TRUE (lines.has_value());
    EXPECT_EQ (exitCode, 0);
    ASSERT_FALSE (lines->empty());
    EXPECT_EQ (lines->back(), "7680 end_of_track");
    EXPECT_EQ (std::count_if (lines->begin(), lines->end(), [] (const auto& l) { return l.find ("note_on") != std::string::npos; }), 8 + 8);
}
