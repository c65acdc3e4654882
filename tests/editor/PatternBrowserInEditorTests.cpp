#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "core/PatternComparisons.h"
#include "data/PatternLibrary.h"
#include "data/UserPatternFile.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

// The pattern browser as the editor opens it: from the song row, for a new section, with
// the choice reaching the engine, the undo history and playback.

namespace
{
    Kadro::PatternData named (const juce::String& name, const juce::String& kick)
    {
        auto p = rowPattern (BD, kick);
        p.name = name;
        p.section = "Tests";
        return p;
    }

    juce::String namesOf (const std::vector<Kadro::PatternData>& chain)
    {
        juce::StringArray names;
        for (const auto& p : chain)
            names.add (p.name);
        return names.joinIntoString (" ");
    }

    /** With a category chosen by openAndChooseCategory (the browser open on the song row's
        add tile), Up and Down walk the list, Return adds the selected pattern and Escape
        chooses nothing: the keys reach the browser, not only its search field. */
    template <typename Open>
    void expectKeysDriveTheBrowser (EditorHarness& h, Open&& openAndChooseCategory)
    {
        auto& engine = h.processor().patternEngine;
        auto& browser = h.editor->getPatternBrowser().getOverlay();

        const int first = browser.getSelectedIndex();
        EXPECT_TRUE (h.key (juce::KeyPress::downKey));
        EXPECT_EQ (browser.getSelectedIndex(), first + 1);
        EXPECT_TRUE (h.key (juce::KeyPress::upKey));
        EXPECT_EQ (browser.getSelectedIndex(), first);

        const int chosen = browser.getSelectedLibraryIndex();
        ASSERT_GE (chosen, 0);
        EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (engine.getActiveSectionChain().back().name, engine.getLibraryPattern (chosen)->name);

        const auto chain = namesOf (engine.getActiveSectionChain());
        openAndChooseCategory();
        EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (namesOf (engine.getActiveSectionChain()), chain) << "Escape chooses nothing";
    }

    int libraryIndexOf (const PatternEngine& engine, const juce::String& name)
    {
        for (int i = 0; i < engine.getLibrarySize(); ++i)
            if (engine.getLibraryPattern (i)->name == name)
                return i;
        return -1;
    }

    /** The note-ons of blocks, as (offset, note, velocity). */
    std::vector<std::tuple<int, int, int>> noteOns (const std::vector<DecodedMidi>& events)
    {
        std::vector<std::tuple<int, int, int>> ons;
        for (const auto& e : events)
            if (e.kind == DecodedMidi::noteOn)
                ons.emplace_back (e.offset, e.note, e.velocity);
        return ons;
    }

    /** The editor over a project of the test's, as an outside load brings it. */
    void loadSections (EditorHarness& h, const std::vector<std::vector<Kadro::PatternData>>& chains)
    {
        h.driver.setSections (chains);
        h.processor().selectedSongSlotIndex = 0;
        h.editor->refreshAfterProjectChange();
        h.editor->getChainCommands().selectChainSlot (0, false, false, true, false);   // the grid shows slot 0
        h.pumpPending();
    }

    void clickButton (EditorHarness& h, juce::Button& button)
    {
        h.click (button, button.getLocalBounds().getCentre().toFloat());
    }

    /** Search text as if typed, with the list rebuilt. */
    void search (EditorHarness& h, PresetSelectOverlay& browser, const juce::String& text)
    {
        browser.getSearchField().setText (text, true);
        h.pumpPending();
    }

    /** Menus of the song row answered by the test. */
    struct RowMenuSeam
    {
        explicit RowMenuSeam (SongRowComponent& row)
        {
            row.showMenu = [this] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> handler)
            {
                answer = std::move (handler);
            };
        }

        std::function<void (int)> answer;
    };
}

