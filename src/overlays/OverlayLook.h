#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/Theme.h"

/** The overlays' short names for the kit's theme: palette roles, derived colours, focus
    rings and fonts, all read from the process-wide theme at paint or theme time, so every
    overlay follows the same source as the editor.

    Nothing is computed here: each function hands on to ostrel::theme.

    Thread: message only.
*/
namespace OverlayLook
{
    using Role = ostrel::theme::Role;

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

    /** True while keyboard navigation is on (after Tab): only then are focus rings drawn. */
    bool showsFocusRings();

    /** Text in the product's embedded typeface. */
    juce::Font font (float height, bool bold = false);

    void applyToTextButton (juce::TextButton& button);
    void applyToTextEditor (juce::TextEditor& editor);
}
