/*
 * Draws the parts a dialog's frame is made of and lays out and shows overlays. paintDialog chains
 * the backdrop, the panel and the title in that order, since each covers part of the one before;
 * the outline is a separate last call for the dialog. titleFont serves both drawing and measuring,
 * so headerWidthFor agrees with what paintTitle draws.
 */
#include "overlays/OverlayPanel.h"

#include <algorithm>
#include <cmath>

#include "overlays/OverlayLook.h"

namespace OverlayPanel
{

using Role = OverlayLook::Role;

void paintBackdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (OverlayLook::isDark() ? OverlayLook::get (Role::mantle).withMultipliedAlpha (0.85f)
                                       : OverlayLook::get (Role::text).withMultipliedAlpha (0.42f));
    g.fillRect (area);
}

void paintPanel (juce::Graphics& g, juce::Rectangle<int> panel, int headerHeight)
{
    g.setColour (OverlayLook::get (Role::base));
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (OverlayLook::get (Role::mantle));
    g.fillRoundedRectangle (panel.withHeight (headerHeight).toFloat(), 6.0f);
    // Fills the band from 6 px down, the corner radius, so the header's lower corners become
    // square while the top ones stay round.
    g.fillRect (panel.getX(), panel.getY() + 6, panel.getWidth(), headerHeight - 6);
}

void paintOutline (juce::Graphics& g, juce::Rectangle<int> panel)
{
    g.setColour (OverlayLook::get (Role::overlay2));
    // The 2 px stroke is centred on its path, so moving the path in by 1 px keeps the whole line
    // inside the panel.
    g.drawRoundedRectangle (panel.reduced (1).toFloat(), 5.0f, 2.0f);
}

juce::Font titleFont (float height)
{
    return OverlayLook::font (height, true);
}

void paintTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area, float height)
{
    g.setColour (OverlayLook::get (Role::text));
    g.setFont (titleFont (height));
    g.drawText (title, area, juce::Justification::centredLeft, true);
}

void paintDialog (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> panel, int headerHeight,
                  const juce::String& title, float titleHeight, int buttonsLeft)
{
    paintBackdrop (g, area);
    paintPanel (g, panel, headerHeight);

    const int left = panel.getX() + 25;
    // With the panel at x 40 and buttonsLeft 300, the title runs from 65 to 280, 215 px wide.
    const int right = buttonsLeft > 0 ? buttonsLeft - titleGap : panel.getRight() - 25;
    paintTitle (g, title, { left, panel.getY(), std::max (right - left, 0), headerHeight }, titleHeight);
}

int headerWidthFor (const juce::String& title, float titleHeight, int buttonsWidth)
{
    // Rounded up, so that a fraction of a pixel can't force an ellipsis: a 100 px title with 80 px
    // of buttons needs 25 + 100 + 20 + 80 + 25 = 250.
    const int titleWidth = (int) std::ceil (titleFont (titleHeight).getStringWidthFloat (title));
    return 25 + titleWidth + (buttonsWidth > 0 ? titleGap + buttonsWidth : 0) + 25;
}

void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, background.interpolatedWith (OverlayLook::get (Role::text), 0.06f));
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

void showOverParent (juce::Component& overlay, juce::Component* focusTarget)
{
    if (auto* parent = overlay.getParentComponent())
        overlay.setBounds (parent->getLocalBounds());

    overlay.setVisible (true);
    overlay.toFront (true);
    // Called outright because setBounds lays nothing out when the size is unchanged.
    overlay.resized();
    overlay.repaint();

    if (focusTarget != nullptr && focusTarget->isShowing())
        focusTarget->grabKeyboardFocus();
}

// The clamp turns a negative height into 0 and an excessive one into what is left: 50 from a 30 px
// area returns 30 and leaves 0.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)     { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }
juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int height)  { return area.removeFromBottom (juce::jlimit (0, area.getHeight(), height)); }
juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)    { return area.removeFromRight (juce::jlimit (0, area.getWidth(), width)); }

} // namespace OverlayPanel
