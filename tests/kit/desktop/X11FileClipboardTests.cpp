/*
 * Copies files to the X11 clipboard through FileClipboard and reads them back with xclip, so the
 * checks see what a separate X client receives. The test process has to answer xclip's requests
 * itself, so the xclip calls go through runWhilePumping, which keeps the message loop turning
 * while the child runs. The fixture gives each test a temporary folder and a copy() that waits for
 * the result callback. The last test follows a pasted URI back to an exported MIDI file and has a
 * Python script read it.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/SectionMidiExport.h"
#include "kit/platform/X11SelectionOwner.h"
#include "kit/services/FileClipboard.h"
#include "kit/services/MidiExportFolder.h"
#include "support/MessagePump.h"

using ostrel::FileClipboard;

namespace
{
struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

/** Runs a program while this thread keeps the message loop going, so that our selection
    owner can answer the program's requests. */
ProgramRun runWhilePumping (const juce::StringArray& command)
{
    ProgramRun run;
    juce::ChildProcess process;

    // A program that cannot start leaves finished false and exitCode at -1, the same as one that
    // timed out.
    if (! process.start (command))
        return run;

    run.finished = pumpMessagesUntil ([&] { return ! process.isRunning(); });

    if (! run.finished)
    {
        // Deleting a ChildProcess does not end its program, so one that hangs has to be killed
        // here.
        process.kill();
        return run;
    }

    run.output = process.readAllProcessOutput();
    run.exitCode = (int) process.getExitCode();
    return run;
}

// Returns what xclip printed without looking at its exit code. ChildProcess captures stderr as
// well by default, so a refused target yields xclip's error text rather than an empty string.
juce::String pasteAs (const juce::String& target)
{
    const auto run = runWhilePumping ({ "xclip", "-selection", "clipboard", "-t", target, "-o" });
    EXPECT_TRUE (run.finished) << "xclip never got an answer for " << target;
    return run.output;
}

struct ClipboardTest : public ::testing::Test
{
    // The blanks in the name make every path below it need %20 in its URI.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro clip " + juce::Uuid().toString());

    void SetUp() override
    {
        // A failed assertion here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_NE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}), "") << "needs an X server (xvfb-run)";
        ASSERT_TRUE (juce::File ("/usr/bin/xclip").existsAsFile()) << "tools/setup.sh installs xclip";
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override   { folder.deleteRecursively(); }

    FileClipboard::Result copy (const juce::File& file)
    {
        // Stays empty until the callback runs. On a timeout the test is already marked as failed
        // and the caller gets a default Result.
        std::optional<FileClipboard::Result> result;
        FileClipboard::copyFile (file, nullptr, [&] (FileClipboard::Result r) { result = r; });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }));
        return result.value_or (FileClipboard::Result {});
    }
};
} // namespace

TEST_F (ClipboardTest, OtherProgramsPasteTheFileInEveryOfferedForm)
{
    const auto file = folder.getChildFile ("Groove Verse - Kick Drum.mid");
    ASSERT_TRUE (file.replaceWithData ("MThd", 4));
    // The expected URI is spelled out by hand instead of built with the code's own encoder: blanks
    // become %20, slashes and hyphens stay.
    const auto uri = "file://" + folder.getFullPathName().replace (" ", "%20") + "/Groove%20Verse%20-%20Kick%20Drum.mid";

    const auto result = copy (file);
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.method, "X11 CLIPBOARD");
    EXPECT_TRUE (ostrel::X11SelectionOwner::ownsClipboardFile());

    const auto targets = juce::StringArray::fromLines (pasteAs ("TARGETS").trim());
    for (const auto* expected : { "TARGETS", "text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING", "STRING" })
        EXPECT_TRUE (targets.contains (expected)) << expected << " missing from: " << targets.joinIntoString (" ");

    // The endings differ by format: the URI list closes its line with CR LF, while the GNOME form
    // puts "copy" on a line of its own and has no line end after the URI.
    EXPECT_EQ (pasteAs ("text/uri-list"), uri + "\r\n");
    EXPECT_EQ (pasteAs ("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_EQ (pasteAs ("UTF8_STRING"), file.getFullPathName());
    EXPECT_EQ (pasteAs ("STRING"), file.getFullPathName());

    // A target we do not offer is refused, and xclip says so.
    const auto refused = runWhilePumping ({ "xclip", "-selection", "clipboard", "-t", "image/png", "-o" });
    // Needed beside the exit code: a run that never started or never ended keeps -1, which would
    // also pass as "not 0".
    EXPECT_TRUE (refused.finished);
    EXPECT_NE (refused.exitCode, 0);
}

TEST_F (ClipboardTest, AnotherOwnerTakesTheClipboardAway)
{
    const auto file = folder.getChildFile ("a.mid");
    ASSERT_TRUE (file.replaceWithData ("MThd", 4));
    ASSERT_TRUE (copy (file).ok);

    // xclip -i keeps serving in the background (its output away from our pipe) until
    // someone else takes the selection.
    const auto taken = runWhilePumping ({ "sh", "-c", "printf 'other text' | xclip -selection clipboard -i > /dev/null 2>&1" });
    ASSERT_TRUE (taken.finished);
    // The new owner is announced by an X event, so messages must be pumped before our side can
    // notice the loss.
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! ostrel::X11SelectionOwner::ownsClipboardFile(); }));
    EXPECT_EQ (pasteAs ("UTF8_STRING"), "other text");

    // Taking it back ends the background xclip.
    ASSERT_TRUE (copy (file).ok);
    EXPECT_EQ (pasteAs ("UTF8_STRING"), file.getFullPathName());
}

