/*
 * Drives the save controller through a fake backend while writing real files to a temporary
 * folder. A save asks for a destination, forces the .mid extension, asks again if that file
 * exists, writes the bytes, reports the file to the backend and hands a result to the completion.
 * The fake stores the callbacks instead of answering them, so a test decides when, in what order
 * and how often an answer arrives. That is how late, repeated and superseded answers are checked:
 * they must neither write a file nor add a result.
 */
#include <gtest/gtest.h>

#include "kit/services/MidiFileSaveController.h"

#include <optional>

using ostrel::MidiFileSaveController;
using SaveResult = MidiFileSaveController::Result;

namespace
{
/** A backend without windows: records what the controller asks and lets the test answer. */
struct FakeDialogs
{
    struct Choice
    {
        juce::File initial;
        juce::String title;
        MidiFileSaveController::SelectionCallback answer;
    };

    struct Question
    {
        juce::File existing;
        std::function<void (bool)> answer;
    };

    // Read when the controller asks for the default folder, not when the backend is made.
    juce::File folder;
    std::vector<Choice> choices;
    std::vector<Question> questions;
    // Tests check that this has grown or reached a minimum, not an exact count, so the controller
    // is free to dismiss more often than strictly needed.
    int dismissed = 0;
    juce::Array<juce::File> written;

    // The hooks capture this object, so it must outlive every controller built from the backend
    // and must not be moved. In the fixture it is a member, while the controllers live inside the
    // test bodies.
    MidiFileSaveController::Backend backend()
    {
        MidiFileSaveController::Backend b;
        b.chooseDestination = [this] (juce::Component&, const juce::File& initial, const juce::String& title, auto answer)
        {
            // Returns with the question still open, as a non-blocking dialog would. The stored
            // callback can be called later, or more than once.
            choices.push_back ({ initial, title, std::move (answer) });
        };
        b.confirmReplace = [this] (juce::Component&, const juce::File& existing, auto answer)
        {
            questions.push_back ({ existing, std::move (answer) });
        };
        b.dismissDialogs = [this] { ++dismissed; };
        b.defaultFolder = [this] { return folder; };
        b.fileWritten = [this] (const juce::File& file) { written.add (file); };
        return b;
    }

    // Answers the newest dialog, so at least one must have been opened. An empty File stands for a
    // dialog closed without a choice.
    void choose (const juce::File& file)   { choices.back().answer (file); }
    void answer (bool replace)             { questions.back().answer (replace); }
};

// Gathers every completion in results, so a test can tell exactly one outcome from none or two.
// The folder on disk exists from SetUp to TearDown and is the fake's default folder.
struct SaveTest : public ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro-save-" + juce::Uuid().toString());
    FakeDialogs dialogs;
    juce::Component parent;
    std::vector<SaveResult> results;
    // Eight characters without the terminating null. This is no complete MIDI file: the controller
    // is expected to write the bytes as they are.
    juce::MemoryBlock bytes { "MThd-new", 8 };

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        dialogs.folder = folder;
    }

    void TearDown() override   { folder.deleteRecursively(); }

    // data is taken by value and moved on, so repeated saves do not use up the fixture's bytes.
    void save (MidiFileSaveController& controller, juce::MemoryBlock data, const juce::String& name = "Kadro-Groove.mid")
    {
        controller.save (parent, std::move (data), name, "Pattern", {}, [this] (SaveResult r) { results.push_back (r); });
    }

    void save (MidiFileSaveController& controller)   { save (controller, bytes); }
};

juce::String contentOf (const juce::File& file)   { return file.loadFileAsString(); }
} // namespace

TEST_F (SaveTest, EmptyBytesFailAtOnceWithoutADialog)
{
    MidiFileSaveController controller (dialogs.backend());
    save (controller, juce::MemoryBlock());

    // The result is there as soon as save returns, with no dialog to answer. Its path is empty
    // because no destination was chosen yet.
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, SaveResult::failed);
    EXPECT_EQ (results[0].path, "");
    EXPECT_EQ (results[0].message, "The prepared MIDI file is empty.");
    EXPECT_TRUE (dialogs.choices.empty());
}

