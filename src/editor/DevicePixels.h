#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How many pixels of the display one unit of the component's own coordinates covers:
    its transforms and the desktop's scale, and the window's own scale once it has one.
    Never less than a tiny positive value, so it may divide. */
inline float devicePixelsPerUnit (const juce::Component& component)
{
    float scale = juce::Component::getApproximateScaleFactorForComponent (&component);

    if (const auto* peer = component.getPeer())
        scale *= (float) peer->getPlatformScaleFactor();

    return std::max (scale, 1.0e-3f);
}
