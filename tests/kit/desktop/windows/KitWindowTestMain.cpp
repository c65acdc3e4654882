#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    // Without a window manager, Xvfb answers some of JUCE's window requests with errors
    // whose default handler ends the process; a test only needs to carry on.
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (ignoreXError);
    return RUN_ALL_TESTS();
}
