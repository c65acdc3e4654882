/*
 * Holds the dark and light palettes and derives readable colours from them. One flag picks the
 * palette, and the functions that need theme colours ask for it at each call, so a switch shows at
 * the next paint. The contrast functions build on each other: channels are made linear, weighted
 * into luminance, compared as a ratio, and colours are then moved toward white or black until the
 * ratio is met. Button tints use the same ratio to keep their text legible.
 */
#include "editor/EditorTheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace EditorTheme
{

namespace
{
    // The high byte sets full alpha; without it the colour would be transparent.
    juce::Colour rgb (uint32_t value)   { return juce::Colour (0xff000000u | value); }

    // The values fill Palette's members by position, so they must stay in the order in which the
    // struct declares them. Two swapped entries would still compile.
    const Palette mocha {
        rgb (0xF5E0DC), rgb (0xF2CDCD), rgb (0xF5C2E7), rgb (0xCBA6F7), rgb (0xF38BA8), rgb (0xEBA0AC),
        rgb (0xFAB387), rgb (0xF9E2AF), rgb (0xA6E3A1), rgb (0x94E2D5), rgb (0x89DCEB), rgb (0x74C7EC),
        rgb (0x89B4FA), rgb (0xB4BEFE), rgb (0xCDD6F4), rgb (0xBAC2DE), rgb (0xA6ADC8), rgb (0x9399B2),
        rgb (0x7F849C), rgb (0x6C7086), rgb (0x585B70), rgb (0x45475A), rgb (0x313244), rgb (0x1E1E2E),
        rgb (0x181825), rgb (0x11111B)
    };

    const Palette latte {
        rgb (0xDC8A78), rgb (0xDD7878), rgb (0xEA76CB), rgb (0x8839EF), rgb (0xD20F39), rgb (0xE64553),
        rgb (0xFE640B), rgb (0xDF8E1D), rgb (0x40A02B), rgb (0x179299), rgb (0x04A5E5), rgb (0x209FB5),
        rgb (0x1E66F5), rgb (0x7287FD), rgb (0x4C4F69), rgb (0x5C5F77), rgb (0x6C6F85), rgb (0x7C7F93),
        rgb (0x8C8FA1), rgb (0x9CA0B0), rgb (0xACB0BE), rgb (0xBCC0CC), rgb (0xF6F8FC), rgb (0xEFF1F5),
        rgb (0xE6E9EF), rgb (0xDCE0E8)
    };

    // Shared by the whole editor. A palette reference taken before a switch keeps pointing at the
    // old table, so fetch it again rather than storing it.
    bool dark = true;

    // Undoes the sRGB curve for one channel. Channels 0 to 10 take the straight part (10 / 255 is
    // 0.0392) and 11 upward the power part; 255 gives 1.0.
    double linear (uint8_t channel)
    {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    }

    double luminance (juce::Colour c)
    {
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    // Converts to CIE Lab, where distances follow perceived difference better than in RGB. X and Z
    // are divided by the white point, so white comes out near 100, 0, 0.
    std::array<double, 3> lab (juce::Colour c)
    {
        const double r = linear (c.getRed()), g = linear (c.getGreen()), b = linear (c.getBlue());
        const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
        // The straight line near zero replaces the cube root, whose slope grows without limit
        // there.
        const auto f = [] (double t) { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; };
        return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
    }
}

const Palette& palette()            { return dark ? mocha : latte; }
bool isDark()                       { return dark; }
juce::String variantId()            { return dark ? "catppuccin-mocha" : "catppuccin-latte"; }
juce::Colour accent()               { return palette().teal; }
void setDark (bool shouldBeDark)    { dark = shouldBeDark; }

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, double target)
{
    // The 0.015 tolerance lets a target of 4.5 accept 4.485, so a colour that misses by rounding
    // is left alone.
    if (contrastRatio (colour, background) >= target - 0.015)
        return colour;

    const auto white = juce::Colours::white, black = juce::Colours::black;
    // The end point is whichever of white and black stands out more from the background, with the
    // colour's own alpha so that a faded colour stays as faded.
    const auto extreme = (contrastRatio (white, background) >= contrastRatio (black, background) ? white : black)
                             .withAlpha (colour.getFloatAlpha());
    auto candidate = colour;

    // Each step blends from the original colour, 2.5 percent further each time, so step 10 is 25
    // percent and step 40 is the end point itself. When the target is out of reach, that end point
    // is what the caller gets.
    for (int i = 1; i <= 40; ++i)
    {
        if (contrastRatio (candidate, background) >= target - 0.015)
            break;
        candidate = colour.interpolatedWith (extreme, (float) i * 0.025f);
    }

    return candidate;
}

// Prefers the palette's own base, then its text colour, and mixes a new colour only when neither
// reaches the ratio on this fill.
juce::Colour contrastingForeground (juce::Colour fill, double minimumRatio)
{
    const auto& p = palette();

    if (contrastRatio (p.base, fill) >= minimumRatio)
        return p.base;
    if (contrastRatio (p.text, fill) >= minimumRatio)
        return p.text;

    // The roles swap with the theme: text is the lighter of the two in the dark palette and the
    // darker in the light one.
    const bool textIsLighter = luminance (p.text) >= luminance (p.base);
    const auto lighter = textIsLighter ? p.text : p.base;
    const auto darker = textIsLighter ? p.base : p.text;

    const auto step = [&] (juce::Colour from, juce::Colour toward)
    {
        auto candidate = from;
        // At most five steps of 20 percent, the fifth being pure white or black. The ratio can
        // still be missed then, so the better of the two results is returned.
        for (int i = 1; i <= 5 && contrastRatio (candidate, fill) < minimumRatio; ++i)
            candidate = from.interpolatedWith (toward, (float) i * 0.2f);
        return candidate;
    };

    const auto light = step (lighter, juce::Colours::white);
    const auto darkResult = step (darker, juce::Colours::black);
    return contrastRatio (light, fill) >= contrastRatio (darkResult, fill) ? light : darkResult;
}

juce::Colour readableTextColour (juce::Colour colour)
{
    const auto& p = palette();
    // Picks the background on which the colour is harder to read and corrects for that one.
    const auto background = contrastRatio (colour, p.surface0) < contrastRatio (colour, p.base) ? p.surface0 : p.base;
    return ensureContrast (colour, background, 4.5);
}

juce::Colour accentTextColour()
{
    return ensureContrast (readableTextColour (accent()), palette().surface1, 4.5);
}

juce::Colour highlightColour()
{
    return palette().lavender;
}

float colourDistance (juce::Colour a, juce::Colour b)
{
    const auto x = lab (a), y = lab (b);
    return (float) std::sqrt ((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

// With strict set, a tint that would hurt the foreground's legibility is turned the other way.
// This guard applies only outside the dark variant, to an opaque fill with a visible foreground.
juce::Colour tintTowardText (juce::Colour fill, juce::Colour foreground, float amount, bool strict)
{
    const auto tinted = fill.interpolatedWith (palette().text.withAlpha (fill.getFloatAlpha()), amount);
    const bool protect = strict && variantId() != "catppuccin-mocha" && fill.isOpaque() && ! foreground.isTransparent();

    if (! protect)
        return tinted;

    // 4.485 is 4.5 less the tolerance used in ensureContrast; a pure white foreground is held to
    // 3.0 only.
    const double limit = foreground != juce::Colours::white ? 4.485 : 3.0;

    // Both tests are needed: a fill whose contrast was already low is left to the normal tint
    // unless the tint makes it worse. The replacement moves away from the foreground, toward black
    // under a lighter one.
    if (contrastRatio (foreground, tinted) < limit && contrastRatio (foreground, tinted) < contrastRatio (foreground, fill))
        return fill.interpolatedWith (luminance (foreground) > luminance (fill) ? juce::Colours::black : juce::Colours::white, amount);

    return tinted;
}

juce::Colour buttonStateColour (juce::Colour fill, bool on, bool highlighted, bool down, juce::Colour onText)
{
    const bool protect = on && ! onText.isTransparent();
    const auto tint = [] (juce::Colour c, float k) { return c.interpolatedWith (palette().text.withAlpha (c.getFloatAlpha()), k); };

    if (highlighted)
        fill = protect ? tintTowardText (fill, onText, 0.12f, false) : tint (fill, on ? 0.12f : 0.08f);
    // Applied on top of the hover tint. A button that is on, hovered and pressed keeps 0.88 * 0.84
    // = 0.74 of its fill, so about 26 percent is text colour.
    if (down)
        fill = protect ? tintTowardText (fill, onText, 0.16f, false) : tint (fill, 0.16f);

    return fill;
}

juce::Colour subtleOverlay (bool strong)
{
    return (isDark() ? palette().text : palette().base).withAlpha (strong ? 0.14f : 0.07f);
}

juce::Colour readableOnButtonStates (juce::Colour fill)
{
    // The foreground is chosen for the resting fill, then corrected against the 16 percent press
    // tint, which brings the fill closer to the text colour.
    return ensureContrast (contrastingForeground (fill, 4.5), tintTowardText (fill, palette().text, 0.16f, false), 4.5);
}

void applyPaletteToLookAndFeel (juce::LookAndFeel& lf)
{
    // The colours are copied into the look-and-feel, so this has to be called again after setDark.
    const auto& p = palette();
    lf.setColour (juce::TextButton::buttonColourId, p.surface0);
    lf.setColour (juce::TextButton::buttonOnColourId, p.surface1);
    lf.setColour (juce::TextButton::textColourOffId, p.text);
    lf.setColour (juce::TextButton::textColourOnId, p.text);
    lf.setColour (juce::ComboBox::backgroundColourId, p.surface1);
    lf.setColour (juce::ComboBox::outlineColourId, p.surface2);
    lf.setColour (juce::ComboBox::textColourId, p.text);
    lf.setColour (juce::ComboBox::arrowColourId, p.subtext0);
    lf.setColour (juce::PopupMenu::backgroundColourId, p.mantle);
    lf.setColour (juce::PopupMenu::textColourId, p.text);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.surface1);
    lf.setColour (juce::PopupMenu::highlightedTextColourId, p.text);
    lf.setColour (juce::Label::textColourId, p.text);
    lf.setColour (juce::TextEditor::backgroundColourId, p.mantle);
    lf.setColour (juce::TextEditor::textColourId, p.text);
    lf.setColour (juce::TextEditor::outlineColourId, p.overlay2);
    lf.setColour (juce::Slider::rotarySliderFillColourId, accent());
    lf.setColour (juce::Slider::rotarySliderOutlineColourId, p.surface2);
    lf.setColour (juce::Slider::thumbColourId, accent());
    lf.setColour (juce::BubbleComponent::backgroundColourId, p.base);
    lf.setColour (juce::BubbleComponent::outlineColourId, p.overlay2);
    lf.setColour (juce::TooltipWindow::backgroundColourId, p.mantle);
    lf.setColour (juce::TooltipWindow::textColourId, p.text);
    lf.setColour (juce::ResizableWindow::backgroundColourId, p.base);
    lf.setColour (juce::ScrollBar::thumbColourId, p.overlay0);
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&lf))
        v4->setColourScheme ({ p.base, p.mantle, p.surface0, p.surface2, p.text, p.surface1, p.text, p.surface1, p.text });
}

} // namespace EditorTheme
