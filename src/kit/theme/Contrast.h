#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <initializer_list>

namespace ostrel::theme
{

/** Colours derived from the active theme so that text and outlines stay readable in all
    twenty variants and every hover, pressed and selected state, by the WCAG 2 contrast
    measure. Pure functions of their arguments and theme::current(); alpha is ignored by
    luminance and contrast. Bounded searches: cheap enough for paint code.

    Thread: message thread only (they read the active theme), except the first three. */

/** WCAG 2 relative luminance, computed in double precision. */
float relativeLuminance (juce::Colour);

/** (lighter + 0.05) / (darker + 0.05), from 1 to 21. */
float contrastRatio (juce::Colour, juce::Colour);

/** The first blend of colour toward white or black (whichever contrasts more with the
    background, white on a tie; with the colour's alpha) that reaches target - 0.015, in
    steps of 2.5 %; the pure extreme when none does. */
juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float target);

/** Readable at 4.5 on both base and surface0. */
juce::Colour readableTextColour (juce::Colour);

/** Readable on every background listed; when no blend toward black or white reaches the
    target, the one with the best worst-case ratio (the earliest on a tie). */
juce::Colour ensureContrastAgainstAll (juce::Colour colour, std::initializer_list<juce::Colour> backgrounds, float target);
juce::Colour ensureContrastAgainstAll (juce::Colour colour, const juce::Array<juce::Colour>& backgrounds, float target);

/** A text colour for a filled shape. */
juce::Colour contrastingForeground (juce::Colour fill, float minimumRatio);

/** fill tinted toward the theme's text by amount, unless that would leave foreground
    less readable than on the plain fill (native families, or strict outside Catppuccin
    Mocha). */
juce::Colour tintTowardText (juce::Colour fill, juce::Colour foreground, float amount, bool strict);

juce::Colour buttonStateColour (juce::Colour fill, bool isOn, bool isHighlighted, bool isDown, juce::Colour onText);

/** A translucent sheen for hover and selection: text in dark variants, base in light. */
juce::Colour subtleOverlay (bool strong, juce::Colour fill, juce::Colour foreground);

juce::Colour readableOnButtonStates (juce::Colour fill);

/** Accent-coloured text readable on cards and their hover states. */
juce::Colour accentTextColour();

/** The keyboard-focus outline colour. */
juce::Colour focusRingColour();

/** colour with just enough opacity (from alpha up, steps of 0.02) to stand out from the
    background by minimumRatio + 0.25. */
juce::Colour alphaForVisibleOverlay (juce::Colour colour, juce::Colour background, float alpha, float minimumRatio);

/** A text colour readable on the selection tint it produces itself. */
juce::Colour ensureContrastOnSelection (juce::Colour);

juce::Colour selectedRowTextColour (bool active);

/** CIE 1976 L*a*b* (D65) of an sRGB colour. */
std::array<double, 3> srgbToLab (juce::Colour);

/** CIE76 delta E between two colours. */
float colourDistance (juce::Colour, juce::Colour);

} // namespace ostrel::theme
