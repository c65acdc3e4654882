#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/settings/SettingsStore.h"
#include "kit/theme/Theme.h"
#include "kit/theme/ThemeMenuLookAndFeel.h"
#include "kit/ui/FocusVisibility.h"

namespace ostrel
{

/** A button whose popup picks the theme mode (Dark, Light, Follow system) and one of the
    ten families; the choice is saved to settings.json ("ui"."theme", "ui"."themeMode")
    and applied to the process-wide theme at once, even when saving fails.

    The product keeps the button hidden and opens the popup through its click action; the
    theme picker saves through its store and refreshes its text.

    Popup ids: 1 Dark, 2 Light, 3 Follow system, 100 + i family i. When the popup would not
    fit in its parent, the modes and families are laid out in two columns.

    Thread: message thread only. A popup answer that arrives after the button is gone is
    dropped.
*/
class ThemeMenu : public FocusRingTextButton, private theme::Listener
{
public:
    ThemeMenu (juce::String settingsFolder, juce::File baseDirectory = {});
    ~ThemeMenu() override;

    void showMenu();
    juce::PopupMenu buildMenu (bool twoColumns) const;
    /** The one-column menu, or the two-column one when the placed options' parent is too
        low for it. */
    juce::PopupMenu buildMenuFor (const juce::PopupMenu::Options& placedOptions);
    void handleMenuResult (int itemId);
    void updateButtonText();

    SettingsStore& getSettingsStore() noexcept                 { return store; }
    const juce::String& getSettingsFolder() const noexcept     { return settingsFolder; }
    const juce::File& getBaseDirectory() const noexcept        { return baseDirectory; }
    ThemeMenuLookAndFeel& getMenuLookAndFeel() noexcept        { return menuLookAndFeel; }
    bool isMenuOpen() const noexcept                           { return menuOpen; }
    bool didLastSaveSucceed() const noexcept                   { return lastSaveSucceeded; }
    /** The theme picker saves through this menu's store and records the outcome here. */
    void setLastSaveSucceeded (bool succeeded) noexcept        { lastSaveSucceeded = succeeded; }

    static constexpr int standardItemHeight = 24;

private:
    SettingsStore store;
    const juce::String settingsFolder;
    const juce::File baseDirectory;
    ThemeMenuLookAndFeel menuLookAndFeel;
    bool menuOpen = false;
    bool lastSaveSucceeded = true;

    int menuHeight (const juce::PopupMenu&, const juce::PopupMenu::Options&);

    void themeChanged() override   { updateButtonText(); }
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    JUCE_DECLARE_NON_COPYABLE (ThemeMenu)
};

} // namespace ostrel
