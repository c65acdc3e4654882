#include "overlays/OverlayLook.h"

#include <cmath>

#include "editor/EmbeddedFonts.h"

namespace OverlayLook
{
namespace
{
    float luminance (juce::Colour c)
    {
        const auto linear = [] (float v) { return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) + 0.0722f * linear (c.getFloatBlue());
    }

    float contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
    }
}

juce::Colour get (Role role)
{
    switch (role)
    {
        case Role::mauve:    return juce::Colour (0xffcba6f7);
        case Role::red:      return juce::Colour (0xfff38ba8);
        case Role::peach:    return juce::Colour (0xfffab387);
        case Role::yellow:   return juce::Colour (0xfff9e2af);
        case Role::green:    return juce::Colour (0xffa6e3a1);
        case Role::teal:     return juce::Colour (0xff94e2d5);
        case Role::blue:     return juce::Colour (0xff89b4fa);
        case Role::text:     return juce::Colour (0xffcdd6f4);
        case Role::subtext1: return juce::Colour (0xffbac2de);
        case Role::overlay2: return juce::Colour (0xff9399b2);
        case Role::surface2: return juce::Colour (0xff585b70);
        case Role::surface1: return juce::Colour (0xff45475a);
        case Role::surface0: return juce::Colour (0xff313244);
        case Role::base:     return juce::Colour (0xff1e1e2e);
        case Role::mantle:   return juce::Colour (0xff181825);
    }

    return juce::Colours::magenta;
}

juce::Colour accent()   { return get (Role::teal); }
bool isDark()           { return true; }
bool showsFocusRings()  { return false; }

juce::Font font (float height, bool bold)
{
    return EmbeddedFonts::font (height, bold);
}

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float ratio)
{
    if (contrastRatio (colour, background) >= ratio - 0.015f)
        return colour;

    const auto toward = contrastRatio (juce::Colours::white, background) >= contrastRatio (juce::Colours::black, background)
                            ? juce::Colours::white : juce::Colours::black;
    auto blended = colour;

    for (int i = 1; i <= 40; ++i)
    {
        blended = colour.interpolatedWith (toward.withAlpha (colour.getFloatAlpha()), (float) i * 0.025f);
        if (contrastRatio (blended, background) >= ratio - 0.015f)
            break;
    }

    return blended;
}

juce::Colour contrastingForeground (juce::Colour fill, float ratio)
{
    for (auto candidate : { get (Role::base), get (Role::text) })
        if (contrastRatio (candidate, fill) >= ratio)
            return candidate;

    return contrastRatio (juce::Colours::white, fill) >= contrastRatio (juce::Colours::black, fill) ? juce::Colours::white
                                                                                                  : juce::Colours::black;
}

juce::Colour readableAccentText()
{
    return ensureContrast (accent(), get (Role::surface0), 4.5f);
}

juce::Colour focusRing()
{
    return ensureContrast (accent(), get (Role::surface1).interpolatedWith (get (Role::text), 0.16f), 3.5f);
}

void applyToTextButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, get (Role::surface0));
    button.setColour (juce::TextButton::buttonOnColourId, get (Role::surface1));
    button.setColour (juce::TextButton::textColourOffId, get (Role::text));
    button.setColour (juce::TextButton::textColourOnId, ensureContrast (get (Role::text), get (Role::surface1), 4.5f));
}

void applyToTextEditor (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, get (Role::mantle));
    editor.setColour (juce::TextEditor::textColourId, get (Role::text));
    editor.setColour (juce::TextEditor::outlineColourId, get (Role::overlay2));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, focusRing());
    editor.setColour (juce::TextEditor::highlightColourId, accent().withAlpha (0.24f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, get (Role::text));
    editor.setColour (juce::CaretComponent::caretColourId, get (Role::text));
    editor.applyColourToAllText (get (Role::text));
}

} // namespace OverlayLook
