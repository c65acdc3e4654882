#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "editor/SongRowComponent.h"

namespace
{
    Kadro::PatternData pattern (const juce::String& name, const juce::String& kick = "x...x...x...x...", int repeats = 1)
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = "Tests";
        p.instruments = { { BD, kick } };
        p.repeatCount = repeats;
        return p;
    }

    std::vector<Kadro::PatternData> chainOf (int count)
    {
        std::vector<Kadro::PatternData> chain;
        for (int i = 0; i < count; ++i)
            chain.push_back (pattern (juce::String::charToString ((juce::juce_wchar) ('A' + i))));
        return chain;
    }

    juce::String namesOf (const std::vector<Kadro::PatternData>& chain)
    {
        juce::String names;
        for (const auto& p : chain)
            names << p.name;
        return names;
    }

    struct MenuItem
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0)
                items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    }

    /** Menus answered by the test instead of a popup window. */
    struct MenuSeam
    {
        juce::PopupMenu menu;
        std::function<void (int)> answer;
        int shown = 0;

        void attach (SongRowComponent& row)
        {
            row.showMenu = [this] (juce::PopupMenu& m, juce::PopupMenu::Options, std::function<void (int)> chosen)
            {
                menu = m;
                answer = std::move (chosen);
                ++shown;
            };
        }
    };
}

//==============================================================================
// Geometry and moves, on a row of its own

TEST (SongRow, SlotAtFindsTilesTheAddTileAndGaps)
{
    struct Case { int patterns; int x, y; int expected; };
    const Case cases[] {
        { 3, 0, 10, 0 },    { 3, 123, 10, 0 },  { 3, 124, 10, -1 },  { 3, 127, 10, -1 },   // the 4 px gap
        { 3, 128, 0, 1 },   { 3, 300, 29, 2 },  { 3, 300, 30, -1 },  { 3, 300, -1, -1 },
        { 3, 384, 10, 3 },  { 3, 409, 10, 3 },  { 3, 410, 10, -1 },                        // the add tile is 26 wide
        { 0, 0, 10, 0 },    { 0, 26, 10, -1 },                                              // an empty chain: only the add tile
        { 16, 1920, 10, 15 }, { 16, 2048, 10, -1 }, { 16, 2060, 10, -1 },                   // full: no add tile
        { 3, -5, 10, -1 },
    };

    SongRowComponent row;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.patterns) + " patterns at " + juce::String (c.x) + "," + juce::String (c.y));
        row.setChain (chainOf (c.patterns));
        row.setSize (2100, 30);
        EXPECT_EQ (row.slotAt ({ c.x, c.y }), c.expected);
    }
}

TEST (SongRow, ContentWidthGrowsInWholeTiles)
{
    EXPECT_EQ (SongRowComponent::contentWidth (0, 802), 802);
    EXPECT_EQ (SongRowComponent::contentWidth (6, 802), 802) << "6 x 128 + 26 = 794 fits";
    EXPECT_EQ (SongRowComponent::contentWidth (7, 802), 930);
    EXPECT_EQ (SongRowComponent::contentWidth (15, 802), 802 + 9 * 128);
    EXPECT_EQ (SongRowComponent::contentWidth (16, 802), 2082) << "no add column in a full chain";
}

