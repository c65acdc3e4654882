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

    if (ostrel::theme::isNativeFamily())
        if (text == juce::Colours::white)
            return text;

    const auto light = ostrel::theme::tintTowardText (p.red, text, 0.08f, true);
    const juce::Colour fills[] { p.red, light, ostrel::theme::tintTowardText (p.red, text, 0.16f, true),
                                 ostrel::theme::tintTowardText (light, text, 0.16f, true) };

    // the first blend toward black or white that reads on every fill, else the best one
    const auto worst = [&fills] (juce::Colour c)
    {
        float ratio = 21.0f;
        for (auto fill : fills)
            ratio = std::min (ratio, ostrel::theme::contrastRatio (c, fill));
        return ratio;
    };

    if (worst (text) >= 4.5 - 0.015)
        return text;

    auto best = text;
    for (auto extreme : { juce::Colours::black, juce::Colours::white })
        for (int i = 1; i <= 40; ++i)
        {
            const auto candidate = text.interpolatedWith (extreme.withAlpha (text.getFloatAlpha()), (float) i * 0.025f);
            if (worst (candidate) >= 4.5 - 0.015)
                return candidate;
            if (worst (candidate) > worst (best))
                best = candidate;
        }

    return best;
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
