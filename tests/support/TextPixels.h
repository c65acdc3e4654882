#pragma once

#include <juce_graphics/juce_graphics.h>

/** Text drawn into a picture with a software Graphics, no display: what a font really draws,
    to compare with another font's drawing pixel for pixel. */
namespace textpixels
{
    /** text in white on a transparent 240 x 48 picture, baseline at y 34. */
    inline juce::Image render (const juce::Font& font, const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 240, 48, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 34);
        return image;
    }

    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}
