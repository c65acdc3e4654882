#include <gtest/gtest.h>

#include "kit/services/FileDragController.h"
#include "support/MessagePump.h"

using ostrel::FileDragController;

namespace
{
/** A row export button in miniature: a press arms the controller, the first drag starts it. */
struct DragSource : public juce::Component
{
    explicit DragSource (juce::File fileToDrag) : file (std::move (fileToDrag)) {}

    void mouseDown (const juce::MouseEvent&) override
    {
        ++presses;
        controller.beginGesture();
    }

    void mouseDrag (const juce::MouseEvent&) override
    {
        const auto result = controller.start (*this, [this] { return file; }, "test", [this] { ++ends; });

        if (result != FileDragController::Result::ignored)
            results.push_back (result);
    }

    void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::darkblue); }

    juce::File file;
    FileDragController controller;
    int presses = 0;
    int ends = 0;
    std::vector<FileDragController::Result> results;
};

/** Runs a command to its end while this thread keeps the message loop going. */
bool runWhilePumping (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, 0))
        return false;

    const bool finished = pumpMessagesUntil ([&] { return ! process.isRunning(); });

    if (! finished)
        process.kill();

    return finished && process.getExitCode() == 0;
}

bool xdotool (const juce::String& arguments)
{
    return runWhilePumping (juce::StringArray::fromTokens ("xdotool " + arguments, false));
}

juce::StringArray linesOf (const juce::File& log)
{
    return juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
}
} // namespace

TEST (X11FileDrag, ADropTargetInAnotherProgramReceivesTheExactPath)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "tools/setup.sh installs xdotool";

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro drag " + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    // A blank and a literal "%41": sent unencoded, a target would read "Verse A".
    const auto file = folder.getChildFile ("Verse %41 - Kick Drum.mid");
    ASSERT_TRUE (file.replaceWithData ("MThd", 4));
    const auto log = folder.getChildFile ("target.log");

    juce::ChildProcess target;
    ASSERT_TRUE (target.start (juce::StringArray { KADRO_DROP_TARGET, log.getFullPathName(), "600", "100" }, 0));

    DragSource source (file);
    source.setName ("KadroDragSource");
    source.setBounds (100, 100, 200, 150);
    source.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    source.setVisible (true);

    // Both windows on screen before the pointer moves.
    ASSERT_TRUE (xdotool ("search --sync --onlyvisible --name KadroDragSource"));
    ASSERT_TRUE (xdotool ("search --sync --onlyvisible --name KadroDropTarget"));

    ASSERT_TRUE (xdotool ("mousemove --sync 150 150 mousedown 1"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return source.presses == 1; }));

    ASSERT_TRUE (xdotool ("mousemove --sync 170 170"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! source.results.empty(); }));
    ASSERT_EQ (source.results[0], FileDragController::Result::started);

    // Over the target until it has answered a position at least twice: the second move
    // reaches it only after our side took in the first answer, so a release now drops.
    for (int x = 700; linesOf (log).size() < 2 && x < 800; ++x)
    {
        ASSERT_TRUE (xdotool ("mousemove --sync " + juce::String (x) + " 150"));
        pumpMessagesUntil ([&] { return linesOf (log).size() >= 2; }, 200);
    }
    ASSERT_GE (linesOf (log).size(), 2);

    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.loadFileAsString().contains ("dropped"); }));
    EXPECT_TRUE (linesOf (log).contains ("dropped " + file.getFullPathName())) << log.loadFileAsString();

    // The target's answer ends the drag: the next gesture may start another one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return source.ends == 1; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isRunning(); }));

    ASSERT_TRUE (xdotool ("mousemove --sync 150 150 mousedown 1"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return source.presses == 2; }));
    ASSERT_TRUE (xdotool ("mousemove --sync 170 170"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return source.results.size() == 2; }));
    EXPECT_EQ (source.results[1], FileDragController::Result::started);

    // Released over nothing: the drag ends too.
    ASSERT_TRUE (xdotool ("mouseup 1"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return source.ends == 2; }));

    folder.deleteRecursively();
}
