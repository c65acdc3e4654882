#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colours the editor paints with, read at the moment of painting.

    One seam between the editor and the maker's theme: every colour of the editor comes
    through here, so the theme behind it can change without touching the painting code.

    Thread: message only.
*/
namespace EditorTheme
{
    struct Palette
    {
        juce::Colour rosewater, flamingo, pink, mauve, red, maroon, peach, yellow, green, teal,
                     sky, sapphire, blue, lavender, text, subtext1, subtext0, overlay2, overlay1,
                     overlay0, surface2, surface1, surface0, base, mantle, crust;
    };

    const Palette& palette();
    bool isDark();
    juce::String variantId();
    juce::Colour accent();

    /** Mocha (dark) or Latte (light); tests and the screenshot tool switch it. */
    void setDark (bool dark);

    double contrastRatio (juce::Colour a, juce::Colour b);
    juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, double target);
    juce::Colour contrastingForeground (juce::Colour fill, double minimumRatio);
    juce::Colour readableTextColour (juce::Colour colour);
    juce::Colour accentTextColour();
    juce::Colour highlightColour();
    float colourDistance (juce::Colour a, juce::Colour b);
    /** A fill blended toward the theme's text colour (hover and press tints). */
    juce::Colour tintTowardText (juce::Colour fill, juce::Colour foreground, float amount, bool strict);
    juce::Colour buttonStateColour (juce::Colour fill, bool on, bool highlighted, bool down, juce::Colour onText);
    juce::Colour subtleOverlay (bool strong);
    juce::Colour readableOnButtonStates (juce::Colour fill);

    /** The standard JUCE colour ids of a look-and-feel from the palette. */
    void applyPaletteToLookAndFeel (juce::LookAndFeel& lookAndFeel);
}