TEST (PatternBrowserInEditor, CategoriesSearchAndAChoiceThroughThePeerReachPlayback)
{
    EditorHarness h;
    auto& engine = h.processor().patternEngine;
    loadSections (h, { { named ("Pulse", "x...x...x...x...") } });
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    auto& row = h.editor->getSongRow();
    ASSERT_FALSE (browser.isVisible());

    // the transport runs the fixture pattern before anything is chosen
    for (int i = 0; i < 4; ++i)
        h.driver.playAt (0.25 * i);

    // the selected tile clicked again opens the browser to replace it
    h.click (row, { 60.0f, 15.0f });
    ASSERT_TRUE (h.pumpUntil ([&] { return browser.isVisible(); }));
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (browser.getContextName(), "");
    EXPECT_TRUE (h.editor->isAnyOverlayVisible());

    // categories: "Basic Patterns" opens with "Init / Empty", "User" is not listed without user patterns
    browser.selectCategory ("Basic Patterns");
    ASSERT_GT (browser.getNumRows(), 1);
    EXPECT_EQ (browser.getRow (0).entry.libraryIndex, -2);
    EXPECT_EQ (browser.getRow (0).entry.name, "Init / Empty");
    browser.selectCategory ("Legendary");
    EXPECT_EQ (browser.getCategoryButton().getButtonText(), "Legendary");
    const int amen = libraryIndexOf (engine, "Amen Break");
    ASSERT_GE (amen, 0);
    bool listsAmen = false;
    for (int i = 0; i < browser.getNumRows(); ++i)
        listsAmen = listsAmen || browser.getRow (i).entry.libraryIndex == amen;
    EXPECT_TRUE (listsAmen);
    browser.selectCategory ("User");
    EXPECT_EQ (browser.getCategoryButton().getButtonText(), "Legendary") << "no such category";

    // search typed at the peer narrows the list to one case-insensitive piece of "category name"
    browser.selectCategoryIndex (-1);
    h.type ("AMEN b");
    EXPECT_EQ (browser.getSearchField().getText(), "AMEN b");
    ASSERT_GE (browser.getNumRows(), 1);
    for (int i = 0; i < browser.getNumRows(); ++i)
    {
        const auto& entry = browser.getRow (i).entry;
        EXPECT_TRUE ((entry.category + " " + entry.name).containsIgnoreCase ("amen b")) << entry.name;
    }

    int amenRow = -1;
    for (int i = 0; i < browser.getNumRows(); ++i)
        if (browser.getRow (i).entry.libraryIndex == amen)
            amenRow = i;
    ASSERT_GE (amenRow, 0);
    auto& rowButton = browser.getRow (amenRow);
    browser.getViewport().setViewPosition (0, rowButton.getY());
    h.click (rowButton, rowButton.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (browser.getSelectedLibraryIndex(), amen);
    clickButton (h, browser.getLoadButton());

    // the choice replaced the slot and is what the next blocks play
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (namesOf (engine.getActiveSectionChain()), "Amen Break");
    EXPECT_EQ (h.processor().selectedPatternIndex, amen);
    EXPECT_EQ (h.processor().recentPresets.list().front(), amen);
    EXPECT_TRUE (h.processor().projectDirty);
    EXPECT_EQ (row.getChain().front().name, "Amen Break");

    BlockDriver reference;
    reference.setSections ({ { *engine.getLibraryPattern (amen) } });
    for (int i = 0; i < 4; ++i)
        reference.playAt (0.25 * i);

    std::vector<DecodedMidi> played, expected;
    for (int i = 4; i < 16; ++i)
    {
        for (const auto& e : h.driver.playAt (0.25 * i))
            played.push_back (e);
        for (const auto& e : reference.playAt (0.25 * i))
            expected.push_back (e);
    }
    ASSERT_FALSE (noteOns (expected).empty());
    EXPECT_EQ (noteOns (played), noteOns (expected));

    // the next open shows the recent list's choice and keeps the search text
    h.click (row, { 60.0f, 15.0f });
    ASSERT_TRUE (h.pumpUntil ([&] { return browser.isVisible(); }));
    EXPECT_TRUE (browser.getRecentButton().isEnabled());
    EXPECT_EQ (browser.getSearchField().getText(), "AMEN b");
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (namesOf (engine.getActiveSectionChain()), "Amen Break") << "Escape changes nothing";
}

TEST (PatternBrowserInEditor, SongRowGesturesOpenTheBrowserForTheirTargets)
{
    struct Case
    {
        const char* gesture;
        std::function<void (EditorHarness&, RowMenuSeam&)> open;
        const char* title;
        const char* chainAfter;
        int selectedAfter;
    };

    const auto rightClickTile = [] (EditorHarness& h, int slot)
    {
        auto& row = h.editor->getSongRow();
        h.click (row, { (float) (SongRowComponent::tilePitch * slot + 60), 15.0f }, juce::ModifierKeys::rightButtonModifier);
    };

    const std::vector<Case> cases {
        { "add tile", [] (EditorHarness& h, RowMenuSeam&)
          {
              h.click (h.editor->getSongRow(), { (float) (SongRowComponent::tilePitch * 3 + 13), 15.0f });
          }, "", "A B C Funky Drummer", 3 },
        { "selected tile again", [] (EditorHarness& h, RowMenuSeam&)
          {
              h.click (h.editor->getSongRow(), { 60.0f, 15.0f });
          }, "", "Funky Drummer B C", 0 },
        { "menu Replace", [rightClickTile] (EditorHarness& h, RowMenuSeam& menu)
          {
              rightClickTile (h, 1);
              ASSERT_TRUE (menu.answer != nullptr);
              menu.answer (1);
          }, "", "A Funky Drummer C", 1 },
        { "menu Delete All", [rightClickTile] (EditorHarness& h, RowMenuSeam& menu)
          {
              rightClickTile (h, 2);
              ASSERT_TRUE (menu.answer != nullptr);
              menu.answer (6);
          }, "Choose One Pattern", "Funky Drummer", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        EditorHarness h;
        auto& engine = h.processor().patternEngine;
        loadSections (h, { { named ("A", "x..."), named ("B", "..x."), named ("C", "x.x.") } });
        RowMenuSeam menu (h.editor->getSongRow());
        auto& browser = h.editor->getPatternBrowser().getOverlay();

        c.open (h, menu);
        ASSERT_TRUE (h.pumpUntil ([&] { return browser.isVisible(); }));
        EXPECT_EQ (browser.getContextName(), c.title);
        EXPECT_EQ (namesOf (engine.getActiveSectionChain()), "A B C") << "opening changes nothing";

        EXPECT_TRUE (h.pumpUntil ([&] { return browser.getSearchField().hasKeyboardFocus (false); })) << "typing goes to the search";
        h.type ("funky drummer");
        EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (namesOf (engine.getActiveSectionChain()), c.chainAfter);
        EXPECT_EQ (h.processor().selectedSongSlotIndex, c.selectedAfter);
        EXPECT_EQ (h.editor->getSongRow().getSelectedSlot(), c.selectedAfter);
    }
}

TEST (PatternBrowserInEditor, AddingASectionAndChoosingItsPatternUndoAsOneStep)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& engine = p.patternEngine;
    loadSections (h, { { named ("A", "x...") } });
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    auto& history = h.editor->getEditSession().getHistory();
    auto settled = engine.getProject();
    settled.sections[0].speedIndex = 3;
    settled.sections[0].humanize = 0.25f;
    engine.setProject (settled);
    h.editor->refreshAfterProjectChange();
    h.editor->getChainCommands().selectChainSlot (0, false, false, true, false);
    const auto before = engine.getProject();

    // the strip's add tile, pressed at the peer (the hover over it goes when the browser opens)
    auto& strip = h.editor->getSectionStrip();
    const auto add = strip.addTileBounds (strip.layoutTiles()).getCentre();
    h.move (strip, add);
    EXPECT_EQ (strip.getHoverIndex(), SectionStripComponent::addTile);
    h.click (strip, add);
    EXPECT_EQ (strip.getHoverIndex(), SectionStripComponent::nothing);
    EXPECT_TRUE (h.pumpUntil ([&] { return browser.getSearchField().hasKeyboardFocus (false); }));

    // the new section waits with the Init pattern, settings of the active one, for its choice
    ASSERT_EQ (engine.getSectionCount(), 2);
    EXPECT_EQ (engine.getActiveSectionIndex(), 1);
    EXPECT_EQ (engine.getSectionName (1), "Section 2");
    EXPECT_EQ (p.activeSectionName, "Section 2");
    const auto added = engine.getProject().sections[1];
    EXPECT_EQ (added.speedIndex, 3);
    EXPECT_FLOAT_EQ (added.humanize, 0.25f);
    EXPECT_EQ (added.repeatCount, 1);
    ASSERT_EQ (added.sequence.size(), 1u);
    EXPECT_TRUE (isBlankInitPattern (added.sequence.front()));
    ASSERT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getContextName(), "Choose One Pattern");
    EXPECT_EQ (browser.getSelectedLibraryIndex(), -2) << "Init / Empty preselected";
    EXPECT_TRUE (p.projectDirty);

    h.type ("funky drummer");
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    EXPECT_EQ (namesOf (engine.getActiveSectionChain()), "Funky Drummer");
    EXPECT_EQ (engine.getActiveSectionIndex(), 1);
    EXPECT_EQ (engine.getSectionPatternCount (0), 1) << "the first section is untouched";

    // one undo takes both back; redo brings both
    // (the grid's slot comes back as loaded: the same pattern, written out in full)
    const auto sameAsBefore = [&]
    {
        const auto now = engine.getProject();
        return now.sections.size() == before.sections.size() && now.activeSectionIndex == before.activeSectionIndex
            && sectionsEqual (now.sections[0], before.sections[0], engine);
    };
    ASSERT_TRUE (h.editor->undo());
    EXPECT_TRUE (sameAsBefore());
    ASSERT_TRUE (h.editor->redo());
    ASSERT_EQ (engine.getSectionCount(), 2);
    EXPECT_EQ (namesOf (engine.getProject().sections[1].sequence), "Funky Drummer");

    // Cancel keeps the new section with its Init pattern, itself one undo step
    const auto twoSections = engine.getProject();
    const auto undoDepth = history.getNumUndo();
    h.editor->getChainCommands().showChooseOnePatternDialog();
    ASSERT_TRUE (browser.isVisible());
    clickButton (h, browser.getCancelButton());
    EXPECT_FALSE (browser.isVisible());
    ASSERT_EQ (engine.getSectionCount(), 3);
    EXPECT_TRUE (isBlankInitPattern (engine.getProject().sections[2].sequence.front()));
    EXPECT_EQ (history.getNumUndo(), undoDepth + 1);

    ASSERT_TRUE (h.editor->undo());
    ASSERT_EQ (engine.getSectionCount(), 2) << "the cancelled add undone on its own";
    EXPECT_EQ (namesOf (engine.getProject().sections[1].sequence), "Funky Drummer");
    EXPECT_EQ (engine.getProject().sections[0].sequence.size(), twoSections.sections[0].sequence.size());
}

