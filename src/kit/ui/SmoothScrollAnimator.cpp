/*
 * Eases a viewport toward a target that plain wheel notches push along. handleWheel() turns a
 * notch into pixels, adds them to the target and, when idle, attaches a vertical-blank callback;
 * frame() then measures the elapsed time and has step() cover part of the distance. The fractional
 * position carries the motion between frames, while lastViewPosition records where the last step
 * left the view, so that a mismatch reveals scrolling from elsewhere.
 */
#include "kit/ui/SmoothScrollAnimator.h"

#include <cmath>

namespace ostrel
{

SmoothScrollAnimator::SmoothScrollAnimator (juce::Viewport& viewportToScroll) : viewport (viewportToScroll) {}

SmoothScrollAnimator::~SmoothScrollAnimator()
{
    // An AsyncUpdater must have no update pending when it is destroyed.
    cancelPendingUpdate();
    vblank.reset();
}

double SmoothScrollAnimator::nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

bool SmoothScrollAnimator::isPlainWheelNotch (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Shift is not among the rejected modifiers, because handleWheel() reads it to choose the
    // axis.
    const auto mods = e.mods;
    return ! wheel.isSmooth && ! wheel.isInertial
        && (! juce::approximatelyEqual (wheel.deltaX, 0.0f) || ! juce::approximatelyEqual (wheel.deltaY, 0.0f))
        && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isAnyMouseButtonDown();
}

double SmoothScrollAnimator::wheelDeltaToPixels (float delta, int lineStep)
{
    if (juce::approximatelyEqual (delta, 0.0f))
        return 0.0;

    // A delta of 0.25 with a line step of 16 gives 56 pixels; 0.001 would give 0.224 and is raised
    // to 1.
    const double pixels = (double) delta * 14.0 * (double) lineStep;
    return pixels > 0.0 ? juce::jmax (pixels, 1.0) : juce::jmin (pixels, -1.0);
}

void SmoothScrollAnimator::detach()
{
    if (stepping)
        triggerAsyncUpdate();   // the attachment is calling us: drop it after the frame
    else
        vblank.reset();
}

void SmoothScrollAnimator::handleAsyncUpdate()
{
    // A new notch may have restarted the motion since the update was posted, and its attachment
    // has to stay.
    if (! animating)
        vblank.reset();
}

void SmoothScrollAnimator::stop()
{
    animating = false;
    detach();
}

juce::Point<double> SmoothScrollAnimator::clampTarget (juce::Point<double> wanted) const
{
    const auto* content = viewport.getViewedComponent();

    if (content == nullptr)
        return {};

    // Content 1000 high in a view 300 high scrolls to 700 at most; content smaller than the view
    // gives 0, not a negative limit.
    const double maxX = juce::jmax (content->getWidth() - viewport.getViewWidth(), 0);
    const double maxY = juce::jmax (content->getHeight() - viewport.getViewHeight(), 0);
    return { juce::jlimit (0.0, maxX, wanted.x), juce::jlimit (0.0, maxY, wanted.y) };
}

bool SmoothScrollAnimator::handleWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! (enabled && isPlainWheelNotch (e, wheel) && viewport.getViewedComponent() != nullptr))
    {
        stop();
        return false;
    }

    const auto allowed = permissions != nullptr ? permissions() : Permissions {};
    const bool vertical = viewport.getVerticalScrollBar().isVisible() || (allowed.vertical && viewport.canScrollVertically());
    const bool horizontal = viewport.getHorizontalScrollBar().isVisible() || (allowed.horizontal && viewport.canScrollHorizontally());

    if (! vertical && ! horizontal)
    {
        stop();
        return false;
    }

    const auto lineStep = [] (const juce::ScrollBar& bar)
    {
        return bar.getSingleStepSize() > 0.0 ? (int) bar.getSingleStepSize() : 16;
    };

    const double dx = wheelDeltaToPixels (wheel.deltaX, lineStep (viewport.getHorizontalScrollBar()));
    const double dy = wheelDeltaToPixels (wheel.deltaY, lineStep (viewport.getVerticalScrollBar()));

    juce::Point<double> movement;

    // A positive delta lowers the view position, hence the minus signs.
    if (dx != 0.0 && dy != 0.0)
    {
        if (vertical && horizontal)   movement = { -dx, -dy };
        else if (horizontal)          movement = { -dx, 0.0 };
        else                          movement = { 0.0, -dy };
    }
    else if (horizontal)
    {
        // A lone vertical delta goes to the vertical axis if that may scroll, unless Shift is
        // held.
        if (dx != 0.0)                                   movement = { -dx, 0.0 };
        else if (! e.mods.isShiftDown() && vertical)     movement = { 0.0, -dy };
        else                                             movement = { -dy, 0.0 };   // the wheel scrolls sideways
    }
    else
    {
        movement = { 0.0, -dy };
    }

    const bool wasAnimating = animating;
    const auto view = viewport.getViewPosition();

    // While the motion runs undisturbed, the fractional position and the unfinished target are
    // kept, so quick notches add up; otherwise both restart from the actual view.
    if (! (animating && view == lastViewPosition))
    {
        position = target = view.toDouble();
        lastViewPosition = view;
    }

    // A notch against the running motion starts again from where the view is.
    const auto remaining = target - position;
    // With position 100 and target 156, a notch of -56 first pulls the target back to 100 and then
    // sets it to 44.
    if (movement.x * remaining.x < 0.0)   target.x = position.x;
    if (movement.y * remaining.y < 0.0)   target.y = position.y;

    target = clampTarget (target + movement);

    // Nothing is left to scroll, for instance at the end of the content. An idle animator then
    // refuses the notch, so the caller can pass it on.
    if (juce::roundToInt (target.x) == view.x && juce::roundToInt (target.y) == view.y)
    {
        animating = false;
        detach();
        return wasAnimating;
    }

    if (! animating)
    {
        animating = true;
        startTime = nowSeconds();
        haveFrameTime = false;
        vblank = std::make_unique<juce::VBlankAttachment> (&viewport, [this] { frame(); });
    }

    return true;
}

