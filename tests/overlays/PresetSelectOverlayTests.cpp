#include <gtest/gtest.h>

#include "overlays/OverlayTestSupport.h"
#include "overlays/PresetSelectOverlay.h"

using namespace overlaytest;

namespace
{
    PatternBrowserEntry entry (int index, const juce::String& name, const juce::String& category, bool user = false, int steps = 16)
    {
        PatternBrowserEntry e;
        e.libraryIndex = index;
        e.name = name;
        e.category = category;
        e.isUser = user;
        e.stepCount = steps;
        for (int s = 0; s < steps; s += 4)
            e.stepVelocities[0][(size_t) s] = 110;
        return e;
    }

    /** Two categories sharing one pattern, a user category, the "Init / Empty" entry. */
    std::vector<PatternBrowserCategory> library()
    {
        return { { "Basic Patterns", { entry (-2, "Init / Empty", "Basic Patterns"), entry (0, "Four on the Floor", "Basic Patterns"),
                                       entry (1, "Backbeat", "Basic Patterns") } },
                 { "House",          { entry (2, "Deep Kick", "House"), entry (0, "Four on the Floor", "House"),
                                       entry (3, "Shuffle", "House", false, 32) } },
                 { "User",           { entry (4, "My KICK roll", "User", true) } } };
    }

    juce::StringArray names (PresetSelectOverlay& o)
    {
        juce::StringArray n;
        for (int i = 0; i < o.getNumRows(); ++i)
            n.add (o.getRow (i).entry.name);
        return n;
    }

    struct BrowserOnDesktop
    {
        BrowserOnDesktop()
        {
            canvas.addChildComponent (browser);
            browser.setBounds (canvas.getLocalBounds());
            browser.onPatternChosen = [this] (const PatternBrowserEntry& e) { chosen.push_back (e.libraryIndex); };
            browser.onRenameUserPattern = [this] (const PatternBrowserEntry& e) { renamed.push_back (e.libraryIndex); };
            browser.onDeleteUserPattern = [this] (const PatternBrowserEntry& e) { deleted.push_back (e.libraryIndex); };
        }

        void open (int current = 1, std::vector<PatternBrowserEntry> recent = {})
        {
            browser.show (library(), current, "Slot 2", std::move (recent));
        }

        /** Typing into the search field: the field tells of a change on the next message. */
        void search (const juce::String& text)
        {
            browser.getSearchField().setText (text, true);
            pump();
        }

        void key (int code)
        {
            window.peer().handleKeyPress (juce::KeyPress (code));
            pump();
        }

        juce::Component canvas;
        PresetSelectOverlay browser;
        DesktopWindow window { canvas };
        Mouse mouse { window };
        std::vector<int> chosen, renamed, deleted;
    };
}

TEST (PresetSelectOverlay, ShowDecidesWhatIsKeptFromLastTime)
{
    BrowserOnDesktop o;

    // an empty search: all patterns, the slot's pattern selected, each pattern once
    o.open (3);
    EXPECT_EQ (names (o.browser), juce::StringArray ("Init / Empty", "Four on the Floor", "Backbeat", "Deep Kick", "Shuffle", "My KICK roll"));
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), 3);
    EXPECT_EQ (o.browser.getCategoryButton().getButtonText(), "All patterns");
    EXPECT_TRUE (o.browser.getRow (0).showCategory);
    EXPECT_TRUE (o.browser.getRow (4).isCurrent);
    EXPECT_FALSE (o.browser.getRecentButton().isEnabled());
    EXPECT_TRUE (o.browser.getSearchField().hasKeyboardFocus (false));

    // text left in the search field keeps the category and the selection
    o.browser.selectCategoryIndex (1);
    o.search ("o");
    o.browser.moveSelection (-1);
    const int kept = o.browser.getSelectedLibraryIndex();
    EXPECT_EQ (kept, 0);
    o.open (1);
    EXPECT_EQ (o.browser.getSelectedCategoryIndex(), 1);
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), kept);

    // the recent view stays only while there are recent entries
    o.search ({});
    o.open (1, { entry (1, "Backbeat", "Basic Patterns") });
    o.mouse.click (o.browser.getRecentButton());
    ASSERT_TRUE (o.browser.isShowingRecent());
    EXPECT_EQ (o.browser.getHeading(), "RECENT");
    o.open (1, { entry (1, "Backbeat", "Basic Patterns") });
    EXPECT_TRUE (o.browser.isShowingRecent());
    o.open (1, {});
    EXPECT_FALSE (o.browser.isShowingRecent());
    EXPECT_EQ (o.browser.getSelectedCategoryIndex(), -1);

    // a category that no longer exists falls back to all patterns
    o.browser.selectCategoryIndex (2);
    o.search ("kick");
    o.browser.show ({ library()[0] }, 1, {}, {});
    EXPECT_EQ (o.browser.getSelectedCategoryIndex(), -1);
    EXPECT_EQ (o.browser.getCategoryButton().getButtonText(), "All patterns");
}

