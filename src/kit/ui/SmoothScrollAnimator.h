#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Turns each mouse-wheel notch over a viewport into an eased scroll, one view move per
    displayed frame (driven by the display's vertical blank), and lets a hidden scroll bar's
    axis take the wheel when its owner permits.

    Off unless the owner sets `enabled`; then the viewport scrolls as JUCE's does. On X11
    every wheel event is a plain notch (JUCE never reports smooth or inertial wheels there).

    The animation ends when it reaches its target, on stop() (any click, key, resize or
    visibility change of the viewport), when something else scrolls the view, or when the
    viewport stops showing. No timer runs while idle.

    Thread: message thread only.
*/
class SmoothScrollAnimator : private juce::AsyncUpdater
{
public:
    /** The axis may take wheel scrolling although its scroll bar is hidden. */
    struct Permissions
    {
        bool vertical = false;
        bool horizontal = false;
    };

    explicit SmoothScrollAnimator (juce::Viewport& viewport);
    ~SmoothScrollAnimator() override;

    /** True when the event was taken (an animation started or continues). */
    bool handleWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);

    /** One eased move of dt seconds toward the target. */
    void step (double dt);

    /** Each axis limited to what the content can scroll; (0, 0) without content. */
    juce::Point<double> clampTarget (juce::Point<double>) const;

    void stop();

    static bool isPlainWheelNotch (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    /** delta x 14 x line step, at least one pixel either way; 0 for a zero delta. */
    static double wheelDeltaToPixels (float delta, int lineStep);

    std::function<Permissions()> permissions;
    bool enabled = false;

    bool isAnimating() const noexcept                  { return animating; }
    juce::Point<double> getTarget() const noexcept     { return target; }
    /** Whether a vertical-blank attachment is held (tests: none while idle). */
    bool isAttached() const noexcept                   { return vblank != nullptr; }

private:
    juce::Viewport& viewport;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    juce::Point<double> position, target;
    juce::Point<int> lastViewPosition;
    double startTime = 0.0, lastFrameTime = 0.0;
    bool haveFrameTime = false;
    bool animating = false;
    bool stepping = false;

    void frame();
    /** Drops the attachment now, or right after the frame that is running. */
    void detach();
    void handleAsyncUpdate() override;

    static double nowSeconds();

    JUCE_DECLARE_NON_COPYABLE (SmoothScrollAnimator)
};

} // namespace ostrel
