#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/Theme.h"
#include "kit/theme/ThemeMenuLookAndFeel.h"
#include "kit/ui/FocusVisibility.h"
#include "kit/ui/ThemePicker.h"

namespace ostrel
{

class EditorScaling;
class OpenGLRendering;
class ThemeMenu;

/** The "Display" button: its popup holds the size presets and, when the editor has an
    OpenGL object, the "OpenGL rendering" switch. It also owns the "Theme" button, which it
    places beside itself in its own parent. The scaling, theme-menu and OpenGL objects stay
    hidden: the user reaches them through this popup, the Theme button and the resize corner.

    Built after, and destroyed before, the objects it is given (not owned).
    Thread: message thread only.
*/
class DisplayMenu : public FocusRingTextButton, private theme::Listener
{
public:
    DisplayMenu (EditorScaling& scaling, ThemeMenu& themeMenu, OpenGLRendering* rendering);
    ~DisplayMenu() override;

    void showMenu();
    juce::PopupMenu buildMenu() const;
    /** What the popup's answer does: 2001 switches OpenGL, a preset id sets the scale. */
    void handleMenuResult (int itemId);

    /** Takes the Display and Theme buttons off the right end of area (each as wide as its
        text plus padding, at most 24 high), hiding the other three. Without keepRightEdge
        the buttons also keep 24 units from the editor's right edge. */
    void layoutInHeader (juce::Rectangle<int>& area, bool keepRightEdge);
    /** The same in the editor's status row. */
    void placeIn (juce::Rectangle<int>& area, bool inStatusRow)   { juce::ignoreUnused (inStatusRow); layoutInHeader (area, true); }

    ThemeButton& getThemeButton() noexcept   { return themeButton; }
    bool isMenuOpen() const noexcept         { return menuOpen; }

    static constexpr int openGLItemId = 2001;

private:
    EditorScaling& scaling;
    ThemeMenu& themeMenu;
    OpenGLRendering* rendering;
    ThemeMenuLookAndFeel menuLookAndFeel;
    ThemeButton themeButton;
    bool menuOpen = false;

    juce::Font buttonFont();
    void themeChanged() override   { repaint(); }
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    JUCE_DECLARE_NON_COPYABLE (DisplayMenu)
};

} // namespace ostrel
