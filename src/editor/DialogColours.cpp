#include "editor/DialogColours.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

namespace DialogColours
{

void applyButtonColours (juce::Button& button, juce::Colour background, juce::Colour text)
{
    const auto& p = ostrel::theme::current();
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId,
                      background.interpolatedWith (p.text.withAlpha (background.getFloatAlpha()), 0.06f));
    button.setColour (juce::TextButton::textColourOnId, text);
    button.setColour (juce::TextButton::textColourOffId, text);
}

juce::Colour dangerButtonTextColour()
{
    const auto& p = ostrel::theme::current();
    const auto text = ostrel::theme::contrastingForeground (p.red, 4.5);

    if (ostrel::theme::isNativeFamily() && text == juce::Colours::white)
        return text;

    const auto hover = ostrel::theme::tintTowardText (p.red, text, 0.08f, true);
    return ostrel::theme::ensureContrastAgainstAll (text, { p.red, hover, ostrel::theme::tintTowardText (p.red, text, 0.16f, true),
                                                            ostrel::theme::tintTowardText (hover, text, 0.16f, true) },
                                                    4.5f);
}

juce::Colour scrimColour()
{
    const auto& p = ostrel::theme::current();
    return ostrel::theme::current().isDark ? p.mantle.withAlpha (0.85f) : p.text.withAlpha (0.42f);
}

juce::Colour focusRingColour()
{
    const auto& p = ostrel::theme::current();
    return ostrel::theme::ensureContrast (ostrel::theme::current().accent, p.surface1.interpolatedWith (p.text, 0.16f), 3.5);
}

} // namespace DialogColours
