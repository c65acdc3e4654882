/*
 * Decides which components may show a tooltip in the kit overlay and draws the bubble with a
 * private look and feel. The tooltip window asks getTipFor() for a component's text, and an empty
 * answer keeps it from popping up. The colours are copies of the theme's, so applyTheme() has to
 * run again after a theme change.
 */
#include "overlays/KitTooltipWindow.h"

#include "overlays/KitSoundList.h"
#include "overlays/OverlayLook.h"

using OverlayLook::Role;

DeviceProfileOverlay::KitTooltipWindow::KitTooltipWindow (DeviceProfileOverlay& ownerToUse)
    : juce::TooltipWindow (&ownerToUse, 500), owner (ownerToUse)
{
    setComponentID ("kit-tooltips");
    setOpaque (false);
    applyTheme();
    setLookAndFeel (&lookAndFeel);
}

DeviceProfileOverlay::KitTooltipWindow::~KitTooltipWindow()
{
    // The look and feel is a member and is destroyed before the Component base, so it must be
    // detached first.
    setLookAndFeel (nullptr);
}

void DeviceProfileOverlay::KitTooltipWindow::applyTheme()
{
    lookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, OverlayLook::get (Role::surface0));
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, OverlayLook::get (Role::text));
    lookAndFeel.setColour (juce::TooltipWindow::outlineColourId, OverlayLook::get (Role::overlay2));
}

juce::String DeviceProfileOverlay::KitTooltipWindow::getTipFor (juce::Component& component)
{
    if (! owner.isShowing() || owner.libraryMode != 0)
        return {};

    // Components are matched by address; an undo or redo button that doesn't exist is null and
    // matches nothing.
    if (&component != owner.undoButton.get() && &component != owner.redoButton.get() && &component != &owner.saveButton)
        return {};

    return juce::TooltipWindow::getTipFor (component);
}

void DeviceProfileOverlay::KitTooltipWindow::TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f), 4.0f, 1.0f);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, tipFont, findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Text wraps at 400 pixels and is then centred within the bubble.
    layout.createLayout (attributed, 400.0f);
    layout.draw (g, bounds);
}
