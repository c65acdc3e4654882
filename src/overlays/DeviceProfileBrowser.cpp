/*
 * Builds the kit list and keeps it in step with the search text, the category, the selection and
 * the start-up kit. New kits, a tab click and typing all lead to rebuildList, which throws the
 * buttons away, filters and sorts the kits, wires new buttons and then restores stars, selection
 * and layout. The selection is held as an id and as an index into kitButtons; the id is what
 * carries it over a rebuild, since the index loses its meaning there. Mouse and key handling end
 * in the same few methods, which update the browser's own state before they call the owner.
 * Painting reads the toggle, hover and focus states at paint time, so changes in focus or hover
 * need a repaint.
 */
#include "overlays/DeviceProfileBrowser.h"

#include <algorithm>

#include "overlays/OverlayLook.h"

using OverlayLook::Role;

namespace
{
    // 28 pixels of button and a gap of 6. The last row needs no gap below it, hence the "- 6" in
    // the height sums: three rows take 3 * 34 - 6 = 96.
    constexpr int rowPitch = 34;
    constexpr int buttonHeight = 28;
    constexpr int columnGap = 8;

    juce::String kindText (bool included)    { return included ? "Included" : "My kits"; }

    // The true counts focus held by a child too, so a kit button also passes while its star has
    // the focus.
    bool hasVisibleFocus (const juce::Component& c)
    {
        return OverlayLook::showsFocusRings() && c.isEnabled() && c.hasKeyboardFocus (true);
    }

    // Arrows with Shift, Ctrl or Alt stay with the focused component, so selecting text in the
    // search field by keyboard still works.
    bool plainKey (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    }
}

//==============================================================================
DeviceProfileBrowser::DeviceProfileBrowser()
{
    struct TabSpec { const char* text; const char* id; const char* tip; };
    static constexpr TabSpec tabSpecs[3] {
        { "All", "kit-category-all", "Browse all saved and included kits" },
        { "My kits", "kit-category-user", "Kits you have saved" },
        { "Included", "kit-category-included", "Kits included with Kadro" },
    };

    // The index of a tab is also its category number, so i can go straight to chooseCategory and
    // be compared with category.
    for (int i = 0; i < 3; ++i)
    {
        auto& tab = tabs[i];
        tab = std::make_unique<FocusButton> (tabSpecs[i].text);
        tab->setComponentID (tabSpecs[i].id);
        tab->setTitle (tabSpecs[i].text);
        tab->setTooltip (tabSpecs[i].tip);
        tab->setWantsKeyboardFocus (true);
        tab->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tab->setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                                       : i == 1 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                                : juce::Button::ConnectedOnLeft);
        tab->onClick = [this, i] { chooseCategory (i); };
        addAndMakeVisible (*tab);
    }

    searchField.setComponentID ("kit-search");
    searchField.setTitle ("Search kits");
    searchField.setTooltip ("Search kit names or makers in the selected collection");
    searchField.setFont (OverlayLook::font (14.0f));
    searchField.setMultiLine (false);
    searchField.setReturnKeyStartsNewLine (false);
    searchField.setIndents (10, 7);
    // Key listeners are asked before the component itself, so plain arrows typed in the field move
    // the kit selection and not the caret.
    searchField.addKeyListener (this);
    // Typing selects the first match when the selected kit drops out of the list, and reports the
    // change.
    searchField.onTextChange = [this] { rebuildList (true, true); };
    // Reached because keyPressed declines Return when it comes from the search field.
    searchField.onReturnKey = [this] { activateFocusedKit(); };
    addAndMakeVisible (searchField);

    viewport.setComponentID ("kit-viewport");
    // false: listContent is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    emptyLabel.setComponentID ("kit-empty");
    emptyLabel.setFont (OverlayLook::font (14.0f));
    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setMinimumHorizontalScale (1.0f);
    emptyLabel.setInterceptsMouseClicks (false, false);
    // Added hidden; rebuildList shows it when no kit is listed.
    addChildComponent (emptyLabel);

    // Needs the three tabs to exist, as it sets colours on each of them.
    applyTheme();
    for (int i = 0; i < 3; ++i)
        tabs[i]->setToggleState (i == category, juce::dontSendNotification);
    rebuildList (false, false);
}

DeviceProfileBrowser::~DeviceProfileBrowser()
{
    searchField.removeKeyListener (this);
    viewport.setViewedComponent (nullptr, false);
}