TEST (PatternBrowserInEditor, AProjectReplacedFromOutsideClosesTheBrowserUnanswered)
{
    // the browser waits for the new second section's pattern; the assistant replaces the
    // song meanwhile, so index 1 is now another section
    EditorHarness h;
    auto& p = h.processor();
    auto& engine = p.patternEngine;
    loadSections (h, { { named ("A", "x...") } });
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    h.editor->getChainCommands().showChooseOnePatternDialog();
    ASSERT_TRUE (browser.isVisible());
    search (h, browser, "funky drummer");

    h.driver.setSections ({ { named ("Verse", "x...") }, { named ("Chorus", "x.x.") } });
    p.projectChangeCounter.fetch_add (1);
    h.waitTicks (1);

    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (h.editor->isAnyOverlayVisible());
    browser.loadSelected();   // a choice that still arrives (it cannot from the closed browser) changes nothing
    EXPECT_EQ (namesOf (engine.getProject().sections[1].sequence), "Chorus");
    EXPECT_EQ (namesOf (engine.getProject().sections[0].sequence), "Verse");
}

TEST (PatternBrowserInEditor, TheThirtyThirdSectionIsRefused)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& engine = p.patternEngine;
    std::vector<std::vector<Kadro::PatternData>> chains (32, { named ("A", "x...") });
    loadSections (h, chains);
    const auto before = engine.getProject();
    const auto undoDepth = h.editor->getEditSession().getHistory().getNumUndo();

    h.editor->getChainCommands().showChooseOnePatternDialog();

    EXPECT_EQ (engine.getProject(), before);
    EXPECT_FALSE (p.projectDirty);
    EXPECT_FALSE (h.editor->getPatternBrowser().isOpen());
    EXPECT_EQ (h.editor->getEditSession().getHistory().getNumUndo(), undoDepth);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: A song holds at most 32 sections");
    const auto& palette = ostrel::theme::current();
    EXPECT_EQ (h.editor->getStatusLabel().findColour (juce::Label::textColourId),
               ostrel::theme::ensureContrast (palette.peach, palette.surface0, 4.5));

    // one fewer, and the add goes through
    chains.pop_back();
    loadSections (h, chains);
    h.editor->getChainCommands().showChooseOnePatternDialog();
    EXPECT_EQ (engine.getSectionCount(), 32);
    EXPECT_EQ (engine.getSectionName (31), "Section 32");
    EXPECT_TRUE (h.editor->getPatternBrowser().isOpen());
}

