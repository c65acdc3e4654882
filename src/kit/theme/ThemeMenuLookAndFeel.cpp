/*
 * Draws the theme popup in its owner's colours and font, with a row of palette swatches beside
 * each family. prepareFor takes a snapshot of everything drawing needs, so it has to run before
 * each showing to pick up a changed theme. Swatches are found by item id when drawing, but by item
 * text when measuring. A separate function draws the active theme's three-dot icon.
 */
#include "kit/theme/ThemeMenuLookAndFeel.h"

#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/Theme.h"

namespace ostrel
{

void ThemeMenuLookAndFeel::prepareFor (juce::Component& owner)
{
    auto& ownerLook = owner.getLookAndFeel();

    for (const auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                           juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::highlightedTextColourId })
        setColour (id, ownerLook.findColour (id));

    // When the owner already uses this look-and-feel, its font is popupFont itself, so there is
    // nothing to fetch.
    if (&ownerLook != this)
        popupFont = ownerLook.getPopupMenuFont();

    swatchOutline = findColour (juce::PopupMenu::textColourId).withAlpha (0.35f);

    const auto& active = theme::current();
    const bool dark = active.mode == theme::ThemeMode::dark
                   || (active.mode == theme::ThemeMode::system && theme::systemIsDark());

    swatchesByItem.clear();
    swatchTexts.clear();

    for (int family = 0; family < theme::numFamilies; ++family)
    {
        // Even rows are dark and odd rows light, so family 4 shows row 8 or row 9. All families
        // follow the brightness of the active choice.
        const auto& variant = theme::variants()[(size_t) (2 * family + (dark ? 0 : 1))];
        // The key must equal the id ThemeMenu::buildMenu gives the family, or its swatches are not
        // drawn.
        swatchesByItem[100 + family] = { variant.palette, variant.isDark != 0 };
        swatchTexts.add (theme::displayNameOf (theme::families()[(size_t) family]));
    }
}

// Counts back from the right edge in steps of 10, leaving 2 between swatches. In an area at 0, 0
// of 200 by 24, swatch 0 is at x 142, y 8 and swatch 1 at x 152.
juce::Rectangle<int> ThemeMenuLookAndFeel::swatchBounds (juce::Rectangle<int> area, int k)
{
    return { area.getX() + area.getWidth() - 58 + 10 * k, area.getY() + area.getHeight() / 2 - 4, 8, 8 };
}

void ThemeMenuLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                         const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    RoundedShapes::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);

    const auto found = swatchesByItem.find (item.itemID);

    if (found == swatchesByItem.end() || item.subMenu != nullptr)
        return;

    for (int k = 0; k < (int) std::size (swatchRoles); ++k)
    {
        const auto swatch = swatchBounds (area, k).toFloat();
        g.setColour (found->second.palette.get (swatchRoles[k]));
        g.fillRoundedRectangle (swatch, 2.0f);
        g.setColour (swatchOutline);
        // Inset by half the 0.5 line width, so the outline stays within the 8 by 8 swatch.
        g.drawRoundedRectangle (swatch.getX() + 0.25f, swatch.getY() + 0.25f, 7.5f, 7.5f, 2.0f, 0.5f);
    }
}

juce::Font ThemeMenuLookAndFeel::getPopupMenuFont()
{
    return popupFont;
}

void ThemeMenuLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                                 int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& options)
{
    RoundedShapes::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, options);

    // Only the text is passed in here, so families are recognised by display name, which
    // prepareFor builds just as the menu does. The extra 60 covers the swatches, which begin 58
    // from the right edge.
    if (! isSeparator && swatchTexts.contains (text))
        idealWidth += 60;
}

// Places three dots of 7 at steps of 9, so the icon is 25 wide from the left edge whatever the
// area's width, and centres them vertically. The third colour goes through remapColourRole, so it
// shows the family's substitute for teal.
void drawThemeSwatchIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& t = theme::current();
    const juce::Colour fills[] { t.base, t.mauve, t.get (theme::remapColourRole (theme::Role::teal)) };
    const float y = area.getY() + area.getHeight() * 0.5f - 3.5f;

    for (int i = 0; i < 3; ++i)
    {
        const float x = area.getX() + 9.0f * (float) i;
        g.setColour (fills[i]);
        g.fillEllipse (x, y, 7.0f, 7.0f);
        g.setColour (t.overlay0.withAlpha (0.8f));
        g.drawEllipse (x + 0.25f, y + 0.25f, 6.5f, 6.5f, 0.75f);
    }
}

} // namespace ostrel