DeviceProfileBrowser::KitButton* DeviceProfileBrowser::getKitButton (int index) const
{
    // Any index outside the list gives nullptr, so callers can ask again with an old index after a
    // rebuild.
    return juce::isPositiveAndBelow (index, (int) kitButtons.size()) ? kitButtons[(size_t) index].get() : nullptr;
}

void DeviceProfileBrowser::setKits (const std::vector<DeviceProfiles::DeviceProfile>& newKits, const juce::String& selectedId)
{
    if (&newKits != &kits)
        kits = newKits;

    // Set before the rebuild, which reads it as the selection to restore. activeKitId is filled
    // here only while it is empty; later calls leave it alone, and resetForLibrary replaces it.
    selectedKitId = selectedId;
    if (activeKitId.isEmpty())
        activeKitId = selectedId;

    rebuildList (false, false);
}

void DeviceProfileBrowser::setSelectedKit (const juce::String& kitId)
{
    // Cleared first, so that an unknown or empty id leaves no selection. For that reason kitId
    // must not be a reference to selectedKitId itself; rebuildList passes a copy. If two buttons
    // carry the same id, both are marked and selectedIndex ends at the later one.
    selectedKitId = {};
    selectedIndex = -1;

    for (int i = 0; i < (int) kitButtons.size(); ++i)
    {
        auto& button = *kitButtons[(size_t) i];
        const bool selected = kitId.isNotEmpty() && kitId == button.getKitId();
        button.setSelected (selected);

        if (selected)
        {
            selectedKitId = kitId;
            selectedIndex = i;
        }
    }
}

void DeviceProfileBrowser::setStartupFavorite (const juce::String& kitId)
{
    // An empty id stands for the General MIDI kit, so one star can be lit even when no favourite
    // was chosen.
    startupFavoriteId = kitId.isNotEmpty() ? kitId : juce::String ("gm_standard");

    for (auto& button : kitButtons)
    {
        const bool favourite = button->getKitId() == startupFavoriteId;
        auto& star = button->getStar();
        star.setToggleState (favourite, juce::dontSendNotification);
        star.setTitle ((favourite ? "Clear startup favorite: " : "Use at startup: ") + button->getName());
        star.setTooltip (favourite ? "Startup kit. Click to return to General MIDI for new instances."
                                   : "Use this kit when opening a new Kadro instance.");
    }
}

