/*
 * Measures contrast between colours and searches for variants that reach a wanted ratio, blending
 * in small steps toward black or white. tintTowardText, buttonStateColour and subtleOverlay
 * produce the fills of hovered, pressed and sheened controls; the text colour functions rebuild
 * such fills and search against all of them at once. Tint amounts therefore recur in several
 * functions and must change together. Theme colours are read from current() at each call, so a
 * result kept across a theme change is out of date.
 */
#include "kit/theme/Contrast.h"

#include "kit/theme/Theme.h"

#include <cmath>

namespace ostrel::theme
{

namespace
{

constexpr float tolerance = 0.015f;
const juce::Colour white { 0xffffffff };
const juce::Colour black { 0xff000000 };

/** Blends are always taken from the input colour, never from the previous step. */
juce::Colour blend (juce::Colour from, juce::Colour toward, float amount)
{
    return from.interpolatedWith (toward, amount);
}

/** Blend toward the theme's text colour, given the colour's own alpha. */
juce::Colour tint (juce::Colour colour, float amount)
{
    // The text colour takes on the fill's alpha, so tinting does not make a translucent fill more
    // opaque.
    return blend (colour, current().text.withAlpha (colour.getAlpha()), amount);
}

/** over placed on top of under. */
juce::Colour over (juce::Colour under, juce::Colour top)
{
    return under.overlaidWith (top);
}

// Undoes the sRGB transfer curve for one component. The two thresholds callers pass choose the
// same branch for every 8-bit value, as none lies between them: 10/255 is 0.0392 and 11/255 is
// 0.0431.
double linearised (juce::uint8 component, double threshold)
{
    const auto v = component / 255.0;
    return v <= threshold ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

float worstRatio (juce::Colour colour, const juce::Colour* backgrounds, size_t count)
{
    // 21 is the highest possible ratio, so an empty list counts as met and the colour comes back
    // unchanged.
    float worst = 21.0f;

    for (size_t i = 0; i < count; ++i)
        worst = std::min (worst, contrastRatio (colour, backgrounds[i]));

    return worst;
}

juce::Colour ensureContrastAgainst (juce::Colour colour, const juce::Colour* backgrounds, size_t count, float target)
{
    auto bestRatio = worstRatio (colour, backgrounds, count);

    if (bestRatio >= target - tolerance)
        return colour;

    auto best = colour;

    // Forty steps of 0.025 end at the pure extreme.
    for (int i = 1; i <= 40; ++i)
    {
        // Both directions are tried at each strength, since the backgrounds may lie on either side
        // of the colour. The smallest passing change wins, and black wins when both pass at the
        // same step.
        for (const auto extreme : { black, white })
        {
            const auto candidate = blend (colour, extreme.withAlpha (colour.getAlpha()), (float) i * 0.025f);
            const auto ratio = worstRatio (candidate, backgrounds, count);

            if (ratio >= target - tolerance)
                return candidate;

            if (ratio > bestRatio)
            {
                best = candidate;
                bestRatio = ratio;
            }
        }
    }

    return best;
}

juce::Colour sheenColour()
{
    const auto& theme = current();
    return theme.isDark ? theme.text : theme.base;
}

} // namespace

float relativeLuminance (juce::Colour colour)
{
    constexpr double threshold = 0.03928;
    // The weights add up to 1, so white gives 1 and black gives 0.
    return (float) (0.2126 * linearised (colour.getRed(), threshold)
                  + 0.7152 * linearised (colour.getGreen(), threshold)
                  + 0.0722 * linearised (colour.getBlue(), threshold));
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a);
    const auto lb = relativeLuminance (b);
    // Ordering by luminance makes the arguments interchangeable. White and black give 1.05 / 0.05
    // = 21.
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float target)
{
    const auto meets = [&] (juce::Colour c) { return contrastRatio (c, background) >= target - tolerance; };

    if (meets (colour))
        return colour;

    // The direction is fixed once, from the background alone, unlike the search over several
    // backgrounds.
    const auto extreme = (contrastRatio (white, background) >= contrastRatio (black, background) ? white : black)
                             .withAlpha (colour.getAlpha());
    auto candidate = colour;

    for (int i = 1; i <= 40; ++i)
    {
        // Tests the candidate of the previous round, so the last blend, the pure extreme, is
        // returned without a test.
        if (meets (candidate))
            break;

        candidate = blend (colour, extreme, (float) i * 0.025f);
    }

    return candidate;
}

juce::Colour readableTextColour (juce::Colour colour)
{
    const auto& theme = current();
    // Only the surface on which the colour reads worse goes into the search; a tie picks base.
    const auto against = contrastRatio (colour, theme.surface0) < contrastRatio (colour, theme.base) ? theme.surface0 : theme.base;
    return ensureContrast (colour, against, 4.5f);
}

juce::Colour ensureContrastAgainstAll (juce::Colour colour, std::initializer_list<juce::Colour> backgrounds, float target)
{
    return ensureContrastAgainst (colour, backgrounds.begin(), backgrounds.size(), target);
}

juce::Colour ensureContrastAgainstAll (juce::Colour colour, const juce::Array<juce::Colour>& backgrounds, float target)
{
    return ensureContrastAgainst (colour, backgrounds.begin(), (size_t) backgrounds.size(), target);
}

juce::Colour contrastingForeground (juce::Colour fill, float minimumRatio)
{
    const auto& theme = current();

    // White is accepted here from 3.0 whatever minimumRatio says, so callers in native families
    // may get less than they asked for.
    if (isNativeFamily() && contrastRatio (white, fill) >= 3.0f)
        return white;

    if (contrastRatio (theme.base, fill) >= minimumRatio)
        return theme.base;

    if (contrastRatio (theme.text, fill) >= minimumRatio)
        return theme.text;

    // Neither theme colour was enough, so the lighter one is pushed toward white and the darker
    // toward black, each in up to five steps of 20 %.
    const bool textIsLighter = relativeLuminance (theme.text) >= relativeLuminance (theme.base);
    const auto lighter = textIsLighter ? theme.text : theme.base;
    const auto darker = textIsLighter ? theme.base : theme.text;

    const auto step = [&] (juce::Colour start, juce::Colour extreme)
    {
        auto candidate = start;

        for (int i = 1; i <= 5; ++i)
        {
            if (contrastRatio (candidate, fill) >= minimumRatio)
                break;

            candidate = blend (start, extreme.withAlpha (start.getAlpha()), (float) i * 0.2f);
        }

        return candidate;
    };

    const auto lighterResult = step (lighter, white);
    const auto darkerResult = step (darker, black);
    // The higher ratio wins, even if the other result also passes with a smaller change; a tie
    // goes to the lighter one.
    return contrastRatio (lighterResult, fill) >= contrastRatio (darkerResult, fill) ? lighterResult : darkerResult;
}

juce::Colour tintTowardText (juce::Colour fill, juce::Colour foreground, float amount, bool strict)
{
    const auto tinted = tint (fill, amount);
    const bool strictApplies = strict && ! isCatppuccinMocha();
    // Luminance ignores alpha, so the ratios below mean little for a translucent fill or an
    // invisible foreground.
    const bool protect = (isNativeFamily() || strictApplies) && fill.isOpaque() && ! foreground.isTransparent();

    if (! protect)
        return tinted;

    // White text, and every non-strict call, only needs 3.0.
    const float limit = (strictApplies && foreground != white) ? 4.485f : 3.0f;
    const auto tintedRatio = contrastRatio (foreground, tinted);

    // Both conditions must hold. With a limit of 4.485 and 5.0 on the plain fill, a tint giving
    // 4.6 stays, while one giving 4.2 is replaced.
    if (tintedRatio < limit && tintedRatio < contrastRatio (foreground, fill))
    {
        // Moves the fill away from the foreground by the same amount, so the state still shows:
        // lighter text darkens the fill, other text lightens it.
        const auto extreme = relativeLuminance (foreground) > relativeLuminance (fill) ? black : white;
        return blend (fill, extreme.withAlpha (fill.getAlpha()), amount);
    }

    return tinted;
}

juce::Colour buttonStateColour (juce::Colour fill, bool isOn, bool isHighlighted, bool isDown, juce::Colour onText)
{
    const bool protect = isOn && ! onText.isTransparent();

    // Pressing builds on the hovered fill. With plain tints, 0.12 and then 0.16 move an "on"
    // button about 26 % toward the text colour (1 - 0.88 * 0.84).
    if (isHighlighted)
        fill = protect ? tintTowardText (fill, onText, 0.12f, true) : tint (fill, isOn ? 0.12f : 0.08f);

    if (isDown)
        fill = protect ? tintTowardText (fill, onText, 0.16f, true) : tint (fill, 0.16f);

    return fill;
}

juce::Colour subtleOverlay (bool strong, juce::Colour fill, juce::Colour foreground)
{
    float alpha = strong ? 0.14f : 0.07f;
    const auto colour = sheenColour();

    if (strong && ! foreground.isTransparent() && fill.isOpaque() && ! isCatppuccinMocha())
    {
        const auto highlighted = tintTowardText (fill, foreground, 0.12f, true);
        // The four fills the sheen can lie on: plain, pressed, hovered, and pressed while hovered.
        const juce::Colour states[] = { fill, tintTowardText (fill, foreground, 0.16f, true),
                                        highlighted, tintTowardText (highlighted, foreground, 0.16f, true) };

        const auto readableEverywhere = [&]
        {
            for (const auto state : states)
                if (contrastRatio (foreground, over (state, colour.withAlpha (alpha))) < 4.485f)
                    return false;

            return true;
        };

        // Thins the sheen from 0.14 in steps of 0.02 until the text reads on all four. If it fails
        // even without a sheen, the result is fully transparent.
        while (alpha > 0.0f && ! readableEverywhere())
            alpha = std::max (alpha - 0.02f, 0.0f);
    }

    return colour.withAlpha (alpha);
}

juce::Colour readableOnButtonStates (juce::Colour fill)
{
    const auto foreground = contrastingForeground (fill, 4.5f);

    // This white may have been accepted at only 3.0; the 4.5 search below could replace it.
    if (isNativeFamily() && foreground == white)
        return foreground;

    // A transparent foreground skips the thinning, so the text is tested against the full 0.14
    // sheen.
    const auto sheen = subtleOverlay (true, juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    const auto hover = tintTowardText (fill, foreground, 0.12f, true);
    const auto pressed = tintTowardText (fill, foreground, 0.16f, true);
    const auto onState = buttonStateColour (fill, true, true, true, foreground);

    return ensureContrastAgainstAll (foreground, { fill, hover, pressed, onState,
                                                   over (fill, sheen), over (hover, sheen), over (pressed, sheen), over (onState, sheen) },
                                     4.5f);
}

juce::Colour accentTextColour()
{
    const auto& theme = current();
    const auto colour = readableTextColour (theme.accent);

    // Here the check against base and surface0 is enough; the hover states below are not searched.
    if (isCatppuccinMocha())
        return colour;

    const auto s = theme.surface0;
    const auto sheen = sheenColour().withAlpha (0.07f);
    // h1, h2 and h3 are surface0 hovered, pressed, and both, with the amounts buttonStateColour
    // uses for a button that is off.
    const auto h1 = tint (s, 0.08f);
    const auto h2 = tint (s, 0.16f);
    const auto h3 = tint (h1, 0.16f);
    // Differs from h1 only in native families, where the tint may turn away from the text.
    const auto t1 = tintTowardText (s, colour, 0.08f, false);

    return ensureContrastAgainstAll (colour, { s, t1, tintTowardText (s, colour, 0.16f, false), tintTowardText (t1, colour, 0.16f, false),
                                               theme.surface1, tint (s, 0.06f), over (s, sheen), h1, over (h1, sheen), h2, over (h2, sheen),
                                               h3, over (h3, sheen) },
                                     4.5f);
}

juce::Colour focusRingColour()
{
    const auto background = tint (current().surface1, 0.16f);
    // The opaque ring aims at 3.5, above the 3.25 (3.0 + 0.25) that the next call looks for, which
    // leaves room for some transparency.
    const auto ring = ensureContrast (current().accent, background, 3.5f);
    return alphaForVisibleOverlay (ring, background, 0.85f, 3.0f);
}

juce::Colour alphaForVisibleOverlay (juce::Colour colour, juce::Colour background, float alpha, float minimumRatio)
{
    while (alpha < 1.0f)
    {
        // Measures the colour as it looks once laid over the background. If no step passes, alpha
        // ends at 1 and the opaque colour is returned whatever its ratio.
        if (contrastRatio (over (background, colour.withAlpha (std::max (alpha, 0.0f))), background) >= minimumRatio + 0.25f)
            break;

        alpha = std::min (alpha + 0.02f, 1.0f);
    }

    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

juce::Colour ensureContrastOnSelection (juce::Colour colour)
{
    const auto& theme = current();
    auto result = ensureContrast (colour, theme.mantle, 3.0f);

    // Targets 3.0, 3.1, ... 9.9 from a counter: adding 0.1 up need not land on 10.
    for (int k = 0; k < 70; ++k)
    {
        // The selection contains the text colour twice, at 13 % and 18 %, so each new text colour
        // shifts its own background and must be tested again.
        const auto selection = over (over (over (theme.mantle, result.withAlpha (0.13f)), theme.accent.withAlpha (0.16f)),
                                     result.withAlpha (0.18f));

        if (contrastRatio (result, selection) >= 2.985f)
            return result;

        // Starts again from the input colour, so rounds do not pile up; only the target rises. The
        // result of the last round is returned untested.
        result = ensureContrast (colour, selection, 3.0f + 0.1f * (float) k);
    }

    return result;
}

juce::Colour selectedRowTextColour (bool active)
{
    const auto& theme = current();
    // The inactive row lies on surface1, so its text is first fitted to that.
    const auto foreground = active ? theme.text : ensureContrast (theme.text, theme.surface1, 4.5f);

    if (isCatppuccinMocha())
        return foreground;

    const auto row = over (theme.mantle, active ? theme.mauve.withAlpha (0.12f) : theme.surface1);
    const auto rowHover = over (row, theme.mauve.withAlpha (0.08f));
    const auto mark = theme.accent.withAlpha (0.14f);

    // Covers the row with and without hover, each with and without the 14 % accent mark.
    return ensureContrastAgainstAll (foreground, { row, rowHover, over (row, mark), over (rowHover, mark) }, 4.5f);
}

std::array<double, 3> srgbToLab (juce::Colour colour)
{
    constexpr double threshold = 0.04045;
    const auto r = linearised (colour.getRed(), threshold);
    const auto g = linearised (colour.getGreen(), threshold);
    const auto b = linearised (colour.getBlue(), threshold);

    // Divided by the D65 white point, so white gives x, y and z of about 1 and thus L near 100,
    // with a and b near 0.
    const auto x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const auto y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;

    // The straight part avoids the cube root's steep slope near zero and meets it at about 0.207.
    // For black it gives 16/116, which makes L exactly 0.
    const auto f = [] (double t) { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; };

    return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
}

float colourDistance (juce::Colour a, juce::Colour b)
{
    const auto la = srgbToLab (a);
    const auto lb = srgbToLab (b);
    // Straight-line distance in Lab; black to white is about 100.
    return (float) std::sqrt ((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) + (la[2] - lb[2]) * (la[2] - lb[2]));
}

} // namespace ostrel::theme
