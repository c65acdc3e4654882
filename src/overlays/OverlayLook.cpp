/*
 * Forwards the overlays' colour, font and focus questions to the shared theme code, so overlay
 * files depend on this one header. Nothing is cached: the current theme is asked on each call.
 */
#include "overlays/OverlayLook.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/PaletteColours.h"
#include "kit/ui/KeyboardNavigationFocus.h"

namespace OverlayLook
{

// The colour is returned by value, so one stored in a component keeps its old value after a theme
// change until it is set again.
juce::Colour get (Role role)    { return ostrel::theme::current().get (role); }
juce::Colour accent()           { return ostrel::theme::current().accent; }
bool isDark()                   { return ostrel::theme::current().isDark; }
bool showsFocusRings()          { return ostrel::KeyboardNavigationFocus::isActive(); }

juce::Font font (float height, bool bold)
{
    return ostrel::EmbeddedFonts::font (height, bold);
}

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float ratio)
{
    return ostrel::theme::ensureContrast (colour, background, ratio);
}

juce::Colour contrastingForeground (juce::Colour fill, float ratio)
{
    return ostrel::theme::contrastingForeground (fill, ratio);
}

juce::Colour readableAccentText()                 { return ostrel::theme::readableTextColour (accent()); }
juce::Colour focusRing()                          { return ostrel::theme::focusRingColour(); }
// These write palette colours into the widget once, so they too need repeating after a theme
// change.
void applyToTextButton (juce::TextButton& b)      { ostrel::theme::applyPaletteToTextButton (b); }
void applyToTextEditor (juce::TextEditor& e)      { ostrel::theme::applyPaletteToTextEditor (e); }

} // namespace OverlayLook
