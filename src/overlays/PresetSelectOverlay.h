#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"
#include "kit/ui/SmoothViewport.h"

/** One pattern row of the browser (a value the editor builds from the pattern library).

    The library index holds only until the library is read again (another instance may
    change the user file at any time): the row's commands act on the pattern's identity
    (name, own category, user or built-in) and on the content the row was built from. */
struct PatternBrowserEntry
{
    int libraryIndex = -1;         // index in the pattern library; -2 is "Init / Empty"
    juce::String name;
    juce::String category;         // the list it is shown under (a category or a tag, "User")
    juce::String patternCategory;  // the pattern's own category: with name and isUser, its identity
    juce::String content;          // the whole pattern as the row was built (its JSON text)
    bool isUser = false;           // a user pattern: the "USER" badge and Rename / Delete
    std::array<std::array<uint8_t, 32>, 6> stepVelocities {};   // per row (BD, SN, D1, D2, CH, OH), 0 = rest
    int stepCount = 16;            // 16..32

    /** The same pattern (not necessarily the same content): trimmed name and own category
        equal ignoring case, both user or both built-in; "Init / Empty" is itself. */
    bool isSamePatternAs (const PatternBrowserEntry& other) const;
};

struct PatternBrowserCategory
{
    juce::String name;
    std::vector<PatternBrowserEntry> entries;
};

/** The pattern browser ("Dictionary") over the editor: search, a category menu, the recent
    patterns, a list of pattern rows with a small step preview each, a large preview of the
    selected one, and Cancel / Load pattern.

    It owns no pattern data: the editor hands it the categories and recent entries at each
    show (or anew while it is open, when the library was read again), and hears back the
    chosen row's entry (onPatternChosen), or a user pattern's row to rename or delete.
    Hiding keeps the lists, search text, category and view, so the next show finds them.

    Rows are rebuilt from menu results and from show, possibly while a row's own click is
    being handled: old rows are deleted only after the current message, never under a
    running handler.

    Thread: message only. A child of the editor, hidden until shown.
*/
class PresetSelectOverlay : public juce::Component,
                            public juce::KeyListener
{
public:
    PresetSelectOverlay();
    ~PresetSelectOverlay() override;

    std::function<void (const PatternBrowserEntry& row)> onPatternChosen;
    std::function<void (const PatternBrowserEntry& row)> onDeleteUserPattern;
    std::function<void (const PatternBrowserEntry& row)> onRenameUserPattern;

    void show (std::vector<PatternBrowserCategory> categories, int currentLibraryIndex,
               const juce::String& contextName, std::vector<PatternBrowserEntry> recentEntries);
    /** New lists for the open browser: the search text, the category (by name), the
        selected pattern (the same entry, else by identity) and the view stay where they can. */
    void updateLists (std::vector<PatternBrowserCategory> categories, int currentLibraryIndex,
                      std::vector<PatternBrowserEntry> recentEntries);
    void selectCategoryIndex (int index);
    void selectCategory (const juce::String& name);
    void loadSelected();
    void moveSelection (int delta);
    void scrollToSelection();
    void showCategoryMenu();
    void showUserPatternMenu (int libraryIndex);
    /** The menus' result handlers, callable on their own (ids as the menus number them). */
    void handleCategoryMenuResult (int result);
    void handleUserPatternMenuResult (int result, const PatternBrowserEntry& row);
    void showRecent();
    void applyTheme();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void lookAndFeelChanged() override;

    /** One row: a text button that never takes the keyboard focus, with its own painting. */
    class PatternButton : public juce::TextButton
    {
    public:
        explicit PatternButton (const PatternBrowserEntry& entry);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        std::function<void()> onUserMenuRequested, onChosen;
        PatternBrowserEntry entry;
        bool isSelected = false, isCurrent = false, showCategory = false;
        bool rightPressOpenedMenu = false;
    };

    // For tests and tools
    int getNumRows() const noexcept                         { return rows.size(); }
    PatternButton& getRow (int index)                       { return *rows[index]; }
    int getSelectedIndex() const noexcept                   { return selectedIndex; }
    int getSelectedLibraryIndex() const noexcept            { return selectedLibraryIndex; }
    int getSelectedCategoryIndex() const noexcept           { return selectedCategoryIndex; }
    bool isShowingRecent() const noexcept                   { return showingRecent; }
    juce::String getHeading() const;
    const juce::String& getContextName() const noexcept     { return contextName; }
    int getCurrentLibraryIndex() const noexcept             { return currentLibraryIndex; }
    juce::String getCountText() const;
    juce::TextEditor& getSearchField() noexcept             { return searchField; }
    juce::TextButton& getCategoryButton() noexcept          { return categoryButton; }
    juce::TextButton& getRecentButton() noexcept            { return recentButton; }
    juce::TextButton& getCancelButton() noexcept            { return cancelButton; }
    juce::TextButton& getLoadButton() noexcept              { return loadButton; }
    juce::Label& getEmptyLabel() noexcept                   { return emptyLabel; }
    juce::Viewport& getViewport() noexcept                  { return viewport; }
    juce::Component& getPreview() noexcept                  { return preview; }
    const PatternBrowserEntry* getPreviewEntry() const      { return preview.hasEntry ? &preview.entry : nullptr; }
    juce::Rectangle<int> getListArea() const;

private:
    class BrowserButtonLookAndFeel : public ostrel::theme::RoundedShapes<juce::LookAndFeel_V4>
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    class CategoryButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    class PreviewPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        PatternBrowserEntry entry;
        bool hasEntry = false;
    };

    void rebuildList();
    void syncSelection();
    void refreshSelection();
    void layoutList();
    void updateCategoryButtonText();
    void updateRecentButton();
    void searchChanged();
    void rowClicked (int row);
    void hideOverlay();

    BrowserButtonLookAndFeel browserLookAndFeel;
    CategoryButton categoryButton;
    juce::TextButton recentButton { "Recent" }, cancelButton { "Cancel" }, loadButton { "Load pattern" };
    juce::TextEditor searchField;
    ostrel::theme::RoundedShapes<juce::LookAndFeel_V4> menuLookAndFeel;
    ostrel::SmoothViewport viewport { "pattern-list" };
    juce::Component listContent;
    juce::OwnedArray<PatternButton> rows;
    PreviewPanel preview;
    juce::Label emptyLabel { {}, "No matching patterns" };

    std::vector<PatternBrowserCategory> categories;
    std::vector<PatternBrowserEntry> recentEntries;
    std::vector<const PatternBrowserEntry*> visibleEntries;
    juce::String contextName;
    int selectedCategoryIndex = -1, currentLibraryIndex = -1, selectedLibraryIndex = -1, selectedIndex = -1;
    bool showingRecent = false, showCategoryOnRows = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetSelectOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelectOverlay)
};
