#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The kit's tests that need a real X server (Xvfb in CI): the clipboard owner answers
// other programs through the message loop, so the test thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
