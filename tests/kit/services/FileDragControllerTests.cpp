#include <gtest/gtest.h>

#include "kit/services/FileDragController.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using ostrel::FileDragController;
using Result = FileDragController::Result;

namespace
{
/** Stands in for the native drag: records each start and keeps its end callback, so a
    test decides when (and whether) the drag ends. */
struct FakeDrag
{
    struct Call
    {
        juce::StringArray files;
        bool canMove = true;
        juce::Component* source = nullptr;
        std::function<void()> end;
    };

    std::vector<Call> calls;
    bool refuse = false;

    FileDragController::PerformDrag perform()
    {
        return [this] (const juce::StringArray& files, bool canMove, juce::Component* source, std::function<void()> end)
        {
            calls.push_back ({ files, canMove, source, std::move (end) });
            return ! refuse;
        };
    }

    void endLast()   { calls.back().end(); }
};

struct TestClock
{
    juce::uint32 now = 1000;
    FileDragController::Clock function()   { return [this] { return now; }; }
};

struct DragTest : public ::testing::Test
{
    juce::TemporaryFile midi { ".mid" };
    juce::Component source;
    FakeDrag fake;
    TestClock clock;
    int filesMade = 0;

    void SetUp() override
    {
        ASSERT_TRUE (midi.getFile().replaceWithData ("MThd", 4));
        ::unsetenv ("OSTREL_MIDI_DRAG_TRACE");
    }

    void TearDown() override   { ::unsetenv ("OSTREL_MIDI_DRAG_TRACE"); }

    std::function<juce::File()> makeFile (juce::File file)
    {
        return [this, file] { ++filesMade; return file; };
    }

    Result startIn (FileDragController& controller, std::function<void()> onEnded = {})
    {
        return controller.start (source, makeFile (midi.getFile()), "Kadro 1.3.8 row=0 held=0", std::move (onEnded));
    }
};

/** Everything written to the standard error stream while body runs. */
std::string captureStandardError (const std::function<void()>& body)
{
    std::fflush (stderr);
    const auto capture = juce::File::createTempFile (".txt");
    const int saved = ::dup (2);
    auto* file = std::fopen (capture.getFullPathName().toRawUTF8(), "w");
    ::dup2 (::fileno (file), 2);

    body();

    std::fflush (stderr);
    ::dup2 (saved, 2);
    ::close (saved);
    std::fclose (file);
    const auto text = capture.loadFileAsString().toStdString();
    capture.deleteFile();
    return text;
}
} // namespace

TEST_F (DragTest, OneStartPerGestureAndNoneBeforeTheFirst)
{
    FileDragController controller (fake.perform(), clock.function());

    EXPECT_EQ (startIn (controller), Result::ignored);
    EXPECT_EQ (filesMade, 0);

    // Even a failed first attempt uses up the gesture.
    fake.refuse = true;
    controller.beginGesture();
    EXPECT_EQ (startIn (controller), Result::startFailed);
    EXPECT_EQ (startIn (controller), Result::ignored);
    EXPECT_EQ (filesMade, 1);

    fake.refuse = false;
    controller.beginGesture();
    EXPECT_EQ (startIn (controller), Result::started);   // a refused start left no drag running
    EXPECT_EQ (filesMade, 2);
}

TEST_F (DragTest, HandsOverTheEncodedAddressAsACopy)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro drag " + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Groove Verse - Kick Drum.mid");
    ASSERT_TRUE (file.replaceWithData ("MThd", 4));

    FileDragController controller (fake.perform(), clock.function());
    controller.beginGesture();
    EXPECT_EQ (controller.start (source, makeFile (file), "label", {}), Result::started);

    ASSERT_EQ (fake.calls.size(), 1u);
    EXPECT_EQ (fake.calls[0].files, juce::StringArray ("file://" + folder.getFullPathName().replace (" ", "%20")
                                                       + "/Groove%20Verse%20-%20Kick%20Drum.mid"));
    EXPECT_FALSE (fake.calls[0].canMove);
    EXPECT_EQ (fake.calls[0].source, &source);

    fake.endLast();
    folder.deleteRecursively();
}