TEST (PatternBrowserInEditor, UserPatternsAreRenamedAndDeletedFromTheBrowser)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& engine = p.patternEngine;
    loadSections (h, { { named ("A", "x...") } });
    auto mine = named ("Mine", "x.x.x.x.");
    mine.section = "Grooves";
    ASSERT_GE (engine.saveUserPattern (mine), 0);
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    auto& names = h.editor->getChainNameOverlay();
    auto& confirmation = h.editor->getConfirmationOverlay();

    h.editor->getChainCommands().openBrowserForWholeChain();
    ASSERT_TRUE (browser.isVisible());
    browser.selectCategory ("User");
    ASSERT_EQ (browser.getNumRows(), 1);
    EXPECT_TRUE (browser.getRow (0).entry.isUser);

    // Rename: the dialog over the browser, then the browser again in the new category
    browser.handleUserPatternMenuResult (1, browser.getRow (0).entry);
    ASSERT_TRUE (names.isVisible());
    EXPECT_EQ (names.getTitle(), "Rename User Pattern");
    names.getNameEditor().setText ("  Yours ", true);
    names.getCategoryBox().setText ("Fills", juce::sendNotificationSync);
    names.submit();
    EXPECT_FALSE (names.isVisible());
    ASSERT_GE (libraryIndexOf (engine, "Yours"), 0);
    ASSERT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getContextName(), "Choose One Pattern") << "the title goes with the reopened browser";
    EXPECT_EQ (browser.getCategoryButton().getButtonText(), "Fills");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: User pattern renamed - Yours");

    // Delete: the question, then the browser again in that category
    ASSERT_EQ (browser.getNumRows(), 1);
    browser.handleUserPatternMenuResult (2, browser.getRow (0).entry);
    ASSERT_TRUE (confirmation.isVisible());
    EXPECT_EQ (confirmation.getMessageLabel().getText(), "Delete \"Yours\" from saved patterns?");
    confirmation.confirm();
    EXPECT_EQ (libraryIndexOf (engine, "Yours"), -1);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: User pattern deleted - Yours");
    browser.selectCategory ("User");
    EXPECT_NE (browser.getCategoryButton().getButtonText(), "User") << "no user pattern is left to list";

    // the reopened browser still answers for the whole chain
    search (h, browser, "basic rock");
    browser.loadSelected();
    EXPECT_EQ (namesOf (engine.getActiveSectionChain()), "Basic Rock");
}

namespace
{
    /** Two windows on one user pattern file: this editor, and another window's library. */
    struct TwoWindows
    {
        TwoWindows()
        {
            loadSections (h, { { named ("A", "x...") } });
            other.reload();
        }

        static Kadro::PatternData user (const juce::String& name, const juce::String& kick)
        {
            auto p = named (name, kick);
            p.section = "User";
            return p;
        }

        /** The browser open for the whole chain on the "User" category. */
        void openOnUser()
        {
            h.editor->getChainCommands().openBrowserForWholeChain();
            ASSERT_TRUE (browser.isVisible());
            browser.selectCategory ("User");
        }

        /** A file edited by hand holding "Dup" (kick on step 1) and "dup" (step 2) in one
            category, the browser open on it. */
        void openOnCaseTwins()
        {
            const auto file = userPatternsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (R"([{"name": "Dup", "section": "User", "instruments": {"BD": "x..............."}},)"
                                               R"({"name": "dup", "section": "User", "instruments": {"BD": ".x.............."}}])"));
            openOnUser();
            ASSERT_EQ (rows(), "Dup, dup");
        }

        juce::String rows() const
        {
            juce::StringArray names;
            for (int i = 0; i < browser.getNumRows(); ++i)
                names.add (browser.getRow (i).entry.name);
            return names.joinIntoString (", ");
        }

        PresetSelectOverlay::PatternButton* row (const juce::String& name) const
        {
            for (int i = 0; i < browser.getNumRows(); ++i)
                if (browser.getRow (i).entry.name == name)
                    return &browser.getRow (i);
            return nullptr;
        }

        /** The row's menu answered with Delete (its menu and a stale row, without waiting). */
        void deleteFromMenu (const PatternBrowserEntry& entry)
        {
            browser.handleUserPatternMenuResult (2, entry);
        }

        void clickRowAndLoad (const juce::String& name)
        {
            auto* r = row (name);
            ASSERT_NE (r, nullptr) << name << " in " << rows();
            h.click (*r, r->getLocalBounds().getCentre().toFloat());
            clickButton (h, browser.getLoadButton());
        }

