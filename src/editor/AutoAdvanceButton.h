#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The toggle beside the section strip: on, playback follows the host's playhead through
    the sections; off, the chosen section loops. It only draws itself; the editor sets its
    state from the processor every tick and handles the click.

    Thread: message only.
*/
class AutoAdvanceButton : public juce::TextButton
{
public:
    AutoAdvanceButton();

    /** The fill for a state, from the active theme. */
    static juce::Colour fillColour (bool on, bool highlighted, bool down);
    /** The text colour for a state, readable on that state's fill. */
    static juce::Colour textColour (bool on, bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
