#include <gtest/gtest.h>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "core/PatternComparisons.h"
#include "data/KitTestFolder.h"
#include "data/UserPatternFile.h"
#include "editor/ChainCommands.h"
#include "editor/PatternBrowserLists.h"
#include "editor/ProjectEditSession.h"
#include "editor/SongRowComponent.h"

namespace
{
    Kadro::PatternData pattern (const juce::String& name, const juce::String& kick, const juce::String& category = "Tests")
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = category;
        p.instruments = { { BD, kick } };
        return p;
    }

    juce::String namesOf (const std::vector<Kadro::PatternData>& chain)
    {
        juce::String names;
        for (const auto& p : chain)
            names << p.name << ' ';
        return names.trimEnd();
    }

    /** The commands over a real processor, a song row and the editor's edit session (which
        loads the slots), wired as the editor wires them; status calls recorded, questions
        held until answered. */
    struct ChainTest : public ::testing::Test
    {
        KitTestFolder folder;
        KadroAudioProcessor processor;
        SongRowComponent row;
        ProjectEditSession edits { processor };
        std::optional<SongMode::SectionedProject>& baseline = edits.editBaseline;
        bool& suppress = edits.suppressEditRecording;
        int choicesRemembered = 0, choicesMerged = 0;
        std::vector<std::pair<juce::String, ChainCommands::StatusKind>> statuses;
        juce::String question;
        std::function<void()> confirm;
        juce::String dialogTitle, dialogName, dialogCategory;
        juce::StringArray dialogChoices;
        std::function<void (const juce::String&)> enterName;
        std::function<void (const juce::String&, const juce::String&)> enterNameAndCategory;
        std::function<NameRule (const juce::String&)> dialogRule;
        std::vector<std::tuple<int, int, juce::String>> browserOpens;
        std::unique_ptr<ChainCommands> commands;

        PatternEngine& engine()   { return processor.patternEngine; }

        void SetUp() override
        {
            row.setSize (2100, 30);

            // as the editor's refresh shows the song on the row
            edits.hooks.refreshViews = [this]
            {
                if (const auto chain = engine().getActiveSectionChain(); chain != row.getChain())
                    row.setChain (chain);
                row.setSelectedSlot (processor.selectedSongSlotIndex);
                if (commands != nullptr)
                    commands->updateModifiedMarkers();
            };

            ChainCommands::Session s;
            s.slotReferences = &edits.pendingSlotEdits;
            s.suppressEditRecording = &edits.suppressEditRecording;
            s.restoringSnapshot = &edits.restoringSnapshot;
            s.commitGridIfEdited = [this] { edits.commitGridIfEdited(); };
            s.beginProjectEdit = [this] { edits.beginProjectEdit(); };
            s.refreshProjectEditState = [this] { edits.refreshProjectEditState(); };
            s.editBaseline = [this] { return edits.editBaseline; };
            s.pushHistorySnapshot = [this] { edits.pushHistorySnapshot(); };
            s.projectReplaced = [this] { edits.refreshUnsavedState(); };
            s.showStatus = [this] (const juce::String& text, ChainCommands::StatusKind kind) { statuses.emplace_back (text, kind); };
            s.askToConfirm = [this] (const juce::String&, const juce::String& message, const juce::String& button, std::function<void()> confirmed)
            {
                question = message + " [" + button + "]";
                confirm = std::move (confirmed);
            };
            s.askForName = [this] (const juce::String& title, const juce::String&, const juce::String&, const juce::String& current,
                                   std::function<void (const juce::String&)> entered, std::function<NameRule (const juce::String&)> rule)
            {
                dialogTitle = title;
                dialogName = current;
                enterName = std::move (entered);
                dialogRule = std::move (rule);
            };
            s.askForNameAndCategory = [this] (const juce::String& title, const juce::String&, const juce::String& name,
                                              const juce::String& category, const juce::StringArray& choices,
                                              std::function<void (const juce::String&, const juce::String&)> entered,
                                              std::function<NameRule (const juce::String&)> rule)
            {
                dialogTitle = title;
                dialogName = name;
                dialogCategory = category;
                dialogChoices = choices;
                enterNameAndCategory = std::move (entered);
                dialogRule = std::move (rule);
            };
            s.rememberPendingChoice = [this] { ++choicesRemembered; };
            s.mergePendingChoiceUndo = [this] { ++choicesMerged; };
            s.openPatternBrowser = [this] (int target, int preselected, const juce::String& title)
            {
                browserOpens.emplace_back (target, preselected, title);
            };

            sessionCopy = s;
            commands = std::make_unique<ChainCommands> (processor, row, edits, std::move (s));

            // the row's handlers, as the editor connects them
            row.onChainWillChange = [this]
            {
                const int pressed = row.getSelectedSlot();
                sessionCopy.commitGridIfEdited();
                sessionCopy.beginProjectEdit();
                row.setSelectedSlot (pressed);
            };
            row.onChainChanged = [this] { commands->applySongRowChain(); };
        }

        ChainCommands::Session sessionCopy;

        /** One section per chain; the first is active and its first slot shown. */
        void setSections (const std::vector<std::vector<Kadro::PatternData>>& chains, int active = 0)
        {
            SongMode::SectionedProject project;
            for (size_t i = 0; i < chains.size(); ++i)
            {
                SongMode::Section section;
                section.name = "Section " + juce::String ((int) i + 1);
                section.sequence = chains[i];
                project.sections.push_back (section);
            }
            project.activeSectionIndex = active;
            engine().setProject (project);
            processor.selectedSongSlotIndex = 0;
            baseline.reset();
            processor.projectDirty = false;
            commands->ensureChainNotEmpty();
            commands->selectChainSlot (0, false, false, true, false);
        }

        juce::String activeOrder()   { return namesOf (engine().getActiveSectionChain()); }

        int libraryIndexOf (const juce::String& name)
        {
            for (int i = 0; i < engine().getLibrarySize(); ++i)
                if (engine().getLibraryPattern (i)->name == name)
                    return i;
            return -1;
        }
    };
}

