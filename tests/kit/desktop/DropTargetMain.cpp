// A second program for the drag test: one window at the position given, accepting dropped
// files like a host's track would. It appends "over" to the log file on every drag move and
// "dropped <path>" for each dropped file, then quits. Usage: KadroDropTarget <log> <x> <y>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
int ignoreXError (Display*, XErrorEvent*)   { return 0; }

struct Target : public juce::Component,
                public juce::FileDragAndDropTarget
{
    explicit Target (juce::File logFile) : log (std::move (logFile)) {}

    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void fileDragMove (const juce::StringArray&, int, int) override   { log.appendText ("over\n"); }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        for (const auto& file : files)
            log.appendText ("dropped " + file + "\n");

        done = true;
    }

    void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::darkgreen); }

    juce::File log;
    bool done = false;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (ignoreXError);

    Target target { juce::File (juce::CharPointer_UTF8 (argv[1])) };
    target.setName ("KadroDropTarget");
    target.setBounds (std::atoi (argv[2]), std::atoi (argv[3]), 300, 200);
    target.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    target.setVisible (true);

    // The test ends this program when it is done with it; a drop ends it at once.
    while (! target.done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    // Let the source hear that the drop finished before the window goes.
    for (int i = 0; i < 100; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);

    return 0;
}