void DeviceProfileBrowser::rebuildList (bool notify, bool selectFirst)
{
    // A copy, because setSelectedKit overwrites selectedKitId further down, and the comparison at
    // the end needs the old value.
    const auto previous = selectedKitId;
    // Destroys the buttons, with any keyboard focus they hold. References or pointers to a kit
    // button do not survive this call.
    kitButtons.clear();

    const auto query = searchField.getText().trim();
    // Several separators in a row give empty words, which the filter below lets through: "rock
    // kit" with two spaces becomes "rock", "" and "kit". An empty query gives no words, so it
    // matches each kit.
    const auto words = juce::StringArray::fromTokens (query, " \t\r\n", "");

    // Points into kits, which must not change until the buttons are made. The buttons copy what
    // they need and do not keep these pointers.
    std::vector<const DeviceProfiles::DeviceProfile*> listed;

    for (const auto& kit : kits)
    {
        if ((category == 1 && kit.isFactory) || (category == 2 && ! kit.isFactory))
            continue;
        // A legacy factory kit is hidden unless it is the active one, so the kit in use does not
        // vanish from its own list.
        if (kit.isFactory && kit.legacyFactory && kit.id != activeKitId)
            continue;

        // Each word must occur in the name or the maker, in any order and ignoring case. The space
        // keeps a word from matching across the end of the name and the start of the maker.
        const auto haystack = kit.name + " " + kit.vendor;
        if (std::all_of (words.begin(), words.end(), [&] (const juce::String& w) { return w.isEmpty() || haystack.containsIgnoreCase (w); }))
            listed.push_back (&kit);
    }

    // User kits go before included ones, and the stable sort keeps the order of kits within both
    // groups. The other categories hold a single kind and need no sorting.
    if (category == 0)
        std::stable_sort (listed.begin(), listed.end(), [] (auto* a, auto* b) { return ! a->isFactory && b->isFactory; });

    for (auto* kit : listed)
    {
        auto button = std::make_unique<KitButton> (*kit, kit->id == selectedKitId);
        const auto id = kit->id;
        // Turns null when the browser is deleted, which the handlers test before they touch it.
        juce::Component::SafePointer<DeviceProfileBrowser> safe (this);

        // Each handler works on its own copies: the callback may rebuild the list and so
        // destroy the very lambda that is running.
        button->onClick = [safe, id]
        {
            const auto browser = safe;
            const auto kitId = id;
            if (browser == nullptr) return;
            // Selected before the callback, so an owner that asks for the selected id inside it
            // gets the new one.
            browser->setSelectedKit (kitId);
            if (browser->onKitSelected) browser->onKitSelected (kitId);
        };
        button->onActivated = [safe, id]
        {
            const auto browser = safe;
            const auto kitId = id;
            if (browser == nullptr) return;
            browser->setSelectedKit (kitId);
            if (browser->onKitActivated) browser->onKitActivated (kitId);
        };
        button->onMenuRequested = [safe, id] (juce::Rectangle<int> area)
        {
            const auto browser = safe;
            const auto kitId = id;
            if (browser != nullptr && browser->onKitMenuRequested) browser->onKitMenuRequested (kitId, area);
        };
        button->onFavoriteClicked = [safe, id]
        {
            const auto browser = safe;
            const auto kitId = id;
            // A click on the lit star sends an empty id, meaning clear. The star does not change
            // here: it follows once setStartupFavorite is called with the new id.
            if (browser != nullptr && browser->onStartupFavoriteChanged)
                browser->onStartupFavoriteChanged (kitId == browser->startupFavoriteId ? juce::String() : kitId);
        };

        // The listener runs before the button's own key handling, so Return on a focused kit
        // activates it instead of clicking it, and the arrows move through the list.
        button->addKeyListener (this);
        listContent.addAndMakeVisible (*button);
        kitButtons.push_back (std::move (button));
    }

    // The new stars start switched off; this lights the right one again and sets its title and
    // tooltip.
    setStartupFavorite (startupFavoriteId);

    if (query.isNotEmpty())
        emptyLabel.setText ("No matching kits.\nTry another name or maker.", juce::dontSendNotification);
    else
        emptyLabel.setText (category == 0 ? "No kits available."
                            : category == 1 ? "No saved kits yet.\nCreate a kit to learn your own MIDI notes."
                                            : "No included kits available.",
                            juce::dontSendNotification);
    emptyLabel.setVisible (kitButtons.empty());

    // Finds the old selection among the new buttons by id. If the filter removed it, selectedKitId
    // is now empty.
    setSelectedKit (previous);

    // Runs after the restore, so a kit that is still listed keeps the selection.
    if (selectFirst && selectedKitId.isEmpty() && ! kitButtons.empty())
        setSelectedKit (kitButtons.front()->getKitId());

    // The new buttons have no bounds yet, and the content height depends on how many there are.
    layoutList();
    viewport.setViewPosition (0, 0);

    // Last, because the owner may rebuild the list from inside the callback. If a category change
    // hides the selected kit, the ids differ and the owner receives an empty id.
    if (notify && selectedKitId != previous && onKitSelected)
        onKitSelected (selectedKitId);
}

void DeviceProfileBrowser::activateFocusedKit()
{
    if (kitButtons.empty())
        return;

    // The focused button wins over the selected one, and without either the first kit is taken.
    // This lets Return in the search field open the top match.
    int index = selectedIndex;
    for (int i = 0; i < (int) kitButtons.size(); ++i)
        if (kitButtons[(size_t) i]->hasKeyboardFocus (false))
            index = i;

    if (! juce::isPositiveAndBelow (index, (int) kitButtons.size()))
        index = 0;

    // A copy: the button that holds the id may be gone once the callback runs.
    const auto id = kitButtons[(size_t) index]->getKitId();
    setSelectedKit (id);
    if (onKitActivated)
        onKitActivated (id);   // may rebuild the list: nothing after this
}

