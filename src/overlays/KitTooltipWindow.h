#pragma once

#include "overlays/DeviceProfileOverlay.h"
#include "overlays/OverlayLook.h"

/** The kit overlay's tooltip window: only the undo, redo and save buttons pop up, and
    only while the overlay shows the kit editor. The other controls keep their tooltips
    (hover help and accessibility read them) but never pop up.

    Thread: message only.
*/
class DeviceProfileOverlay::KitTooltipWindow : public juce::TooltipWindow
{
public:
    explicit KitTooltipWindow (DeviceProfileOverlay& owner);
    ~KitTooltipWindow() override;

    juce::String getTipFor (juce::Component& component) override;

    class TooltipLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    private:
        const juce::Font tipFont = OverlayLook::font (13.0f, true);
    };

    void applyTheme();

private:
    DeviceProfileOverlay& owner;
    TooltipLookAndFeel lookAndFeel;
};