TEST_F (SaveTest, TheDialogStartsInTheFolderWithALegalMidiName)
{
    struct Case { juce::String suggested; juce::String expectedName; };
    // The last extension gives way to ".mid", illegal characters are dropped, and a name with
    // nothing left becomes "Export". The limit counts UTF-8 bytes: "Kadro-" (6) plus 61 four-byte
    // characters (244) plus ".mid" (4) is 254, and one more character would make 258. In the next
    // case 6 + 80 * 3 + 5 for " - Ki" + 4 is exactly 255. The names with 128 and 200 letters come
    // to 154 and 210 bytes, so they stay whole.
    const Case cases[] = {
        { "Kadro-Verse 1.mid",        "Kadro-Verse 1.mid" },
        { "Kadro-Verse - Snare.json", "Kadro-Verse - Snare.mid" },
        { "Kadro-Verse",              "Kadro-Verse.mid" },
        { "\"#@,;:<>*^|?\\/",         "Export.mid" },
        { "",                         "Export.mid" },
        { "..",                       "Export.mid" },
        { "~",                        "~.mid" },
        // cut between characters so that the name fits 255 bytes with its ".mid"
        { "Kadro-" + juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), 64) + ".mid",
          "Kadro-" + juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), 61) + ".mid" },
        { "Kadro-" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x81\x82"), 80) + " - Kick Drum.mid",
          "Kadro-" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x81\x82"), 80) + " - Ki.mid" },
        // a name that fits is kept whole, also past createLegalFileName's 128 characters
        { "Kadro-" + juce::String::repeatedString ("a", 128) + " - Closed Hi-Hat.mid",
          "Kadro-" + juce::String::repeatedString ("a", 128) + " - Closed Hi-Hat.mid" },
        { "Kadro-" + juce::String::repeatedString ("a", 200) + ".json",
          "Kadro-" + juce::String::repeatedString ("a", 200) + ".mid" },
    };

    MidiFileSaveController controller (dialogs.backend());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suggested);
        save (controller, bytes, c.suggested);
        ASSERT_FALSE (dialogs.choices.empty());
        // not getChildFile, which takes "~.mid" for a path outside the folder
        EXPECT_EQ (dialogs.choices.back().initial.getFullPathName(), folder.getFullPathName() + "/" + c.expectedName);
        // The plain chooser gets a finished title, with the kind placed between "Save" and "MIDI".
        EXPECT_EQ (dialogs.choices.back().title, "Save Pattern MIDI");
    }

    EXPECT_TRUE (results.empty());   // each new save dropped the one before without a word
}

TEST_F (SaveTest, WithoutAFolderHookTheDocumentsOrHomeFolderIsUsed)
{
    auto backend = dialogs.backend();
    backend.defaultFolder = nullptr;
    MidiFileSaveController controller (backend);
    save (controller);

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Repeats the fallback order, so the test also passes on a machine without a documents folder.
    const auto expectedFolder = documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_EQ (dialogs.choices.size(), 1u);
    EXPECT_EQ (dialogs.choices[0].initial, expectedFolder.getChildFile ("Kadro-Groove.mid"));
}

TEST_F (SaveTest, AStyledChooserGetsTheStyleWithTheKindAsDefaultTitle)
{
    std::vector<MidiFileSaveController::DialogStyle> styles;
    auto backend = dialogs.backend();
    // With the plain chooser cleared, the request can reach the styled one alone.
    backend.chooseDestination = nullptr;
    backend.chooseDestinationStyled = [&] (juce::Component&, const juce::File&, const MidiFileSaveController::DialogStyle& style, auto)
    {
        // The answer callback is dropped unanswered. The first save therefore stays pending until
        // the second replaces it.
        styles.push_back (style);
    };

    MidiFileSaveController controller (backend);
    save (controller);
    MidiFileSaveController::DialogStyle titled;
    titled.title = "Kadro / Verse";
    // An empty completion is accepted, as is a title with a slash: it is display text and does not
    // pass through the file name rules.
    controller.save (parent, bytes, "x", "Pattern", titled, {});

    ASSERT_EQ (styles.size(), 2u);
    // An empty style title falls back to the bare kind, without the "Save ... MIDI" wording of the
    // plain chooser.
    EXPECT_EQ (styles[0].title, "Pattern");
    EXPECT_EQ (styles[1].title, "Kadro / Verse");
}

