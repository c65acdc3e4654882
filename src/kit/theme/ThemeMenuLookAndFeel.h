#pragma once

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"
#include "kit/theme/ThemeVariants.h"

namespace ostrel
{

/** The popup look of the theme menu (and of the display menu's popup): the owner's popup
    colours and font, and five colour swatches at the right end of every family item, so
    the user sees a family before choosing it.

    prepareFor copies the owner's look before each popup opens; the swatches follow the
    active mode (dark, light, or the desktop's for "Follow system").

    Thread: message thread only.
*/
class ThemeMenuLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
{
public:
    ThemeMenuLookAndFeel() = default;

    /** Copies the owner's popup colours and font and fills the swatch table: items 100 + i
        show family i in the active mode. */
    void prepareFor (juce::Component& owner);

    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;

    /** Where swatch k (0..4) of an item drawn in area sits: 8 x 8. */
    static juce::Rectangle<int> swatchBounds (juce::Rectangle<int> area, int k);

    /** The palette roles of the five swatches, left to right. */
    static constexpr int swatchRoles[] { theme::Role::base, theme::Role::surface0, theme::Role::mauve,
                                         theme::Role::teal, theme::Role::peach };

private:
    struct Swatches
    {
        theme::ThemePalette palette;
        bool isDark = true;
    };

    juce::Font popupFont { 14.0f };
    juce::Colour swatchOutline;
    std::map<int, Swatches> swatchesByItem;
    juce::StringArray swatchTexts;

    JUCE_DECLARE_NON_COPYABLE (ThemeMenuLookAndFeel)
};

/** The three-dot theme icon of the theme button's face: base, mauve and the family's
    teal substitute of the active theme. */
void drawThemeSwatchIcon (juce::Graphics&, juce::Rectangle<float> area);

} // namespace ostrel