        juce::String status() const              { return h.editor->getStatusLabel().getText(); }
        juce::String chain() const               { return namesOf (h.processor().patternEngine.getActiveSectionChain()); }
        std::map<int, juce::String> chainSteps() const { return h.processor().patternEngine.getActiveSectionChain()[0].instruments; }

        /** The row's menu answered with Rename: the name dialog opens over the browser. */
        void renameFromMenu (const PatternBrowserEntry& entry)
        {
            browser.handleUserPatternMenuResult (1, entry);
        }

        /** The name dialog's field set as if typed, then its confirm button clicked. */
        void enterName (const juce::String& name)
        {
            auto& names = h.editor->getChainNameOverlay();
            ASSERT_TRUE (names.isVisible());
            names.getNameEditor().setText (name, true);
            clickButton (h, names.getConfirmButton());
        }

        /** The user pattern's kick row as the file holds it now; empty when it is gone. */
        juce::String fileKick (const juce::String& name)
        {
            const auto steps = fileSteps (name);
            const auto kick = steps.find (BD);
            return kick != steps.end() ? kick->second : juce::String();
        }

        /** The user pattern's rows as the file holds them now. */
        std::map<int, juce::String> fileSteps (const juce::String& name)
        {
            other.reload();
            for (const int i : other.getUserIndexes())
                if (other.find (i)->name == name)
                    return other.find (i)->instruments;
            return {};
        }

        EditorHarness h;
        PresetSelectOverlay& browser = h.editor->getPatternBrowser().getOverlay();
        Kadro::PatternLibrary other;
    };
}

// The issue two windows met: the browser lists BPat, APat, CPat and the other window deletes
// BPat. Every row still acts on the pattern it shows.
TEST (PatternBrowserInEditor, RowsActOnThePatternsTheyShowAfterAnotherWindowDeletesOne)
{
    TwoWindows w;
    auto& engine = w.h.processor().patternEngine;
    for (const auto& [name, kick] : std::vector<std::pair<juce::String, juce::String>> {
             { "BPat", "x..............." }, { "APat", "x.x.x.x.x.x.x.x." }, { "CPat", "xxxxxxxxxxxxxxxx" } })
        ASSERT_GE (engine.saveUserPattern (TwoWindows::user (name, kick)), 0);
    w.openOnUser();
    ASSERT_EQ (w.rows(), "BPat, APat, CPat");
    const auto bRow = w.row ("BPat")->entry;

    ASSERT_TRUE (w.other.deleteUserPattern ("BPat", "User"));

    // Delete on BPat as the list still showed it: nothing is deleted, the list follows the file
    w.deleteFromMenu (bRow);
    auto& confirmation = w.h.editor->getConfirmationOverlay();
    if (confirmation.isVisible())
        confirmation.confirm();
    EXPECT_EQ (w.status(), "Status: User pattern no longer exists - BPat");
    EXPECT_EQ (w.rows(), "APat, CPat");

    // a right click on APat at the window, then Rename: the dialog holds APat and renames it
    auto* aRow = w.row ("APat");
    ASSERT_NE (aRow, nullptr);
    w.h.click (*aRow, aRow->getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    const auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
    ASSERT_TRUE (w.h.pumpUntil ([&] { return modal() != nullptr && modal() != &w.browser; }, 10000)) << "the row's menu opened";
    w.h.key (juce::KeyPress::downKey);     // "Rename"
    w.h.key (juce::KeyPress::returnKey);
    auto& names = w.h.editor->getChainNameOverlay();
    ASSERT_TRUE (w.h.pumpUntil ([&] { return names.isVisible(); }, 10000));
    EXPECT_EQ (names.getNameEditor().getText(), "APat");
    names.getNameEditor().setText ("APat v2", true);
    names.submit();
    EXPECT_EQ (w.status(), "Status: User pattern renamed - APat v2");
    EXPECT_EQ (w.fileSteps ("APat v2").at (BD), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (w.fileSteps ("CPat").at (BD), "xxxxxxxxxxxxxxxx") << "CPat untouched";
    EXPECT_EQ (w.rows(), "APat v2, CPat");

    // Load installs the pattern the row shows
    w.clickRowAndLoad ("CPat");
    EXPECT_FALSE (w.browser.isVisible());
    EXPECT_EQ (w.chain(), "CPat");
    EXPECT_EQ (w.chainSteps(), w.fileSteps ("CPat"));
}

// What another window saves, renames or deletes shows in the browser: when it opens and
// while it is open, without a command of this window's.
TEST (PatternBrowserInEditor, TheListFollowsTheSharedFile)
{
    TwoWindows w;
    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("APat", "x.x.x.x.x.x.x.x.")), 0);
    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("CPat", "xxxxxxxxxxxxxxxx")), 0);

    w.openOnUser();
    EXPECT_EQ (w.rows(), "APat, CPat") << "what the file holds when the browser opens";

    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("DPat", "x...x...x...x...")), 0);
    EXPECT_TRUE (w.h.pumpUntil ([&] { return w.rows() == "APat, CPat, DPat"; }, 10000)) << w.rows();
    EXPECT_EQ (w.browser.getCategoryButton().getButtonText(), "User") << "the category stays";
    ASSERT_NE (w.row ("DPat"), nullptr);
    w.h.click (*w.row ("DPat"), w.row ("DPat")->getLocalBounds().getCentre().toFloat());

    ASSERT_GE (w.other.renameUserPattern ("APat", "User", "APat v2", "User"), 0);
    ASSERT_TRUE (w.other.deleteUserPattern ("CPat", "User"));
    EXPECT_TRUE (w.h.pumpUntil ([&] { return w.rows() == "APat v2, DPat"; }, 10000)) << w.rows();
    ASSERT_NE (w.browser.getPreviewEntry(), nullptr);
    EXPECT_EQ (w.browser.getPreviewEntry()->name, "DPat") << "the selection follows its pattern to its new place";

    // and the rows act on what they now show
    w.clickRowAndLoad ("DPat");
    EXPECT_EQ (w.chain(), "DPat");
    EXPECT_EQ (w.chainSteps(), w.fileSteps ("DPat"));
}

