#pragma once

#include <array>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace ostrel
{

/** An embedded typeface that draws the characters it lacks (Japanese, emoji...) with an
    installed font that has them: JUCE 7 on Linux would draw its missing-glyph box instead.

    Text made only of characters the embedded face holds (found from its character map,
    once) goes straight to that face: the same widths, glyphs and pixels as the face alone.
    Only other text takes the mixed path, where each missing character is drawn by the
    installed font fontconfig ranks best for it, at the embedded face's size and on its
    baseline. Characters no installed font holds keep the embedded face's box.

    Characters: JUCE's strings hold whole code points, so characters beyond the Basic
    Multilingual Plane are one character each; a pair of surrogates that arrived as two
    characters (JSON escapes "\ud83e\udd41") is drawn as the one character it encodes,
    its second half as nothing. Variation selectors and joiners draw nothing when the
    embedded face lacks them.

    Glyph numbers: the embedded face's (its characters) below 2^21; a fallback font's glyph
    g from slot s as ((s + 1) << 21) | g.

    Thread: any, as JUCE's own typefaces.
*/
class FallbackTypeface : public juce::Typeface
{
public:
    /** primary is the typeface read from fontData (size bytes); bold prefers bold fallbacks. */
    FallbackTypeface (juce::Typeface::Ptr primary, const void* fontData, size_t size, bool bold);
    ~FallbackTypeface() override;

    /** True when the embedded face holds every character of text (control characters count
        as held): such text is measured and drawn by that face alone. */
    bool primaryCovers (const juce::String& text) const noexcept;
    bool primaryCovers (juce::juce_wchar character) const noexcept;

    float getAscent() const override                { return primary->getAscent(); }
    float getDescent() const override               { return primary->getDescent(); }
    float getHeightToPointsFactor() const override  { return primary->getHeightToPointsFactor(); }
    bool isHinted() const override                  { return primary->isHinted(); }

    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    struct Fallback
    {
        juce::Typeface::Ptr face;
        int slot = -1;
        float scale = 1.0f;   // the fallback's units to the embedded face's
    };

    bool inRanges (juce::juce_wchar character) const noexcept;
    Fallback fallbackFor (juce::juce_wchar character) const;
    /** A fallback glyph's outline in the embedded face's units. */
    bool fallbackOutline (int glyphNumber, juce::Path& path) const;

    juce::Typeface::Ptr primary;
    std::vector<std::pair<juce::uint32, juce::uint32>> ranges;   // the embedded face's characters
    std::array<bool, 128> asciiCovered {};
    float primaryEm;
    bool bold;
};

} // namespace ostrel
