#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Button and panel colours shared by the editor's dialogs (name, confirmation, the project
    prompt and the project library), read from the theme at the moment of the call.

    Thread: message only.
*/
namespace DialogColours
{
    /** Fill background, on-colour background blended 6 % toward the theme's text, both
        text colours text. */
    void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text);

    /** Text on a button filled with the theme's red, readable on its normal, hover and
        pressed fills. */
    juce::Colour dangerButtonTextColour();

    /** The scrim over the canvas behind a dialog: mantle at 0.85 (dark) or text at 0.42. */
    juce::Colour scrimColour();

    /** The keyboard-focus outline of text fields. */
    juce::Colour focusRingColour();
}