namespace
{
bool moduleAvailable()
{
    juce::ChildProcess probe;
    return probe.start (juce::StringArray { "/usr/bin/python3", "-c", "import mido" })
        && probe.waitForProcessToFinish (30000)
        && probe.getExitCode() == 0;
}
} // namespace

TEST_F (ClipboardTest, ThePastedAddressLeadsToTheExportedSection)
{
    ASSERT_TRUE (moduleAvailable()) << "tools/setup.sh installs python3-mido";

    const auto cache = folder.getChildFile ("cache");
    // Puts the exports inside the fixture's folder, so TearDown removes them too. The setting
    // outlives this test object and is therefore reset at the end.
    ostrel::setMidiExportCacheForTesting (cache);

    EngineHarness h;
    SongMode::Section verse;
    verse.name = "Groove Verse";
    verse.sequence = { patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "....x.......x..." } }, "Groove") };
    SongMode::SectionedProject project;
    project.sections = { verse };
    h.engine->setProject (project);

    const auto exportFolder = ostrel::createMidiExportFolder ("Kadro");
    ASSERT_TRUE (exportFolder.isDirectory());
    const auto midi = exportSectionMidi (*h.engine, exportFolder, SN, false);
    ASSERT_TRUE (midi.existsAsFile());

    ASSERT_TRUE (copy (midi).ok);
    const auto pasted = pasteAs ("text/uri-list").trimEnd();
    ASSERT_TRUE (pasted.startsWith ("file://"));
    const juce::File pastedFile (juce::URL::removeEscapeChars (pasted.fromFirstOccurrenceOf ("file://", false, false)));
    EXPECT_EQ (pastedFile, cache.getChildFile ("Ostrel MIDI Exports/Kadro/" + exportFolder.getFileName()
                                               + "/Groove Verse - Snare.mid"));

    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start (juce::StringArray { "/usr/bin/python3", KADRO_MIDO_DUMP_SCRIPT, pastedFile.getFullPathName() }));
    // Reading returns only once the script closes its output, so the wait for its exit comes
    // afterwards.
    const auto dump = juce::StringArray::fromLines (reader.readAllProcessOutput().trim());
    reader.waitForProcessToFinish (30000);
    EXPECT_EQ (reader.getExitCode(), 0u);

    // Sixteen steps share a bar of 3840 ticks, 240 each. The snare row has hits at steps 4 and 12
    // counted from 0, hence 960 and 2880, and each note ends 239 ticks later. No kick note may
    // appear, as only SN was exported.
    const juce::StringArray expected { "type 1", "ticks_per_beat 960", "track 0",
                                       "960 note_on 10 38 110", "1199 note_off 10 38 0",
                                       "2880 note_on 10 38 110", "3119 note_off 10 38 0",
                                       "3840 end_of_track" };
    EXPECT_EQ (dump, expected) << dump.joinIntoString ("\n");

    ostrel::setMidiExportCacheForTesting ({});
}