//==============================================================================
TEST_F (ChainTest, InitEmptyFromTheAddTileAsksBeforeReplacingTheProject)
{
    setSections ({ { pattern ("A", "x..."), pattern ("B", "..x.") }, { pattern ("C", "x.x.") } });

    commands->applyBrowserPattern (ChainCommands::initEntry, ChainCommands::appendTarget);
    EXPECT_EQ (question, "Replace the whole project with an empty one? [Replace]");
    EXPECT_EQ (engine().getSectionCount(), 2) << "nothing changes before the answer";
    EXPECT_EQ (activeOrder(), "A B");

    // no answer (Cancel) leaves everything; the confirming button replaces it
    ASSERT_TRUE (confirm != nullptr);
    edits.pushHistorySnapshot();
    confirm();
    ASSERT_EQ (engine().getSectionCount(), 1);
    EXPECT_EQ (engine().getSectionName (0), "Section 1");
    EXPECT_TRUE (isBlankInitPattern (engine().getActiveSectionChain()[0]));
    EXPECT_EQ (engine().getSectionPlaybackMode(), 0);
    EXPECT_EQ (processor.selectedSongSlotIndex, 0);
    EXPECT_TRUE (processor.projectDirty) << "Revert can still bring it back";
    EXPECT_EQ (edits.getHistory().getNumUndo(), 0u) << "the undo history starts again at the fresh project";
    EXPECT_FALSE (suppress) << "recording is on again";
}

