#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::theme
{

/** Copies the active theme into JUCE colour ids, for a whole look-and-feel or for one
    widget. Nothing follows the theme by itself: owners call these when built and again
    from their themeChanged().

    Thread: message thread only.
*/

/** Sets the colour scheme (when it is a LookAndFeel_V4) and then the explicit colour ids.
    The popup background is mantle with alpha 254 where translucent popups are available,
    which switches RoundedShapes to its rounded popups; else opaque mantle. */
void applyPaletteToLookAndFeel (juce::LookAndFeel&);

void applyPaletteToTextButton (juce::TextButton&);

/** Also recolours the text already in the editor. */
void applyPaletteToTextEditor (juce::TextEditor&);

/** The same with a softer (surface2) outline. */
void applyPaletteToTextEditorSoft (juce::TextEditor&);

void applyAccentToSlider (juce::Slider&, juce::Label& valueLabel, juce::Colour accentColour);

} // namespace ostrel::theme
