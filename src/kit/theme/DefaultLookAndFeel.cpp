/*
 * Keeps one shared LookAndFeel_V4 whose font lookup goes to the embedded faces, and makes it the
 * desktop's default. The object is created by the first install and deleted with JUCE's other
 * shutdown objects, giving up its place as default before it goes.
 */
#include "kit/theme/DefaultLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/EmbeddedFonts.h"

namespace ostrel::theme
{

namespace
{
    class EmbeddedFontsLookAndFeel : public juce::LookAndFeel_V4,
                                     private juce::DeletedAtShutdown
    {
    public:
        EmbeddedFontsLookAndFeel() = default;

        ~EmbeddedFontsLookAndFeel() override
        {
            // The desktop was made before this (installDefaultLookAndFeel), so it is
            // deleted after it and still holds a reference here.
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

            clearSingletonInstance();
        }

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            return EmbeddedFonts::typefaceFor (font);
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedFontsLookAndFeel)
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedFontsLookAndFeel)
}

void installDefaultLookAndFeel()
{
    // Asked for before the look-and-feel on purpose: shutdown deletes the newest object first, so
    // the desktop still exists when the look-and-feel's destructor calls into it.
    auto& desktop = juce::Desktop::getInstance();
    auto* lookAndFeel = EmbeddedFontsLookAndFeel::getInstance();

    if (&desktop.getDefaultLookAndFeel() == lookAndFeel)
        return;

    desktop.setDefaultLookAndFeel (lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}

} // namespace ostrel::theme