void DeviceProfileBrowser::selectIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) kitButtons.size()))
        return;

    const auto id = kitButtons[(size_t) index]->getKitId();
    // Kept to find the same kit after the callback, when its index may have changed.
    const auto componentId = kitButtons[(size_t) index]->getComponentID();
    setSelectedKit (id);

    // The owner may delete the browser in the callback; members must not be read before this has
    // been checked.
    juce::WeakReference<DeviceProfileBrowser> safe (this);
    if (onKitSelected)
        onKitSelected (id);
    if (safe == nullptr)
        return;

    // If the callback rebuilt the list, the kit may sit at another index or be absent. The search
    // by component ID puts selectedIndex on its current place.
    for (int i = 0; i < (int) kitButtons.size(); ++i)
        if (kitButtons[(size_t) i]->getComponentID() == componentId)
        {
            selectedIndex = i;
            kitButtons[(size_t) i]->setSelected (true);
        }
}

void DeviceProfileBrowser::scrollToSelected()
{
    // Call it after layout: reveal works from the bounds of the button, and a kit filtered out of
    // the list leaves the scroll position as it is.
    if (selectedKitId.isEmpty())
        return;

    for (auto& button : kitButtons)
        if (button->getKitId() == selectedKitId)
            return reveal (*button);
}

void DeviceProfileBrowser::reveal (juce::Component& component)
{
    auto* port = component.findParentComponentOfClass<juce::Viewport>();
    if (port == nullptr || port->getViewedComponent() == nullptr)
        return;

    // The position inside the scrolled content, which is the scale that the view position uses
    // too.
    const auto y = port->getViewedComponent()->getLocalPoint (&component, juce::Point<int>()).y;
    const auto h = component.getHeight();
    auto top = port->getViewPositionY();
    const auto visible = port->getViewHeight();

    // Scrolls by the least amount needed. With a view 96 high at top 0, the fourth row has y = 102
    // and h = 28; 130 lies beyond 96, so top becomes 130 - 96 = 34. A component that is fully
    // visible leaves the view untouched.
    if (y < top)
        top = y;
    else if (y + h > top + visible)
        top = y + h - visible;
    else
        return;

    port->setViewPosition (0, top);
}

void DeviceProfileBrowser::resetForLibrary (const juce::String& favoriteId, const juce::String& activeId)
{
    setStartupFavorite (favoriteId);
    category = 0;
    for (int i = 0; i < 3; ++i)
        tabs[i]->setToggleState (i == 0, juce::dontSendNotification);
    // Silent, or onTextChange would start a rebuild of its own that selects a kit and reports it.
    // The single rebuild below runs when category, search and ids are all set.
    searchField.setText ({}, juce::dontSendNotification);
    selectedKitId = activeId;
    // Set before the rebuild, since the legacy filter there compares against it.
    activeKitId = activeId;
    rebuildList (false, false);
    viewport.setViewPosition (0, 0);
}

void DeviceProfileBrowser::chooseCategory (int newCategory)
{
    // A click on the current tab keeps the list, its scroll position and the selection.
    if (newCategory == category)
        return;

    category = newCategory;
    // The tabs do not toggle by themselves when clicked, so the three states are set here to leave
    // exactly one on.
    for (int i = 0; i < 3; ++i)
        tabs[i]->setToggleState (i == category, juce::dontSendNotification);
    // Reports a selection that the new category hides, but does not pick another kit in its place.
    rebuildList (true, false);
}

bool DeviceProfileBrowser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (! plainKey (key))
        return false;

    const bool fromSearch = origin == &searchField;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Left to the editor, whose onReturnKey calls activateFocusedKit; handling it here as well
        // would bypass that path.
        if (fromSearch)
            return false;
        activateFocusedKit();
        return true;
    }

    const auto code = key.getKeyCode();
    if (code != juce::KeyPress::leftKey && code != juce::KeyPress::rightKey
        && code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;

    const int count = (int) kitButtons.size();
    // The arrow counts as used even with no kits, so the caret in the search field does not move
    // either.
    if (count == 0)
        return true;

    // A button with the focus itself is the starting point, else the selected one. The false
    // leaves out its star: with the focus there, the move starts from the selection.
    int current = selectedIndex;
    for (int i = 0; i < count; ++i)
        if (kitButtons[(size_t) i]->hasKeyboardFocus (false))
            current = i;

    // Even indices form the left column and odd ones the right, so up and down step by 2. With
    // five kits, down from 3 finds no index 5 and falls to 4, the lone kit in the last row; right
    // from 4 stays put. Without a starting point, any arrow goes to the first kit.
    int target = current;
    if (current < 0)                                                                 target = 0;
    else if (code == juce::KeyPress::leftKey && current % 2 == 1)                    target = current - 1;
    else if (code == juce::KeyPress::rightKey && current % 2 == 0 && current + 1 < count) target = current + 1;
    else if (code == juce::KeyPress::upKey && current >= 2)                          target = current - 2;
    else if (code == juce::KeyPress::downKey)
        target = current + 2 < count ? current + 2 : (current % 2 == 1 && current + 1 < count ? current + 1 : current);

    // At an edge nothing is selected or reported again, yet the key still counts as used.
    if (target != current)
    {
        juce::WeakReference<DeviceProfileBrowser> safe (this);
        selectIndex (target);

        // selectIndex calls the owner, so both the browser and the button at target are looked up
        // afresh.
        if (safe != nullptr)
            if (auto* button = getKitButton (target))
            {
                // Moves that start in the search field leave the focus there, so the user can go
                // on typing.
                if (! fromSearch && button->isShowing())
                    button->grabKeyboardFocus();
                // Needed for moves from the search field, where no button gains the focus and so
                // none scrolls itself into view.
                reveal (*button);
            }
    }

    return true;
}

void DeviceProfileBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    const int headerHeight = juce::jmin (h, 32);
    // Half the width, up to 270. The last tab takes what the division by three leaves over: at w =
    // 400, tabsWidth is 200 and unit 66, so the tabs are 66, 66 and 68 wide.
    const int tabsWidth = juce::jmin (w / 2, 270);
    const int unit = tabsWidth / 3;

    tabs[0]->setBounds (0, 0, unit, headerHeight);
    tabs[1]->setBounds (unit, 0, juce::jmin (tabsWidth - unit, unit), headerHeight);
    tabs[2]->setBounds (tabs[1]->getRight(), 0, tabsWidth - tabs[1]->getRight(), headerHeight);

    const int gap = juce::jmin (w - tabsWidth, 14);
    searchField.setBounds (tabsWidth + gap, 0, w - tabsWidth - gap, headerHeight);

    const int listGap = juce::jmin (h - headerHeight, 13);
    const int left = h - headerHeight - listGap;
    // Rounds down to whole rows, so the list does not end in a cut-off button. With h = 400, left
    // is 400 - 32 - 13 = 355; (355 + 6) / 34 gives 10 rows, and the list is 10 * 34 - 6 = 334
    // high. The 6 is added first because the last row has no gap below it.
    const int listHeight = juce::jmax (0, ((left + 6) / rowPitch) * rowPitch - 6);
    const juce::Rectangle<int> listArea (0, headerHeight + listGap, w, listHeight);
    viewport.setBounds (listArea);

    const auto inset = listArea.reduced (16);
    emptyLabel.setBounds (inset.getX(), inset.getY(), juce::jmax (0, inset.getWidth()), juce::jmax (0, inset.getHeight()));

    // The columns depend on the viewport's width, so this must follow its setBounds.
    layoutList();
}

void DeviceProfileBrowser::layoutList()
{
    // The scroll bar's width is taken off whether or not the bar shows, so the columns keep their
    // width when it appears.
    const int usable = viewport.getWidth() - viewport.getScrollBarThickness();
    const int count = (int) kitButtons.size();
    // An odd count still needs a full last row: 5 kits give 3 rows and 96 pixels. No kits would
    // give -6, hence the limit at 0.
    listContent.setSize (usable < 3 ? 0 : usable - 2, juce::jmax (0, ((count + 1) / 2) * rowPitch - 6));

    // Two columns and the gap of 8 fill usable - 2. For a viewport 600 wide, usable is 592 and a
    // column 291; the second starts at 299 and ends at 590.
    const int column = usable < 3 ? 1 : juce::jmax (1, (usable - 10) / 2);

    for (int i = 0; i < count; ++i)
        kitButtons[(size_t) i]->setBounds ((column + columnGap) * (i % 2), (i / 2) * rowPitch, column, buttonHeight);
}