TEST_F (ChainTest, LibraryChoicesFillASilentSlotThenAppendUpToTheLimit)
{
    setSections ({ { makeInitPattern() } });
    const int groove = 0;
    const auto chosen = engine().getLibraryPattern (groove)->name;

    commands->applyBrowserPattern (groove, ChainCommands::appendTarget);
    EXPECT_EQ (activeOrder(), chosen) << "the silent Init slot is filled, not appended to";
    EXPECT_EQ (processor.selectedPatternIndex, groove);
    EXPECT_EQ (processor.recentPresets.list().front(), groove);

    commands->applyBrowserPattern (1, ChainCommands::appendTarget);
    EXPECT_EQ (engine().getActiveSectionPatternCount(), 2);
    EXPECT_EQ (processor.selectedSongSlotIndex, 1);
    EXPECT_EQ (processor.recentPresets.list().front(), 1);

    std::vector<Kadro::PatternData> full;
    for (int i = 0; i < 16; ++i)
        full.push_back (pattern ("P" + juce::String (i), "x..."));
    setSections ({ full });
    statuses.clear();

    commands->applyBrowserPattern (2, ChainCommands::appendTarget);
    EXPECT_EQ (engine().getActiveSectionPatternCount(), 16);
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0].first, "Status: Section pattern limit reached");
    EXPECT_EQ (statuses[0].second, ChainCommands::StatusKind::limit);
    EXPECT_FALSE (processor.projectDirty);

    // a silent shown slot is filled even in a full chain
    full[3] = pattern ("Quiet", "....");
    setSections ({ full });
    commands->selectChainSlot (3, false, false, true, false);
    commands->applyBrowserPattern (2, ChainCommands::appendTarget);
    EXPECT_EQ (engine().getActiveSectionChain()[3].name, engine().getLibraryPattern (2)->name);
}

TEST_F (ChainTest, AnAddedSectionWaitsForItsOnePatternAndMergesOnlyItsOwnChoice)
{
    // how the browser opened for the new section answers: a library pattern, "Init / Empty", nothing
    struct Case { const char* what; int choice; bool answered; int mergesAfter; };
    const Case cases[] {
        { "library pattern", 3, true, 1 },
        { "Init / Empty", ChainCommands::initEntry, true, 1 },
        { "cancelled", 0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setSections ({ { pattern ("A", "x...") } });
        auto project = engine().getProject();
        project.sections[0].speedIndex = 4;
        project.sections[0].chaos = 0.5f;
        project.sections[0].repeatCount = 3;
        engine().setProject (project);
        browserOpens.clear();
        choicesRemembered = choicesMerged = 0;
        edits.getHistory().reset (edits.makeSnapshot());

        commands->showChooseOnePatternDialog();

        ASSERT_EQ (engine().getSectionCount(), 2);
        const auto added = engine().getProject().sections[1];
        EXPECT_EQ (added.name, "Section 2");
        EXPECT_EQ (added.speedIndex, 4);
        EXPECT_FLOAT_EQ (added.chaos, 0.5f);
        EXPECT_EQ (added.repeatCount, 1) << "repeats are not copied";
        EXPECT_EQ (engine().getActiveSectionIndex(), 1);
        EXPECT_EQ (processor.selectedSongSlotIndex, 0);
        EXPECT_TRUE (processor.projectDirty);
        EXPECT_EQ (edits.getHistory().getNumUndo(), 1u);
        EXPECT_EQ (choicesRemembered, 1) << "after the add's own entry";
        ASSERT_EQ (browserOpens.size(), 1u);
        EXPECT_EQ (browserOpens[0], std::make_tuple (ChainCommands::pendingSectionTarget, ChainCommands::initEntry,
                                                     juce::String ("Choose One Pattern")));

        if (c.answered)
            commands->applyBrowserPattern (c.choice, ChainCommands::pendingSectionTarget);

        EXPECT_EQ (choicesMerged, c.mergesAfter);
        EXPECT_EQ (engine().getSectionCount(), 2);
        EXPECT_EQ (engine().getActiveSectionIndex(), 1);
        const auto chain = engine().getProject().sections[1].sequence;
        ASSERT_EQ (chain.size(), 1u);
        EXPECT_EQ (chain[0].name, c.choice >= 0 && c.answered ? engine().getLibraryPattern (c.choice)->name : juce::String ("Init"));

        // the clear command's choice for a section that was there before is an undo step of its own
        commands->chooseOnePatternForSection (0);
        commands->applyBrowserPattern (1, ChainCommands::pendingSectionTarget);
        EXPECT_EQ (choicesMerged, c.mergesAfter) << "no merge for the clear command";
        EXPECT_EQ (engine().getProject().sections[0].sequence[0].name, engine().getLibraryPattern (1)->name);
        EXPECT_EQ (engine().getSectionCount(), 2);
    }

    // the limit: 32 sections take no more
    setSections (std::vector<std::vector<Kadro::PatternData>> (32, { pattern ("A", "x...") }));
    browserOpens.clear();
    statuses.clear();
    commands->showChooseOnePatternDialog();
    EXPECT_EQ (engine().getSectionCount(), 32);
    EXPECT_TRUE (browserOpens.empty());
    EXPECT_FALSE (processor.projectDirty);
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0], std::make_pair (juce::String ("Status: A song holds at most 32 sections"), ChainCommands::StatusKind::limit));
}

