/*
 * Lays out and draws text with an embedded face, handing characters that face lacks to installed
 * fonts. The constructor reads the face's character map; layout tests the text against it and
 * either passes the whole text on or builds the glyphs piece by piece. A fallback glyph's number
 * carries its font slot, so the outline and edge-table calls find the same font later without any
 * state kept between calls. Fallback advances and outlines use the same scale, which keeps spacing
 * and shapes in step.
 */
#include "kit/theme/FallbackTypeface.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kit/theme/SystemFallbackFaces.h"

namespace ostrel
{

namespace
{
    // Bits 0 to 20 hold the glyph and the bits above hold slot + 1, where 0 means the embedded
    // face. Glyph 0x1f941 in slot 2 becomes (3 << 21) | 0x1f941 = 0x61f941. Any code point fits
    // below the slot bits, as 0x10ffff is less than 1 << 21 = 0x200000.
    constexpr int slotShift = 21;
    constexpr int primaryGlyphLimit = 1 << slotShift;
    // Unpacks to slot maxSlots, glyph 0, and relies on SystemFallbackFaces::face having no
    // typeface there. The shifted value must fit an int, so maxSlots can be 1022 at most.
    constexpr int invisibleGlyph = (SystemFallbackFaces::maxSlots + 1) << slotShift;
    constexpr juce::juce_wchar lastCodePoint = 0x10ffff;

    // Counted as held by the embedded face, so a line break or tab alone never sends a text down
    // the mixed path.
    bool isControl (juce::juce_wchar c)          { return c < 0x20 || (c >= 0x7f && c < 0xa0); }
    bool isHighSurrogate (juce::juce_wchar c)    { return c >= 0xd800 && c <= 0xdbff; }
    bool isLowSurrogate (juce::juce_wchar c)     { return c >= 0xdc00 && c <= 0xdfff; }

    /** Joiners, variation selectors, tags and the byte-order mark: shaping marks that a font
        without them would show as boxes. */
    bool drawsNothing (juce::juce_wchar c)
    {
        return (c >= 0x200b && c <= 0x200f) || (c >= 0x2060 && c <= 0x2064) || (c >= 0xfe00 && c <= 0xfe0f)
            || c == 0xfeff || (c >= 0xe0000 && c <= 0xe007f) || (c >= 0xe0100 && c <= 0xe01ef);
    }

    /** The face's character map as sorted ranges [first, last]; empty when FreeType cannot
        read it. */
    std::vector<std::pair<juce::uint32, juce::uint32>> characterRanges (const void* data, size_t size)
    {
        std::vector<std::pair<juce::uint32, juce::uint32>> ranges;
        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return ranges;

        FT_Face face = nullptr;

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
        {
            FT_UInt index = 0;

            for (auto c = FT_Get_First_Char (face, &index); index != 0; c = FT_Get_Next_Char (face, c, &index))
            {
                if (c > lastCodePoint)
                    break;

                // FreeType walks the map in ascending order, so a character either extends the
                // last range or starts a new one: 0x41, 0x42, 0x43, 0x61 give [0x41, 0x43] and
                // [0x61, 0x61]. inRanges needs this sorted, non-overlapping form.
                if (! ranges.empty() && ranges.back().second + 1 == c)
                    ranges.back().second = (juce::uint32) c;
                else
                    ranges.emplace_back ((juce::uint32) c, (juce::uint32) c);
            }

            // The face goes before its library, since FT_Done_FreeType also destroys the faces
            // still open in it.
            FT_Done_Face (face);
        }

        FT_Done_FreeType (library);
        return ranges;
    }

    // A fallback face may ask JUCE's own fallback for a glyph it cannot load, which is this
    // typeface again: such a nested call draws with the embedded face alone.
    thread_local int nestedCalls = 0;

    struct Nested
    {
        Nested()  { ++nestedCalls; }
        ~Nested() { --nestedCalls; }
    };
}

// The base class is initialised first, so it reads the name and style before primaryFace is moved
// from. The ASCII table is filled in the body because it needs the finished ranges.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, const void* fontData, size_t size, bool isBold)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      ranges (characterRanges (fontData, size)),
      primaryEm (SystemFallbackFaces::emOf (fontData, size)),
      bold (isBold)
{
    for (juce::juce_wchar c = 0; c < 128; ++c)
        asciiCovered[(size_t) c] = isControl (c) || ranges.empty() || inRanges (c);
}

FallbackTypeface::~FallbackTypeface() = default;

// Finds the first range starting after c; only the one before it can hold c. With [0x20, 0x7e] and
// [0xa0, 0xff], 0x80 is checked against the first and fails, while 0x10 has no range before it and
// is not held.
bool FallbackTypeface::inRanges (juce::juce_wchar c) const noexcept
{
    const auto after = std::upper_bound (ranges.begin(), ranges.end(), (juce::uint32) c,
                                         [] (juce::uint32 value, const auto& range) { return value < range.first; });
    return after != ranges.begin() && (juce::uint32) c <= std::prev (after)->second;
}

bool FallbackTypeface::primaryCovers (juce::juce_wchar c) const noexcept
{
    if (c < 128)
        return asciiCovered[(size_t) c];

    // an unreadable map or a value beyond Unicode: the embedded face, as without fallback
    return ranges.empty() || c > lastCodePoint || isControl (c) || inRanges (c);
}

bool FallbackTypeface::primaryCovers (const juce::String& text) const noexcept
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! primaryCovers (t.getAndAdvance()))
            return false;

    return true;
}

