#include <gtest/gtest.h>

#include "editor/DialogColours.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The text of a red (danger) button must read on its plain, hovered and pressed fills in
// every theme; the native families keep their systems' white where it reaches 3.
TEST (DialogColours, DangerButtonTextReadsOnEveryRedFillInEveryTheme)
{
    using namespace ostrel::theme;

    for (int family = 0; family < numFamilies; ++family)
    {
        for (const int mode : { ThemeMode::dark, ThemeMode::light })
        {
            setCurrent ({ family, mode }, mode == ThemeMode::dark);
            const auto red = current().red;
            const auto text = DialogColours::dangerButtonTextColour();
            const bool nativeWhite = isNativeFamily() && text == juce::Colours::white;
            const auto hover = tintTowardText (red, text, 0.08f, true);

            for (const auto fill : { red, hover, tintTowardText (red, text, 0.16f, true), tintTowardText (hover, text, 0.16f, true) })
                EXPECT_GE (contrastRatio (text, fill), nativeWhite ? 3.0f : 4.485f)
                    << "variant " << current().variant << " fill " << fill.toDisplayString (true);
        }
    }

    setCurrent ({ 0, ThemeMode::dark }, true);
}
