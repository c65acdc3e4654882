#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ui/BrandTitle.h"

/** The header's wordmark: the maker word "OSTREL" filled with a colour gradient, a "//" in
    the accent colour and the product name, each made to stand out against the title's
    background role. The editor hands paintBrandTitle to its ostrel::BrandTitle.

    Thread: message only.
*/
struct BrandFonts
{
    juce::Font maker, separator, product;
};

/** The fonts for a title of the given height (as if at least 8 / 0.72 high). */
BrandFonts makeBrandFonts (float height);

/** How wide the whole title is drawn at that height. */
float brandTitleWidth (float height, const juce::String& productName);

void paintBrandTitle (juce::Graphics&, ostrel::BrandTitle&);
