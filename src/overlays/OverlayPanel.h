#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the full-canvas overlays share: a dimmed backdrop, a base panel with corner 6
    under a 55 px (or taller) header whose lower corners are square, a 2 px outline, the
    buttons' colour set, the way they come up over the editor and the bounded cuts their
    layouts are made of. Colours come from OverlayLook at the moment of painting.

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
    /** The font a title is drawn in: the embedded face, bold, at height. */
    juce::Font titleFont (float height);
    /** A title in the header: text colour, titleFont, centred-left, cut with an ellipsis. */
    void paintTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area, float height);
    /** A dialog's frame: the backdrop over area, the panel, and the title in its header
        with 25 px on either side, ending titleGap before buttonsLeft where buttons stand in
        the header (0: none). The outline comes last, after the dialog's own parts. */
    void paintDialog (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> panel, int headerHeight,
                      const juce::String& title, float titleHeight, int buttonsLeft = 0);

    /** The room kept between a header's title and its buttons. */
    constexpr int titleGap = 20;
    /** The panel width whose header holds the title whole (titleFont at titleHeight) and,
        titleGap after it, buttonsWidth px of buttons (0: none), inside the 25 px margins. */
    int headerWidthFor (const juce::String& title, float titleHeight, int buttonsWidth);

    /** Button colour background, "on" colour background 6 % toward text, both text
        colours text. */
    void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text);

    /** Gives overlay its whole parent, brings it to the front and lays it out; then
        focusTarget (when given) takes the keyboard focus if it is showing. */
    void showOverParent (juce::Component& overlay, juce::Component* focusTarget);

    /** Cuts up to height (width) px off that side of area, as far as it has them. */
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height);
    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int height);
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width);
}
