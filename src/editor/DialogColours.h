#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text on the editor's danger buttons, read from the theme at the moment of the call.
    Buttons take their fills from OverlayPanel::applyButtonColours, as every dialog's do.

    Thread: message only.
*/
namespace DialogColours
{
    /** Text on a button filled with the theme's red, readable on its normal, hover and
        pressed fills. */
    juce::Colour dangerButtonTextColour();
}
