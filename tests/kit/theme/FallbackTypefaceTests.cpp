// Names in Japanese or with emoji: the embedded faces lack those characters, and an installed
// font (fonts-droid-fallback, fonts-symbola: tools/setup.sh) draws them instead of the
// embedded face's missing-glyph box. Rendered with a software Graphics, no display.

#include <gtest/gtest.h>

#include <KadroBinaryData.h>

#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/FallbackTypeface.h"
#include "kit/theme/SystemFallbackFaces.h"
#include "support/TextPixels.h"

namespace
{
    using ostrel::FallbackTypeface;

    const juce::String japanese = juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0");   // "doramu" in katakana
    const juce::String drum = juce::String::fromUTF8 ("\xf0\x9f\xa5\x81");                          // U+1F941, beyond the BMP
    const juce::String noFontHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);      // private use, plane 16

    struct Face
    {
        const char* label;
        const char* data;
        int size;
        std::function<juce::Typeface::Ptr()> withFallback;
    };

    const Face faces[] {
        { "regular",    KadroBinaryData::DejaVuSans_ttf,     KadroBinaryData::DejaVuSans_ttfSize,     [] { return ostrel::EmbeddedFonts::regular(); } },
        { "bold",       KadroBinaryData::DejaVuSansBold_ttf, KadroBinaryData::DejaVuSansBold_ttfSize, [] { return ostrel::EmbeddedFonts::bold(); } },
        { "monospaced", KadroBinaryData::DejaVuSansMono_ttf, KadroBinaryData::DejaVuSansMono_ttfSize, [] { return ostrel::EmbeddedFonts::monospacedRegular(); } },
    };

    /** The embedded face alone under a name of its own: JUCE caches laid-out text and glyphs
        by the font's name, so the same name would hand one face's drawing to the other. */
    struct EmbeddedOnly : juce::Typeface
    {
        explicit EmbeddedOnly (juce::Typeface::Ptr f) : juce::Typeface (f->getName() + " alone", f->getStyle()), face (std::move (f)) {}

        float getAscent() const override                { return face->getAscent(); }
        float getDescent() const override               { return face->getDescent(); }
        float getHeightToPointsFactor() const override  { return face->getHeightToPointsFactor(); }
        bool isHinted() const override                  { return face->isHinted(); }
        float getStringWidth (const juce::String& text) override  { return face->getStringWidth (text); }
        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            face->getGlyphPositions (text, glyphs, xOffsets);
        }
        bool getOutlineForGlyph (int glyph, juce::Path& path) override  { return face->getOutlineForGlyph (glyph, path); }
        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& t, float height) override
        {
            return face->getEdgeTableForGlyph (glyph, t, height);
        }

        juce::Typeface::Ptr face;
    };

    /** The embedded face alone, as every name was drawn before the fallback. */
    juce::Font embeddedOnly (const Face& face, float height)
    {
        return juce::Font (new EmbeddedOnly (juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size))).withHeight (height);
    }

    juce::Font withFallback (const Face& face, float height)
    {
        return juce::Font (face.withFallback()).withHeight (height);
    }

    using textpixels::render, textpixels::samePixels;

    int inkedPixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    juce::StringArray charactersOf (const juce::String& text)
    {
        juce::StringArray characters;
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            characters.add (juce::String::charToString (t.getAndAdvance()));
        return characters;
    }
}

TEST (FallbackTypeface, JapaneseAndEmojiAreDrawnAsGlyphsNotAsTheBox)
{
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.label);
        const auto box = render (embeddedOnly (face, 24.0f), noFontHasIt);
        ASSERT_GT (inkedPixels (box), 0) << "the embedded face draws a box for what it lacks";

        for (const auto& character : charactersOf (japanese + drum))
        {
            SCOPED_TRACE (character.toStdString());
            ASSERT_GE (ostrel::SystemFallbackFaces::slotFor (character[0], false), 0)
                << "no installed font has this character: tools/setup.sh installs fonts-droid-fallback and fonts-symbola";

            EXPECT_TRUE (samePixels (render (embeddedOnly (face, 24.0f), character), box))
                << "without the fallback this character is the box";

            const auto drawn = render (withFallback (face, 24.0f), character);
            EXPECT_FALSE (samePixels (drawn, box));
            EXPECT_GT (inkedPixels (drawn), 0);
        }

        // the box stays where no installed font has the character
        EXPECT_TRUE (samePixels (render (withFallback (face, 24.0f), noFontHasIt), box));
    }
}

