/*
 * Lays out and paints three pieces of text on one baseline, each in its own font, the second and
 * third placed by the measured widths before them. makeBrandFonts derives the fonts from the
 * height and positionsFor turns them into x positions; measuring and painting both go through
 * these two, so the reported width follows the drawn layout.
 */
#include "editor/BrandTitlePainter.h"

#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

namespace
{
    const juce::String makerWord ("OSTREL"), separatorText ("//");

    struct Positions
    {
        float separatorX, productX;
    };

    Positions positionsFor (const BrandFonts& fonts)
    {
        // Rounded here because drawSingleLineText takes whole x positions: the casts in
        // paintBrandTitle then lose nothing.
        const auto separatorX = (float) juce::roundToInt (fonts.maker.getStringWidthFloat (makerWord) + fonts.product.getHeight() * 0.04f);
        const auto productX = (float) juce::roundToInt (separatorX + fonts.separator.getStringWidthFloat (separatorText)
                                                        + fonts.product.getHeight() * 0.36f);
        return { separatorX, productX };
    }
}

BrandFonts makeBrandFonts (float height)
{
    // A height of 40 gives s = 28.8 and font heights of about 19.0, 27.4 and 28.8.
    const float s = juce::jmax (height * 0.72f, 8.0f);
    return { EmbeddedFonts::font (s * 0.66f, true).withExtraKerningFactor (0.3f),
             EmbeddedFonts::font (s * 0.95f),
             EmbeddedFonts::font (s, true) };
}

float brandTitleWidth (float height, const juce::String& productName)
{
    const auto fonts = makeBrandFonts (height);
    return positionsFor (fonts).productX + fonts.product.getStringWidthFloat (productName);
}

void paintBrandTitle (juce::Graphics& g, ostrel::BrandTitle& title)
{
    using namespace ostrel::theme;
    const auto& t = current();
    const auto fonts = makeBrandFonts ((float) title.getHeight());
    const auto background = t.get (title.backgroundRole);

    const auto c1 = ensureContrast (t.sky, background, 3.0f);
    const auto c2 = ensureContrast (t.blue, background, 3.0f);
    const auto c3 = ensureContrast (t.mauve, background, 3.0f);
    const auto c4 = ensureContrast (t.accent, background, 3.0f);

    // Centres the product font's ascent and descent: height 40, ascent 22 and descent 6 give a
    // baseline of 28, with 6 free above and below.
    const float baseline = (fonts.product.getAscent() + (float) title.getHeight() - fonts.product.getDescent()) / 2.0f;
    const auto [separatorX, productX] = positionsFor (fonts);

    juce::GlyphArrangement maker;
    maker.addLineOfText (fonts.maker, makerWord, 0.0f, baseline);
    juce::Path makerPath;
    maker.createPath (makerPath);
    // The word is filled as a path so that the gradient can span exactly the bounds of its
    // letters.
    const auto bounds = makerPath.getBounds();
    juce::ColourGradient gradient (c1, bounds.getTopLeft(), c3, bounds.getBottomRight(), false);
    gradient.addColour (0.5, c2);
    g.setGradientFill (gradient);
    g.fillPath (makerPath);

    g.setColour (c4);
    g.setFont (fonts.separator);
    g.drawSingleLineText (separatorText, (int) separatorX, juce::roundToInt (baseline));

    g.setColour (t.text);
    g.setFont (fonts.product);
    g.drawSingleLineText (title.productName, (int) productX, juce::roundToInt (baseline));
}
