/*
 * Checks how placeMenuTarget confines a popup to the window of its target button. It finds the
 * Host component in that window, resizes it to the free area on the opening side, and returns
 * options with the host as parent and a one-pixel strip as target. Without a target or a host, the
 * options come back unchanged.
 */
#include <gtest/gtest.h>

#include "kit/ui/PopupMenuPlacement.h"

namespace
{

using ostrel::placeMenuTarget;
using Direction = juce::PopupMenu::Options::PopupDirection;

// A 400 x 300 window with a placement host; targets placed in it, no desktop needed.
TEST (PopupMenuPlacement, PlacesPopupsInsideTheWindowBesideTheirButton)
{
    juce::Component window;
    window.setBounds (0, 0, 400, 300);
    ostrel::PopupMenuPlacement::Host host;
    // Added without being made visible; placement has to find the host all the same.
    window.addChildComponent (host);
    juce::Component button;
    window.addAndMakeVisible (button);

    // The inner area keeps 4 pixels from each window edge, so it spans 4 to 396 by 4 to 296. In
    // the first row the button ends at 34: the host gets 296 - 34 = 262 pixels and the strip lies
    // at 34 + 2 = 36. Opening upward from 260, the strip lies at 260 - 2 - 1 = 257. In the last
    // row the target is first moved to 356, 276.
    const struct
    {
        const char* name;
        juce::Rectangle<int> target;
        bool upward;
        juce::Rectangle<int> hostBounds;
        juce::Rectangle<int> strip;
    } cases[] = {
        // The strip stands the popup border (2 in LookAndFeel_V4) inside the host.
        { "near the top opens downward",  { 20, 10, 80, 24 },  false, { 4, 34, 392, 262 },  { 20, 36, 80, 1 } },
        { "near the bottom opens upward", { 20, 260, 80, 24 }, true,  { 4, 4, 392, 256 },   { 20, 257, 80, 1 } },
        { "little room: whole inner area", { 20, 240, 80, 40 }, true, { 4, 4, 392, 236 },   { 20, 237, 80, 1 } },
        { "wider than the area: left edge", { -50, 10, 500, 24 }, false, { 4, 34, 392, 262 }, { 4, 36, 392, 1 } },
        { "clamped into the area",         { 380, 290, 40, 20 }, true, { 4, 4, 392, 272 },  { 356, 273, 40, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setBounds (c.target);
        const auto placed = placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (&button));

        EXPECT_EQ (placed.getParentComponent(), &host);
        EXPECT_EQ (placed.getPreferredPopupDirection(), c.upward ? Direction::upwards : Direction::downwards);
        EXPECT_EQ (host.getBounds(), c.hostBounds);
        // The target area is in screen coordinates; a null source converts it to the window's own.
        EXPECT_EQ (window.getLocalArea (nullptr, placed.getTargetScreenArea()), c.strip);
    }

    // Too little room on the opening side (26 below a tall target): the whole inner area.
    button.setBounds (20, 30, 80, 240);
    // The returned options are not needed: the call also sets the bounds of the host, and those
    // are checked.
    placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (&button));
    EXPECT_EQ (host.getBounds(), juce::Rectangle<int> (4, 4, 392, 292));
}

TEST (PopupMenuPlacement, OptionsWithoutTargetOrHostStayAsTheyAre)
{
    juce::Component window, button;
    window.setBounds (0, 0, 400, 300);
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 50, 20);

    const auto none = placeMenuTarget (juce::PopupMenu::Options());
    EXPECT_EQ (none.getParentComponent(), nullptr);

    const auto noHost = placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (&button));
    EXPECT_EQ (noHost.getParentComponent(), nullptr);
    // With no host the target stays the full button and is not cut down to a strip.
    EXPECT_EQ (noHost.getTargetScreenArea(), button.getScreenBounds());
}

} // namespace