// A row whose pattern another window changed or deleted loads nothing: the status says so
// and the browser shows the file as it is now.
TEST (PatternBrowserInEditor, AGoneOrChangedPatternIsNotLoaded)
{
    TwoWindows w;
    auto& engine = w.h.processor().patternEngine;
    ASSERT_GE (engine.saveUserPattern (TwoWindows::user ("APat", "x.x.x.x.x.x.x.x.")), 0);
    ASSERT_GE (engine.saveUserPattern (TwoWindows::user ("CPat", "xxxxxxxxxxxxxxxx")), 0);
    w.openOnUser();
    ASSERT_EQ (w.rows(), "APat, CPat");

    // changed: the row showed the old steps
    w.other.reload();
    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("APat", "x..............."), w.other.findReplacedUserPattern ("APat", "User")), 0);
    w.clickRowAndLoad ("APat");
    EXPECT_EQ (w.chain(), "A") << "nothing loaded";
    EXPECT_EQ (w.status(), "Status: User pattern changed elsewhere - APat");
    ASSERT_TRUE (w.browser.isVisible());
    EXPECT_EQ (w.browser.getCategoryButton().getButtonText(), "User");
    ASSERT_NE (w.row ("APat"), nullptr);
    EXPECT_EQ (w.row ("APat")->entry.stepVelocities[0][2], 0) << "the row shows the new steps";

    w.clickRowAndLoad ("APat");
    EXPECT_EQ (w.chain(), "APat");
    EXPECT_EQ (w.chainSteps(), w.fileSteps ("APat"));

    // gone
    w.openOnUser();
    ASSERT_TRUE (w.other.deleteUserPattern ("CPat", "User"));
    w.clickRowAndLoad ("CPat");
    EXPECT_EQ (w.chain(), "APat") << "nothing loaded";
    EXPECT_EQ (w.status(), "Status: User pattern no longer exists - CPat");
    EXPECT_TRUE (w.browser.isVisible());
    EXPECT_EQ (w.rows(), "APat");
}

// Renaming a user pattern onto another one's name and category asks first, naming the one
// that would go; Cancel keeps both as they were.
TEST (PatternBrowserInEditor, RenamingOntoAnotherUserPatternAsksBeforeReplacingIt)
{
    TwoWindows w;
    auto& engine = w.h.processor().patternEngine;
    for (const auto& [name, kick] : std::vector<std::pair<juce::String, juce::String>> {
             { "Alpha", "x..............." }, { "Bravo", "x.x.x.x.x.x.x.x." }, { "Charlie", "xxxxxxxxxxxxxxxx" } })
        ASSERT_GE (engine.saveUserPattern (TwoWindows::user (name, kick)), 0);
    w.openOnUser();
    ASSERT_EQ (w.rows(), "Alpha, Bravo, Charlie");
    auto& question = w.h.editor->getConfirmationOverlay();

    w.renameFromMenu (w.row ("Bravo")->entry);
    w.enterName ("Charlie");
    ASSERT_TRUE (question.isVisible());
    EXPECT_EQ (question.getTitle(), "Replace User Pattern");
    EXPECT_EQ (question.getMessageLabel().getText(), "Replace existing user pattern \"Charlie\"?");
    EXPECT_EQ (question.getPrimaryButton().getButtonText(), "Replace");
    EXPECT_EQ (w.fileKick ("Charlie"), "xxxxxxxxxxxxxxxx") << "not before the answer";

    clickButton (w.h, question.getCancelButton());
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.fileKick ("Bravo"), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (w.fileKick ("Charlie"), "xxxxxxxxxxxxxxxx");
    EXPECT_EQ (w.rows(), "Alpha, Bravo, Charlie");
    EXPECT_NE (w.status(), "Status: User pattern renamed - Charlie");

    // typed in another case, it is the same pattern; Replace puts Bravo's steps in its place
    w.renameFromMenu (w.row ("Bravo")->entry);
    w.enterName ("charlie");
    ASSERT_TRUE (question.isVisible());
    EXPECT_EQ (question.getMessageLabel().getText(), "Replace existing user pattern \"Charlie\"?");
    clickButton (w.h, question.getPrimaryButton());
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.status(), "Status: User pattern renamed - charlie");
    EXPECT_EQ (w.fileKick ("charlie"), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (w.fileKick ("Charlie"), "");
    EXPECT_EQ (w.fileKick ("Alpha"), "x...............");
    EXPECT_EQ (w.rows(), "Alpha, charlie");
}

