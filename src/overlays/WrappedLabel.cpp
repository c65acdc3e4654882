/*
 * Wraps and measures the label's text in one routine that both the height query and the painting
 * go through, so the lines drawn are the lines that were measured.
 */
#include "overlays/WrappedLabel.h"

#include <cmath>

namespace
{
    constexpr float lineGap = 2.0f;
}

WrappedLabel::WrappedLabel (int minimumHeightToUse) : minimumHeight (minimumHeightToUse)
{
}

float WrappedLabel::arrange (juce::GlyphArrangement& glyphs, float width) const
{
    const auto text = getText();

    if (text.isEmpty())
        return 0.0f;

    // GlyphArrangement rather than TextLayout: TextLayout never breaks inside a word, so a
    // long name without blanks would run past the edge
    const auto textFont = getFont();
    // The width is at least 1, since the borders can take more than the label has.
    glyphs.addJustifiedText (textFont, text, 0.0f, textFont.getAscent(), juce::jmax (width, 1.0f), juce::Justification::left, lineGap);
    return glyphs.getBoundingBox (0, -1, true).getBottom();
}

int WrappedLabel::heightFor (int width) const
{
    const auto edges = getBorderSize();
    juce::GlyphArrangement glyphs;
    const auto textHeight = arrange (glyphs, (float) (width - edges.getLeftAndRight()));
    // Rounded up to whole pixels: 33.2 of text and 10 of borders give 44.
    return juce::jmax (minimumHeight, (int) std::ceil (textHeight) + edges.getTopAndBottom());
}

void WrappedLabel::paint (juce::Graphics& g)
{
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    const auto textHeight = arrange (glyphs, area.getWidth());

    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    // Half the spare height goes above: 18 of text in 30 starts 6 down.
    glyphs.draw (g, juce::AffineTransform::translation (area.getX(), area.getY() + juce::jmax (0.0f, (area.getHeight() - textHeight) * 0.5f)));
}
