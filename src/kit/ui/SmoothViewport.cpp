/*
 * Routes a viewport's wheel events through the animator first and falls back to the usual JUCE
 * scrolling when it refuses them. Clicks, keys, resizes and visibility changes stop the running
 * motion before the base class reacts, so the two never move the view against each other.
 */
#include "kit/ui/SmoothViewport.h"

namespace ostrel
{

SmoothViewport::SmoothViewport (const juce::String& name)
    : juce::Viewport (name),
      animator (*this),
      clickStopper (animator)
{
    // Read at each wheel event, so a change to wheelPermissions applies from the next notch.
    animator.permissions = [this] { return wheelPermissions; };
    // The flag includes nested children, so a press on the content also stops the motion.
    addMouseListener (&clickStopper, true);
}

SmoothViewport::~SmoothViewport()
{
    removeMouseListener (&clickStopper);
    animator.stop();
    animator.permissions = nullptr;
}

void SmoothViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (animator.handleWheel (e, wheel))
        return;

    if ((SmoothScrollAnimator::isPlainWheelNotch (e, wheel) && animator.enabled) || ! useMouseWheelMoveIfNeeded (e, wheel))
        juce::Viewport::mouseWheelMove (e, wheel);
}

void SmoothViewport::visibilityChanged()
{
    animator.stop();
    juce::Viewport::visibilityChanged();
}

bool SmoothViewport::keyPressed (const juce::KeyPress& key)
{
    animator.stop();
    return juce::Viewport::keyPressed (key);
}

void SmoothViewport::resized()
{
    animator.stop();
    juce::Viewport::resized();
}

} // namespace ostrel
