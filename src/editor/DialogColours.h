#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Button colours shared by the editor's dialogs (name, confirmation, the project prompt and
    the project library), read from the theme at the moment of the call. The panels
    themselves paint through OverlayPanel, like every full-canvas overlay.

    Thread: message only.
*/
namespace DialogColours
{
    /** Fill background, on-colour background blended 6 % toward the theme's text, both
        text colours text (OverlayPanel::applyButtonColours). */
    void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text);

    /** Text on a button filled with the theme's red, readable on its normal, hover and
        pressed fills. */
    juce::Colour dangerButtonTextColour();
}