TEST (FallbackTypeface, TextTheEmbeddedFaceHoldsIsDrawnExactlyAsBefore)
{
    const juce::String texts[] { "Kadro", "Basic Rock 2 - Verse (x3)", "{}[]|/\\@#%&*_+=?!", juce::String::fromUTF8 ("Z\xc3\xbcrich \xe2\x80\x93 d\xc3\xa9j\xc3\xa0 vu"), " " };

    for (const auto& face : faces)
        for (const float height : { 11.0f, 14.0f, 23.5f })
            for (const auto& text : texts)
            {
                SCOPED_TRACE (juce::String (face.label) + " " + juce::String (height) + " " + text);
                const auto before = embeddedOnly (face, height), now = withFallback (face, height);

                EXPECT_TRUE (dynamic_cast<FallbackTypeface&> (*now.getTypefacePtr()).primaryCovers (text)) << "no fallback path";
                EXPECT_EQ (now.getStringWidthFloat (text), before.getStringWidthFloat (text));
                EXPECT_EQ (now.getAscent(), before.getAscent());
                EXPECT_TRUE (samePixels (render (now, text), render (before, text)));
            }
}

TEST (FallbackTypeface, MixedTextKeepsOneGlyphPerCharacterAndTheEmbeddedRunsAsTheyWere)
{
    const auto& face = faces[0];
    const auto font = withFallback (face, 20.0f);
    const auto name = "Beat " + japanese + " " + drum + " 2";
    auto& typeface = dynamic_cast<FallbackTypeface&> (*font.getTypefacePtr());
    ASSERT_FALSE (typeface.primaryCovers (name));

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (name, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), name.length()) << "JUCE's layouts pair glyphs with characters";
    ASSERT_EQ (offsets.size(), glyphs.size() + 1);
    for (int i = 1; i < offsets.size(); ++i)
        EXPECT_GT (offsets[i], offsets[i - 1]) << "every character takes room, at " << i;
    EXPECT_FLOAT_EQ (offsets.getLast(), font.getStringWidthFloat (name));

    // "Beat " keeps its glyphs and positions
    juce::Array<int> plainGlyphs;
    juce::Array<float> plainOffsets;
    embeddedOnly (face, 20.0f).getGlyphPositions ("Beat ", plainGlyphs, plainOffsets);
    for (int i = 0; i < plainGlyphs.size(); ++i)
    {
        EXPECT_EQ (glyphs[i], plainGlyphs[i]);
        EXPECT_FLOAT_EQ (offsets[i + 1], plainOffsets[i + 1]);
    }

    // the Japanese glyphs are about as tall as the embedded face's capitals, on its baseline
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, name, 0.0f, 0.0f);
    const auto capital = arrangement.getGlyph (0).getBounds();
    const auto kana = arrangement.getBoundingBox (5, 3, false);
    EXPECT_NEAR (kana.getHeight(), capital.getHeight(), capital.getHeight() * 0.5f);
    EXPECT_LT (kana.getY(), 0.0f);
    EXPECT_GT (kana.getBottom(), -capital.getHeight() * 0.5f);
}

TEST (FallbackTypeface, SurrogatePairsAndSelectorsDrawTheCharacterTheyStandFor)
{
    const auto font = withFallback (faces[0], 24.0f);

    // a pair of escapes read by JUCE's JSON parser arrives as two characters
    const auto escaped = juce::JSON::parse (R"({"name": "\ud83e\udd41"})")["name"].toString();
    ASSERT_EQ (escaped.length(), 2);
    EXPECT_TRUE (samePixels (render (font, escaped), render (font, drum)));
    EXPECT_FLOAT_EQ (font.getStringWidthFloat (escaped), font.getStringWidthFloat (drum));

    // a variation selector or joiner adds nothing (the embedded fixed-width face lacks both)
    const auto mono = withFallback (faces[2], 24.0f);
    const auto heart = juce::String::charToString ((juce::juce_wchar) 0x2764);
    const auto selected = heart + juce::String::charToString ((juce::juce_wchar) 0xfe0e);
    EXPECT_TRUE (samePixels (render (mono, selected), render (mono, heart)));
    EXPECT_TRUE (samePixels (render (mono, "A" + juce::String::charToString ((juce::juce_wchar) 0x200d) + drum), render (mono, "A" + drum)));

    // a half of a pair alone is no character: the box, as before
    const auto lone = juce::String::charToString ((juce::juce_wchar) 0xd83e);
    EXPECT_TRUE (samePixels (render (font, lone), render (font, noFontHasIt)));
}