TEST (SongRow, MoveSlotReordersAndRemapsTheViewState)
{
    struct Case { const char* label; int patterns, from, to; const char* order; bool moved; int selectedBefore, selectedAfter; };
    const Case cases[] {
        { "first past the last",            3, 0, 3,  "BCA", true,  0, 2 },
        { "last to the front",              3, 2, 0,  "CAB", true,  2, 0 },
        { "onto the gap right of itself",   3, 1, 2,  "ABC", false, 1, 1 },
        { "onto its own position",          3, 1, 1,  "ABC", false, 1, 1 },
        { "beyond the end is clamped",      3, 0, 99, "BCA", true,  1, 0 },
        { "a selection between shifts",     4, 0, 3,  "BCAD", true, 2, 1 },
        { "a selection moved over shifts",  4, 3, 1,  "ADBC", true, 1, 2 },
        { "one pattern never moves",        1, 0, 1,  "A",   false, 0, 0 },
        { "a source outside the chain",     3, 5, 0,  "ABC", false, 0, 0 },
        { "a full chain",                   16, 15, 0, "PABCDEFGHIJKLMNO", true, 15, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SongRowComponent row;
        row.setSize (2100, 30);
        row.setChain (chainOf (c.patterns));
        row.setSelectedSlot (c.selectedBefore);
        row.setPlayhead (c.selectedBefore, 0.5f);

        int willChange = 0, changed = 0;
        row.onChainWillChange = [&] { ++willChange; };
        row.onChainChanged = [&] { ++changed; };

        EXPECT_EQ (row.moveSlot (c.from, c.to), c.moved);
        EXPECT_EQ (namesOf (row.getChain()), c.order);
        EXPECT_EQ (willChange, c.moved ? 1 : 0) << "no callbacks for a move that moves nothing";
        EXPECT_EQ (changed, c.moved ? 1 : 0);
        EXPECT_EQ (row.getSelectedSlot(), c.selectedAfter);
        EXPECT_EQ (row.getPlayingSlot(), c.selectedAfter) << "the playhead follows like the selection";
    }
}

TEST (SongRow, ChainEditsKeepTheirSourcesAndGeneration)
{
    SongRowComponent row;
    row.setSize (2100, 30);
    row.setChain (chainOf (3));
    const auto first = row.getChainGeneration();

    row.setChain (chainOf (3));
    EXPECT_EQ (row.getChainGeneration(), first) << "the same chain again is no change";

    row.copySlot (1);
    EXPECT_EQ (namesOf (row.getChain()), "ABBC");
    EXPECT_EQ (row.getLastChangeSources(), (std::vector<int> { 0, 1, 1, 2 }));
    EXPECT_EQ (row.getSelectedSlot(), 2) << "the copy is selected";
    EXPECT_GT (row.getChainGeneration(), first);

    row.deleteSlot (0);
    EXPECT_EQ (namesOf (row.getChain()), "BBC");
    EXPECT_EQ (row.getLastChangeSources(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (row.getSelectedSlot(), 1);

    row.renameSlot (2, "   ");
    EXPECT_EQ (row.getChain()[2].name, "C") << "a blank name keeps the old one";
    row.renameSlot (2, juce::String::repeatedString ("x", 257));
    EXPECT_EQ (row.getChain()[2].name, "C") << "so does one too long for a project";
    row.renameSlot (2, "Chorus");
    EXPECT_EQ (row.getChain()[2].name, "Chorus");

    row.setChain (chainOf (16));
    const auto generation = row.getChainGeneration();
    row.copySlot (0);
    EXPECT_EQ (row.getChain().size(), 16u) << "no copy in a full chain";
    EXPECT_EQ (row.getChainGeneration(), generation);

    row.setChain (chainOf (1));
    row.deleteSlot (0);
    EXPECT_TRUE (row.getChain().empty()) << "the row empties; the editor refills the section";
}

TEST (SongRow, TileLabelsTooltipsAndRepeatButtons)
{
    SongRowComponent row;
    row.setSize (900, 30);
    auto chain = chainOf (3);
    chain[2].name = "  ";
    chain[1].repeatCount = 4;
    row.setChain (chain);

    EXPECT_EQ (SongRowComponent::tileLabel (row.getChain()[2], 2), "Slot 3");
    ASSERT_NE (row.getRepeatButton (1), nullptr);
    EXPECT_EQ (row.getRepeatButton (1)->getButtonText(), juce::String::fromUTF8 ("\xc3\x97") + "4");
    EXPECT_EQ (row.getRepeatButton (1)->getBounds(), juce::Rectangle<int> (128 + 99, 3, 24, 24));
    EXPECT_EQ (row.getRepeatButton (0)->getTooltip(),
               "A: play 1 times in total. Click to choose 1" + juce::String::fromUTF8 ("\xe2\x80\x93") + "8 passes.");

    MenuSeam seam;
    seam.attach (row);
    row.getRepeatButton (1)->showRepeatMenu();
    ASSERT_EQ (seam.shown, 1);
    const auto items = itemsOf (seam.menu);
    ASSERT_EQ (items.size(), 8u);
    EXPECT_TRUE (items[3].ticked);
    EXPECT_EQ (items[7].text, juce::String::fromUTF8 ("\xc3\x97") + "8");

    int changes = 0;
    row.onChainChanged = [&] { ++changes; };
    seam.answer (4);
    EXPECT_EQ (changes, 0) << "the ticked count does nothing";
    seam.answer (2);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (row.getChain()[1].repeatCount, 2);

    // a repeat menu answered after the chain changed does nothing
    row.getRepeatButton (0)->showRepeatMenu();
    row.setChain (chainOf (2));
    seam.answer (5);
    EXPECT_EQ (row.getChain()[0].repeatCount, 1);
    EXPECT_EQ (changes, 1);
}

TEST (SongRow, PlayheadAndModifiedMarksStayInsideTheChain)
{
    SongRowComponent row;
    row.setSize (900, 30);
    row.setChain (chainOf (3));

    row.setPlayhead (1, 1.7f);
    EXPECT_EQ (row.getPlayingSlot(), 1);
    EXPECT_FLOAT_EQ (row.getPlayheadProgress(), 1.0f);
    row.setPlayhead (5, 0.3f);
    EXPECT_EQ (row.getPlayingSlot(), -1);

    row.setModifiedSlots ({ 2, 0, 2, 7, -1 });
    EXPECT_EQ (row.getModifiedSlots(), (std::vector<int> { 0, 2 }));

    row.setSelectedSlot (2);
    row.setPlayhead (2, 0.5f);
    row.setChain (chainOf (2));
    EXPECT_EQ (row.getSelectedSlot(), -1) << "a selection beyond a shorter chain is cleared";
    EXPECT_EQ (row.getPlayingSlot(), -1);
}

//==============================================================================
// Gestures on the real editor, through the window's peer

namespace
{
    struct SongRowEditor
    {
        EditorHarness h;
        SongRowComponent& row = h.editor->getSongRow();
        MenuSeam seam;

        explicit SongRowEditor (int patterns)
        {
            show (chainOf (patterns));
            seam.attach (row);
        }

        void show (const std::vector<Kadro::PatternData>& chain)
        {
            SongMode::SectionedProject project;
            SongMode::Section section;
            section.name = "Verse";
            section.sequence = chain;
            project.sections = { section };
            // a clean replacement from outside, its first slot in the grid
            auto& processor = h.processor();
            processor.patternEngine.setProject (project);
            processor.patternEngine.loadPattern (chain.front());
            processor.selectedSongSlotIndex = 0;
            processor.projectDirty = false;
            processor.dirtyBaseline.reset();
            h.editor->refreshAfterProjectChange();
            h.pumpPending();
        }

        juce::Point<float> tileCentre (int slot) const   { return row.tileBounds (slot).getCentre().toFloat(); }
        juce::String engineOrder() const                 { return namesOf (h.processor().patternEngine.getActiveSectionChain()); }
    };
}

TEST (SongRowInEditor, ClickSelectsAndLoadsTheSlot)
{
    SongRowEditor t (3);
    auto& processor = t.h.processor();

    // a press that moves 4 px is still a click
    t.h.press (t.row, t.tileCentre (2));
    t.h.drag (t.row, t.tileCentre (2) + juce::Point<float> (4.0f, 0.0f));
    t.h.release (t.row, t.tileCentre (2) + juce::Point<float> (4.0f, 0.0f));

    EXPECT_EQ (processor.selectedSongSlotIndex, 2);
    EXPECT_EQ (t.row.getSelectedSlot(), 2);
    EXPECT_EQ (processor.patternEngine.getLivePattern().name, "C") << "the grid shows the clicked slot";
    EXPECT_EQ (t.engineOrder(), "ABC");
    EXPECT_FALSE (processor.projectDirty) << "selecting is no edit";

    // hovering a tile puts its category and name on the status line
    t.h.move (t.row, t.tileCentre (1));
    EXPECT_EQ (t.row.getTooltip(), "Tests - B");
    t.h.waitTicks (2);
    EXPECT_EQ (t.h.editor->getStatusLabel().getText(), "Tests - B");
}

TEST (SongRowInEditor, DraggingReordersTheChainAndTheSelectionFollows)
{
    SongRowEditor t (3);
    auto& processor = t.h.processor();

    // 5 px starts a drag; releasing past the last tile moves the first there
    t.h.press (t.row, t.tileCentre (0));
    t.h.drag (t.row, t.tileCentre (0) + juce::Point<float> (5.0f, 0.0f));
    EXPECT_TRUE (t.row.isDragging());
    t.h.drag (t.row, { (float) t.row.tileBounds (2).getRight() + 2.0f, 15.0f });
    EXPECT_EQ (t.row.getDropIndex(), 3);
    t.h.release (t.row, { (float) t.row.tileBounds (2).getRight() + 2.0f, 15.0f });

    EXPECT_EQ (t.engineOrder(), "BCA");
    EXPECT_EQ (processor.selectedSongSlotIndex, 2) << "the dragged pattern stays selected at its new place";
    EXPECT_EQ (processor.patternEngine.getLivePattern().name, "A");
    EXPECT_TRUE (processor.projectDirty);
    EXPECT_EQ (t.row.getModifiedSlots(), (std::vector<int> { 0, 1, 2 }));
}

// A drag that moves nothing changes nothing: the row keeps showing the slot the grid edits.
TEST (SongRowInEditor, ADragThatMovesNothingLeavesTheSelectionAsItWas)
{
    enum Drop { ownPlace, belowTheRow, ownSectionTile };
    const struct
    {
        Drop drop;
        const char* name;
    } cases[] { { ownSectionTile, "released on the section it is already in" },
                { ownPlace, "released on its own place" },
                { belowTheRow, "released below the row, over its own place" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SongRowEditor t (3);
        auto& processor = t.h.processor();
        auto& strip = t.h.editor->getSectionStrip();
        ASSERT_EQ (processor.selectedSongSlotIndex, 0);

        const auto start = t.tileCentre (1);
        t.h.press (t.row, start);
        t.h.drag (t.row, start + juce::Point<float> (6.0f, 0.0f));
        ASSERT_TRUE (t.row.isDragging());

        if (c.drop == ownSectionTile)
        {
            const auto tile = strip.sectionTileBounds (0).getCentre();
            t.h.drag (strip, tile);
            t.h.release (strip, tile);
        }
        else
        {
            const auto end = c.drop == ownPlace ? start : start + juce::Point<float> (0.0f, (float) t.row.getHeight() + 60.0f);
            t.h.drag (t.row, end);
            t.h.release (t.row, end);
        }
        t.h.pumpPending();

        EXPECT_EQ (t.engineOrder(), "ABC");
        EXPECT_EQ (processor.selectedSongSlotIndex, 0);
        EXPECT_EQ (processor.patternEngine.getLivePattern().name, "A") << "the grid still edits slot 0";
        EXPECT_EQ (t.row.getSelectedSlot(), processor.selectedSongSlotIndex) << "the row shows the slot the grid edits";

        std::unique_ptr<juce::AudioProcessorEditor> fresh (processor.createEditor());
        auto* freshEditor = dynamic_cast<KadroAudioProcessorEditor*> (fresh.get());
        ASSERT_NE (freshEditor, nullptr);
        EXPECT_EQ (freshEditor->getSongRow().getSelectedSlot(), t.row.getSelectedSlot()) << "a fresh editor shows the same";
    }
}

TEST (SongRowInEditor, RightClickMenuActsOnlyOnTheChainItWasOpenedOn)
{
    SongRowEditor t (3);
    auto& processor = t.h.processor();

    t.h.click (t.row, t.tileCentre (1), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (t.seam.shown, 1);
    EXPECT_EQ (processor.selectedSongSlotIndex, 0) << "a right click does not select";

    const auto items = itemsOf (t.seam.menu);
    ASSERT_EQ (items.size(), 6u);
    const char* texts[] { "Replace", "Rename", "Save Pattern", "Copy", "Delete", "Delete All" };
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, texts[i]);
        EXPECT_TRUE (items[i].enabled);
    }

    t.seam.answer (4);   // Copy
    EXPECT_EQ (t.engineOrder(), "ABBC");
    EXPECT_EQ (processor.selectedSongSlotIndex, 2);

    // a menu opened, then the chain changes under it (an undo, the assistant, following)
    t.h.click (t.row, t.tileCentre (1), juce::ModifierKeys::rightButtonModifier);
    t.show (chainOf (3));
    t.seam.answer (5);   // Delete
    EXPECT_EQ (t.engineOrder(), "ABC") << "a stale Delete hits nothing";

    t.h.click (t.row, t.tileCentre (1), juce::ModifierKeys::rightButtonModifier);
    t.seam.answer (5);
    EXPECT_EQ (t.engineOrder(), "AC");

    // right clicks on the add tile and on the empty area of the row
    const int shown = t.seam.shown;
    t.h.click (t.row, t.row.tileBounds (2).getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (t.seam.shown, shown) << "the add tile has no menu";
    t.h.click (t.row, { 700.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (t.seam.shown, shown + 1);
    EXPECT_EQ (itemsOf (t.seam.menu).size(), 1u);
    EXPECT_EQ (itemsOf (t.seam.menu)[0].text, "Delete All");
}

TEST (SongRowInEditor, AFullChainHasNoAddTileAndNoCopy)
{
    SongRowEditor t (16);

    EXPECT_EQ (t.row.getWidth(), 2082);
    EXPECT_EQ (t.row.slotAt ({ 16 * 128 + 5, 15 }), -1);

    t.h.click (t.row, t.tileCentre (0), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (t.seam.shown, 1);
    EXPECT_FALSE (itemsOf (t.seam.menu)[3].enabled) << "Copy";
    t.seam.answer (4);
    EXPECT_EQ (t.h.processor().patternEngine.getActiveSectionPatternCount(), 16);
}

TEST (SongRowInEditor, DeletingTheLastPatternLeavesInitOrRemovesTheSection)
{
    SongRowEditor t (1);
    auto& engine = t.h.processor().patternEngine;

    t.h.click (t.row, t.tileCentre (0), juce::ModifierKeys::rightButtonModifier);
    t.seam.answer (5);
    ASSERT_EQ (engine.getActiveSectionPatternCount(), 1);
    EXPECT_TRUE (isBlankInitPattern (engine.getActiveSectionChain()[0])) << "the only section gets Init";

    // with two sections the emptied one goes
    SongMode::SectionedProject project;
    project.sections.resize (2);
    project.sections[0].name = "Intro";
    project.sections[0].sequence = chainOf (1);
    project.sections[1].name = "Verse";
    project.sections[1].sequence = chainOf (2);
    project.activeSectionIndex = 0;
    engine.setProject (project);
    t.h.editor->refreshAfterProjectChange();

    t.h.click (t.row, t.tileCentre (0), juce::ModifierKeys::rightButtonModifier);
    t.seam.answer (5);
    EXPECT_EQ (engine.getSectionCount(), 1);
    EXPECT_EQ (engine.getSectionName (0), "Verse");
    EXPECT_EQ (t.h.processor().activeSectionName, "Verse");
    EXPECT_EQ (namesOf (t.row.getChain()), "AB");
}

TEST (SongRowInEditor, RepeatCountsReachTheProject)
{
    SongRowEditor t (2);
    auto& button = *t.row.getRepeatButton (1);

    t.h.click (button, button.getLocalBounds().getCentre().toFloat());
    t.h.pumpUntil ([&] { return t.seam.shown > 0; });
    ASSERT_EQ (t.seam.shown, 1);
    t.seam.answer (3);

    EXPECT_EQ (t.h.processor().patternEngine.getActiveSectionChain()[1].repeatCount, 3);
    EXPECT_TRUE (t.h.processor().projectDirty);
    EXPECT_EQ (t.row.getRepeatButton (1)->getButtonText(), juce::String::fromUTF8 ("\xc3\x97") + "3");
}

TEST (SongRowInEditor, ThePlayheadShowsOnlyInTheShownSection)
{
    SongRowEditor t (3);
    auto& processor = t.h.processor();

    PlayheadSnapshot snapshot;
    snapshot.section = 0;
    snapshot.pattern = 1;
    snapshot.beatInPattern = 1.0;
    snapshot.patternLengthBeats = 4.0;
    snapshot.timestampMs = juce::Time::getMillisecondCounterHiRes();
    processor.playheadRecord.write (snapshot);

    processor.playing = true;
    t.h.waitTicks (2);
    EXPECT_EQ (t.row.getPlayingSlot(), 1);
    EXPECT_NEAR (t.row.getPlayheadProgress(), 0.25f, 0.01f) << "no tempo: no extrapolation";

    snapshot.section = 1;
    processor.playheadRecord.write (snapshot);
    t.h.waitTicks (2);
    EXPECT_EQ (t.row.getPlayingSlot(), -1) << "another section plays";

    snapshot.section = 0;
    processor.playheadRecord.write (snapshot);
    processor.playing = false;
    t.h.waitTicks (2);
    EXPECT_EQ (t.row.getPlayingSlot(), -1) << "stopped";
}

TEST (SongRowInEditor, ScrollingSnapsToWholeTiles)
{
    SongRowEditor t (16);
    auto& viewport = t.h.editor->getSongViewport();

    // 40 px past the last snap position moves one tile on, 70 px rounds to the next
    viewport.setViewPosition (40, 0);
    EXPECT_TRUE (t.h.pumpUntil ([&] { return viewport.getViewPositionX() == 128; }));
    viewport.setViewPosition (128 + 70, 0);
    EXPECT_TRUE (t.h.pumpUntil ([&] { return viewport.getViewPositionX() == 256; }));

    // the wheel over the row scrolls it sideways (its only scroll bar) and the view snaps after it
    viewport.setViewPosition (0, 0);
    ASSERT_TRUE (t.h.pumpUntil ([&] { return viewport.getViewPositionX() == 0; }));
    t.h.wheel (t.row, { 300.0f, 15.0f }, -0.5f);
    EXPECT_GT (viewport.getViewPositionX(), 0) << "the wheel reached the row's viewport";
    EXPECT_TRUE (t.h.pumpUntil ([&] { return viewport.getViewPositionX() > 0 && viewport.getViewPositionX() % 128 == 0; }))
        << viewport.getViewPositionX();
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    // selecting a tile beyond the view scrolls it in
    t.row.setSelectedSlot (12);
    EXPECT_LE (viewport.getViewPositionX(), 12 * 128);
    EXPECT_GE (viewport.getViewPositionX() + viewport.getViewWidth(), 12 * 128 + 124);
    EXPECT_EQ (viewport.getViewPositionX() % 128, 0);
}