TEST_F (SaveTest, ChoosingAFileWritesItWithTheMidiExtension)
{
    MidiFileSaveController controller (dialogs.backend());
    save (controller);
    dialogs.choose (folder.getChildFile ("song.txt"));

    const auto expected = folder.getChildFile ("song.mid");
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, SaveResult::saved);
    EXPECT_EQ (results[0].path, expected.getFullPathName());
    EXPECT_EQ (results[0].message, "");
    EXPECT_EQ (contentOf (expected), "MThd-new");
    EXPECT_FALSE (folder.getChildFile ("song.txt").exists());
    // The hook hears of the final path, after the extension was changed, and hears of it once.
    EXPECT_EQ (dialogs.written, juce::Array<juce::File> { expected });
    EXPECT_TRUE (dialogs.questions.empty());

    // Only the destination is left: the temporary beside it is gone.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, so a temporary left behind under a dot name would show up
    // here.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (SaveTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const auto existing = folder.getChildFile ("song.mid");

    for (const bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "replace" : "keep");
        // Resets the content for each pass, since the second pass needs an old file to replace.
        ASSERT_TRUE (existing.replaceWithText ("old"));
        results.clear();

        MidiFileSaveController controller (dialogs.backend());
        save (controller);
        // The picked song.txt does not exist, but song.mid does. The check for an existing file
        // has to run on the name after the extension change, or the old file would be overwritten
        // without a question.
        dialogs.choose (folder.getChildFile ("song.txt"));

        // The fake is shared by both passes, so its questions add up: one after the first pass,
        // two after the second.
        ASSERT_EQ (dialogs.questions.size(), replace ? 2u : 1u);
        EXPECT_EQ (dialogs.questions.back().existing, existing);
        EXPECT_TRUE (results.empty());

        dialogs.answer (replace);
        ASSERT_EQ (results.size(), 1u);
        // Declining the replacement ends the save as cancelled, not as failed.
        EXPECT_EQ (results[0].status, replace ? SaveResult::saved : SaveResult::cancelled);
        EXPECT_EQ (contentOf (existing), replace ? "MThd-new" : "old");

        dialogs.answer (true);   // a second answer to the same question changes nothing
        // The used-up question must not report again. In the "keep" pass the content check below
        // also shows that a late yes does not overwrite the old file.
        EXPECT_EQ (results.size(), 1u);
        EXPECT_EQ (contentOf (existing), replace ? "MThd-new" : "old");
    }
}

TEST_F (SaveTest, FailuresNameTheDestinationAndKeepItsContent)
{
    ASSERT_TRUE (folder.getChildFile ("Clips.mid").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Takes.mid").createDirectory());

    struct Case { const char* name; juce::File chosen; juce::File destination; juce::String message; };
    // "Takes" itself does not exist, but with its extension it meets the folder Takes.mid, so the
    // check must follow the renaming. In the last case the missing parent folder is not created.
    // Its message is the POSIX error text with a full stop added.
    const Case cases[] = {
        { "a folder named .mid",           folder.getChildFile ("Clips.mid"), folder.getChildFile ("Clips.mid"), "The destination is a directory." },
        { "becomes a folder with .mid",    folder.getChildFile ("Takes"),     folder.getChildFile ("Takes.mid"), "The destination is a directory." },
        { "a folder that does not exist",  folder.getChildFile ("gone/a.mid"), folder.getChildFile ("gone/a.mid"), "No such file or directory." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        results.clear();
        MidiFileSaveController controller (dialogs.backend());
        save (controller);
        dialogs.choose (c.chosen);

        // The failure arrives straight after the choice. Had a folder counted as an existing file
        // to replace, a question would be open and this would be empty.
        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (results[0].status, SaveResult::failed);
        // A failure names the final destination, not the path that was picked.
        EXPECT_EQ (results[0].path, c.destination.getFullPathName());
        EXPECT_EQ (results[0].message, c.message);
    }

    // The hook for written files stays silent on failure.
    EXPECT_TRUE (dialogs.written.isEmpty());
}

TEST_F (SaveTest, AFailureHandlerMayLetTheUserChooseAgain)
{
    std::vector<SaveResult> failures;
    MidiFileSaveController::SelectionCallback chooseAgain;
    auto backend = dialogs.backend();
    // With this hook set, a failure goes here instead of to the completion, and the save stays
    // alive. The callback it receives takes the next choice.
    backend.handleFailure = [&] (const SaveResult& failure, auto callback)
    {
        failures.push_back (failure);
        chooseAgain = std::move (callback);
    };

    ASSERT_TRUE (folder.getChildFile ("Clips.mid").createDirectory());
    MidiFileSaveController controller (backend);
    save (controller);
    dialogs.choose (folder.getChildFile ("Clips.mid"));

    ASSERT_EQ (failures.size(), 1u);
    EXPECT_EQ (failures[0].message, "The destination is a directory.");
    EXPECT_TRUE (results.empty());

    // The handler opened no new dialog through the fake, so the newest stored answer is still that
    // of the first one.
    dialogs.choose (folder.getChildFile ("late.mid"));   // the first dialog's answer is stale now
    EXPECT_TRUE (results.empty());

    // Continues the same save with the same bytes, and its outcome reaches the original
    // completion.
    chooseAgain (folder.getChildFile ("second.mid"));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, SaveResult::saved);
    EXPECT_EQ (contentOf (folder.getChildFile ("second.mid")), "MThd-new");
    EXPECT_FALSE (folder.getChildFile ("late.mid").exists());
}

TEST_F (SaveTest, ANewSaveDuringTheQuestionDropsTheFirst)
{
    const auto existing = folder.getChildFile ("song.mid");
    ASSERT_TRUE (existing.replaceWithText ("old"));

    MidiFileSaveController controller (dialogs.backend());
    save (controller);
    dialogs.choose (existing);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    // Taken as a baseline, since the controller may already have dismissed dialogs during the
    // first save.
    const int dismissedBefore = dialogs.dismissed;

    save (controller);
    EXPECT_GT (dialogs.dismissed, dismissedBefore);   // the open question was closed
    // The new save opens its own chooser at once, without waiting for an answer to the old
    // question.
    ASSERT_EQ (dialogs.choices.size(), 2u);

    dialogs.questions[0].answer (true);               // too late: ignored
    // This answer is stale twice over: it was used already, and its save has been replaced.
    dialogs.choices[0].answer (folder.getChildFile ("first.mid"));
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (contentOf (existing), "old");
    EXPECT_FALSE (folder.getChildFile ("first.mid").exists());

    // The stale answers above must not have disturbed the second save, which still completes
    // normally.
    dialogs.choose (folder.getChildFile ("second.mid"));
    // Two saves were started, but the replaced one does not report, not even as cancelled.
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].path, folder.getChildFile ("second.mid").getFullPathName());
}