void SmoothScrollAnimator::frame()
{
    // The attachment can outlive the motion until the posted update runs.
    if (! animating)
        return;

    // Stays set until the method returns, so detach() posts an update instead of deleting the
    // callback that is running.
    const juce::ScopedValueSetter<bool> inFrame (stepping, true);

    if (! viewport.isShowing())
    {
        animating = false;
    }
    else
    {
        // JUCE 7 gives the vertical blank no time stamp: the clock is read here.
        const double now = nowSeconds();
        // The first frame counts from the notch. The cap keeps a stall from becoming a jump: 300
        // ms counts as 50 ms.
        const double dt = juce::jlimit (0.0, 0.05, haveFrameTime ? now - lastFrameTime : now - startTime);
        lastFrameTime = now;
        haveFrameTime = true;
        step (dt);
    }

    if (! animating)
        detach();
}

void SmoothScrollAnimator::step (double dt)
{
    if (viewport.getViewPosition() != lastViewPosition)
    {
        stop();   // something else scrolled
        return;
    }

    // The content or the view may have changed size since the last frame.
    target = clampTarget (target);

    // Exponential easing, independent of the frame rate: a 60 Hz frame covers about 31% of the
    // remaining distance, a capped one of 50 ms about 67%.
    const double k = dt > 0.0 ? 1.0 - std::exp (-dt / 0.045) : 0.0;
    position += (target - position) * k;

    if (std::abs (target.x - position.x) < 0.5 && std::abs (target.y - position.y) < 0.5)
    {
        position = target;
        animating = false;
        detach();
    }

    viewport.setViewPosition (juce::roundToInt (position.x), juce::roundToInt (position.y));
    // Read back rather than assumed, as the viewport may limit the position; a wrong value would
    // look like foreign scrolling in the next step.
    lastViewPosition = viewport.getViewPosition();
}

} // namespace ostrel
