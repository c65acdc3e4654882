#include "kit/theme/EmbeddedFonts.h"

#include <KadroBinaryData.h>

#include "kit/theme/FallbackTypeface.h"

namespace ostrel::EmbeddedFonts
{

namespace
{
    juce::Typeface::Ptr withFallback (const char* data, int size, bool bold)
    {
        return new FallbackTypeface (juce::Typeface::createSystemTypefaceFor (data, (size_t) size), data, (size_t) size, bold);
    }

    // Parsed once and kept until JUCE shuts down (the last editor or window of this
    // module is gone): a parse takes milliseconds and fonts are made in paint code.
    struct Typefaces : private juce::DeletedAtShutdown
    {
        ~Typefaces() override   { clearSingletonInstance(); }

        // each draws the characters its face lacks with an installed font that has them
        juce::Typeface::Ptr regular = withFallback (KadroBinaryData::DejaVuSans_ttf, KadroBinaryData::DejaVuSans_ttfSize, false);
        juce::Typeface::Ptr bold = withFallback (KadroBinaryData::DejaVuSansBold_ttf, KadroBinaryData::DejaVuSansBold_ttfSize, true);
        juce::Typeface::Ptr monospaced = withFallback (KadroBinaryData::DejaVuSansMono_ttf, KadroBinaryData::DejaVuSansMono_ttfSize, false);

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Typefaces)
    };

    JUCE_IMPLEMENT_SINGLETON (Typefaces)
}

juce::Typeface::Ptr regular()   { return Typefaces::getInstance()->regular; }
juce::Typeface::Ptr bold()      { return Typefaces::getInstance()->bold; }

juce::Typeface::Ptr monospacedRegular()   { return Typefaces::getInstance()->monospaced; }

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    auto fixedWidth = monospacedRegular();

    if (name == juce::Font::getDefaultMonospacedFontName() || name == fixedWidth->getName())
        return fixedWidth;

    return font.isBold() ? bold() : regular();
}

juce::Font monospaced (float height)
{
    return juce::Font (monospacedRegular()).withHeight (height);
}

juce::Font font (float height, bool isBold)
{
    return juce::Font (isBold ? bold() : regular()).withHeight (height);
}

} // namespace ostrel::EmbeddedFonts