// The scale turns the fallback's units into the embedded face's: with primaryEm 0.9 and an em of
// 1.2 it is 0.75, so an advance of 1.0 counts as 0.75. An empty result means no installed font was
// found.
FallbackTypeface::Fallback FallbackTypeface::fallbackFor (juce::juce_wchar c) const
{
    const int slot = SystemFallbackFaces::slotFor (c, bold);
    const auto found = SystemFallbackFaces::face (slot);

    if (found.typeface == nullptr)
        return {};

    // the same em size as the embedded face's
    return { found.typeface, slot, primaryEm / found.em };
}

//==============================================================================
float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (nestedCalls > 0 || primaryCovers (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (nestedCalls > 0 || primaryCovers (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Raised for the whole mixed path and lowered on every way out; a call that comes back here on
    // this thread meanwhile takes the branch above.
    const Nested nested;
    float x = 0.0f;
    xOffsets.add (x);

    // one glyph per character, as JUCE's layouts expect; runs the embedded face holds keep
    // its kerning
    juce::String run;

    const auto addPrimary = [&] (const juce::String& part)
    {
        juce::Array<int> partGlyphs;
        juce::Array<float> partOffsets;
        primary->getGlyphPositions (part, partGlyphs, partOffsets);

        // The part's first offset is its start, which xOffsets already holds, so only the
        // following ones are added. With x = 3 and offsets 0, 0.5, 1.1, this adds 3.5 and 4.1,
        // keeping one more offset than glyphs.
        for (int i = 0; i < partGlyphs.size(); ++i)
        {
            glyphs.add (partGlyphs[i]);
            xOffsets.add (x + partOffsets[i + 1]);
        }

        x += partOffsets.isEmpty() ? 0.0f : partOffsets.getLast();
    };

    const auto flushRun = [&]
    {
        if (run.isNotEmpty())
            addPrimary (run);
        run.clear();
    };

    const auto addInvisible = [&]
    {
        glyphs.add (invisibleGlyph);
        xOffsets.add (x);
    };

    // false when no installed font draws c
    const auto addFallback = [&] (juce::juce_wchar c)
    {
        const auto fallback = fallbackFor (c);

        if (fallback.face == nullptr)
            return false;

        juce::Array<int> oneGlyph;
        juce::Array<float> oneOffset;
        fallback.face->getGlyphPositions (juce::String::charToString (c), oneGlyph, oneOffset);

        // A glyph outside 21 bits would spill into the slot bits, and a negative one would spoil
        // them all. The second offset is needed as the advance.
        if (oneGlyph.size() != 1 || ! juce::isPositiveAndBelow (oneGlyph[0], primaryGlyphLimit) || oneOffset.size() < 2)
            return false;

        glyphs.add (((fallback.slot + 1) << slotShift) | oneGlyph[0]);
        x += oneOffset[1] * fallback.scale;
        xOffsets.add (x);
        return true;
    };

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        auto c = t.getAndAdvance();

        // The low half is only peeked at, so a lone high surrogate goes on as an ordinary
        // character. For d83e dd41 the sum is 0x10000 + 0xf800 + 0x141 = 0x1f941; the invisible
        // glyph added after it keeps two glyphs for two characters.
        if (isHighSurrogate (c) && isLowSurrogate (*t))
        {
            const auto low = t.getAndAdvance();
            const auto combined = (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
            flushRun();

            if (primaryCovers (combined) || ! addFallback (combined))
            {
                addPrimary (juce::String::charToString (combined));
                // drawn as the one character it encodes: the second half adds nothing
            }

            addInvisible();
            continue;
        }

        if (primaryCovers (c))
        {
            run += c;
            continue;
        }

        // The pending run comes earlier in the text, so it must be laid out before x moves on for
        // this character.
        flushRun();

        if (drawsNothing (c))
            addInvisible();
        else if (! addFallback (c))
            addPrimary (juce::String::charToString (c));   // the embedded face's box, as before
    }

    flushRun();
}

bool FallbackTypeface::fallbackOutline (int glyphNumber, juce::Path& path) const
{
    const int slot = (glyphNumber >> slotShift) - 1;
    const auto found = SystemFallbackFaces::face (slot);

    // Cleared first, so an unknown slot leaves none of the caller's earlier outline behind.
    path.clear();

    if (found.typeface == nullptr || ! found.typeface->getOutlineForGlyph (glyphNumber & (primaryGlyphLimit - 1), path))
        return false;

    path.applyTransform (juce::AffineTransform::scale (primaryEm / found.em));
    return true;
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (juce::isPositiveAndBelow (glyphNumber, primaryGlyphLimit))
        return primary->getOutlineForGlyph (glyphNumber, path);

    return fallbackOutline (glyphNumber, path);
}

// The caller owns the returned table. A null result means there is nothing to fill, as for the
// invisible glyph or a space. Only the embedded face is given fontHeight; a fallback glyph gets
// its size from transform alone.
juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (juce::isPositiveAndBelow (glyphNumber, primaryGlyphLimit))
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    juce::Path path;

    if (! fallbackOutline (glyphNumber, path) || path.isEmpty())
        return nullptr;

    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                path, transform);
}

} // namespace ostrel