TEST (PatternBrowserInEditor, SavingOverAUserPatternAsksBeforeReplacingIt)
{
    TwoWindows w;   // the shown slot holds "A", a kick on the first step
    ASSERT_GE (w.h.processor().patternEngine.saveUserPattern (TwoWindows::user ("Mine", "xxxxxxxxxxxxxxxx")), 0);
    auto& names = w.h.editor->getChainNameOverlay();
    auto& question = w.h.editor->getConfirmationOverlay();

    const auto saveSlotAs = [&] (const juce::String& name)
    {
        w.h.editor->getChainCommands().showSavePatternDialog (0);
        ASSERT_TRUE (names.isVisible());
        EXPECT_EQ (names.getTitle(), "Save Pattern");
        w.enterName (name);
    };

    saveSlotAs ("mine");
    ASSERT_TRUE (question.isVisible());
    EXPECT_EQ (question.getMessageLabel().getText(), "Replace existing user pattern \"Mine\"?");
    clickButton (w.h, question.getCancelButton());
    EXPECT_EQ (w.fileKick ("Mine"), "xxxxxxxxxxxxxxxx");
    EXPECT_EQ (w.fileKick ("mine"), "");
    EXPECT_NE (w.status(), "Status: User pattern saved - mine");

    saveSlotAs (" Mine ");
    ASSERT_TRUE (question.isVisible());
    clickButton (w.h, question.getPrimaryButton());
    EXPECT_EQ (w.status(), "Status: User pattern saved - Mine");
    EXPECT_EQ (w.fileKick ("Mine"), "x...");
    EXPECT_EQ (w.other.getUserIndexes().size(), 1u);

    // a new name is saved without a question
    saveSlotAs ("Yours");
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.status(), "Status: User pattern saved - Yours");
}

// Window 2 (this editor) opens Rename on APat and types DPat; meanwhile window 1 saves a new
// DPat. The rename, confirmed, asks about window 1's DPat; when window 1 changes DPat again
// while the question is open, Replace asks about it again rather than drop it.
TEST (PatternBrowserInEditor, ARenameAsksAboutAPatternAnotherWindowSavedMeanwhile)
{
    TwoWindows w;
    ASSERT_GE (w.h.processor().patternEngine.saveUserPattern (TwoWindows::user ("APat", "x.x.x.x.x.x.x.x.")), 0);
    w.openOnUser();
    ASSERT_EQ (w.rows(), "APat");
    auto& question = w.h.editor->getConfirmationOverlay();
    auto& names = w.h.editor->getChainNameOverlay();

    w.renameFromMenu (w.row ("APat")->entry);
    ASSERT_TRUE (names.isVisible());
    names.getNameEditor().setText ("DPat", true);

    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("DPat", "x...x...x...x...")), 0);
    clickButton (w.h, names.getConfirmButton());
    ASSERT_TRUE (question.isVisible()) << w.status();
    EXPECT_EQ (question.getMessageLabel().getText(), "Replace existing user pattern \"DPat\"?");
    EXPECT_EQ (w.fileKick ("DPat"), "x...x...x...x...");

    w.other.reload();
    ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("DPat", "xxxx............"), w.other.findReplacedUserPattern ("DPat", "User")), 0);
    clickButton (w.h, question.getPrimaryButton());
    ASSERT_TRUE (question.isVisible()) << "asked again about the DPat as it is now";
    EXPECT_EQ (w.fileKick ("DPat"), "xxxx............");
    EXPECT_EQ (w.fileKick ("APat"), "x.x.x.x.x.x.x.x.");

    clickButton (w.h, question.getPrimaryButton());
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.status(), "Status: User pattern renamed - DPat");
    EXPECT_EQ (w.fileKick ("DPat"), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (w.fileKick ("APat"), "");
    EXPECT_EQ (w.rows(), "DPat");
}

// A file edited by hand holds "Dup" and "dup" in one category: the browser lists both, and
// each row renames or deletes its own entry only.
TEST (PatternBrowserInEditor, RowsOfPatternsDifferingOnlyInCaseActOnTheirOwnEntry)
{
    TwoWindows w;
    ASSERT_NO_FATAL_FAILURE (w.openOnCaseTwins());
    auto& question = w.h.editor->getConfirmationOverlay();
    auto& names = w.h.editor->getChainNameOverlay();

    // Rename on "dup": the dialog holds it, and a change of its own case replaces nothing
    w.renameFromMenu (w.row ("dup")->entry);
    ASSERT_TRUE (names.isVisible());
    EXPECT_EQ (names.getNameEditor().getText(), "dup");
    w.enterName ("DUP");
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.status(), "Status: User pattern renamed - DUP");
    EXPECT_EQ (w.fileKick ("Dup"), "x...............");
    EXPECT_EQ (w.fileKick ("DUP"), ".x..............");
    ASSERT_EQ (w.rows(), "Dup, DUP");

    // Delete on "Dup" removes that one
    w.deleteFromMenu (w.row ("Dup")->entry);
    ASSERT_TRUE (question.isVisible());
    EXPECT_EQ (question.getMessageLabel().getText(), "Delete \"Dup\" from saved patterns?");
    clickButton (w.h, question.getPrimaryButton());
    EXPECT_EQ (w.status(), "Status: User pattern deleted - Dup");
    EXPECT_EQ (w.fileKick ("Dup"), "");
    EXPECT_EQ (w.fileKick ("DUP"), ".x..............");
}