TEST_F (ChainTest, ASlotsReferenceFollowsItsPatternThroughReorders)
{
    setSections ({ { pattern ("A", "x...x...x...x...") } });

    // a browser choice puts P into slot 1; the user then edits it in the grid
    const int chosen = 5;
    const auto p = *engine().getLibraryPattern (chosen);
    commands->applyBrowserPattern (chosen, ChainCommands::appendTarget);
    ASSERT_EQ (processor.selectedSongSlotIndex, 1);
    const auto originalKick = stepRowFromPattern (p, BD);
    const int step = 2;
    const bool wasHit = originalKick.velocity[step] > 0;
    engine().setStepVelocity (BD, step, wasHit ? 0 : 120);
    sessionCopy.commitGridIfEdited();

    // reorder: P moves to the front, then a copy of A lands behind it
    ASSERT_TRUE (row.moveSlot (1, 0));
    row.copySlot (1);
    ASSERT_EQ (namesOf (row.getChain()), p.name + " A A");

    const auto& references = commands->getPendingSlotEdits();
    ASSERT_EQ (references.count ({ 0, 0 }), 1u);
    EXPECT_EQ (references.at ({ 0, 0 }).name, p.name) << "the reference moved with its pattern";
    EXPECT_EQ (references.count ({ 0, 1 }), 0u) << "A had none; its old slot's reference did not stay behind";

    // selecting P again: its edited step reverts to P's own step, never to A's
    commands->selectChainSlot (0, false, true, false, false);
    EXPECT_TRUE (engine().isStepChanged (BD, step) || engine().isStepAdded (BD, step) || engine().isStepRemoved (BD, step));
    ASSERT_TRUE (engine().revertStep (BD, step));
    EXPECT_EQ (engine().getLiveRow (BD).velocity[step] > 0, wasHit);

    // A at a new position still takes A from the baseline (same pattern), so nothing is marked
    commands->selectChainSlot (2, false, true, false, false);
    EXPECT_EQ (engine().getReferencePattern().instruments, pattern ("A", "x...x...x...x...").instruments);
    for (int s = 0; s < 16; ++s)
        EXPECT_FALSE (engine().isStepChanged (BD, s) || engine().isStepAdded (BD, s) || engine().isStepRemoved (BD, s)) << s;

    // deleting P takes its reference with it
    row.deleteSlot (0);
    EXPECT_TRUE (commands->getPendingSlotEdits().empty());
}

TEST_F (ChainTest, LateDialogAnswersDoNothingOnAChangedChain)
{
    setSections ({ { pattern ("A", "x..."), pattern ("B", "..x.") } });

    commands->showRenameSlotDialog (1);
    EXPECT_EQ (dialogTitle, "Rename Pattern");
    EXPECT_EQ (dialogName, "B");
    setSections ({ { pattern ("C", "x..."), pattern ("D", "..x.") } });
    enterName ("Bridge");
    EXPECT_EQ (activeOrder(), "C D") << "the slot now holds another pattern";

    commands->showRenameSlotDialog (1);
    enterName ("  ");
    EXPECT_EQ (activeOrder(), "C D") << "blank keeps the name";
    commands->showRenameSlotDialog (1);
    enterName ("Bridge");
    EXPECT_EQ (activeOrder(), "C Bridge");
    EXPECT_TRUE (processor.projectDirty);
}

