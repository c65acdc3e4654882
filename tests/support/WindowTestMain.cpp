#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    // Without a window manager, Xvfb answers some of JUCE's window requests with errors
    // whose default handler ends the process; a test only needs to carry on.
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }
}

// The main of every test program that opens real windows (editor, overlays, the kit's desktop
// tests): the test thread is the message thread, so the clipboard owner and drags answer other
// programs through the message loop.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (ignoreXError);
    return RUN_ALL_TESTS();
}
