/*
 * Walks the button's colour functions through every theme family, both modes and the eight
 * combinations of on, hovered and pressed, and measures the contrast of text against fill. The
 * theme behind current() is shared state, so the test changes it in place, refreshes the accent
 * after each change and puts everything back at the end.
 */
#include <gtest/gtest.h>

#include "editor/AutoAdvanceButton.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The button's text must stay readable on its own fill in every theme and state (on or off,
// hovered, pressed), with the plug-in's teal accent.
TEST (AutoAdvanceButton, TextReadsOnEveryFillInEveryTheme)
{
    using namespace ostrel::theme;
    const auto accentRoleBefore = current().accentRole;
    current().accentRole = Role::teal;

    for (int family = 0; family < numFamilies; ++family)
    {
        for (const int mode : { ThemeMode::dark, ThemeMode::light })
        {
            setCurrent ({ family, mode }, mode == ThemeMode::dark);
            refreshAccent();
            const float wanted = isCatppuccinMocha() ? 3.5f : 4.5f;

            // The low three bits of state are the three flags: 5 is binary 101, so on and down but
            // not highlighted.
            for (int state = 0; state < 8; ++state)
            {
                const bool on = (state & 1) != 0, highlighted = (state & 2) != 0, down = (state & 4) != 0;
                const auto fill = AutoAdvanceButton::fillColour (on, highlighted, down);
                const auto text = AutoAdvanceButton::textColour (on, highlighted, down);
                EXPECT_GE (contrastRatio (text, fill), wanted - 0.02f)
                    << "variant " << current().variant << (on ? " on" : " off") << (highlighted ? " hovered" : "") << (down ? " down" : "");
            }

            // the states look different from each other
            EXPECT_NE (AutoAdvanceButton::fillColour (true, false, false), AutoAdvanceButton::fillColour (false, false, false))
                << "variant " << current().variant;
            EXPECT_NE (AutoAdvanceButton::fillColour (false, false, true), AutoAdvanceButton::fillColour (false, false, false))
                << "variant " << current().variant;
        }
    }

    // A failed EXPECT does not leave the function, so this restore still runs; an ASSERT in the
    // loops would skip it.
    current().accentRole = accentRoleBefore;
    setCurrent ({ 0, ThemeMode::dark }, true);
    refreshAccent();
}
