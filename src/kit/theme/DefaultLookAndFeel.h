#pragma once

namespace ostrel::theme
{

/** Makes JUCE's default look-and-feel a juce::LookAndFeel_V4 that draws every font naming no
    typeface of its own in the embedded faces (EmbeddedFonts::typefaceFor), so the characters
    those lack fall back to an installed font everywhere: widgets left to JUCE's default
    fonts (buttons, labels, text fields, combo boxes), popup menus, tooltips, alert windows
    and the dialogs JUCE opens itself, such as its save dialog where the system has none.
    Everything else it draws as LookAndFeel_V4; the theme attachment colours it.

    The first call installs it (and empties JUCE's typeface cache, so no font keeps the face
    found before); it stays until JUCE shuts down, as an editor closing while a host still
    lays out its window must not swap look-and-feels under it. A later call installs it
    again only when something else became the default meanwhile.

    Thread: message only.
*/
void installDefaultLookAndFeel();

} // namespace ostrel::theme
