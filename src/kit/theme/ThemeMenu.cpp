/*
 * Builds the theme popup, shows it and turns the picked item into a saved and applied choice.
 * showMenu prepares the look-and-feel, places and measures the menu, then returns at once; the
 * answer arrives later in handleMenuResult. Item ids carry the choice between the two, and the
 * look-and-feel uses the same ids to find its swatches. Theme changes made elsewhere come in
 * through the listener and renew the button's text.
 */
#include "kit/theme/ThemeMenu.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace ostrel
{

namespace
{
    // Indexed by mode value: the position gives both the item id and the tick, so the order must
    // match the values of ThemeMode.
    constexpr const char* modeTexts[] { "Dark", "Light", "Follow system" };
}

ThemeMenu::ThemeMenu (juce::String folder, juce::File base)
    : store (folder, base),
      settingsFolder (std::move (folder)),
      baseDirectory (std::move (base))
{
    setName ("Colour theme");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Choose the colour theme. Your choice is remembered.");
    onClick = [this] { showMenu(); };
    theme::addListener (this);
    updateButtonText();
}

ThemeMenu::~ThemeMenu()
{
    theme::removeListener (this);

    // An open popup draws with this button's menuLookAndFeel, so it is dismissed along with the
    // button. The call closes every active JUCE popup menu.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu ThemeMenu::buildMenu (bool twoColumns) const
{
    const auto& active = theme::current();
    juce::PopupMenu menu;

    for (int mode = 0; mode < 3; ++mode)
        menu.addItem (1 + mode, modeTexts[mode], true, active.mode == mode);

    if (twoColumns)
        menu.addColumnBreak();
    else
        menu.addSeparator();

    for (int family = 0; family < theme::numFamilies; ++family)
        menu.addItem (100 + family, theme::displayNameOf (theme::families()[(size_t) family]), true, active.family == family);

    return menu;
}

// Adds up item heights column by column and keeps the tallest sum, plus the border at top and
// bottom. With rows of 24, three modes and ten families make 72 and 240 in two columns, so 240
// counts; in one column they make 312 plus the separator.
int ThemeMenu::menuHeight (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    int tallest = 0, column = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int width = 0, height = 0;
        menuLookAndFeel.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, standardItemHeight, width, height, options);
        column += height;
        tallest = juce::jmax (tallest, column);

        if (item.shouldBreakAfter)
            column = 0;
    }

    return tallest + 2 * menuLookAndFeel.getPopupMenuBorderSizeWithOptions (options);
}

juce::PopupMenu ThemeMenu::buildMenuFor (const juce::PopupMenu::Options& placed)
{
    auto menu = buildMenu (false);

    // Without a parent component there is no height to compare with, and the single column stays.
    if (auto* parent = placed.getParentComponent())
        if (parent->getHeight() - 2 * menuLookAndFeel.getPopupMenuBorderSizeWithOptions (placed) - 26 < menuHeight (menu, placed))
            menu = buildMenu (true);

    return menu;
}

void ThemeMenu::showMenu()
{
    // Must come before the menu is measured, because item sizes depend on the font and swatch
    // texts set here.
    menuLookAndFeel.prepareFor (*this);

    const auto options = placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (this)
                                                                    .withMaximumNumColumns (1)
                                                                    .withStandardItemHeight (standardItemHeight));
    auto menu = buildMenuFor (options);
    menu.setLookAndFeel (&menuLookAndFeel);
    menuOpen = true;

    menu.showMenuAsync (options, [button = juce::Component::SafePointer<ThemeMenu> (this)] (int itemId)
    {
        if (button != nullptr)
            button->handleMenuResult (itemId);
    });
}

// Each item changes one half of the choice and keeps the other: id 103 picks family 3 in the
// active mode, id 2 picks mode 1 for the active family. Dismissing the popup gives 0, which only
// clears menuOpen.
void ThemeMenu::handleMenuResult (int itemId)
{
    menuOpen = false;

    const auto& active = theme::current();
    theme::ThemeChoice choice;

    if (itemId >= 1 && itemId <= 3)
        choice = { active.family, itemId - 1 };
    else if (itemId >= 100 && itemId < 100 + theme::numFamilies)
        choice = { itemId - 100, active.mode };
    else
        return;

    // Picking the ticked item again neither writes the settings file nor touches the theme.
    if (choice == theme::ThemeChoice { active.family, active.mode })
        return;

    lastSaveSucceeded = saveThemeChoice (store, choice);
    theme::setCurrent (choice, theme::systemIsDark());   // applied even when saving failed
    updateButtonText();
}

void ThemeMenu::updateButtonText()
{
    setButtonText (theme::displayNameOf (theme::variants()[(size_t) theme::current().variant]));
    repaint();
}

void ThemeMenu::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    if (showsFocusRing())
    {
        g.setColour (theme::focusRingColour());
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
    }
}

} // namespace ostrel
