/*
 * Paints the sound list's widgets and turns their mouse, key and accessibility input into
 * callbacks. Colours come from the component's own colour ids, which the owner sets, and from the
 * current theme, read again at each paint. Hover, default and toggle flags choose the variant
 * drawn, so whoever changes a flag from outside must also cause a repaint. Focus rings appear only
 * while OverlayLook::showsFocusRings() says so.
 */
#include "overlays/KitSoundList.h"

#include "kit/ui/BrandTitle.h"
#include "overlays/OverlayLook.h"

using OverlayLook::Role;

namespace
{
    // Insets the bounds by half a pixel on every side so that a one-pixel outline falls on whole
    // pixels instead of blurring over two. A 100 by 24 component gives x 0.5 to 99.5 and y 0.5 to
    // 23.5. The jmax calls keep the size from going negative while the component is still empty.
    juce::Rectangle<float> outlineBounds (const juce::Component& c)
    {
        return c.getLocalBounds().toFloat().withTrimmedLeft (0.5f).withTrimmedTop (0.5f)
                .withWidth (juce::jmax (0.0f, (float) c.getWidth() - 1.0f))
                .withHeight (juce::jmax (0.0f, (float) c.getHeight() - 1.0f));
    }

    // Shift is not tested, so Ctrl+Z and Ctrl+Shift+Z both match and the callback tells them apart
    // from the key it is given. Alt is ruled out because AltGr arrives as Ctrl+Alt on Windows and
    // must stay free for typing.
    bool isUndoKey (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();
        return mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z');
    }
}

//==============================================================================
bool DeviceProfileOverlay::DraftNameEditor::keyPressed (const juce::KeyPress& key)
{
    // The callback's answer is final: on false the key goes on to the parent components, not to
    // the field's own undo. Without a callback the field handles the key itself.
    if (onHistoryKey && isUndoKey (key))
        return onHistoryKey (key);

    return juce::TextEditor::keyPressed (key);
}

