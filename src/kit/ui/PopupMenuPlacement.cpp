#include "kit/ui/PopupMenuPlacement.h"

namespace ostrel
{

PopupMenuPlacement::Host::Host()
{
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
}

namespace
{

PopupMenuPlacement::Host* findHostAmongChildren (juce::Component& component)
{
    for (auto* child : component.getChildren())
        if (auto* host = dynamic_cast<PopupMenuPlacement::Host*> (child))
            return host;

    return nullptr;
}

} // namespace

juce::PopupMenu::Options placeMenuTarget (juce::PopupMenu::Options options)
{
    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return options;

    juce::Component* container = nullptr;
    PopupMenuPlacement::Host* host = nullptr;

    for (auto* c = target; c != nullptr && host == nullptr; c = c->getParentComponent())
        if ((host = findHostAmongChildren (*c)) != nullptr)
            container = c;

    if (host == nullptr)
        return options;

    // The container's own coordinates: its bounds start at 0, 0.
    const int x = 0, y = 0;
    const int innerLeft = x + 4, innerTop = y + 4;
    const int innerWidth = juce::jmax (container->getWidth() - 8, 0);
    const int innerHeight = juce::jmax (container->getHeight() - 8, 0);

    const auto targetArea = container->getLocalArea (nullptr, options.getTargetScreenArea());
    const int tw = targetArea.getWidth(), th = targetArea.getHeight();

    // Clamped into the inner area; the left and top bounds win when the target is larger.
    const int clampedX = juce::jmax (innerLeft, juce::jmin (targetArea.getX(), innerLeft + innerWidth - tw));
    const int clampedY = juce::jmax (innerTop, juce::jmin (targetArea.getY(), innerTop + innerHeight - th));
    const int d = juce::jmin (th, innerHeight);

    const bool upward = clampedY + d / 2 > innerTop + innerHeight / 2;
    const int room = juce::jmax (0, upward ? clampedY - innerTop : (innerTop + innerHeight) - (clampedY + d));

    juce::Rectangle<int> hostBounds (innerLeft, innerTop, innerWidth, innerHeight);

    if (room >= 48)
        hostBounds = upward ? juce::Rectangle<int> (innerLeft, innerTop, innerWidth, clampedY - innerTop)
                            : juce::Rectangle<int> (innerLeft, clampedY + d, innerWidth, innerTop + innerHeight - (clampedY + d));

    host->setBounds (hostBounds);
    host->toFront (false);

    // JUCE keeps a popup inside its parent less the popup border and drops a target outside
    // that area (the popup then opens at the host's corner), so the strip stands that far
    // inside the host rather than on its edge.
    const int border = target->getLookAndFeel().getPopupMenuBorderSizeWithOptions (options);
    const juce::Rectangle<int> strip (clampedX, upward ? clampedY - 1 - border : clampedY + d + border,
                                      juce::jmax (juce::jmin (innerWidth, tw), 1), 1);

    return options.withParentComponent (host)
                  .withTargetScreenArea (container->localAreaToGlobal (strip))
                  .withPreferredPopupDirection (upward ? juce::PopupMenu::Options::PopupDirection::upwards
                                                       : juce::PopupMenu::Options::PopupDirection::downwards)
                  .withItemThatMustBeVisible (0);
}

} // namespace ostrel
