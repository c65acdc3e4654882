#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colour roles, derived colours and fonts the overlays paint with.

    Every overlay asks here, at paint or theme time, so the whole look follows one source:
    the editor's colour seam, which in turn follows the maker's theme.

    Thread: message only.
*/
namespace OverlayLook
{
    enum class Role { mauve, red, peach, yellow, green, teal, blue, text, subtext1, overlay2,
                      surface2, surface1, surface0, base, mantle, subtext0 };

    juce::Colour get (Role role);
    juce::Colour accent();
    bool isDark();

    /** colour, or a blend toward black or white that reaches ratio against background. */
    juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float ratio);
    /** A readable text colour for a fill. */
    juce::Colour contrastingForeground (juce::Colour fill, float ratio);
    /** The accent made readable as text on the panel. */
    juce::Colour readableAccentText();
    juce::Colour focusRing();

    /** A step's colour by its velocity, as the step grid paints it: mauve from 120, teal
        below 100, the theme's hit colour between. */
    juce::Colour velocityColour (int velocity);

    /** True while keyboard navigation is on (after Tab): only then are focus rings drawn. */
    bool showsFocusRings();

    /** Text in the product's embedded typeface. */
    juce::Font font (float height, bool bold = false);

    void applyToTextButton (juce::TextButton& button);
    void applyToTextEditor (juce::TextEditor& editor);
}