TEST (PresetSelectOverlay, SearchMatchesCategoryAndNameAsOnePiece)
{
    BrowserOnDesktop o;
    o.open();

    struct Case { const char* query; const char* listed; const char* count; };
    const Case cases[] = {
        { "kick",          "Deep Kick|My KICK roll",   "2 patterns" },
        { "house deep",    "Deep Kick",                "1 pattern" },
        { "  floor ",      "Four on the Floor",        "1 pattern" },
        { "deep house",    "",                         "0 patterns" },
        { "user my",       "My KICK roll",             "1 pattern" },
    };

    for (const auto& c : cases)
    {
        o.search (c.query);
        EXPECT_EQ (names (o.browser).joinIntoString ("|"), c.listed) << c.query;
        EXPECT_EQ (o.browser.getCountText(), c.count) << c.query;
        EXPECT_EQ (o.browser.getHeading(), "RESULTS");
        EXPECT_EQ (o.browser.getEmptyLabel().isVisible(), juce::String (c.listed).isEmpty());
    }

    // typing in the recent view leaves it; Recent clears the search
    o.open (1, { entry (3, "Shuffle", "House") });
    o.mouse.click (o.browser.getRecentButton());
    EXPECT_TRUE (o.browser.getSearchField().isEmpty());
    EXPECT_EQ (names (o.browser), juce::StringArray ("Shuffle"));
    o.search ("b");
    EXPECT_FALSE (o.browser.isShowingRecent());

    // a chosen category lists only its own entries, without the category under the names
    o.search ({});
    o.browser.handleCategoryMenuResult (3);
    EXPECT_EQ (names (o.browser), juce::StringArray ("Deep Kick", "Four on the Floor", "Shuffle"));
    EXPECT_FALSE (o.browser.getRow (0).showCategory);
    o.browser.handleCategoryMenuResult (0);    // dismissed
    EXPECT_EQ (o.browser.getSelectedCategoryIndex(), 1);
    o.browser.handleCategoryMenuResult (1);
    EXPECT_EQ (o.browser.getSelectedCategoryIndex(), -1);
    o.browser.selectCategory ("User");
    EXPECT_EQ (names (o.browser), juce::StringArray ("My KICK roll"));
}

TEST (PresetSelectOverlay, KeysMoveWithinTheListLoadAndHide)
{
    BrowserOnDesktop o;
    o.open (-2);
    EXPECT_EQ (o.browser.getSelectedIndex(), 0);

    o.key (juce::KeyPress::upKey);
    EXPECT_EQ (o.browser.getSelectedIndex(), 0) << "Up on the first row stays";
    for (int i = 0; i < 10; ++i)
        o.key (juce::KeyPress::downKey);
    EXPECT_EQ (o.browser.getSelectedIndex(), 5) << "Down on the last row stays";
    EXPECT_EQ (o.browser.getPreviewEntry()->name, "My KICK roll");
    EXPECT_FALSE (o.browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), &o.browser.getSearchField()));

    o.key (juce::KeyPress::returnKey);
    EXPECT_EQ (o.chosen, std::vector<int> { 4 });
    EXPECT_FALSE (o.browser.isVisible());

    o.open (-2);
    o.key (juce::KeyPress::returnKey);
    EXPECT_EQ (o.chosen.back(), -2) << "Init / Empty is reported like any other";

    o.open();
    o.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (o.browser.isVisible());
    EXPECT_EQ (o.chosen.size(), 2u);

    // nothing listed: keys and Load do nothing
    o.open();
    o.search ("zzz");
    o.browser.moveSelection (1);
    o.browser.loadSelected();
    EXPECT_EQ (o.chosen.size(), 2u);
    EXPECT_TRUE (o.browser.isVisible());
}

