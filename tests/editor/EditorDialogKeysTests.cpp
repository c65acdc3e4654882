/*
 * Opens each dialog, menu and picker of the editor in turn and checks that the keys stay with it.
 * A table built by dialogs() gives, for each one, functions to open it and to tell that it is
 * open, plus the spots to click. The first test walks that table with a prepared edit in the
 * project, presses the shortcuts after each click and then closes the dialog again. The helpers
 * find their components through the EditorHarness passed to them, so the table can be built before
 * any editor exists. The second test follows the theme picker's own keys in detail, and both put
 * the process-wide theme back at their end.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "editor/EditorHelp.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/HelpComponent.h"
#include "kit/settings/SettingsStore.h"
#include "kit/theme/Theme.h"
#include "overlays/DeviceProfileBrowser.h"
#include "support/FindComponents.h"

// The keys while a dialog, menu, question or the theme picker is open, after a click on
// any of its parts: the dialog keeps them, and no shortcut of the editor acts behind it.

namespace
{
    using findcomponents::byId;

    // The point is in the component's own coordinates, which is how h.click is given its positions
    // throughout.
    juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }

    /** The open popup menu's window inside the canvas (menus open in its popup host). */
    juce::Component* openMenuWindow (KadroAudioProcessorEditor& editor)
    {
        // The menu has no accessor, so it is found by shape: an always-on-top child of the content
        // that has children itself. The last child is the frontmost one in JUCE's order, so with a
        // submenu open it is the newest window that comes back.
        for (auto* child : editor.getContent().getChildren())
            if (child->isAlwaysOnTop() && child->getNumChildComponents() > 0)
                if (auto* menu = child->getChildComponent (child->getNumChildComponents() - 1); menu->isVisible())
                    return menu;
        // Null also means "not open yet": the open functions pump messages until this result
        // changes.
        return nullptr;
    }

    /** A popup menu (or a modal question) is up: it takes the keys first. */
    bool menuIsOpen()   { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    // Searches depth first and counts the root itself, so it also finds a bar that is nested deep
    // inside a text editor. Null when no vertical bar is showing.
    juce::ScrollBar* visibleScrollBar (juce::Component& root)
    {
        // isShowing() also asks the parents, so a bar that is hidden because its text fits is
        // passed over and the search goes on.
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (&root); bar != nullptr && bar->isShowing() && bar->isVertical())
            return bar;
        for (auto* child : root.getChildren())
            if (auto* found = visibleScrollBar (*child))
                return found;
        return nullptr;
    }

    // The result serves both as an index into families() and as the row number in the picker's
    // left column. An unknown name gives -1, which is no row.
    int familyIndex (const juce::String& displayName)
    {
        for (size_t i = 0; i < ostrel::theme::families().size(); ++i)
            if (ostrel::theme::displayNameOf (ostrel::theme::families()[i]) == displayName)
                return (int) i;
        return -1;
    }

    /** A row's centre in the picker: families on the left, modes on the right. */
    juce::Point<float> pickerRow (ostrel::ThemePicker& picker, ostrel::ThemePicker::Column column, int index)
    {
        const int r = picker.getRowHeight();
        // Rows start 8 pixels below the picker's top edge. With a row height of 20, row 1 is hit
        // at 8 + 20 + 10 = 38. Dividing by 2.0f keeps the half pixel of an odd height.
        const float y = 8.0f + (float) (index * r) + (float) r / 2.0f;
        // The modes are reached from the right edge, so the point stays in their column whatever
        // the picker's width is.
        return { column == ostrel::ThemePicker::Column::family ? 24.0f : (float) picker.getWidth() - 24.0f, y };
    }

    ostrel::ThemeButton& themeButton (EditorHarness& h)   { return h.editor->getDisplay().getDisplayMenu().getThemeButton(); }

    void openPicker (EditorHarness& h)
    {
        auto& button = themeButton (h);
        h.click (button, centreOf (button));
        // The picker exists only while it is open, so the pointer itself tells when the click has
        // taken effect. The wait can also run out, which is why callers check the pointer again.
        h.pumpUntil ([&] { return button.getPicker() != nullptr; });
    }

    /** Every shortcut of the editor that changes the project, and Ctrl+Y that users try:
        after each the project is still the edited one and still unwritten. */
    void expectNoShortcutActs (EditorHarness& h, const SongMode::SectionedProject& edited)
    {
        // Expects an open dialog and a dirty project equal to `edited`. Otherwise the checks below
        // would fail without any shortcut having acted.
        const int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
        const struct { const char* name; int code, mods; } shortcuts[] {
            { "Ctrl+Z", 'z', ctrl }, { "Ctrl+Shift+Z", 'z', ctrl | shift }, { "Ctrl+Y", 'y', ctrl },
            { "Ctrl+Shift+S", 's', ctrl | shift }, { "Ctrl+S", 's', ctrl },
        };

        for (const auto& shortcut : shortcuts)
        {
            // The result of the key is not looked at: one dialog may take the key and another may
            // leave it unused, and both are fine as long as the project is untouched.
            h.key (shortcut.code, shortcut.mods);
            // A shortcut that acts through a posted message would otherwise land after the
            // comparison and be blamed on the next key.
            h.pumpPending();
            // Compared after each key and not once at the end, because an undo followed by a redo
            // would cancel out and go unnoticed.
            EXPECT_EQ (h.processor().patternEngine.getProject(), edited) << shortcut.name << " acted behind it";
            // Writing leaves the project's content as it is, so the comparison above cannot see
            // it; the cleared flag does.
            EXPECT_TRUE (h.processor().projectDirty) << shortcut.name << " wrote behind it";
        }
    }

    // One thing to do to an open dialog before the keys are pressed. The click must leave the
    // dialog open, since the test asserts that right after it.
    struct Spot
    {
        const char* label;
        std::function<void (EditorHarness&)> click;
        int escapes = 1;   // a menu opened by the click takes the first Escape
    };

    // One row of the table. `open` runs again for every spot, so it must work repeatedly on the
    // same editor, while `prepare` runs once per dialog.
    struct Dialog
    {
        const char* name;
        std::function<void (EditorHarness&)> open;
        // Polled while messages are pumped, both to wait for the opening and to wait for the
        // closing, so it must only look and change nothing.
        std::function<bool (EditorHarness&)> isOpen;
        std::vector<Spot> spots;
        std::function<void (EditorHarness&)> closeOtherwise;   // set when Escape is not the dialog's way out
        std::function<void (EditorHarness&)> prepare = {};     // before the edits: what the dialog lists
    };

    // Clicks the centre of a component that is looked up when the click runs. At the time the
    // table is built there is no harness yet, and many of these parts exist only while their
    // dialog is open.
    template <typename ComponentOf>
    Spot clickOn (const char* label, ComponentOf&& component, int escapes = 1)
    {
        // `component` is captured by copy, because the Spot is stored in the table and outlives
        // this call and its argument.
        return { label, [component] (EditorHarness& h)
        {
            auto& c = component (h);
            EXPECT_TRUE (c.isShowing()) << "nothing to click";
            h.click (c, centreOf (c));
        }, escapes };
    }

    // For places that are not a component's centre: `where` gives the component and a point in its
    // coordinates. A null component stands for "the part is not there" and becomes a test failure.
    Spot clickAt (const char* label, std::function<std::pair<juce::Component*, juce::Point<float>> (EditorHarness&)> where)
    {
        return { label, [where] (EditorHarness& h)
        {
            const auto [component, at] = where (h);
            // A failing ASSERT returns from this lambda only, before the null pointer is used. The
            // calling test then goes on with its own checks.
            ASSERT_NE (component, nullptr) << "nothing to click";
            EXPECT_TRUE (component->isShowing());
            h.click (*component, at);
        }, 1 };
    }

    // The keys must already be held back right after opening, before any click has moved the
    // keyboard focus.
    const Spot nothingClicked { "nothing clicked", [] (EditorHarness&) {}, 1 };

    // Short ways to the overlays. Each goes through the editor of the harness it is given, so
    // nothing is kept from one dialog's editor to the next.
    ProjectLibraryOverlay& projectPanel (EditorHarness& h)   { return h.editor->getProjectLibrary().getLibraryOverlay(); }
    ProjectDirtyOverlay& unsavedPrompt (EditorHarness& h)    { return h.editor->getProjectLibrary().getDirtyOverlay(); }
    DeviceProfileOverlay& kits (EditorHarness& h)            { return h.editor->getKitOverlay(); }
    HelpComponent& helpDialog (EditorHarness& h)             { return h.editor->getHelp().getHelpComponent(); }
    PresetSelectOverlay& browser (EditorHarness& h)          { return h.editor->getPatternBrowser().getOverlay(); }

    void clickById (EditorHarness& h, juce::Component& root, const juce::String& id)
    {
        auto& c = byId (root, id);
        // byId returns a reference, so there is no null to test for. Comparing the ID makes sure
        // that the click goes to the wanted component.
        ASSERT_EQ (c.getComponentID(), id);
        h.click (c, centreOf (c));
        h.pumpPending();
    }

    // Builds the table without opening anything. An entry lists its name, open, isOpen, the spots,
    // closeOtherwise and, where needed, prepare. An empty closeOtherwise means that Escape must
    // close the dialog, and the test then insists on it.
    std::vector<Dialog> dialogs()
    {
        using Column = ostrel::ThemePicker::Column;

        // The kit editor is reached through the kit browser, in the same overlay. That is why its
        // entry also asks isLibraryMode() and not only whether the overlay is visible.
        const auto openKitEditor = [] (EditorHarness& h)
        {
            h.click (h.editor->getKitButton(), centreOf (h.editor->getKitButton()));
            h.pumpPending();
            clickById (h, kits (h), "profile-map-learn");
        };
        const auto closeKits = [] (EditorHarness& h)
        {
            // One press may leave the overlay visible, so the button is pressed again while it
            // shows. The limit of two keeps a button without effect from looping forever.
            for (int i = 0; i < 2 && kits (h).isVisible(); ++i)
                clickById (h, kits (h), "profile-close");
        };

        return {
            { "the Display menu",
              [] (EditorHarness& h)
              {
                  // Opened by a direct call. The menu's window comes up through the message loop,
                  // so the entry waits for the window before it reports the menu as opened.
                  h.editor->getDisplay().getDisplayMenu().showMenu();
                  h.pumpUntil ([&] { return openMenuWindow (*h.editor) != nullptr; });
              },
              [] (EditorHarness& h) { return h.editor->getDisplay().getDisplayMenu().isMenuOpen(); },
              { nothingClicked,
                clickAt ("its heading", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto* menu = openMenuWindow (*h.editor);
                    // Returning a null component lets clickAt report the failure where
                    // getChildComponent (0) would have nothing to give.
                    if (menu == nullptr || menu->getNumChildComponents() == 0)
                        return { nullptr, {} };
                    // The heading is clicked and not an item, because choosing an item would close
                    // the menu and the test needs it open.
                    return { menu->getChildComponent (0), centreOf (*menu->getChildComponent (0)) };
                }) },
              {} },

            { "the song row's menu",
              [] (EditorHarness& h)
              {
                  // The right button opens the row's menu; the pattern browser's entry uses the
                  // left button on the same point. Having no accessor of its own, this menu counts
                  // as open while anything is modal.
                  h.click (h.editor->getSongRow(), { 60.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier);
                  h.pumpUntil ([&] { return openMenuWindow (*h.editor) != nullptr; });
              },
              [] (EditorHarness&) { return menuIsOpen(); },
              { nothingClicked },
              {} },

            { "the theme picker", openPicker,
              [] (EditorHarness& h) { return themeButton (h).getPicker() != nullptr; },
              { nothingClicked,
                clickAt ("a family row", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto* picker = themeButton (h).getPicker();
                    // The picker is only dereferenced when it exists. Without one, the null
                    // pointer goes on to clickAt, which fails the spot.
                    return { picker, picker != nullptr ? pickerRow (*picker, Column::family, familyIndex ("Dracula")) : juce::Point<float>() };
                }),
                clickAt ("a mode row", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto* picker = themeButton (h).getPicker();
                    // The second of the three modes. A row click may change the choice but has to
                    // leave the picker open.
                    return { picker, picker != nullptr ? pickerRow (*picker, Column::mode, 1) : juce::Point<float>() };
                }),
                clickAt ("the panel between the rows and the buttons", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto* picker = themeButton (h).getPicker();
                    // The three modes fill rows 0 to 2, so row 4 lies below them. With a row
                    // height of 20 that is y = 8 + 80 + 10 = 98, while the last mode ends at 68.
                    return { picker, picker != nullptr ? pickerRow (*picker, Column::mode, 4) : juce::Point<float>() };
                }) },
              {} },

            { "the pattern browser",
              [] (EditorHarness& h)
              {
                  h.click (h.editor->getSongRow(), { 60.0f, 15.0f });   // the selected tile again: replace it
                  h.pumpUntil ([&] { return browser (h).isVisible(); });
                  // The scroll bar is one of the spots and must be showing when it is clicked, so
                  // the chosen list has to be taller than its viewport.
                  browser (h).selectCategory ("Legendary");   // long enough to scroll
                  h.pumpPending();
              },
              [] (EditorHarness& h) { return h.editor->getPatternBrowser().isOpen(); },
              { nothingClicked,
                clickOn ("a pattern row", [] (EditorHarness& h) -> juce::Component& { return *browser (h).getViewport().getViewedComponent()->getChildComponent (1); }),
                clickOn ("the search field", [] (EditorHarness& h) -> juce::Component& { return browser (h).getSearchField(); }),
                clickOn ("the preview", [] (EditorHarness& h) -> juce::Component& { return browser (h).getPreview(); }),
                clickOn ("the Recent button", [] (EditorHarness& h) -> juce::Component& { return browser (h).getRecentButton(); }),
                clickOn ("the scroll bar", [] (EditorHarness& h) -> juce::Component& { return browser (h).getViewport().getVerticalScrollBar(); }),
                clickOn ("the category button (its menu opens)", [] (EditorHarness& h) -> juce::Component& { return browser (h).getCategoryButton(); }, 2) },
              {} },

            { "the project library",
              [] (EditorHarness& h) { h.click (h.editor->getProjectLibrary().getProjectsButton(), centreOf (h.editor->getProjectLibrary().getProjectsButton())); },
              [] (EditorHarness& h) { return projectPanel (h).isVisible(); },
              { nothingClicked,
                clickOn ("the name field", [] (EditorHarness& h) -> juce::Component& { return projectPanel (h).getNameEditor(); }),
                clickOn ("the description field", [] (EditorHarness& h) -> juce::Component& { return projectPanel (h).getDescriptionEditor(); }),
                clickOn ("a project row", [] (EditorHarness& h) -> juce::Component& { return *projectPanel (h).getListViewport().getViewedComponent()->getChildComponent (0); }),
                clickAt ("the panel's heading", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    // 16 pixels in from the panel's corner, given to the overlay itself: the
                    // heading is clicked as part of the overlay's surface and not as a child
                    // component.
                    return { &projectPanel (h), projectPanel (h).getPanelBounds().getTopLeft().toFloat() + juce::Point<float> (16.0f, 16.0f) };
                }) },
              {},
              [] (EditorHarness& h)
              {
                  // Saves one project so that the list has a first row for the "a project row"
                  // spot. As this comes before the edits, whatever saving does to the project's
                  // state is over when the test takes its snapshot.
                  auto& button = h.editor->getProjectLibrary().getProjectsButton();
                  h.click (button, centreOf (button));
                  projectPanel (h).getNameEditor().setText ("Groove");
                  h.click (projectPanel (h).getSaveButton(), centreOf (projectPanel (h).getSaveButton()));
                  // The panel must be closed again, because the test clicks cells of the grid next
                  // and opens the panel itself for each spot.
                  h.click (projectPanel (h).getCloseButton(), centreOf (projectPanel (h).getCloseButton()));
                  h.pumpPending();
              } },

            { "the unsaved-project question",
              [] (EditorHarness& h) { unsavedPrompt (h).show ("Song", true, "Song copy", {}, [] { return juce::String(); },
                                                                [] (const juce::String&, const juce::String&) { return juce::String(); }, [] {}); },
              [] (EditorHarness& h) { return unsavedPrompt (h).isVisible(); },
              { nothingClicked,
                clickOn ("its message", [] (EditorHarness& h) -> juce::Component& { return unsavedPrompt (h).getMessageLabel(); }),
                clickAt ("the panel's heading", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    return { &unsavedPrompt (h), unsavedPrompt (h).getPanelBounds().getTopLeft().toFloat() + juce::Point<float> (16.0f, 16.0f) };
                }) },
              {} },

            { "the project name dialog (Save As)",
              [] (EditorHarness& h)
              {
                  // Save As is a second state of the unsaved-project overlay, so the question is
                  // shown first and then switched. The callbacks are stubs that return empty
                  // strings, as the spots only click and press keys.
                  unsavedPrompt (h).show ("Song", true, "Song copy", {}, [] { return juce::String(); },
                                          [] (const juce::String&, const juce::String&) { return juce::String(); }, [] {});
                  unsavedPrompt (h).enterSaveAs();
              },
              [] (EditorHarness& h) { return unsavedPrompt (h).isVisible(); },
              { nothingClicked,
                clickOn ("the name field", [] (EditorHarness& h) -> juce::Component& { return unsavedPrompt (h).getNameEditor(); }),
                clickOn ("the description field", [] (EditorHarness& h) -> juce::Component& { return unsavedPrompt (h).getDescriptionEditor(); }),
                clickAt ("the panel's heading", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    return { &unsavedPrompt (h), unsavedPrompt (h).getPanelBounds().getTopLeft().toFloat() + juce::Point<float> (16.0f, 16.0f) };
                }) },
              {} },

            { "the kit browser",
              [] (EditorHarness& h) { h.click (h.editor->getKitButton(), centreOf (h.editor->getKitButton())); },
              [] (EditorHarness& h) { return kits (h).isVisible(); },
              { nothingClicked,
                clickOn ("a kit", [] (EditorHarness& h) -> juce::Component&
                {
                    auto& kit = byId (kits (h), "kit-choice-multi_channel");
                    // A kit further down the list has to be brought into view before its centre
                    // can be clicked.
                    DeviceProfileBrowser::reveal (kit);
                    return kit;
                }),
                clickOn ("a tab", [] (EditorHarness& h) -> juce::Component& { return byId (kits (h), "kit-category-included"); }),
                clickOn ("the search field", [] (EditorHarness& h) -> juce::Component& { return byId (kits (h), "kit-search"); }),
                clickOn ("the title", [] (EditorHarness& h) -> juce::Component& { return kits (h); }) },
              closeKits },

            { "the kit editor", openKitEditor,
              [] (EditorHarness& h) { return kits (h).isVisible() && ! kits (h).isLibraryMode(); },
              { nothingClicked,
                clickOn ("the kit name field", [] (EditorHarness& h) -> juce::Component& { return byId (kits (h), "profile-name"); }),
                clickOn ("an instrument row", [] (EditorHarness& h) -> juce::Component& { return byId (kits (h), "sound-select-1"); }),
                clickOn ("the sound list", [] (EditorHarness& h) -> juce::Component& { return byId (kits (h), "profile-variants"); }) },
              closeKits },

            { "the JSON panel",
              [] (EditorHarness& h) { h.click (h.editor->getJsonButton(), centreOf (h.editor->getJsonButton())); },
              [] (EditorHarness& h) { return h.editor->getSongJsonOverlay().isVisible(); },
              { nothingClicked,
                clickOn ("the text", [] (EditorHarness& h) -> juce::Component& { return h.editor->getSongJsonOverlay().getEditor(); }),
                clickOn ("the text's scroll bar", [] (EditorHarness& h) -> juce::Component&
                {
                    auto* bar = visibleScrollBar (h.editor->getSongJsonOverlay().getEditor());
                    // The bar shows only when the text is taller than the editor; otherwise the
                    // spot falls back to the text itself. The cast gives both branches the common
                    // type that the conditional needs, as a ScrollBar and the editor are different
                    // classes.
                    return bar != nullptr ? static_cast<juce::Component&> (*bar) : h.editor->getSongJsonOverlay().getEditor();
                }),
                clickAt ("the panel's heading", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    return { &h.editor->getSongJsonOverlay(), { 60.0f, 40.0f } };
                }) },
              {} },

            { "the section name dialog",
              [] (EditorHarness& h) { h.editor->getChainNameOverlay().showForName ("Rename Section", "Rename", "SECTION NAME", "Verse"); },
              [] (EditorHarness& h) { return h.editor->getChainNameOverlay().isVisible(); },
              { nothingClicked,
                clickOn ("the name field", [] (EditorHarness& h) -> juce::Component& { return h.editor->getChainNameOverlay().getNameEditor(); }),
                clickAt ("the panel", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto& dialog = h.editor->getChainNameOverlay();
                    // panelBounds() is only a rectangle inside the overlay, so the overlay gets
                    // the click, 12 pixels in from the panel's corner.
                    return { &dialog, dialog.panelBounds().getTopLeft().toFloat() + juce::Point<float> (12.0f, 12.0f) };
                }) },
              {} },

            { "the pattern name and category dialog",
              [] (EditorHarness& h)
              {
                  // The same overlay as the section name dialog, now with a category box. The two
                  // categories give the box's menu something to show.
                  h.editor->getChainNameOverlay().showForNameAndCategory ("Save Pattern", "Save", "Groove", "User", { "User", "Fills" },
                                                                          [] (const juce::String&, const juce::String&) {}, {});
              },
              [] (EditorHarness& h) { return h.editor->getChainNameOverlay().isVisible(); },
              { clickOn ("the name field", [] (EditorHarness& h) -> juce::Component& { return h.editor->getChainNameOverlay().getNameEditor(); }),
                clickOn ("the category field", [] (EditorHarness& h) -> juce::Component& { return h.editor->getChainNameOverlay().getCategoryBox(); }),
                { "the category box's arrow (its menu opens)", [] (EditorHarness& h)
                  {
                      auto& box = h.editor->getChainNameOverlay().getCategoryBox();
                      // 6 pixels from the right edge at half height, so (194, 15) in a box of 200
                      // by 30. A click in the centre goes into the text field of the box and opens
                      // no menu.
                      h.click (box, { (float) box.getWidth() - 6.0f, (float) box.getHeight() / 2.0f });
                  }, 2 } },
              {} },

            { "a question",
              [] (EditorHarness& h) { h.editor->getConfirmationOverlay().showConfirmation ("Delete Section", "Delete?", "Delete", [] {}); },
              [] (EditorHarness& h) { return h.editor->getConfirmationOverlay().isVisible(); },
              { nothingClicked,
                clickOn ("its message", [] (EditorHarness& h) -> juce::Component& { return h.editor->getConfirmationOverlay().getMessageLabel(); }) },
              {} },

            { "a message box",
              [] (EditorHarness& h)
              {
                  // A message box from the editor appears in the confirmation overlay, so this
                  // entry and "a question" share the same isOpen check and message label.
                  h.editor->showMessageBox (juce::MessageBoxOptions().withTitle ("Unsaved Kit").withMessage ("Discard the changes?")
                                                                     .withButton ("Discard").withButton ("Keep"), [] (int) {});
              },
              [] (EditorHarness& h) { return h.editor->getConfirmationOverlay().isVisible(); },
              { nothingClicked,
                clickOn ("its message", [] (EditorHarness& h) -> juce::Component& { return h.editor->getConfirmationOverlay().getMessageLabel(); }) },
              {} },

            { "Help",
              [] (EditorHarness& h) { h.click (h.editor->getHelp().getHelpButton(), centreOf (h.editor->getHelp().getHelpButton())); },
              [] (EditorHarness& h) { return helpDialog (h).isVisible(); },
              { nothingClicked,
                clickAt ("the card", [] (EditorHarness& h) -> std::pair<juce::Component*, juce::Point<float>>
                {
                    auto& help = helpDialog (h);
                    return { &help, ostrel::HelpDialog::cardBounds (help.getWidth(), help.getHeight()).getCentre().toFloat() };
                }),
                clickOn ("the text", [] (EditorHarness& h) -> juce::Component& { return helpDialog (h).getContent(); }),
                clickOn ("the scroll bar", [] (EditorHarness& h) -> juce::Component& { return helpDialog (h).getViewport().getVerticalScrollBar(); }) },
              {} },
        };
    }
}

