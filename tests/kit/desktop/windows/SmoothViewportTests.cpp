#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "kit/ui/SmoothViewport.h"

namespace
{

using ostrel::SmoothViewport;

/** A window with a smooth viewport and a plain JUCE viewport side by side, each showing a
    400 x 1000 content in a 200 x 200 view, and a parent that counts the wheel events that
    reach it. Wheels go in through the window's peer. */
struct SmoothViewportWindow : public ::testing::Test
{
    struct Parent : public juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override   { ++wheels; }
    };

    Parent window;
    SmoothViewport smooth;
    juce::Viewport plain;
    juce::Component smoothContent, plainContent;
    juce::int64 time = 1000;

    void SetUp() override
    {
        smoothContent.setSize (400, 1000);
        plainContent.setSize (400, 1000);
        smooth.setViewedComponent (&smoothContent, false);
        plain.setViewedComponent (&plainContent, false);
        window.addAndMakeVisible (smooth);
        window.addAndMakeVisible (plain);
        smooth.setBounds (0, 0, 200, 200);
        plain.setBounds (220, 0, 200, 200);
        window.setSize (440, 220);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));
    }

    void TearDown() override
    {
        window.removeFromDesktop();
    }

    void wheel (juce::Component& over, float deltaY, float deltaX = 0.0f, juce::ModifierKeys mods = {})
    {
        juce::ModifierKeys::currentModifiers = mods;
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        time += 10;
        const auto at = window.getLocalPoint (&over, juce::Point<float> (50.0f, 50.0f));
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
        juce::ModifierKeys::currentModifiers = {};
    }
};

TEST_F (SmoothViewportWindow, SwitchedOffItScrollsExactlyAsJucesViewport)
{
    for (const float delta : { -0.25f, -0.5f, 0.25f, -1.0f })
    {
        wheel (smooth, delta);
        wheel (plain, delta);
        EXPECT_EQ (smooth.getViewPosition(), plain.getViewPosition()) << delta;
    }

    EXPECT_GT (smooth.getViewPositionY(), 0);
    EXPECT_FALSE (smooth.getAnimator().isAnimating());
    EXPECT_EQ (window.wheels, 0);
}

TEST_F (SmoothViewportWindow, HiddenBarsPassTheWheelOnUnlessTheAxisIsPermitted)
{
    smooth.setScrollBarsShown (false, false);
    wheel (smooth, -0.25f);
    EXPECT_EQ (window.wheels, 1);
    EXPECT_EQ (smooth.getViewPositionY(), 0);

    smooth.getAnimator().enabled = true;
    wheel (smooth, -0.25f);
    EXPECT_EQ (window.wheels, 2);

    smooth.wheelPermissions.vertical = true;
    wheel (smooth, -0.25f);
    EXPECT_EQ (window.wheels, 2);
    EXPECT_TRUE (smooth.getAnimator().isAnimating());
    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().y, 56.0);
}

// Three quick notches of a quarter line (16 px lines: 56 px each) add up, and the view
// glides there frame by frame; afterwards nothing stays attached to the display.
TEST_F (SmoothViewportWindow, NotchesAddUpToOneEasedMotion)
{
    smooth.getAnimator().enabled = true;

    for (int i = 0; i < 3; ++i)
        wheel (smooth, -0.25f);

    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().y, 168.0);
    EXPECT_EQ (smooth.getViewPositionY(), 0);

    std::vector<int> seen;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        if (seen.empty() || seen.back() != smooth.getViewPositionY())
            seen.push_back (smooth.getViewPositionY());
        return ! smooth.getAnimator().isAnimating();
    }));

    EXPECT_EQ (smooth.getViewPositionY(), 168);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (int y) { return y > 0 && y < 168; })) << "no frame between start and end";
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! smooth.getAnimator().isAttached(); }));
}

TEST_F (SmoothViewportWindow, ANotchBackRestartsFromTheViewAndOutsideScrollsStopIt)
{
    auto& animator = smooth.getAnimator();
    animator.enabled = true;

    for (int i = 0; i < 3; ++i)
        wheel (smooth, -0.25f);

    animator.step (0.02);
    const int reached = smooth.getViewPositionY();
    ASSERT_GT (reached, 0);
    ASSERT_LT (reached, 168);

    wheel (smooth, 0.25f);   // back up: from where the view is, not from the old target
    EXPECT_NEAR (animator.getTarget().y, juce::jmax (0.0, (double) reached - 56.0), 1.0);

    // Someone drags the scroll bar: the next frame gives up.
    for (int i = 0; i < 3; ++i)
        wheel (smooth, -0.25f);
    smooth.setViewPosition (0, 500);
    animator.step (0.02);
    EXPECT_FALSE (animator.isAnimating());
    EXPECT_EQ (smooth.getViewPositionY(), 500);

    // A click inside stops a running animation at once.
    wheel (smooth, -0.25f);
    ASSERT_TRUE (animator.isAnimating());
    const auto at = window.getLocalPoint (&smoothContent, juce::Point<float> (60.0f, 560.0f));
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 10);
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 1.0f, 0.0f, time += 10);
    EXPECT_FALSE (animator.isAnimating());
}

TEST_F (SmoothViewportWindow, ShiftTurnsTheWheelSidewaysWhenTheViewCanScrollSideways)
{
    smoothContent.setSize (1000, 1000);
    smooth.getAnimator().enabled = true;

    wheel (smooth, -0.25f, 0.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().x, 56.0);
    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().y, 0.0);

    smooth.getAnimator().stop();
    smooth.setViewPosition (0, 0);
    wheel (smooth, -0.25f);
    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().x, 0.0);
    EXPECT_DOUBLE_EQ (smooth.getAnimator().getTarget().y, 56.0);
}

TEST (SmoothScrollAnimator, WheelDeltasBecomeWholePixelsInBothDirections)
{
    const struct { float delta; int step; double pixels; } cases[] = {
        { 0.0f, 16, 0.0 }, { 0.25f, 16, 56.0 }, { -0.25f, 16, -56.0 }, { 0.001f, 16, 1.0 }, { -0.001f, 16, -1.0 }, { 1.0f, 1, 14.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ostrel::SmoothScrollAnimator::wheelDeltaToPixels (c.delta, c.step), c.pixels) << c.delta;
}

} // namespace
