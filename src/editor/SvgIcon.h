#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** An icon from an SVG template whose paths are filled with "{fill}": every "{fill}" becomes
    "#" and the colour's six upper-case RGB digits (alpha dropped). Null when the result
    does not parse.

    Thread: message only.
*/
std::unique_ptr<juce::Drawable> makeIconFromSvg (const char* svgTemplate, juce::Colour fill);
