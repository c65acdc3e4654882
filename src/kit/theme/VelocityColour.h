#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::theme
{

/** A note's colour by its MIDI velocity, in three classes: mauve from 120 (accent), teal
    below 100 (ghost), and between them the theme's first blue (sapphire, else blue or sky)
    that stands apart from both. One rule for every view that paints notes, so a step reads
    the same in the grid and in a preview.

    Thread: message thread only (reads the active theme). */
juce::Colour velocityColour (int velocity);

} // namespace ostrel::theme