TEST_F (SaveTest, NothingReachesACallerWhoseComponentIsGone)
{
    auto owner = std::make_unique<juce::Component>();
    MidiFileSaveController controller (dialogs.backend());
    controller.save (*owner, bytes, "x", "Pattern", {}, [this] (SaveResult r) { results.push_back (r); });

    // The component passed to save bounds the life of the request: deleting it ends the save,
    // although the controller itself lives on.
    owner.reset();
    EXPECT_GE (dialogs.dismissed, 1);
    // Both a late pick and a late cancel are tried, because either could otherwise reach a
    // completion whose owner is gone.
    dialogs.choose (folder.getChildFile ("picked.mid"));
    dialogs.choose ({});

    EXPECT_TRUE (results.empty());
    EXPECT_FALSE (folder.getChildFile ("picked.mid").exists());
}

TEST_F (SaveTest, CancellingDropsTheCompletion)
{
    MidiFileSaveController controller (dialogs.backend());

    save (controller);
    // The user closing the dialog is an outcome and is reported as cancelled, unlike
    // controller.cancel() below.
    dialogs.choose ({});
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, SaveResult::cancelled);
    // A cancelled save has an empty description, so a caller can show the text without checking
    // the status first.
    EXPECT_EQ (ostrel::describeMidiSaveResult (results[0], "Pattern"), "");

    save (controller);
    controller.cancel();
    dialogs.choose (folder.getChildFile ("after-cancel.mid"));
    // Still the one result from the first save: cancel() by the caller drops the completion
    // without running it.
    EXPECT_EQ (results.size(), 1u);
    EXPECT_FALSE (folder.getChildFile ("after-cancel.mid").exists());
}

TEST_F (SaveTest, ACompletionMayDestroyTheController)
{
    auto controller = std::make_unique<MidiFileSaveController> (dialogs.backend());
    int completions = 0;
    // The completion runs while the controller's own code is still on the call stack. After
    // calling it, the controller must not touch its members again, or it would use freed memory.
    controller->save (parent, bytes, "x", "Pattern", {}, [&] (SaveResult) { ++completions; controller.reset(); });
    dialogs.choose (folder.getChildFile ("x.mid"));

    EXPECT_EQ (completions, 1);
    EXPECT_EQ (controller, nullptr);
}

TEST (MidiSaveResult, StatusTexts)
{
    using R = SaveResult;
    struct Case { R result; const char* expected; };
    // The fields are status, path and message. A failure without a path leaves out the "to ..."
    // part, as happens when the bytes are empty and no destination was ever chosen.
    const Case cases[] = {
        { { R::saved, "/home/u/a.mid", "" },            "Pattern MIDI saved to /home/u/a.mid" },
        { { R::cancelled, "", "" },                     "" },
        { { R::failed, "/home/u/a.mid", "No space left on device." }, "Could not save Pattern MIDI to /home/u/a.mid. No space left on device." },
        { { R::failed, "", "The prepared MIDI file is empty." },       "Could not save Pattern MIDI. The prepared MIDI file is empty." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ostrel::describeMidiSaveResult (c.result, "Pattern"), c.expected);
}
