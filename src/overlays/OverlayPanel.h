#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look the full-canvas overlays share: a dimmed backdrop, a base panel with corner 6
    under a 55 px (or taller) header whose lower corners are square, a 2 px outline, and
    the buttons' colour set. Colours come from OverlayLook at the moment of painting.

    Thread: message only.
*/
namespace OverlayPanel
{
    /** mantle at 0.85 on dark themes, text at 0.42 on light ones, over area. */
    void paintBackdrop (juce::Graphics& g, juce::Rectangle<int> area);
    /** The panel in base and its header band in mantle (only the top corners round). */
    void paintPanel (juce::Graphics& g, juce::Rectangle<int> panel, int headerHeight = 55);
    /** overlay2, corner 5, 2 px, one pixel inside the panel. */
    void paintOutline (juce::Graphics& g, juce::Rectangle<int> panel);
    /** A title in the header: text colour, bold, centred-left, cut with an ellipsis. */
    void paintTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area, float height);

    /** Button colour background, "on" colour background 6 % toward text, both text
        colours text. */
    void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text);
}