TEST_F (ChainTest, SendingPatternsToOtherSections)
{
    struct Case
    {
        const char* label;
        std::vector<std::vector<Kadro::PatternData>> sections;
        int active, slot, target;
        int sections_after, active_after;
        juce::String targetOrder;
        juce::String status;
    };

    const auto a = pattern ("A", "x..."), b = pattern ("B", "..x."), c = pattern ("C", "x.x.");
    std::vector<Kadro::PatternData> full;
    for (int i = 0; i < 16; ++i)
        full.push_back (pattern ("F" + juce::String (i), "x..."));

    const Case cases[] {
        { "the only pattern moves and its section goes", { { a }, { b }, { c } }, 0, 0, 2, 2, 1, "C A", "Status: Pattern sent to Section 3" },
        { "one of two is moved",                         { { a, b }, { c } },     0, 1, 1, 2, 1, "C B", "Status: Pattern sent to Section 2" },
        { "into a blank Init section it replaces",       { { a, b }, { makeInitPattern() } }, 0, 0, 1, 2, 1, "A", "Status: Pattern sent to Section 2" },
        { "onto its own section nothing happens",        { { a, b }, { c } },     0, 0, 0, 2, 0, "A B", "" },
        { "a full target refuses",                       { { a, b }, full },      0, 0, 1, 2, 0, "A B", "Status: Target section pattern limit reached" },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.label);
        setSections (t.sections, t.active);
        statuses.clear();

        EXPECT_TRUE (commands->sendPatternToSection (t.slot, t.target)) << "the drop is always consumed";
        EXPECT_EQ (engine().getSectionCount(), t.sections_after);
        EXPECT_EQ (engine().getActiveSectionIndex(), t.active_after);
        EXPECT_EQ (activeOrder(), t.targetOrder);
        EXPECT_EQ (statuses.empty() ? juce::String() : statuses.back().first, t.status);
        EXPECT_EQ (namesOf (row.getChain()), activeOrder());
    }
}

TEST_F (ChainTest, ANewSectionFromADropStopsAtThirtyTwo)
{
    std::vector<std::vector<Kadro::PatternData>> sections (32, { pattern ("A", "x..."), pattern ("B", "..x.") });
    setSections (sections);

    commands->sendPatternToNewSection (1, 32);
    EXPECT_EQ (engine().getSectionCount(), 32);
    ASSERT_FALSE (statuses.empty());
    EXPECT_EQ (statuses.back().first, "Status: A song holds at most 32 sections");
    EXPECT_EQ (statuses.back().second, ChainCommands::StatusKind::limit);

    // the only pattern of a section leaves a place free: that move is allowed
    sections[0] = { pattern ("Solo", "x.x.") };
    setSections (sections);
    commands->sendPatternToNewSection (0, 5);
    EXPECT_EQ (engine().getSectionCount(), 32);
    EXPECT_EQ (activeOrder(), "Solo");
    EXPECT_EQ (engine().getActiveSectionIndex(), 4) << "inserted at 5, one section before it went";
}

