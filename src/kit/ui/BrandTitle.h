#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/Theme.h"

namespace ostrel
{

/** The header's maker-and-product wordmark. The product's editor paints it (and
    repaints it on theme changes) through onPaint; the component only carries the
    names, ignores the mouse and follows the theme. Thread: message thread only. */
class BrandTitle : public juce::Component, private theme::Listener
{
public:
    explicit BrandTitle (juce::String productName);
    ~BrandTitle() override;

    const juce::String productName;
    int backgroundRole = theme::Role::base;   // the colour its text must stand out against

    std::function<void (juce::Graphics&, BrandTitle&)> onPaint;

    void paint (juce::Graphics&) override;

private:
    void themeChanged() override   { repaint(); }

    JUCE_DECLARE_NON_COPYABLE (BrandTitle)
};

/** Clips painting to the rounded outline of the part of component that a parent
    viewport shows, rounding only the corners where the component is cut. Nothing when no
    viewport shows it or it is fully visible. */
void clipToViewportVisibleArea (juce::Graphics& g, juce::Component& component, float cornerSize);

} // namespace ostrel