void DeviceProfileBrowser::applyTheme()
{
    // The components store these colours, so they must be set again after each theme change.
    for (auto& tab : tabs)
    {
        tab->setColour (juce::TextButton::buttonColourId, OverlayLook::get (Role::surface0));
        tab->setColour (juce::TextButton::buttonOnColourId, OverlayLook::get (Role::surface1));
        tab->setColour (juce::TextButton::textColourOffId, OverlayLook::get (Role::text));
        // A tab that is on has surface1 behind its text, so the contrast is worked out against
        // that colour.
        tab->setColour (juce::TextButton::textColourOnId,
                        OverlayLook::ensureContrast (OverlayLook::get (Role::text), OverlayLook::get (Role::surface1), 4.5f));
    }

    OverlayLook::applyToTextEditor (searchField);
    searchField.setTextToShowWhenEmpty ("Search kits", OverlayLook::get (Role::subtext1));
    emptyLabel.setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1));
    repaint();
}

void DeviceProfileBrowser::lookAndFeelChanged()
{
    // This also covers the hint text of the search field, which keeps the colour it was given.
    applyTheme();
}

//==============================================================================
DeviceProfileBrowser::KitButton::KitButton (const DeviceProfiles::DeviceProfile& kit, bool selected)
    : juce::TextButton (kit.name), star (std::make_unique<FavoriteButton>()), kitId (kit.id), included (kit.isFactory)
{
    setButtonText (kit.name);
    // selectIndex uses this ID to find the kit again after a rebuild, so it must be built from the
    // kit's id.
    setComponentID ("kit-choice-" + kit.id);

    auto tip = (included ? juce::String ("Included kit") : juce::String ("My kit")) + "\n" + kit.name;
    if (kit.vendor.isNotEmpty())      tip << "\n" << kit.vendor;
    if (kit.description.isNotEmpty()) tip << "\n" << kit.description;
    setTooltip (tip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);

    star->setComponentID ("kit-startup-favorite-" + kit.id);
    star->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    star->setToggleState (false, juce::dontSendNotification);
    star->setTitle ("Use at startup: " + kit.name);
    star->setTooltip ("Use this kit when opening a new Kadro instance.");
    star->onClick = [this] { if (onFavoriteClicked) onFavoriteClicked(); };
    addAndMakeVisible (*star);

    setSelected (selected);
}

// Defined here because the header declares FavoriteButton without its body at that point, and the
// unique_ptr needs the full type to delete it.
DeviceProfileBrowser::KitButton::~KitButton() = default;

void DeviceProfileBrowser::KitButton::setSelected (bool selected)
{
    setToggleState (selected, juce::dontSendNotification);
    // The title is what screen readers announce, so it carries the kind and the selection that are
    // otherwise shown by the dot and the fill.
    setTitle (getName() + ", " + kindText (included) + (selected ? ", selected kit" : ", select kit"));
}

void DeviceProfileBrowser::KitButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    // The star shows itself while the mouse is over the kit button, so it must repaint when that
    // changes.
    star->repaint();
}

void DeviceProfileBrowser::KitButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    star->repaint();
}

void DeviceProfileBrowser::KitButton::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for mouseUp, where the modifiers may no longer tell that this was a menu press.
    rightPressed = e.mods.isPopupMenu();

    // A menu press skips the base class, so the button neither looks pressed nor clicks.
    if (! rightPressed)
        return juce::TextButton::mouseDown (e);

    // The handler may rebuild the list and delete this button: nothing after the call.
    if (onMenuRequested)
        onMenuRequested (juce::Rectangle<int> (e.getScreenX(), e.getScreenY(), 1, 1));
}

void DeviceProfileBrowser::KitButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class saw no press in this case, so it is not told of the release.
    if (rightPressed || e.mods.isPopupMenu())
    {
        rightPressed = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}

void DeviceProfileBrowser::KitButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The first click has already selected the kit and reported it, so the owner hears of the
    // selection before the activation.
    if (! e.mods.isPopupMenu() && onActivated)
        onActivated();
}

void DeviceProfileBrowser::KitButton::focusGained (FocusChangeType)
{
    // Moving the focus with Tab can land on a button outside the view; this scrolls it in.
    DeviceProfileBrowser::reveal (*this);
    repaint();
}

void DeviceProfileBrowser::KitButton::focusLost (FocusChangeType)
{
    repaint();
}

void DeviceProfileBrowser::KitButton::resized()
{
    // A strip at the right edge, up to 30 wide. For a button 291 wide, the star starts at 262 and
    // is 28 wide, which leaves one pixel free at the edge.
    const int s = juce::jmin (getWidth(), 30);
    star->setBounds (getWidth() - s + 1, 0, juce::jmax (s - 2, 0), getHeight());
}