TEST_F (DragTest, AMissingOrEmptyFileStartsNoDrag)
{
    juce::TemporaryFile empty (".mid");
    ASSERT_TRUE (empty.getFile().create());

    for (const auto& file : { juce::File(), empty.getFile(), empty.getFile().getSiblingFile ("missing.mid"),
                              juce::File::getSpecialLocation (juce::File::tempDirectory) })
    {
        SCOPED_TRACE (file.getFullPathName());
        FileDragController controller (fake.perform(), clock.function());
        controller.beginGesture();
        EXPECT_EQ (controller.start (source, makeFile (file), "label", {}), Result::fileUnavailable);
    }

    EXPECT_TRUE (fake.calls.empty());

    // No drag was left running: another controller starts at once.
    FileDragController other (fake.perform(), clock.function());
    other.beginGesture();
    EXPECT_EQ (startIn (other), Result::started);
    fake.endLast();
}

TEST_F (DragTest, OneNativeDragInTheWholeProcess)
{
    FileDragController first (fake.perform(), clock.function());
    FileDragController second (fake.perform(), clock.function());

    first.beginGesture();
    ASSERT_EQ (startIn (first), Result::started);

    second.beginGesture();
    EXPECT_EQ (startIn (second), Result::ignored);
    EXPECT_EQ (filesMade, 1);   // nothing is written for a drag that cannot start

    fake.endLast();
    second.beginGesture();
    EXPECT_EQ (startIn (second), Result::started);
    fake.endLast();
}

TEST_F (DragTest, ADragThatNeverEndsIsTakenAsEndedAfterThirtySeconds)
{
    FileDragController first (fake.perform(), clock.function());
    FileDragController second (fake.perform(), clock.function());
    int firstEnded = 0;

    first.beginGesture();
    ASSERT_EQ (startIn (first, [&] { ++firstEnded; }), Result::started);

    clock.now += FileDragController::staleDragMs - 1;
    second.beginGesture();
    EXPECT_EQ (startIn (second), Result::ignored);

    clock.now += 1;
    second.beginGesture();
    EXPECT_EQ (startIn (second), Result::started);

    // The old drag's late end changes nothing for the new one, which still holds the slot.
    fake.calls[0].end();
    EXPECT_EQ (firstEnded, 0);
    first.beginGesture();
    EXPECT_EQ (startIn (first), Result::ignored);

    fake.calls[1].end();

    // The counter wraps: a drag started just before the wrap is still fresh just after it.
    clock.now = 0xffffff00u;
    first.beginGesture();
    ASSERT_EQ (startIn (first), Result::started);
    clock.now = 0x100u;
    second.beginGesture();
    EXPECT_EQ (startIn (second), Result::ignored);
    fake.endLast();
}