// After a rename that leaves a case twin beside the pattern ("dup" to "DUP" beside "Dup"),
// the browser highlights and previews the renamed entry, not the twin found first by name,
// and keeps it while the list follows the shared file; Load loads it.
TEST (PatternBrowserInEditor, ARenameBesideACaseTwinKeepsTheRenamedEntrySelected)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* rowsAfter;
    };

    for (const auto& c : { Case { "dup", "DUP", "Dup, DUP" },    // the twin listed first
                           Case { "dup", "dup", "Dup, dup" },    // the name confirmed unchanged
                           Case { "Dup", "dUP", "dUP, dup" } })  // the first twin renamed
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + c.to);
        TwoWindows w;
        ASSERT_NO_FATAL_FAILURE (w.openOnCaseTwins());
        const auto steps = w.fileSteps (c.from);

        const auto expectRenamedSelected = [&] (const char* when)
        {
            const auto* renamed = w.row (c.to);
            ASSERT_NE (renamed, nullptr) << when << ": " << w.rows();
            ASSERT_GE (w.browser.getSelectedIndex(), 0) << when;
            EXPECT_EQ (w.browser.getRow (w.browser.getSelectedIndex()).entry.content, renamed->entry.content) << when;
            ASSERT_NE (w.browser.getPreviewEntry(), nullptr) << when;
            EXPECT_EQ (w.browser.getPreviewEntry()->content, renamed->entry.content) << when;
        };

        w.renameFromMenu (w.row (c.from)->entry);
        w.enterName (c.to);
        EXPECT_EQ (w.status(), juce::String ("Status: User pattern renamed - ") + c.to);
        ASSERT_EQ (w.rows(), c.rowsAfter);
        expectRenamedSelected ("after the rename");

        // another window's save is read while the browser is open
        ASSERT_GE (w.other.saveUserPattern (TwoWindows::user ("Zed", "xxxx............")), 0);
        ASSERT_TRUE (w.h.pumpUntil ([&] { return w.rows() == juce::String (c.rowsAfter) + ", Zed"; }, 10000)) << w.rows();
        expectRenamedSelected ("after the list followed the file");

        clickButton (w.h, w.browser.getLoadButton());
        EXPECT_FALSE (w.browser.isVisible());
        EXPECT_EQ (w.chain(), juce::String (c.to));
        EXPECT_EQ (w.chainSteps(), steps) << "the renamed pattern's steps, not its twin's";
    }
}

// Of the case twins, "dup" renamed to exactly "Dup" would leave two entries of one name: the
// rename asks about the other "Dup" as for any other pattern, and Replace leaves one.
TEST (PatternBrowserInEditor, RenamingOntoATwinsExactNameAsksBeforeReplacingIt)
{
    TwoWindows w;
    ASSERT_NO_FATAL_FAILURE (w.openOnCaseTwins());
    auto& question = w.h.editor->getConfirmationOverlay();

    w.renameFromMenu (w.row ("dup")->entry);
    w.enterName ("Dup");
    ASSERT_TRUE (question.isVisible()) << w.status();
    EXPECT_EQ (question.getMessageLabel().getText(), "Replace existing user pattern \"Dup\"?");
    EXPECT_EQ (w.fileKick ("Dup"), "x...............") << "not before the answer";

    clickButton (w.h, question.getPrimaryButton());
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (w.status(), "Status: User pattern renamed - Dup");
    EXPECT_EQ (w.fileKick ("Dup"), ".x..............");
    EXPECT_EQ (w.rows(), "Dup");
    EXPECT_EQ (w.other.getUserIndexes().size(), 1u);
}

TEST (PatternBrowserInEditor, KeysReachTheBrowserAfterACategoryIsChosen)
{
    EditorHarness h;
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    auto& row = h.editor->getSongRow();

    // a category chosen as a user does: a click on the category button, then its menu's answer
    const auto openAndChooseCategory = [&]
    {
        h.click (row, row.tileBounds ((int) row.getChain().size()).getCentre().toFloat());
        ASSERT_TRUE (h.pumpUntil ([&] { return browser.isVisible() && browser.getSearchField().hasKeyboardFocus (false); }));
        h.click (browser.getCategoryButton(), browser.getCategoryButton().getLocalBounds().getCentre().toFloat());
        h.pumpPending();
        juce::PopupMenu::dismissAllActiveMenus();
        h.pumpPending();
        browser.handleCategoryMenuResult (3);
        ASSERT_GT (browser.getNumRows(), 2);
    };

    openAndChooseCategory();
    browser.moveSelection (1);
    expectKeysDriveTheBrowser (h, openAndChooseCategory);
}

TEST (PatternBrowserInEditor, KeysReachTheBrowserAfterACategoryIsChosenInItsOwnMenu)
{
    EditorHarness h;
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    auto& row = h.editor->getSongRow();
    const auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };

    // everything at the window's peer: the "+" tile, the category button, and the menu it
    // opens walked with the arrow keys and closed with Return on a category
    const auto openAndChooseCategory = [&]
    {
        h.click (row, row.tileBounds ((int) row.getChain().size()).getCentre().toFloat());
        ASSERT_TRUE (h.pumpUntil ([&] { return browser.isVisible(); }));
        auto& category = browser.getCategoryButton();
        h.click (category, category.getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (h.pumpUntil ([&] { return modal() != nullptr && modal() != &browser; })) << "the menu opened";
        h.key (juce::KeyPress::downKey);   // "All patterns"
        h.key (juce::KeyPress::downKey);   // the first category
        h.key (juce::KeyPress::returnKey);
        ASSERT_TRUE (h.pumpUntil ([&] { return modal() == nullptr && category.getButtonText() != "All patterns"; }));
        ASSERT_GT (browser.getNumRows(), 1);
    };

    openAndChooseCategory();
    expectKeysDriveTheBrowser (h, openAndChooseCategory);
}
