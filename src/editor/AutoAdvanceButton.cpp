/*
 * Draws a toggle from the active theme's colours: a rounded fill, a border, a dot at the left and
 * the caption beside it. fillColour and textColour depend on nothing but the state passed in and
 * the theme, and paintButton passes the same state to both, so the text is fitted to the fill it
 * is painted on. The disabled look is added in paintButton alone, which fades the fill and the
 * caption.
 */
#include "editor/AutoAdvanceButton.h"

#include <algorithm>

#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

namespace
{
    /** c blended toward the theme's text, keeping c's own alpha. */
    juce::Colour towardText (juce::Colour c, float amount)
    {
        return c.interpolatedWith (ostrel::theme::current().text.withAlpha (c.getFloatAlpha()), amount);
    }

    /** Bold at the wanted height, smaller when the embedded font would not fit the width
        (it runs wider than the narrow UI fonts the button was drawn for). */
    juce::Font fittedFont (const juce::String& text, float height, float width)
    {
        // Shrinks in steps of half a unit: 14 that is too wide tries 13.5, then 13. The loop ends
        // once the height is 9 or less, even if the text is still too wide.
        auto font = EmbeddedFonts::font (height, true);
        while (font.getHeight() > 9.0f && font.getStringWidthFloat (text) > width)
            font = EmbeddedFonts::font (font.getHeight() - 0.5f, true);
        return font;
    }

    juce::Colour onFill()
    {
        const auto& p = ostrel::theme::current();
        return p.surface1.interpolatedWith (p.surface2, 0.28f);
    }
}

AutoAdvanceButton::AutoAdvanceButton()
    : juce::TextButton ("Auto-Advance")
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour AutoAdvanceButton::fillColour (bool on, bool highlighted, bool down)
{
    const auto& p = ostrel::theme::current();
    const bool native = ostrel::theme::isNativeFamily();
    juce::Colour fill;

    // While on, the hover flag is not looked at; pressing is what still changes the fill.
    if (on)
        fill = onFill();
    else if (! highlighted)
        fill = native ? p.surface1 : p.surface1.interpolatedWith (p.accent, 0.06f);
    else
        fill = towardText (native ? p.surface1 : p.surface1.interpolatedWith (p.accent, 0.1f), 0.08f);

    return down ? towardText (fill, 0.16f) : fill;
}

juce::Colour AutoAdvanceButton::textColour (bool on, bool highlighted, bool down)
{
    const auto& p = ostrel::theme::current();
    const auto onAccent = ostrel::theme::readableTextColour (p.accent);

    auto text = on ? onAccent.interpolatedWith (p.text, 0.52f) : p.subtext1.interpolatedWith (onAccent, 0.4f);
    // The text is fitted to the state's resting fill first, and the result is then fitted to the
    // fill that hover and press give. At rest the two fills are the same.
    text = ostrel::theme::ensureContrast (text, on ? onFill() : fillColour (false, false, false), 4.5f);
    return ostrel::theme::ensureContrast (text, fillColour (on, highlighted, down), ostrel::theme::isCatppuccinMocha() ? 3.5f : 4.5f);
}

void AutoAdvanceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = ostrel::theme::current();
    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    const auto fill = fillColour (on, highlighted, down);

    g.setColour (fill.withMultipliedAlpha (enabled ? 1.0f : 0.48f));
    g.fillRoundedRectangle (b, 4.0f);

    if (on)
    {
        g.setColour (p.accent.withAlpha (0.74f));
        g.drawRoundedRectangle (b, 4.0f, 1.1f);
    }
    else
    {
        g.setColour (p.surface2.withAlpha (0.7f));
        g.drawRoundedRectangle (b, 4.0f, 1.0f);
    }

    const juce::Rectangle<float> dot (10.0f, b.getCentreY() - 4.0f, 8.0f, 8.0f);
    if (on)
    {
        g.setColour (p.accent);
        g.fillEllipse (dot);
    }
    else
    {
        const auto ring = ostrel::theme::current().isDark ? p.subtext1.withAlpha (0.6f)
                                                          : ostrel::theme::ensureContrast (p.subtext1, fill.withAlpha (1.0f), 3.25f);
        g.setColour (ring);
        g.drawEllipse (dot, 1.0f);
    }

    const int w = getWidth(), h = getHeight();
    // Keeps 8 pixels free at each side and up to 14 more at the left for the dot. A width of 100
    // gives inner 84 and m 14, so the text runs from 22 to 92, clear of the dot that ends at 18. A
    // width of 20 gives 4 for both, which leaves the text no room.
    const int inner = std::max (w - 16, 0);
    const int m = std::min (inner, 14);
    g.setColour (textColour (on, highlighted, down).withMultipliedAlpha (enabled ? 1.0f : 0.45f));
    g.setFont (fittedFont (getButtonText(), std::min ((float) h * 0.58f, 14.0f), (float) (inner - m)));
    g.drawText (getButtonText(), 8 + m, 0, inner - m, h, juce::Justification::centred, false);
}
