#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One JUCE initialiser for the whole run: the message manager exists, but no window is
// ever opened, so these tests need no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
