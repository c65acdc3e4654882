#include "kit/theme/EmbeddedFonts.h"

#include <KadroBinaryData.h>

namespace ostrel::EmbeddedFonts
{

namespace
{
    // Parsed once and kept until JUCE shuts down (the last editor or window of this
    // module is gone): a parse takes milliseconds and fonts are made in paint code.
    struct Typefaces : private juce::DeletedAtShutdown
    {
        ~Typefaces() override   { clearSingletonInstance(); }

        juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSans_ttf,
                                                                               (size_t) KadroBinaryData::DejaVuSans_ttfSize);
        juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSansBold_ttf,
                                                                            (size_t) KadroBinaryData::DejaVuSansBold_ttfSize);
        juce::Typeface::Ptr monospaced = juce::Typeface::createSystemTypefaceFor (KadroBinaryData::DejaVuSansMono_ttf,
                                                                                  (size_t) KadroBinaryData::DejaVuSansMono_ttfSize);

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Typefaces)
    };

    JUCE_IMPLEMENT_SINGLETON (Typefaces)
}

juce::Typeface::Ptr regular()   { return Typefaces::getInstance()->regular; }
juce::Typeface::Ptr bold()      { return Typefaces::getInstance()->bold; }

juce::Typeface::Ptr monospacedRegular()   { return Typefaces::getInstance()->monospaced; }

juce::Font monospaced (float height)
{
    return juce::Font (monospacedRegular()).withHeight (height);
}

juce::Font font (float height, bool isBold)
{
    return juce::Font (isBold ? bold() : regular()).withHeight (height);
}

} // namespace ostrel::EmbeddedFonts
