/*
 * Picks the text colour for red buttons. A first choice is made against plain red, since the hover
 * and pressed fills are tinted towards that text.
 */
#include "editor/DialogColours.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

namespace DialogColours
{

juce::Colour dangerButtonTextColour()
{
    const auto& p = ostrel::theme::current();
    const auto text = ostrel::theme::contrastingForeground (p.red, 4.5);

    // White is accepted here without being checked against the tinted fills below.
    if (ostrel::theme::isNativeFamily() && text == juce::Colours::white)
        return text;

    const auto hover = ostrel::theme::tintTowardText (p.red, text, 0.08f, true);
    return ostrel::theme::ensureContrastAgainstAll (text, { p.red, hover, ostrel::theme::tintTowardText (p.red, text, 0.16f, true),
                                                            ostrel::theme::tintTowardText (hover, text, 0.16f, true) },
                                                    4.5f);
}

} // namespace DialogColours
