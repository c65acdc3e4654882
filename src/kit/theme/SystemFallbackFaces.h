#pragma once

#include <juce_graphics/juce_graphics.h>

/** The installed fonts that draw characters the embedded faces lack, as fontconfig ranks them.

    A face is found for one character: the best-ranked installed font whose character map
    holds it and that draws outlines (colour bitmap fonts, such as colour emoji, give JUCE
    nothing to draw). Each font file is read once, when a character first needs it, and
    kept in a numbered slot until shutdown; the answer for each character is remembered.

    Thread: any; lookups are serialised.
*/
namespace ostrel::SystemFallbackFaces
{
    /** The largest number of fallback fonts kept (slot numbers are below it). */
    constexpr int maxSlots = 1000;

    /** The slot of an installed font that draws character (bold: a bold one where there is
        one), or -1 when none does. */
    int slotFor (juce::juce_wchar character, bool bold);

    /** A font in a slot: its typeface, and the height of its em in JUCE's unit of the
        typeface's height (ascent plus descent), to draw it at another face's size. */
    struct Face
    {
        juce::Typeface::Ptr typeface;
        float em = 1.0f;
    };

    /** The font in a slot given by slotFor; an empty face for any other number. */
    Face face (int slot);

    /** The em height (as in Face) of the font in data; 1 when FreeType cannot read it. */
    float emOf (const void* data, size_t size);
}