TEST_F (ChainTest, UserPatternsWithASecondInstanceOnTheSameFile)
{
    setSections ({ { pattern ("  ", "x...x...x...x..."), pattern ("Keep", "x.x.x.x.") } });
    const int builtinCount = engine().getLibrarySize();

    commands->showSavePatternDialog (0);
    EXPECT_EQ (dialogTitle, "Save Pattern");
    EXPECT_EQ (dialogName, "User Pattern") << "a blank name proposes one";
    EXPECT_EQ (dialogCategory, "User");
    EXPECT_EQ (dialogChoices[0], "User");
    EXPECT_EQ (dialogChoices.indexOf ("user", true), 0) << "\"User\" once";

    enterNameAndCategory ("  ", "User");
    EXPECT_EQ (statuses.back().first, "Status: User pattern name required");
    enterNameAndCategory ("Mine", " ");
    EXPECT_EQ (statuses.back().first, "Status: User pattern category required");
    enterNameAndCategory (" Mine ", "User");
    EXPECT_EQ (statuses.back().first, "Status: User pattern saved - Mine");
    EXPECT_EQ (engine().getLibrarySize(), builtinCount + 1);
    EXPECT_TRUE (engine().getActiveSectionChain()[0].name.trim().isEmpty()) << "the slot keeps its own name";

    commands->saveUserPattern (1, "Keep", "User");
    const int keep = libraryIndexOf ("Keep");
    const int mine = libraryIndexOf ("Mine");
    processor.recentPresets.remember (mine);
    processor.recentPresets.remember (keep);

    // another instance removes "Mine" from the shared file; its row is then left alone
    const auto mineRow = PatternBrowserLists::makeEntry (engine(), mine, "User");
    {
        KadroAudioProcessor other;
        ASSERT_TRUE (other.patternEngine.deleteUserPattern ("Mine", "User"));
    }

    dialogTitle.clear();
    commands->showRenameUserPatternDialog (mineRow, -1, "");
    EXPECT_TRUE (dialogTitle.isEmpty());
    EXPECT_EQ (statuses.back().first, "Status: User pattern no longer exists - Mine");
    EXPECT_EQ (statuses.back().second, ChainCommands::StatusKind::failure);

    // ... which reloaded our library: the recent list kept "Keep" and dropped "Mine"
    ASSERT_EQ (processor.recentPresets.size(), 1);
    EXPECT_EQ (engine().getLibraryPattern (processor.recentPresets.list()[0])->name, "Keep");

    const int keepNow = libraryIndexOf ("Keep");
    commands->showRenameUserPatternDialog (PatternBrowserLists::makeEntry (engine(), keepNow, "User"), 2, "Choose One Pattern");
    enterNameAndCategory ("Kept", "Grooves");
    EXPECT_EQ (statuses.back().first, "Status: User pattern renamed - Kept");
    ASSERT_FALSE (browserOpens.empty());
    EXPECT_EQ (browserOpens.back(), std::make_tuple (2, libraryIndexOf ("Kept"), juce::String ("Choose One Pattern")));
    EXPECT_EQ (engine().getLibraryPattern (processor.recentPresets.list()[0])->name, "Kept") << "followed by its new name";

    commands->confirmDeleteUserPattern (PatternBrowserLists::makeEntry (engine(), libraryIndexOf ("Kept"), "User"), -1, "");
    EXPECT_EQ (question, "Delete \"Kept\" from saved patterns? [Delete]");
    EXPECT_NE (libraryIndexOf ("Kept"), -1) << "not before the answer";
    confirm();
    EXPECT_EQ (statuses.back().first, "Status: User pattern deleted - Kept");
    EXPECT_EQ (libraryIndexOf ("Kept"), -1);
    EXPECT_TRUE (processor.recentPresets.empty());
    EXPECT_EQ (engine().getLibrarySize(), builtinCount);
    EXPECT_TRUE (readUserPatterns().empty());

    // a built-in pattern cannot be renamed or deleted
    question.clear();
    dialogTitle.clear();
    const auto builtin = PatternBrowserLists::makeEntry (engine(), 0, "Basic Patterns");
    commands->confirmDeleteUserPattern (builtin, -1, "");
    commands->showRenameUserPatternDialog (builtin, -1, "");
    EXPECT_TRUE (question.isEmpty());
    EXPECT_TRUE (dialogTitle.isEmpty());
}

