#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ui/SmoothViewport.h"
#include "data/DeviceProfile.h"

/** The library view of the MIDI kit overlay: three category tabs, a search field and a
    two-column list of kit buttons, each with a star that makes its kit the start-up kit of
    new instances.

    It lists what the overlay hands it (setKits), keeps one kit selected and reports
    clicks, double clicks, Return, right-button presses and star clicks through four
    callbacks. Any callback may rebuild the list and so delete the button that called it:
    every handler works on copied ids and checks that the browser still exists afterwards.

    Thread: message only.
*/
class DeviceProfileBrowser : public juce::Component,
                             public juce::KeyListener
{
public:
    class KitButton;
    class FavoriteButton;
    class FocusButton;

    DeviceProfileBrowser();
    ~DeviceProfileBrowser() override;

    std::function<void (const juce::String& kitId)> onStartupFavoriteChanged;   // "" = General MIDI
    std::function<void (const juce::String& kitId)> onKitSelected;              // "" = selection dropped
    std::function<void (const juce::String& kitId)> onKitActivated;
    std::function<void (const juce::String& kitId, juce::Rectangle<int> screenArea)> onKitMenuRequested;

    void setKits (const std::vector<DeviceProfiles::DeviceProfile>& kits, const juce::String& selectedId);
    /** Marks the button of this id as selected; an id no button carries selects nothing.
        Calls no callback. */
    void setSelectedKit (const juce::String& kitId);
    void setStartupFavorite (const juce::String& kitId);
    /** Lists the kits of the category that match the search words.
        notify: report a changed selection; selectFirst: select the first kit when none is. */
    void rebuildList (bool notify, bool selectFirst);
    void activateFocusedKit();
    void selectIndex (int index);
    void scrollToSelected();
    /** Opens the library: category "All", empty search, the active kit selected. */
    void resetForLibrary (const juce::String& favoriteId, const juce::String& activeId);
    void chooseCategory (int newCategory);
    void applyTheme();
    void layoutList();

    juce::String getSelectedKitId() const   { return selectedKitId; }
    int getCategory() const                 { return category; }
    juce::TextEditor& getSearchField()      { return searchField; }
    juce::Viewport& getViewport()           { return viewport; }
    int getNumKitButtons() const            { return (int) kitButtons.size(); }
    KitButton* getKitButton (int index) const;
    juce::Label& getEmptyLabel()            { return emptyLabel; }

    /** Scrolls the nearest viewport around component so that its area is fully visible. */
    static void reveal (juce::Component& component);

    void resized() override;
    void lookAndFeelChanged() override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    std::vector<DeviceProfiles::DeviceProfile> kits;
    juce::String selectedKitId;
    juce::String activeKitId;
    int selectedIndex = -1;
    int category = 0;                     // 0 All, 1 My kits, 2 Included
    std::unique_ptr<FocusButton> tabs[3];
    juce::String startupFavoriteId { "gm_standard" };
    juce::TextEditor searchField;
    juce::Component listContent;
    ostrel::SmoothViewport viewport { "kit-viewport" };
    std::vector<std::unique_ptr<KitButton>> kitButtons;
    juce::Label emptyLabel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceProfileBrowser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileBrowser)
};

/** One kit of the list: its name, a dot for a user kit, and the start-up star. */
class DeviceProfileBrowser::KitButton : public juce::TextButton
{
public:
    KitButton (const DeviceProfiles::DeviceProfile& kit, bool selected);
    ~KitButton() override;

    std::function<void()> onFavoriteClicked;
    std::function<void()> onActivated;
    std::function<void (juce::Rectangle<int> screenArea)> onMenuRequested;

    void setSelected (bool selected);
    const juce::String& getKitId() const   { return kitId; }
    bool isIncluded() const                { return included; }
    FavoriteButton& getStar()              { return *star; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    std::unique_ptr<FavoriteButton> star;
    juce::String kitId;
    bool included = false;
    bool rightPressed = false;
};

/** The start-up star of a kit button; on while its kit is the start-up favourite. */
class DeviceProfileBrowser::FavoriteButton : public juce::TextButton
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A category tab with a keyboard focus ring. */
class DeviceProfileBrowser::FocusButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
