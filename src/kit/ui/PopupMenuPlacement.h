#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

namespace PopupMenuPlacement
{

/** Marks the placement container: the editor owns one as a child of its window, and
    popups are shown inside it, so they stay within the plug-in's own window. Takes no
    clicks itself but lets its children take them; always on top of its siblings.
    Thread: message thread only. */
class Host : public juce::Component
{
public:
    Host();
};

} // namespace PopupMenuPlacement

/** The options to show a popup inside the placement container of the options' target:
    above or below the target, whichever side of the container's centre it is not on,
    clamped 4 units inside the container. Options without a target, or a target with no
    container above it, come back unchanged. Brings the host to the front. */
juce::PopupMenu::Options placeMenuTarget (juce::PopupMenu::Options options);

} // namespace ostrel