//==============================================================================
void DeviceProfileOverlay::NoteChip::paint (juce::Graphics& g)
{
    const auto c = findColour (juce::Label::textColourId);
    const auto bounds = outlineBounds (*this);

    // Hover wins over the default mark and fills at full strength; otherwise a default chip is
    // tinted at 18 percent and a plain one at 7.
    g.setColour (c.withMultipliedAlpha (isHovered ? 1.0f : isDefault ? 0.18f : 0.07f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (c.withMultipliedAlpha (isDefault ? 1.0f : 0.35f));
    g.drawRoundedRectangle (bounds, 4.0f, isDefault ? 1.0f : 0.6f);

    g.setFont (getFont());
    // A hovered chip is filled with c itself, so text in c would vanish; a contrasting colour
    // replaces it.
    g.setColour (isHovered ? OverlayLook::contrastingForeground (c, 4.5f) : c);
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void DeviceProfileOverlay::IconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const bool on = getToggleState();
    const auto base = findColour (on ? buttonOnColourId : buttonColourId);
    const auto ink = findColour (on ? textColourOnId : textColourOffId);
    // The ink takes on the base's alpha before mixing, so hover and press shift the hue without
    // making a translucent button more opaque. Down is tested first because a pressed button is
    // normally hovered too.
    auto fill = base.interpolatedWith (ink.withAlpha (base.getFloatAlpha()), down ? 0.16f : over ? 0.08f : 0.0f);
    if (! isEnabled())
        fill = fill.withMultipliedAlpha (0.45f);

    const auto bounds = outlineBounds (*this);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);

    // The ring takes the place of the normal outline here, and hasKeyboardFocus (true) also counts
    // focus inside child components.
    if (OverlayLook::showsFocusRings() && hasKeyboardFocus (true))
    {
        g.setColour (OverlayLook::focusRing());
        g.drawRoundedRectangle (bounds, 4.0f, 2.0f);
    }
    else
    {
        g.setColour (on ? findColour (textColourOnId) : OverlayLook::get (Role::surface2));
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }

    // The record icon is red whether the button is on or off, adjusted to stay readable on
    // surface0; the other icons follow the toggle state through ink.
    auto icon = kind == 4 ? OverlayLook::ensureContrast (OverlayLook::get (Role::red), OverlayLook::get (Role::surface0), 4.5f) : ink;
    if (! isEnabled())
        icon = icon.withMultipliedAlpha (0.35f);
    g.setColour (icon);

    // Icons are drawn in a 16 by 16 box centred in the button, with at() turning box coordinates
    // into component ones. Moving the origin by one pixel while pressed therefore shifts the whole
    // icon.
    auto o = getLocalBounds().toFloat().withSizeKeepingCentre (16.0f, 16.0f).getTopLeft();
    if (down)
        o += { 1.0f, 1.0f };
    const auto at = [o] (float x, float y) { return o + juce::Point<float> (x, y); };

    const juce::PathStrokeType thin (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    switch (kind)
    {
        case 0:
        case 1:
        {
            // Redo is undo mirrored across the box: x 2 becomes 14, so the arrowhead points right
            // instead of left. Both shapes stay in step when a point is edited.
            const auto mx = [this] (float x) { return kind == 1 ? 16.0f - x : x; };
            juce::Path p;
            p.startNewSubPath (at (mx (6), 2));
            p.lineTo (at (mx (2), 6));
            p.lineTo (at (mx (6), 10));
            p.startNewSubPath (at (mx (2), 6));
            p.lineTo (at (mx (9), 6));
            p.cubicTo (at (mx (15), 6), at (mx (15), 14), at (mx (9), 14));
            g.strokePath (p, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }
        case 2:
        {
            juce::Path star;
            star.addStar (at (8, 8), 5, 3.4f, 7.0f);
            if (on)
                g.fillPath (star);
            else
                g.strokePath (star, thin);
            break;
        }
        case 3:
        {
            juce::Path triangle;
            triangle.addTriangle (at (3, 1), at (3, 15), at (15, 8));
            g.fillPath (triangle);
            break;
        }
        // The toggle state swaps the shape as well: a round dot when off, a rounded square when
        // on.
        case 4:
            if (on)
                g.fillRoundedRectangle (juce::Rectangle<float> (at (3, 3).x, at (3, 3).y, 10.0f, 10.0f), 2.0f);
            else
                g.fillEllipse (at (2, 2).x, at (2, 2).y, 12.0f, 12.0f);
            break;
        case 5:
        {
            juce::Path bin;
            bin.startNewSubPath (at (3, 5));
            bin.lineTo (at (13, 5));
            bin.startNewSubPath (at (6, 3));
            bin.lineTo (at (10, 3));
            bin.startNewSubPath (at (4, 7));
            bin.lineTo (at (5, 14));
            bin.lineTo (at (11, 14));
            bin.lineTo (at (12, 7));
            g.strokePath (bin, thin);
            break;
        }
        default:
            break;
    }
}

//==============================================================================
void DeviceProfileOverlay::AddSoundRow::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto c = findColour (textColourOffId);
    const auto bounds = outlineBounds (*this);

    // Mixing from the opaque panel colour towards the row's colour gives 20 percent when pressed
    // and 12 when hovered.
    g.setColour (OverlayLook::get (Role::mantle).interpolatedWith (c, down ? 0.2f : over ? 0.12f : 0.0f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (over ? c : OverlayLook::get (Role::surface2));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    // Unlike on the icon buttons, the ring is drawn over the normal outline, so it has to come
    // after it.
    if (OverlayLook::showsFocusRings() && hasKeyboardFocus (true))
    {
        g.setColour (OverlayLook::focusRing());
        g.drawRoundedRectangle (bounds, 4.0f, 1.5f);
    }

    const float alpha = isEnabled() ? 1.0f : 0.4f;
    g.setColour (c.withMultipliedAlpha (alpha));
    g.setFont (titleFont);
    g.drawText (getButtonText(), juce::Rectangle<int> (6, 0, getWidth() - 12, 24), juce::Justification::centredLeft, true);

    g.setColour (OverlayLook::get (Role::subtext1).withMultipliedAlpha (alpha));
    g.setFont (hintFont);
    // The button text doubles as the state: exactly "Cancel" selects the armed hint, so changing
    // that word where it is set means changing it here. The title owns the top 24 pixels and the
    // hint gets the rest, clamped to zero height in a shorter row.
    g.drawText (getButtonText() == "Cancel" ? "Play a key or MIDI pad. Click to cancel." : "Click to record a MIDI note",
                juce::Rectangle<int> (6, 24, getWidth() - 12, juce::jmax (0, getHeight() - 24)), juce::Justification::centredLeft, true);
}

//==============================================================================
void DeviceProfileOverlay::SoundSelectButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // At rest no background is drawn, so whatever lies behind the button shows through.
    if (over || down)
    {
        g.setColour (OverlayLook::accent().withMultipliedAlpha (down ? 0.16f : 0.08f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    if (OverlayLook::showsFocusRings() && hasKeyboardFocus (true))
    {
        g.setColour (OverlayLook::focusRing());
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.0f);
    }

    g.setColour (findColour (textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.48f));
    g.setFont (getToggleState() ? selectedNameFont : nameFont);
    // The name keeps to the top 18 pixels, which leaves the space below for the row's note count
    // and chips.
    g.drawText (getButtonText(), juce::Rectangle<int> (6, 0, getWidth() - 12, 18), juce::Justification::centredLeft, true);
}

//==============================================================================
void DeviceProfileOverlay::SoundNameLabel::mouseEnter (const juce::MouseEvent&)   { hovered = true; repaint(); }
void DeviceProfileOverlay::SoundNameLabel::mouseExit (const juce::MouseEvent&)    { hovered = false; repaint(); }

// Acts on release, so a press can still be called off by dragging or by letting go outside the
// label. The right button is ignored. The base class is not called, so the label's own
// click-to-edit does not run.
void DeviceProfileOverlay::SoundNameLabel::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isRightButtonDown()
        && getLocalBounds().contains (e.getPosition()) && onActivate)
        onActivate();
}

// A label hidden under the mouse may get no mouseExit, and would then come back still underlined;
// hiding it clears the flag.
void DeviceProfileOverlay::SoundNameLabel::visibilityChanged()
{
    if (! isVisible())
        hovered = false;
    juce::Label::visibilityChanged();
}

void DeviceProfileOverlay::SoundNameLabel::paint (juce::Graphics& g)
{
    juce::Label::paint (g);

    if (isEnabled() && (hovered || (OverlayLook::showsFocusRings() && hasKeyboardFocus (true))))
    {
        g.setColour (findColour (textColourId));
        // In a label 20 pixels high the underline is row 18, leaving one free row beneath it.
        g.fillRect (0, getHeight() - 2, getWidth(), 1);
    }
}

bool DeviceProfileOverlay::SoundNameLabel::keyPressed (const juce::KeyPress& key)
{
    // isKeyCode ignores modifiers, so Shift+Return counts too. A disabled label leaves the key to
    // its parents, while an enabled one takes it even when no callback is set.
    if (! isEnabled() || ! (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::F2Key)))
        return false;

    if (onActivate)
        onActivate();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> DeviceProfileOverlay::SoundNameLabel::createAccessibilityHandler()
{
    // The button role lets assistive tools offer a press action that does the same as a click. The
    // enabled state is read when the action runs, since it can change after the handler is made.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button,
                                                         juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this]
                                                         {
                                                             if (isEnabled() && onActivate)
                                                                 onActivate();
                                                         }));
}

//==============================================================================
DeviceProfileOverlay::SoundCard::SoundCard()
{
    // The card is only a background: the name and buttons are siblings laid over it and take their
    // own clicks, while the mouse passes through the card to what lies behind.
    setInterceptsMouseClicks (false, false);
}

void DeviceProfileOverlay::SoundCard::paint (juce::Graphics& g)
{
    // The clip only affects later drawing, so it must stay ahead of the fill and outline.
    ostrel::clipToViewportVisibleArea (g, *this, 4.0f);

    const auto c = findColour (juce::Label::textColourId);
    const auto bounds = outlineBounds (*this);
    g.setColour (hovered ? OverlayLook::get (Role::mantle).interpolatedWith (c, 0.16f) : OverlayLook::get (Role::mantle));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (hovered ? c : OverlayLook::get (Role::surface2));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}
