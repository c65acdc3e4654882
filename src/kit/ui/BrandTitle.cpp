/*
 * Leaves the title's drawing to a callback and listens for theme changes from construction to
 * destruction. A separate helper cuts painting to what the nearest enclosing viewport with content
 * shows.
 */
#include "kit/ui/BrandTitle.h"

namespace ostrel
{

BrandTitle::BrandTitle (juce::String name) : productName (std::move (name))
{
    setName ("OSTREL title");
    // Reads the member, because name has been moved from by now.
    setTitle ("OSTREL " + productName);
    setInterceptsMouseClicks (false, false);
    theme::addListener (this);
}

BrandTitle::~BrandTitle()
{
    theme::removeListener (this);
}

void BrandTitle::paint (juce::Graphics& g)
{
    if (onPaint != nullptr)
        onPaint (g, *this);
}

void clipToViewportVisibleArea (juce::Graphics& g, juce::Component& component, float cornerSize)
{
    juce::Viewport* viewport = nullptr;

    for (auto* c = component.getParentComponent(); c != nullptr && viewport == nullptr; c = c->getParentComponent())
        if (auto* v = dynamic_cast<juce::Viewport*> (c); v != nullptr && v->getViewedComponent() != nullptr)
            viewport = v;

    if (viewport == nullptr)
        return;

    const auto viewArea = component.getLocalArea (viewport->getViewedComponent(), viewport->getViewArea());
    const auto visible = viewArea.getIntersection (component.getLocalBounds());

    if (visible.isEmpty() || visible == component.getLocalBounds())
        return;

    const int left = visible.getX(), top = visible.getY(), right = visible.getRight(), bottom = visible.getBottom();
    const int width = component.getWidth(), height = component.getHeight();

    // A corner is rounded when either of its edges is cut. If a 100 x 50 component shows only y 20
    // to 50, top is 20, so both top corners are rounded and the bottom ones stay square.
    juce::Path clip;
    clip.addRoundedRectangle ((float) left, (float) top, (float) visible.getWidth(), (float) visible.getHeight(),
                              cornerSize, cornerSize,
                              left > 0 || top > 0, top > 0 || right < width,
                              left > 0 || bottom < height, bottom < height || right < width);
    g.reduceClipRegion (clip);
}

} // namespace ostrel
