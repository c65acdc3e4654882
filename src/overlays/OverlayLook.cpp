#include "overlays/OverlayLook.h"

#include <algorithm>

#include "editor/EditorTheme.h"
#include "editor/EmbeddedFonts.h"

namespace OverlayLook
{

juce::Colour get (Role role)
{
    const auto& p = EditorTheme::palette();

    switch (role)
    {
        case Role::mauve:    return p.mauve;
        case Role::red:      return p.red;
        case Role::peach:    return p.peach;
        case Role::yellow:   return p.yellow;
        case Role::green:    return p.green;
        case Role::teal:     return p.teal;
        case Role::blue:     return p.blue;
        case Role::text:     return p.text;
        case Role::subtext1: return p.subtext1;
        case Role::overlay2: return p.overlay2;
        case Role::surface2: return p.surface2;
        case Role::surface1: return p.surface1;
        case Role::surface0: return p.surface0;
        case Role::base:     return p.base;
        case Role::mantle:   return p.mantle;
        case Role::subtext0: return p.subtext0;
    }

    return p.text;
}

juce::Colour accent()   { return EditorTheme::accent(); }

juce::Colour velocityColour (int velocity)
{
    const auto& p = EditorTheme::palette();

    if (velocity >= 120)
        return p.mauve;
    if (velocity < 100)
        return p.teal;

    // the first blue that stands apart from both other classes
    const auto apart = [&p] (juce::Colour c)
    {
        return std::min (EditorTheme::colourDistance (c, p.mauve), EditorTheme::colourDistance (c, p.teal));
    };

    return apart (p.sapphire) >= 20.0f ? p.sapphire : (apart (p.blue) >= apart (p.sky) ? p.blue : p.sky);
}
bool isDark()           { return EditorTheme::isDark(); }
bool showsFocusRings()  { return false; }

juce::Font font (float height, bool bold)
{
    return EmbeddedFonts::font (height, bold);
}

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float ratio)
{
    return EditorTheme::ensureContrast (colour, background, ratio);
}

juce::Colour contrastingForeground (juce::Colour fill, float ratio)
{
    return EditorTheme::contrastingForeground (fill, ratio);
}

juce::Colour readableAccentText()
{
    return EditorTheme::readableTextColour (accent());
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
