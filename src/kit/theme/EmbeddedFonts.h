#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in's typefaces (DejaVu Sans, regular and bold, and DejaVu Sans Mono), compiled in so its text looks
    the same on every machine, whatever fonts are installed: JUCE draws no text at all on
    a machine without fonts. Thread: message only. */
namespace ostrel::EmbeddedFonts
{
    juce::Typeface::Ptr regular();
    juce::Typeface::Ptr bold();

    /** A font of the embedded family at the given height. */
    juce::Font font (float height, bool isBold = false);

    /** The embedded fixed-width face (text fields holding JSON). */
    juce::Typeface::Ptr monospacedRegular();
    juce::Font monospaced (float height);

    /** The embedded face that draws a font given by name and style: the fixed-width one for
        JUCE's default monospaced name or the embedded one's, else bold or regular as the
        style says. Any other family is drawn in DejaVu Sans too, like everything else. */
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);
}