void DeviceProfileBrowser::KitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool selected = getToggleState();
    const float alpha = isEnabled() ? 1.0f : 0.48f;
    const auto foreground = OverlayLook::get (Role::text);

    auto fill = (selected || highlighted) ? OverlayLook::get (Role::surface1) : OverlayLook::get (Role::mantle);
    // Mixes 16 percent of the text colour into the fill, so a press shows in light and dark themes
    // alike.
    if (down)
        fill = fill.interpolatedWith (foreground.withAlpha (fill.getFloatAlpha()), 0.16f);

    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (area, 4.0f);

    // Also true while the star has the focus, so the ring marks the kit it belongs to. The ring
    // replaces the normal outline.
    if (OverlayLook::showsFocusRings() && hasKeyboardFocus (true))
    {
        g.setColour (OverlayLook::focusRing().withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (area, 4.0f, 2.0f);
    }
    else
    {
        g.setColour ((selected ? OverlayLook::accent() : OverlayLook::get (Role::surface2)).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    }

    const auto textColour = (selected || highlighted) ? OverlayLook::ensureContrast (foreground, OverlayLook::get (Role::surface1), 4.5f) : foreground;
    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.setFont (selected ? OverlayLook::font (13.0f, true) : OverlayLook::font (12.5f));
    // Keeps the name clear of the star and, for user kits, of the dot. At a width of 291, an
    // included name gets 245 pixels and ends at 257, before the star at 262; a user kit's name
    // gets 229 and ends at 241, before the dot at 247. Longer names end in an ellipsis.
    const int textWidth = juce::jmax (0, juce::jmax (getWidth() - 12, 0) - (included ? 34 : 50));
    g.drawText (getButtonText(), 12, 0, textWidth, getHeight(), juce::Justification::centredLeft, true);

    if (! included)
    {
        g.setColour (OverlayLook::accent().withMultipliedAlpha (alpha));
        g.fillEllipse ((float) (getWidth() - 44), (float) (getHeight() / 2 - 3), 7.0f, 7.0f);
    }
}

//==============================================================================
bool DeviceProfileBrowser::FavoriteButton::keyPressed (const juce::KeyPress& key)
{
    // Handled on the star itself: unhandled keys pass on to the kit button, where Return would
    // activate the kit.
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        // The click may rebuild the list and delete this star, so no member is used after it.
        if (isEnabled() && onClick)
            onClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void DeviceProfileBrowser::FavoriteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* kitButton = getParentComponent();
    const bool ownFocus = hasVisibleFocus (*this);
    // The true includes children, so the star stays visible when the mouse moves from the kit
    // button onto the star.
    const bool kitActive = kitButton != nullptr && (kitButton->isMouseOverOrDragging (true) || hasVisibleFocus (*kitButton));

    // A star that is off is drawn only while it or its kit button is hovered or focused; one that
    // is on is drawn at all times. Undrawn, it still takes clicks.
    if (! (highlighted || getToggleState() || ownFocus || kitActive))
        return;

    const auto bounds = getLocalBounds().toFloat();

    if (highlighted || down)
    {
        g.setColour (OverlayLook::get (Role::surface1));
        g.fillRoundedRectangle (bounds.reduced (3.0f), 4.0f);
    }

    juce::Path star;
    star.addStar (bounds.getCentre(), 5, 3.4f, 7.0f);

    // Filled means this is the start-up kit; an outline offers to make it so.
    if (getToggleState())
    {
        g.setColour (OverlayLook::accent());
        g.fillPath (star);
    }
    else
    {
        g.setColour (OverlayLook::get (Role::subtext1).withMultipliedAlpha (isEnabled() ? 1.0f : 0.48f));
        g.strokePath (star, juce::PathStrokeType (1.3f));
    }

    if (ownFocus)
    {
        g.setColour (OverlayLook::focusRing());
        g.drawRoundedRectangle (bounds.reduced (2.0f), 4.0f, 1.0f);
    }
}

//==============================================================================
void DeviceProfileBrowser::FocusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Drawn first, or the button's background would cover the ring.
    juce::TextButton::paintButton (g, highlighted, down);

    if (hasVisibleFocus (*this))
    {
        g.setColour (OverlayLook::focusRing());
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
    }
}
