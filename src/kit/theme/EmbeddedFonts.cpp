#include "kit/theme/EmbeddedFonts.h"

#include <KadroBinaryData.h>

namespace ostrel::EmbeddedFonts
{

namespace
{
    // Shared while any font of ours is being made; the fonts themselves keep their
    // typeface alive, so nothing is left over when the last editor is gone.
    struct Typefaces
    {
        juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSans_ttf,
                                                                               (size_t) KadroBinaryData::DejaVuSans_ttfSize);
        juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSansBold_ttf,
                                                                            (size_t) KadroBinaryData::DejaVuSansBold_ttfSize);
        juce::Typeface::Ptr monospaced = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSansMono_ttf,
                                                                                  (size_t) KadroBinaryData::DejaVuSansMono_ttfSize);
    };
}

juce::Typeface::Ptr regular()   { return juce::SharedResourcePointer<Typefaces>()->regular; }
juce::Typeface::Ptr bold()      { return juce::SharedResourcePointer<Typefaces>()->bold; }

juce::Typeface::Ptr monospacedRegular()   { return juce::SharedResourcePointer<Typefaces>()->monospaced; }

juce::Font monospaced (float height)
{
    return juce::Font (monospacedRegular()).withHeight (height);
}

juce::Font font (float height, bool isBold)
{
    return juce::Font (isBold ? bold() : regular()).withHeight (height);
}

} // namespace ostrel::EmbeddedFonts