//==============================================================================
TEST_F (ChainTest, BrowserListsFromTheLibrary)
{
    ASSERT_GE (engine().saveUserPattern (pattern ("Mine", "x...", "User")), 0);
    auto tagged = pattern ("Tagged", "x.x.", "zeta");
    tagged.tags.add ("Alpha");
    ASSERT_GE (engine().saveUserPattern (tagged), 0);
    ASSERT_GE (engine().saveUserPattern (pattern ("Lower", "..x.", "user")), 0);

    const auto categories = PatternBrowserLists::buildCategories (engine());
    juce::StringArray names;
    for (const auto& c : categories)
        names.add (c.name);

    EXPECT_EQ (names[0], "Alpha") << "byte order: the tag sorts first";
    EXPECT_EQ (names[names.size() - 1], "User");
    EXPECT_EQ (names.indexOf ("User"), names.size() - 1) << "\"User\" only once, at the end";
    EXPECT_TRUE (names.contains ("user")) << "a differently spelt category keeps its own name";
    EXPECT_LT (names.indexOf ("user"), names.indexOf ("zeta")) << "lower case after upper case";

    const auto& basic = categories[(size_t) names.indexOf ("Basic Patterns")];
    EXPECT_EQ (basic.entries[0].libraryIndex, ChainCommands::initEntry);
    EXPECT_EQ (basic.entries[0].name, "Init / Empty");

    const auto listsTagged = [&] (const juce::String& category)
    {
        const auto& entries = categories[(size_t) names.indexOf (category)].entries;
        return std::any_of (entries.begin(), entries.end(), [] (const PatternBrowserEntry& e) { return e.name == "Tagged"; });
    };
    EXPECT_TRUE (listsTagged ("Alpha"));
    EXPECT_TRUE (listsTagged ("zeta"));
    EXPECT_TRUE (listsTagged ("User")) << "every user pattern again under User";

    const auto& user = categories.back().entries;
    EXPECT_EQ (user.size(), 3u);
    EXPECT_TRUE (user[0].isUser);
    EXPECT_EQ (user[0].stepVelocities[BD][0] > 0, true);

    const auto choices = PatternBrowserLists::userPatternCategoryChoices (engine(), " Grooves ");
    EXPECT_EQ (choices[0], "Grooves");
    EXPECT_EQ (choices[1], "User");
    EXPECT_EQ (choices.indexOf ("user", true), 1) << "the library's \"user\" is not listed again";

    // recent entries and the recent menu skip indexes the library no longer has
    const std::deque<int> recent { 3, engine().getLibrarySize() + 4, 3, 0 };
    const auto entries = PatternBrowserLists::buildRecentEntries (engine(), recent);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].libraryIndex, 3);
    EXPECT_EQ (entries[1].libraryIndex, 0);

    const auto menu = PatternBrowserLists::buildRecentPresetsMenu (engine(), recent, 0);
    std::vector<std::pair<int, bool>> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            ids.emplace_back (it.getItem().itemID, it.getItem().isTicked);
    EXPECT_EQ (ids, (std::vector<std::pair<int, bool>> { { 1, false }, { 3, false }, { 4, true } })) << "ids keep their list positions";
}

TEST_F (ChainTest, RecentPresetsMenuAppendsAndIgnoresAMovedEntry)
{
    setSections ({ { pattern ("A", "x...") } });
    juce::Component target;
    juce::PopupMenu shownMenu;
    std::function<void (int)> answer;
    int shown = 0;
    commands->showMenu = [&] (juce::PopupMenu& menu, juce::PopupMenu::Options, std::function<void (int)> chosen)
    {
        shownMenu = menu;
        answer = std::move (chosen);
        ++shown;
    };

    commands->showRecentPresetsMenu (target);
    EXPECT_EQ (shown, 0) << "an empty list opens no menu";

    ASSERT_GE (engine().saveUserPattern (pattern ("First", "x.x.", "User")), 0);
    ASSERT_GE (engine().saveUserPattern (pattern ("Second", "..x.", "User")), 0);
    const int second = libraryIndexOf ("Second");
    processor.recentPresets.remember (second);
    processor.recentPresets.remember (4);

    commands->showRecentPresetsMenu (target);
    ASSERT_EQ (shown, 1);
    answer (1);
    EXPECT_EQ (activeOrder(), "A " + engine().getLibraryPattern (4)->name);

    // the menu stays open while the library loses "First": its entry 2 now names another index
    commands->showRecentPresetsMenu (target);
    ASSERT_TRUE (engine().deleteUserPattern ("First", "User"));
    const auto before = activeOrder();
    answer (2);
    EXPECT_EQ (activeOrder(), before) << "the index no longer holds the pattern the menu showed";

    commands->showRecentPresetsMenu (target);
    answer (2);
    EXPECT_TRUE (activeOrder().endsWith ("Second")) << "the recent list followed \"Second\" to its new index";
}
