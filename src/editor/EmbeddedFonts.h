#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's typefaces, compiled into the plug-in so its text looks the same on every
    machine, whatever fonts are installed. Thread: message only. */
namespace EmbeddedFonts
{
    juce::Typeface::Ptr regular();
    juce::Typeface::Ptr bold();

    /** A font of the embedded family at the given height. */
    juce::Font font (float height, bool isBold = false);
}