TEST_F (DragTest, TheEndReachesOnlyTheGestureThatStartedIt)
{
    struct Case { const char* name; std::function<void (FileDragController&, std::unique_ptr<juce::Component>&)> between; int expected; };

    const Case cases[] = {
        { "same gesture",        [] (auto&, auto&) {},                                  1 },
        { "a new gesture began", [] (auto& controller, auto&) { controller.beginGesture(); }, 0 },
        { "the source is gone",  [] (auto&, auto& src) { src.reset(); },                 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto ownSource = std::make_unique<juce::Component>();
        FileDragController controller (fake.perform(), clock.function());
        int ended = 0;

        controller.beginGesture();
        ASSERT_EQ (controller.start (*ownSource, makeFile (midi.getFile()), "label", [&] { ++ended; }), Result::started);
        c.between (controller, ownSource);
        fake.endLast();
        fake.endLast();   // reported twice: counted once
        EXPECT_EQ (ended, c.expected);

        controller.beginGesture();
        EXPECT_EQ (startIn (controller), Result::started);   // the end freed the slot in every case
        fake.endLast();
    }

    // The controller itself is gone: its drag still ends and frees the slot.
    int ended = 0;
    {
        FileDragController controller (fake.perform(), clock.function());
        controller.beginGesture();
        ASSERT_EQ (startIn (controller, [&] { ++ended; }), Result::started);
    }
    fake.endLast();
    EXPECT_EQ (ended, 0);
}

TEST_F (DragTest, TracesEveryStepOnlyWhenTheSwitchIsExactlyOne)
{
    FileDragController controller (fake.perform(), clock.function());

    for (const char* value : { "true", "1 ", "0", "" })
    {
        SCOPED_TRACE (value);
        ::setenv ("OSTREL_MIDI_DRAG_TRACE", value, 1);
        const auto text = captureStandardError ([&]
        {
            controller.beginGesture();
            EXPECT_EQ (startIn (controller), Result::started);
            fake.endLast();
        });
        EXPECT_EQ (text, "");
    }

    ::setenv ("OSTREL_MIDI_DRAG_TRACE", "1", 1);

    // No trace before a gesture, nor for a second start in one.
    EXPECT_EQ (captureStandardError ([&] { startIn (controller); }), "");

    std::string text = captureStandardError ([&]
    {
        controller.beginGesture();
        EXPECT_EQ (startIn (controller), Result::started);
        EXPECT_EQ (startIn (controller), Result::ignored);
        fake.endLast();
    });

    const auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());
    ASSERT_EQ (lines.size(), 4) << text;
    const juce::String name = "[Ostrel MIDI drag] Kadro 1.3.8 row=0 held=0 gesture=5: ";
    EXPECT_TRUE (lines[0].startsWith (name + "build=plugin:")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" " + juce::SystemStats::getJUCEVersion() + " peer=missing file="
                                    + midi.getFile().getFullPathName() + " bytes=4")) << lines[0];
    EXPECT_EQ (lines[1], name + "argument=file://" + midi.getFile().getFullPathName());
    EXPECT_EQ (lines[2], name + "native start=true");
    EXPECT_EQ (lines[3], name + "native operation ended (import outcome unknown)");

    // A drag of another controller still running: the new gesture says why it is ignored.
    FileDragController other (fake.perform(), clock.function());
    other.beginGesture();
    ASSERT_EQ (startIn (other), Result::started);
    text = captureStandardError ([&]
    {
        controller.beginGesture();
        EXPECT_EQ (startIn (controller), Result::ignored);
    });
    EXPECT_EQ (text, "[Ostrel MIDI drag] Kadro 1.3.8 row=0 held=0 gesture=6: ignored: another native drag is active\n");
    fake.endLast();

    juce::TemporaryFile empty (".mid");
    ASSERT_TRUE (empty.getFile().create());
    text = captureStandardError ([&]
    {
        controller.beginGesture();
        EXPECT_EQ (controller.start (source, makeFile (empty.getFile()), "row", {}), Result::fileUnavailable);
    });
    EXPECT_TRUE (juce::String (text).endsWith ("[Ostrel MIDI drag] row gesture=7: invalid or unreadable file\n")) << text;
}

TEST (FileDragResult, StatusTexts)
{
    EXPECT_EQ (ostrel::describeDragResult (Result::started, "Pattern"), "Pattern MIDI drag started");
    EXPECT_EQ (ostrel::describeDragResult (Result::fileUnavailable, "Pattern"), "Could not create a readable Pattern MIDI file.");
    EXPECT_EQ (ostrel::describeDragResult (Result::startFailed, "Pattern"), "Could not start Pattern MIDI drag. Try again or use Save to Disk.");
    EXPECT_EQ (ostrel::describeDragResult (Result::ignored, "Pattern"), "");
}