// For each spot: open, click, press the shortcuts, close. Escape must close the dialogs that have
// no closeOtherwise, and at the end the same shortcut must act again.
TEST (EditorDialogKeys, NoShortcutActsBehindAnOpenDialogWhateverWasClickedInIt)
{
    for (const auto& dialog : dialogs())
    {
        SCOPED_TRACE (dialog.name);
        // A fresh editor per dialog keeps one dialog's leftovers from the next. The spots of one
        // dialog share the editor, so each of them has to end with the dialog closed.
        EditorHarness h;
        auto& engine = h.processor().patternEngine;
        if (dialog.prepare)
            dialog.prepare (h);

        // an edit to write, revert or undo, and an undone one to redo
        h.clickCell (BD, 1);
        // Two steps are set and the second is undone. `edited` then holds step 1 alone, so an undo
        // that slips through removes step 1 and a redo brings step 2 back, and either shows as a
        // difference.
        h.clickCell (BD, 2);
        // Also proves that Ctrl+Z works while nothing is open. Without that, a dead keyboard would
        // pass every check below.
        ASSERT_TRUE (h.key ('z', juce::ModifierKeys::ctrlModifier));
        ASSERT_TRUE (h.processor().projectDirty);
        // `auto` makes this a copy, so it stays as it is while the engine's project may change.
        const auto edited = engine.getProject();

        for (const auto& spot : dialog.spots)
        {
            SCOPED_TRACE (spot.label);
            dialog.open (h);
            ASSERT_TRUE (h.pumpUntil ([&] { return dialog.isOpen (h); }));

            spot.click (h);
            h.pumpPending();
            // If the click had closed the dialog, the shortcuts would rightly act and the checks
            // below would blame the wrong thing.
            ASSERT_TRUE (dialog.isOpen (h)) << "the click leaves it open";
            // Such a spot counts on a menu to use up the first Escape. With no menu open, that
            // Escape would go to the dialog itself.
            if (spot.escapes > 1)
            {
                EXPECT_TRUE (menuIsOpen()) << "the click opened a menu";
            }

            expectNoShortcutActs (h, edited);
            EXPECT_TRUE (dialog.isOpen (h)) << "still open";

            if (dialog.closeOtherwise)
            {
                dialog.closeOtherwise (h);
            }
            else
            {
                // With two escapes, the first closes the menu and the second the dialog behind it.
                for (int i = 0; i < spot.escapes; ++i)
                {
                    h.key (juce::KeyPress::escapeKey);
                    // Lets the menu go away before the next Escape, which could otherwise still be
                    // meant for it.
                    h.pumpPending();
                }
                EXPECT_TRUE (h.pumpUntil ([&] { return ! dialog.isOpen (h); })) << "Escape closes it";
            }

            // whatever failed above, the next spot starts with the dialog closed
            for (int i = 0; i < 3 && dialog.isOpen (h); ++i)
                h.key (juce::KeyPress::escapeKey);
            // A menu left open would be modal and take the keys and clicks of the next spot.
            juce::PopupMenu::dismissAllActiveMenus();
            h.pumpPending();
            if (dialog.isOpen (h) && dialog.closeOtherwise)
                dialog.closeOtherwise (h);
            if (dialog.isOpen (h))
            {
                // The break leaves the spots of this dialog only; the next dialog starts with a
                // new editor.
                ADD_FAILURE() << "it cannot be closed any more";
                break;
            }
        }

        // One more step and its undo must lead back to `edited`. This shows that the dialog held
        // the keys only while it was open.
        h.clickCell (BD, 3);
        EXPECT_TRUE (h.key ('z', juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (engine.getProject(), edited) << "with the dialog closed the editor's keys act again";
    }

    // The theme belongs to the process and not to one editor, so later tests would inherit what
    // the picker clicks left behind.
    ostrel::theme::setCurrent ({ 0, 0 }, true);
}

// After a click on a row the arrow keys must still move the choice: up and down for the family,
// left and right for the mode. Escape gives the old theme back and Return keeps the new one.
TEST (EditorDialogKeys, TheThemePickerKeepsItsKeysAfterARowClick)
{
    using Column = ostrel::ThemePicker::Column;
    EditorHarness h;
    auto& engine = h.processor().patternEngine;
    const int dracula = familyIndex ("Dracula");
    // Stops here when the name is not found, as -1 would aim above the first row.
    ASSERT_GE (dracula, 0);
    // Read before the picker opens, since moving through the rows may already change the current
    // theme.
    const int openingFamily = ostrel::theme::current().family;

    h.clickCell (BD, 1);   // the grid step Ctrl+Z must not undo behind the picker
    const auto edited = engine.getProject();

    openPicker (h);
    auto* picker = themeButton (h).getPicker();
    ASSERT_NE (picker, nullptr);
    h.click (*picker, pickerRow (*picker, Column::family, dracula));
    EXPECT_EQ (picker->getCurrentChoice().family, dracula);

    EXPECT_TRUE (h.key (juce::KeyPress::downKey));
    // The modulo covers a family that is last in the list: with 10 families, index 9 is followed
    // by 0.
    EXPECT_EQ (picker->getCurrentChoice().family, (dracula + 1) % ostrel::theme::numFamilies);
    EXPECT_TRUE (h.key (juce::KeyPress::upKey));
    EXPECT_EQ (picker->getCurrentChoice().family, dracula);
    // The starting mode depends on the current theme, so it is read and not assumed. Right from
    // mode 2 gives (2 + 1) % 3 = 0.
    const int mode = picker->getCurrentChoice().mode;
    EXPECT_TRUE (h.key (juce::KeyPress::rightKey));
    EXPECT_EQ (picker->getCurrentChoice().mode, (mode + 1) % 3);
    EXPECT_TRUE (h.key (juce::KeyPress::leftKey));
    EXPECT_EQ (picker->getCurrentChoice().mode, mode);

    h.key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (engine.getProject(), edited) << "the grid step stays";
    // Compared with the earlier pointer and not just with null, so a picker that was closed and
    // replaced by another one does not pass.
    ASSERT_EQ (themeButton (h).getPicker(), picker) << "the picker stays open";

    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_TRUE (h.pumpUntil ([&] { return themeButton (h).getPicker() == nullptr; }));
    // The clicked family was only a choice in the picker: leaving with Escape must restore the
    // theme from before it opened.
    EXPECT_EQ (ostrel::theme::current().family, openingFamily) << "Escape went back";

    // Return applies what a click on a row chose
    openPicker (h);
    // The first picker is gone after Escape, so its pointer must be fetched again for the new one.
    picker = themeButton (h).getPicker();
    ASSERT_NE (picker, nullptr);
    h.click (*picker, pickerRow (*picker, Column::family, dracula));
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    EXPECT_TRUE (h.pumpUntil ([&] { return themeButton (h).getPicker() == nullptr; }));
    EXPECT_EQ (ostrel::theme::current().family, dracula);
    // Reads the saved setting through a store created here. What is saved is the family's id and
    // not its index, which would shift if the list of families changed.
    EXPECT_EQ (ostrel::SettingsStore ("OSTREL/Kadro").get ("ui", "theme"),
               juce::var (ostrel::theme::families()[(size_t) dracula].id));
    // Choosing a theme is a setting of the user interface and leaves the project alone.
    EXPECT_EQ (engine.getProject(), edited);

    // Return has made the clicked family current for the whole process, so the first family and
    // mode are put back here.
    ostrel::theme::setCurrent ({ 0, 0 }, true);
}