TEST (PresetSelectOverlay, MouseSelectsChoosesAndOpensTheUserMenu)
{
    BrowserOnDesktop o;
    o.open();

    o.mouse.click (o.browser.getRow (2));
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), 1);
    EXPECT_TRUE (o.browser.isVisible());

    // a right click on a built-in pattern neither selects nor loads it
    o.mouse.click (o.browser.getRow (3), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), 1);
    EXPECT_TRUE (o.chosen.empty());

    // on a user pattern it selects it and opens Rename / Delete
    o.mouse.press (o.browser.getRow (5), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), 4);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    o.mouse.release (o.browser.getRow (5));
    const auto mine = o.browser.getRow (5).entry;
    o.browser.handleUserPatternMenuResult (1, mine);
    o.browser.handleUserPatternMenuResult (2, mine);
    o.browser.handleUserPatternMenuResult (0, mine);
    EXPECT_EQ (o.renamed, std::vector<int> { 4 });
    EXPECT_EQ (o.deleted, std::vector<int> { 4 });
    EXPECT_TRUE (o.chosen.empty());

    // a double click chooses; the editor may show the browser again inside the callback,
    // which rebuilds the rows while the clicked one is still handling its event
    o.browser.onPatternChosen = [&o] (const PatternBrowserEntry& e)
    {
        o.chosen.push_back (e.libraryIndex);
        o.open (e.libraryIndex);
    };
    o.mouse.doubleClick (o.browser.getRow (3));
    EXPECT_EQ (o.chosen, std::vector<int> { 2 });
    EXPECT_TRUE (o.browser.isVisible());
    EXPECT_EQ (o.browser.getSelectedLibraryIndex(), 2);
}

TEST (PresetSelectOverlay, GeometryAndPreview)
{
    BrowserOnDesktop o;
    o.open (3);

    struct Case { const char* what; juce::Rectangle<int> actual, expected; };
    const Case cases[] = {
        { "search",   o.browser.getSearchField().getBounds(),   { 65, 90, 510, 34 } },
        { "category", o.browser.getCategoryButton().getBounds(), { 585, 90, 220, 34 } },
        { "recent",   o.browser.getRecentButton().getBounds(),  { 813, 90, 82, 34 } },
        { "viewport", o.browser.getViewport().getBounds(),      { 65, 170, 370, 256 } },
        { "preview",  o.browser.getPreview().getBounds(),       { 451, 170, 444, 256 } },
        { "cancel",   o.browser.getCancelButton().getBounds(),  { 679, 436, 84, 32 } },
        { "load",     o.browser.getLoadButton().getBounds(),    { 771, 436, 124, 32 } },
        { "row 1",    o.browser.getRow (1).getBounds(),         { 0, 44, 356, 38 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what << ": " << c.actual.toString();

    // the 32-step pattern is previewed whole
    ASSERT_NE (o.browser.getPreviewEntry(), nullptr);
    EXPECT_EQ (o.browser.getPreviewEntry()->stepCount, 32);
    const auto image = o.browser.getPreview().createComponentSnapshot (o.browser.getPreview().getLocalBounds());
    EXPECT_EQ (image.getWidth(), 444);

    // the category menu opens over the button and goes again
    o.mouse.click (o.browser.getCategoryButton());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}
