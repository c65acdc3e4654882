#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ui/SmoothScrollAnimator.h"

namespace ostrel
{

namespace SmoothScrollDetail
{
/** Stops the animation on any mouse press inside the viewport. */
class ClickStopper : public juce::MouseListener
{
public:
    explicit ClickStopper (SmoothScrollAnimator& a) : animator (a) {}
    void mouseDown (const juce::MouseEvent&) override   { animator.stop(); }

private:
    SmoothScrollAnimator& animator;
};
} // namespace SmoothScrollDetail

/** The scrolling container of the kit's lists and panels: a juce::Viewport with an
    optional eased wheel scroll (off unless the owner enables the animator) and per-axis
    permission to wheel-scroll an axis whose scroll bar is hidden.

    With the animator off it scrolls exactly as a juce::Viewport does.

    Thread: message thread only.
*/
class SmoothViewport : public juce::Viewport
{
public:
    explicit SmoothViewport (const juce::String& name = {});
    ~SmoothViewport() override;

    SmoothScrollAnimator::Permissions wheelPermissions;

    SmoothScrollAnimator& getAnimator() noexcept   { return animator; }

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    SmoothScrollAnimator animator;
    SmoothScrollDetail::ClickStopper clickStopper;

    JUCE_DECLARE_NON_COPYABLE (SmoothViewport)
};

} // namespace ostrel
