/*
 * Tests the section strip in two settings: alone at a fixed width, and inside a real editor driven
 * by simulated mouse events. The lone strip gets its project straight from setProject, so layout,
 * hit testing, texts and menus can be checked against exact pixels. In the editor the project goes
 * to the pattern engine first and reaches the strip through a refresh or a tick, so those tests
 * pump the message loop before they look. Menus and callbacks are intercepted by small recorders
 * attached to the strip, and tests compare the recorded text instead of opening popups or changing
 * the song. Pattern drops from the song row are the exception: they run through to the engine's
 * project.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "editor/SectionStripComponent.h"

namespace
{
    // Builds a one-bar pattern: sixteen steps make four beats. The tooltip test counts its bars
    // from this length, so a longer or shorter step string would change the expected texts there.
    Kadro::PatternData pattern (const juce::String& name, int repeats = 1)
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = "Tests";
        p.instruments = { { BD, "x...x...x...x..." } };
        p.repeatCount = repeats;
        return p;
    }

    /** Sections "A", "B", ... with one pattern each. */
    SongMode::SectionedProject projectOf (int count, int active = 0)
    {
        SongMode::SectionedProject project;
        // Names and patterns are numbered differently: index 0 gives section "A" holding "P1",
        // index 1 gives "B" holding "P2". The expected strings in the menu and drop tests rely on
        // this pairing.
        for (int i = 0; i < count; ++i)
        {
            SongMode::Section section;
            // The letter comes from adding the index to 'A', so names are letters only for up to
            // 26 sections; the tests use nine at the most.
            section.name = juce::String::charToString ((juce::juce_wchar) ('A' + i));
            section.sequence = { pattern ("P" + juce::String (i + 1)) };
            project.sections.push_back (section);
        }
        // The index is stored unchecked, so a caller must pass one below count, except that an
        // empty project keeps 0.
        project.activeSectionIndex = active;
        return project;
    }

    // A plain copy of the parts of a menu item the tests compare, so the result stays usable after
    // the iterator has moved on.
    struct MenuItem
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        // The second argument makes the iterator enter submenus as well, which is how the repeat
        // counts 101 to 108 appear in the flat list between Duplicate and Clear.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Entries with ID 0 cannot be chosen, such as separators and the parents of submenus,
            // so they are left out of the list.
            if (item.itemID != 0)
                items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    }

    /** Menus answered by the test instead of a popup window. */
    struct MenuSeam
    {
        juce::PopupMenu menu;
        // Calling this plays the part of the user: a positive number chooses the item with that ID
        // and 0 stands for a dismissed menu. It is empty until a menu has been shown, so tests
        // check the count or show a menu first.
        std::function<void (int)> answer;
        // Counts requests, so a test can prove that no menu was asked for, which the last stored
        // menu alone could not show.
        int shown = 0;

        void attach (SectionStripComponent& strip)
        {
            // The callback captures this object's address, so the seam must not be copied or moved
            // after attaching, and no menu may be requested once it is gone.
            strip.showMenu = [this] (juce::PopupMenu& m, juce::PopupMenu::Options, std::function<void (int)> chosen)
            {
                // Copied because the reference belongs to the caller, while the test inspects the
                // items after showSectionMenu or showOverflowMenu has returned.
                menu = m;
                answer = std::move (chosen);
                ++shown;
            };
        }
    };

    /** Everything the strip reported, as text: "click 1", "move 1 4", "add", "rename 2"... */
    struct Reports
    {
        // Grows across a whole test in the order of the calls. Tests that check several actions
        // separately clear it between them; others compare the accumulated list.
        juce::StringArray calls;

        // Assigning the callbacks replaces whatever was installed before. In an editor this
        // disconnects the editor's own handlers, so a click or a tile move is only written down
        // and the project stays as it was.
        void attach (SectionStripComponent& strip)
        {
            strip.onSectionClicked = [this] (int s) { calls.add ("click " + juce::String (s)); };
            strip.onSectionMoved = [this] (int from, int to) { calls.add ("move " + juce::String (from) + " " + juce::String (to)); };
            strip.onAddSection = [this] { calls.add ("add"); };
            strip.onRenameSection = [this] (int s) { calls.add ("rename " + juce::String (s)); };
            strip.onDuplicateSection = [this] (int s) { calls.add ("duplicate " + juce::String (s)); };
            strip.onClearSection = [this] (int s) { calls.add ("clear " + juce::String (s)); };
            strip.onDeleteSection = [this] (int s) { calls.add ("delete " + juce::String (s)); };
            strip.onSetSectionRepeat = [this] (int s, int n) { calls.add ("repeat " + juce::String (s) + " " + juce::String (n)); };
        }

        juce::String text() const   { return calls.joinIntoString (", "); }
    };

    /** A strip on its own at the editor's size. */
    struct LoneStrip
    {
        explicit LoneStrip (int sections, int active = 0, int width = 684)
        {
            // Width decides how many tiles fit, so it must be set before any layout is read. The
            // default of 684 equals the strip's width in the editor, which
            // FiveSectionsFitAndASixthOverflows confirms.
            strip.setSize (width, 30);
            strip.setProject (projectOf (sections, active));
            seam.attach (strip);
            reports.attach (strip);
        }

        SectionStripComponent strip;
        MenuSeam seam;
        Reports reports;
    };

    // Turns section indices into text such as "0,1,2,5", so a failing comparison prints both lists
    // in full.
    juce::String join (const std::vector<int>& values)
    {
        juce::StringArray parts;
        for (int v : values)
            parts.add (juce::String (v));
        return parts.joinIntoString (",");
    }
}

//==============================================================================
// Geometry

TEST (SectionStrip, LayoutKeepsTheActiveSectionAndOverflowsWhatDoesNotFit)
{
    // The expected lists hold section indices, not tile positions: "0,1,2,5" means the fourth tile
    // shows section 5.
    struct Case { int width, sections, active; const char* visible; bool overflow; float tileWidth; const char* hidden; };
    // Tiles are 124 px wide with 4 px between them, so they start 128 px apart. Five tiles and the
    // 26 px add tile need 5 x 128 + 26 = 666 px. With overflow the more tile also takes room: at
    // 400 px only two tiles fit, and section 2 replaces section 1 because it is active.
    const Case cases[] {
        { 684, 0, 0, "",          false, 54.0f,  "" },
        { 684, 1, 0, "0",         false, 124.0f, "" },
        { 684, 5, 4, "0,1,2,3,4", false, 124.0f, "" },
        { 666, 5, 0, "0,1,2,3,4", false, 124.0f, "" },        // exactly room for five and the add tile
        { 665, 5, 0, "0,1,2,3",   true,  124.0f, "4" },
        { 684, 6, 0, "0,1,2,3",   true,  124.0f, "4,5" },     // five would need 714 px
        { 684, 6, 3, "0,1,2,3",   true,  124.0f, "4,5" },
        { 684, 6, 5, "0,1,2,5",   true,  124.0f, "3,4" },     // the active section stays as the last tile
        { 684, 9, 7, "0,1,2,7",   true,  124.0f, "3,4,5,6,8" },
        { 400, 3, 2, "0,2",       true,  124.0f, "1" },
        { 300, 3, 2, "0",         true,  124.0f, "1,2" },     // one tile: only the first section
    };

    for (const auto& c : cases)
    {
        LoneStrip t (c.sections, c.active, c.width);
        // The layout is computed on request from the current width and project, and hiddenSections
        // below takes the same result, so visible and hidden lists describe one state.
        const auto layout = t.strip.layoutTiles();
        const auto where = "width " + juce::String (c.width) + ", " + juce::String (c.sections) + " sections, active " + juce::String (c.active);
        EXPECT_EQ (join (layout.visible), juce::String (c.visible)) << where;
        EXPECT_EQ (layout.overflow, c.overflow) << where;
        // Compared exactly, not within a tolerance, so tiles must keep their full width when space
        // runs short instead of shrinking a little.
        EXPECT_EQ (layout.tileWidth, c.tileWidth) << where;
        EXPECT_EQ (join (t.strip.hiddenSections (layout)), juce::String (c.hidden)) << where;
    }
}

TEST (SectionStrip, SectionAtFindsTilesTheMoreAndAddTilesAndGaps)
{
    // The small tiles and the gaps share the return type with section indices, so callers must
    // compare with these constants before using the result as an index.
    constexpr int none = SectionStripComponent::nothing, add = SectionStripComponent::addTile, more = SectionStripComponent::moreTile;
    struct Case { int sections, active; float x, y; int expected; };
    // Edges are half open: the left edge belongs to a tile and the right edge does not. With no
    // sections 25.9 is still on the add tile and 26.0 is not. For six sections, x 400 lies in the
    // fourth tile, 384 to 508, and yields section 5 because that tile shows the active section.
    const Case cases[] {
        { 0, 0, 0.0f,   15.0f, add },      // an empty strip: the add tile at 0..26
        { 0, 0, 25.9f,  15.0f, add },
        { 0, 0, 26.0f,  15.0f, none },
        { 5, 0, 0.0f,   15.0f, 0 },
        { 5, 0, 123.9f, 15.0f, 0 },
        { 5, 0, 125.0f, 15.0f, none },     // the gap between tiles
        { 5, 0, 128.0f, 15.0f, 1 },
        { 5, 0, 600.0f, 15.0f, 4 },
        { 5, 0, 641.0f, 15.0f, add },      // four px after the last tile
        { 5, 0, 670.0f, 15.0f, none },
        { 5, 0, 10.0f,  -1.0f, none },     // above and below the strip
        { 5, 0, 10.0f,  30.0f, none },
        { 6, 5, 400.0f, 15.0f, 5 },        // the fourth tile shows the active sixth section
        { 6, 0, 520.0f, 15.0f, more },
        { 6, 0, 557.0f, 15.0f, none },     // between the more and the add tile
        { 6, 0, 565.0f, 15.0f, add },
    };

    for (const auto& c : cases)
    {
        LoneStrip t (c.sections, c.active);
        EXPECT_EQ (t.strip.sectionAt ({ c.x, c.y }), c.expected)
            << c.sections << " sections at (" << c.x << ", " << c.y << ")";
    }
}

TEST (SectionStrip, InsertPositionIsBeforeTheFirstTileWhoseCentreLiesRight)
{
    struct Case { int sections, active; float x; int expected; };
    // Tile centres lie at 62, 190, 318 and 446. With section 5 active as the fourth tile, x 330 is
    // past 318 but left of 446, so the result is that section's own index 5, not the tile position
    // 3. At 500 it is past the last centre, which gives 5 + 1 = 6.
    const Case cases[] {
        { 0, 0, 100.0f, 0 },
        { 5, 0, 0.0f,   0 },
        { 5, 0, 61.9f,  0 },
        { 5, 0, 62.0f,  1 },               // the centre of tile 0
        { 5, 0, 300.0f, 2 },
        { 5, 0, 600.0f, 5 },               // right of every centre: after the last
        { 6, 5, 330.0f, 5 },               // before the active section shown as the fourth tile
        { 6, 5, 500.0f, 6 },
        { 6, 0, 500.0f, 4 },               // after the last visible tile, not after the hidden ones
    };

    for (const auto& c : cases)
    {
        LoneStrip t (c.sections, c.active);
        EXPECT_EQ (t.strip.insertIndexAt (c.x), c.expected) << c.sections << " sections at x " << c.x;
    }
}

TEST (SectionStrip, DropTargetsOverTilesGapsAndTheSmallTiles)
{
    LoneStrip t (6);
    // The strip gets a parent with its own offset so that the conversion from screen coordinates
    // is really tested; at the origin a forgotten conversion would go unnoticed.
    juce::Component parent;
    parent.setBounds (100, 200, 800, 100);
    parent.addAndMakeVisible (t.strip);
    t.strip.setTopLeftPosition (10, 20);
    // Adds both offsets: strip point (60, 15) becomes (100 + 10 + 60, 200 + 20 + 15) = (170, 235),
    // the kind of position a drag delivers.
    const auto screen = [&t] (float x, float y) { return t.strip.localPointToGlobal (juce::Point<float> (x, y)).roundToInt(); };

    struct Case { float x, y; SectionDropTarget expected; };
    // A target fills either the section or the insert index and leaves the other at -1. The add
    // tile and the space right of it differ while sections are hidden: the add tile inserts at 6,
    // behind all six, whereas the free space inserts at 4, behind the last visible tile.
    const Case cases[] {
        { 60.0f,  15.0f, { SectionDropTarget::existingSection, 0, -1 } },
        { 126.0f, 15.0f, { SectionDropTarget::newSection, -1, 1 } },      // the gap left of tile 1
        { 520.0f, 15.0f, {} },                                            // the more tile takes nothing
        { 570.0f, 15.0f, { SectionDropTarget::newSection, -1, 6 } },      // the add tile: a new last section
        { 650.0f, 15.0f, { SectionDropTarget::newSection, -1, 4 } },      // right of the tiles
        { 60.0f,  -3.0f, {} },                                            // outside the strip
        { 690.0f, 15.0f, {} },
    };

    for (const auto& c : cases)
    {
        const auto target = t.strip.dropTargetAt (screen (c.x, c.y));
        EXPECT_EQ (target.kind, c.expected.kind) << "at " << c.x << ", " << c.y;
        EXPECT_EQ (target.section, c.expected.section) << "at " << c.x << ", " << c.y;
        EXPECT_EQ (target.insertIndex, c.expected.insertIndex) << "at " << c.x << ", " << c.y;
    }

    // the highlight: the target tile, a tile-sized slot at the gap, nothing for none
    EXPECT_EQ (t.strip.dropIndicatorBounds ({ SectionDropTarget::existingSection, 2, -1 }), juce::Rectangle<int> (256, 0, 124, 30));
    EXPECT_EQ (t.strip.dropIndicatorBounds ({ SectionDropTarget::existingSection, 5, -1 }), juce::Rectangle<int>()) << "hidden";
    EXPECT_EQ (t.strip.dropIndicatorBounds ({ SectionDropTarget::newSection, -1, 1 }), juce::Rectangle<int> (128, 0, 124, 30));
    // Insert position 6 lies behind the hidden sections and has no tile of its own, so the slot is
    // drawn after the four visible tiles at 4 x 128 = 512.
    EXPECT_EQ (t.strip.dropIndicatorBounds ({ SectionDropTarget::newSection, -1, 6 }), juce::Rectangle<int> (512, 0, 124, 30));
    EXPECT_TRUE (t.strip.dropIndicatorBounds ({}).isEmpty());

    // Removing a child does not delete it, so the strip remains a member of t and is destroyed
    // there.
    parent.removeChildComponent (&t.strip);
}

//==============================================================================
// Texts, progress, refresh

TEST (SectionStrip, TooltipsCountBarsAndPatternsInTheRightNumber)
{
    LoneStrip t (2);
    auto project = projectOf (2);
    project.sections[1].name = "Chorus";
    // The two patterns have their own repeat counts and the section repeats as a whole, so the bar
    // count must multiply both, while the pattern count stays at two.
    project.sections[1].sequence = { pattern ("X", 2), pattern ("Y", 2) };
    project.sections[1].repeatCount = 2;
    t.strip.setProject (project);

    struct Case { float x; juce::String tip; };
    // The first two points are near the centres of the tiles at 0 and 128. With two sections the
    // add tile starts at 256, so 265 is on it and 400 is beyond everything.
    const Case cases[] {
        { 60.0f,  "Section: A | 1 bar | 1 pattern" },
        { 190.0f, "Section: Chorus | 8 bars | 2 patterns" },     // (2 + 2) x 4 beats x 2 = 32 beats
        { 265.0f, "Add section" },
        { 400.0f, "" },
    };

    for (const auto& c : cases)
    {
        // A lone strip has no window to receive mouse input, so the event is built by hand and
        // passed in directly.
        juce::MouseEvent move (juce::Desktop::getInstance().getMainMouseSource(), { c.x, 15.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                               &t.strip, &t.strip, juce::Time(), { c.x, 15.0f }, juce::Time(), 0, false);
        // The tooltip follows the hover position stored by this call, so the move has to come
        // before both queries.
        t.strip.mouseMove (move);
        EXPECT_EQ (t.strip.tooltipAt(), c.tip) << "at x " << c.x;
        EXPECT_EQ (t.strip.getTooltip(), c.tip);
    }

    LoneStrip six (6);
    juce::MouseEvent overMore (juce::Desktop::getInstance().getMainMouseSource(), { 520.0f, 15.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                               &six.strip, &six.strip, juce::Time(), { 520.0f, 15.0f }, juce::Time(), 0, false);
    six.strip.mouseMove (overMore);
    EXPECT_EQ (six.strip.tooltipAt(), "More sections");

    auto blank = projectOf (3);
    // A name made only of spaces counts as missing and falls back to the position, counted from
    // one: index 2 gives "Section 3".
    blank.sections[2].name = "   ";
    EXPECT_EQ (SectionStripComponent::tileLabel (blank.sections[2], 2), "Section 3");
    EXPECT_EQ (SectionStripComponent::tileLabel (blank.sections[0], 0), "A");
}

TEST (SectionStrip, PlaybackProgressIsLimitedAndForgetsSectionsOutsideTheProject)
{
    LoneStrip t (5);
    struct Case { int section; float fraction; int playing; float progress; };
    // The section and the fraction are checked separately: an unknown section becomes -1 while its
    // fraction 0.5 is kept. Fractions are limited to 0 to 1, and NaN needs its own handling
    // because comparisons with it are false.
    const Case cases[] {
        { 2, 0.5f,  2,  0.5f },
        { 2, 1.3f,  2,  1.0f },
        { 1, -0.2f, 1,  0.0f },
        { 7, 0.5f,  -1, 0.5f },                         // beyond the five sections: none
        { -1, 0.0f, -1, 0.0f },
        { 3, std::numeric_limits<float>::quiet_NaN(), 3, 0.0f },
    };

    for (const auto& c : cases)
    {
        // All cases run on the same strip, so each call must fully replace the values left by the
        // one before.
        t.strip.setPlaybackProgress (c.section, c.fraction);
        EXPECT_EQ (t.strip.getPlayingSection(), c.playing) << "section " << c.section << " at " << c.fraction;
        EXPECT_FLOAT_EQ (t.strip.getPlayingProgress(), c.progress) << "section " << c.section << " at " << c.fraction;
    }

    // a refresh keeps the playing section while the project still holds it
    t.strip.setPlaybackProgress (3, 0.25f);
    // With four sections index 3 is the last valid one and survives; the next project has three,
    // so the same index now points past the end.
    t.strip.setProject (projectOf (4));
    EXPECT_EQ (t.strip.getPlayingSection(), 3);
    t.strip.setProject (projectOf (3));
    EXPECT_EQ (t.strip.getPlayingSection(), -1);
}

//==============================================================================
// Menus

TEST (SectionStrip, SectionMenuTicksTheRepeatCountAndReportsChoices)
{
    LoneStrip t (3);
    auto project = projectOf (3);
    // The count is set to 3 so that the tick must follow the project; with the default of 1 a
    // fixed tick on the first entry would pass as well.
    project.sections[1].repeatCount = 3;
    t.strip.setProject (project);

    t.strip.showSectionMenu (1);
    ASSERT_EQ (t.seam.shown, 1);
    const auto items = itemsOf (t.seam.menu);
    juce::StringArray texts, ticked;
    for (const auto& item : items)
    {
        texts.add (juce::String (item.id) + " " + item.text);
        if (item.ticked)
            ticked.add (juce::String (item.id));
    }
    // The label contains a character outside ASCII, so its bytes go through fromUTF8; a plain char
    // literal would not be read as UTF-8 by juce::String.
    const auto times = juce::String::fromUTF8 ("\xc3\x97");
    EXPECT_EQ (texts.joinIntoString ("|"), "1 Rename|2 Duplicate|101 " + times + "1|102 " + times + "2|103 " + times + "3|104 " + times
                                           + "4|105 " + times + "5|106 " + times + "6|107 " + times + "7|108 " + times
                                           + "8|3 Clear / Choose One Pattern|4 Delete Section");
    EXPECT_EQ (ticked.joinIntoString (","), "103");

    struct Case { int item; const char* reported; };
    // Repeat entries use 100 plus the count, so 104 reports a count of 4. The cases just outside
    // the known IDs, 99 and 109, and the dismissal 0 must report nothing.
    const Case cases[] {
        { 1, "rename 1" }, { 2, "duplicate 1" }, { 3, "clear 1" }, { 4, "delete 1" },
        { 103, "" },                     // the count it already has
        { 104, "repeat 1 4" }, { 108, "repeat 1 8" },
        { 0, "" }, { 99, "" }, { 109, "" },
    };

    for (const auto& c : cases)
    {
        t.reports.calls.clear();
        // The menu is opened anew for each case because every answer belongs to one showing of it.
        t.strip.showSectionMenu (1);
        t.seam.answer (c.item);
        EXPECT_EQ (t.reports.text(), juce::String (c.reported)) << "item " << c.item;
    }
}

TEST (SectionStrip, DeleteIsDisabledForTheOnlySection)
{
    LoneStrip t (1);
    t.strip.showSectionMenu (0);
    ASSERT_EQ (t.seam.shown, 1);

    for (const auto& item : itemsOf (t.seam.menu))
        EXPECT_EQ (item.enabled, item.id != 4) << item.text;

    // Index 1 is one past the only section; the count staying at 1 shows that the request ended
    // before a menu was built.
    t.strip.showSectionMenu (1);
    EXPECT_EQ (t.seam.shown, 1) << "no menu for a section outside the project";
}

TEST (SectionStrip, AMenuAnswerAfterTheSectionsChangedDoesNothing)
{
    // the menu was opened on B; an undo or an assistant edit reorders the sections before
    // the answer arrives: "Delete" must not hit whatever stands at index 1 now
    LoneStrip t (3);
    t.strip.showSectionMenu (1);
    // A copy, because the next menu overwrites the seam's answer and this one has to be called
    // after the project has changed.
    auto stale = t.seam.answer;

    auto reordered = projectOf (3);
    // The number of sections stays at three, so checking only that index 1 still exists would not
    // catch this change.
    std::swap (reordered.sections[0], reordered.sections[1]);
    t.strip.setProject (reordered);
    stale (4);
    EXPECT_EQ (t.reports.text(), "");

    // a refresh that changes nothing in the sections (the playhead following, another
    // active section) keeps an open menu working
    t.strip.showSectionMenu (1);
    auto sameSections = reordered;
    // Only the active index differs from the project the menu was opened on, which must not count
    // as a change of the sections.
    sameSections.activeSectionIndex = 2;
    t.strip.setProject (sameSections);
    t.seam.answer (1);
    EXPECT_EQ (t.reports.text(), "rename 1");

    // the overflow menu likewise
    LoneStrip six (6);
    six.strip.showOverflowMenu();
    auto overflowAnswer = six.seam.answer;
    // Item 1 stood for section 4, the first hidden one. A seventh section changes the list the
    // menu was built from, so the choice is dropped instead of reported as a click.
    six.strip.setProject (projectOf (7));
    overflowAnswer (1);
    EXPECT_EQ (six.reports.text(), "");

    // and an answer after the strip is gone reaches nobody
    std::function<void (int)> late;
    {
        LoneStrip gone (2);
        gone.strip.showSectionMenu (0);
        // Copied out of the block because the seam that holds the answer is destroyed together
        // with the strip.
        late = gone.seam.answer;
    }
    // There is nothing left to compare; the test passes if this call returns without touching the
    // destroyed strip.
    late (1);
}

TEST (SectionStrip, OverflowMenuListsTheHiddenSections)
{
    // Section 5 is active and takes the fourth tile, so the hidden ones are 3 and 4, shown by name
    // as D and E.
    LoneStrip t (6, 5);
    t.strip.showOverflowMenu();
    ASSERT_EQ (t.seam.shown, 1);

    juce::StringArray texts;
    for (const auto& item : itemsOf (t.seam.menu))
        texts.add (juce::String (item.id) + " " + item.text + (item.ticked ? " *" : ""));
    EXPECT_EQ (texts.joinIntoString ("|"), "1 D|2 E");

    // Item IDs count the hidden sections from one, so ID 2 maps to section index 4. IDs 3 and 0
    // lie outside that list and add nothing to the reports.
    t.seam.answer (2);
    t.seam.answer (3);
    t.seam.answer (0);
    EXPECT_EQ (t.reports.text(), "click 4");

    // on a narrow strip even the active section may hide; it is ticked
    LoneStrip narrow (3, 2, 300);
    narrow.strip.showOverflowMenu();
    texts.clear();
    for (const auto& item : itemsOf (narrow.seam.menu))
        texts.add (juce::String (item.id) + " " + item.text + (item.ticked ? " *" : ""));
    EXPECT_EQ (texts.joinIntoString ("|"), "1 B|2 C *");

    LoneStrip five (5);
    five.strip.showOverflowMenu();
    EXPECT_EQ (five.seam.shown, 0) << "nothing hidden, no menu";
}

//==============================================================================
// The strip in the editor, driven through the window

namespace
{
    // A full editor whose strip reports to the recorders instead of the editor. Tests that need
    // the editor's reaction to the project look at the engine or the processor.
    struct StripEditor
    {
        explicit StripEditor (int sections, int active = 0)
        {
            auto project = projectOf (sections, active);
            auto& engine = h.processor().patternEngine;
            engine.setProject (project);
            // Setting the engine's project alone does not update the views at this point; the
            // refresh passes it to the strip before a test asks for tile positions.
            h.editor->refreshAfterProjectChange();
            seam.attach (strip);
            reports.attach (strip);
        }

        juce::Point<float> tileCentre (int section)
        {
            return strip.sectionTileBounds (section).getCentre();
        }

        EditorHarness h;
        // Bound to the strip owned by the editor, so h must stay declared before it: members are
        // initialised in order of declaration.
        SectionStripComponent& strip = h.editor->getSectionStrip();
        MenuSeam seam;
        Reports reports;
    };
}

TEST (SectionStripInEditor, FiveSectionsFitAndASixthOverflows)
{
    StripEditor five (5);
    EXPECT_EQ (five.strip.getWidth(), 684);
    EXPECT_EQ (five.strip.layoutTiles().visible.size(), 5u);
    EXPECT_FALSE (five.strip.layoutTiles().overflow);

    // The same selection rule as for the lone strip, now at the width the editor really gives it.
    StripEditor six (6, 5);
    EXPECT_EQ (join (six.strip.layoutTiles().visible), "0,1,2,5");
    EXPECT_TRUE (six.strip.layoutTiles().overflow);
}

TEST (SectionStripInEditor, APressThatMovesFourPixelsIsAClickAndFiveADrag)
{
    StripEditor t (4);
    const auto start = t.tileCentre (0);

    t.h.press (t.strip, start);
    // Four pixels are still within the tolerance for an unsteady hand, so the press stays a click
    // on the tile where it began.
    t.h.drag (t.strip, start + juce::Point<float> (4.0f, 0.0f));
    EXPECT_FALSE (t.strip.isDragging());
    EXPECT_EQ (t.reports.text(), "") << "nothing is reported on the press";
    t.h.release (t.strip, start + juce::Point<float> (4.0f, 0.0f));
    EXPECT_EQ (t.reports.text(), "click 0");

    t.reports.calls.clear();
    t.h.press (t.strip, start);
    // The tile centre is at x 62, so the release is at 67. That is no longer left of the centre,
    // and the insert position becomes 1 instead of 0.
    t.h.drag (t.strip, start + juce::Point<float> (5.0f, 0.0f));
    EXPECT_TRUE (t.strip.isDragging());
    t.h.release (t.strip, start + juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (t.reports.text(), "move 0 1") << "released right of its own centre: no click";
}

TEST (SectionStripInEditor, DraggingATileReportsTheLastInsertPosition)
{
    struct Case { int from; float toX; const char* reported; };
    // The second number is the insert position counted before the tile is taken out, so "move 1 4"
    // puts section 1 behind the last of four. "move 1 2" would leave the order unchanged and is
    // reported all the same. For x 190, exactly on the centre of tile 1, the position is already
    // 2.
    const Case cases[] {
        { 1, 384.0f + 70.0f, "move 1 4" },    // right of the last (fourth) tile's centre
        { 1, 190.0f,         "move 1 2" },    // back near where it started
        { 2, 10.0f,          "move 2 0" },
        { 0, 800.0f,         "move 0 4" },    // released outside the strip
    };

    for (const auto& c : cases)
    {
        StripEditor t (4);
        const auto start = t.tileCentre (c.from);
        t.h.press (t.strip, start);
        // Moving 8 px straight down passes the drag threshold without changing x, so the reported
        // position comes from the next move alone.
        t.h.drag (t.strip, start + juce::Point<float> (0.0f, 8.0f));
        t.h.drag (t.strip, { c.toX, 15.0f });
        EXPECT_EQ (t.strip.getDragSource(), c.from);
        t.h.release (t.strip, { c.toX, 15.0f });
        EXPECT_EQ (t.reports.text(), juce::String (c.reported)) << "from " << c.from << " to x " << c.toX;
        EXPECT_FALSE (t.strip.isDragging());
        // Checked after the release because a leftover source index would make the strip look as
        // if a tile were still being dragged.
        EXPECT_EQ (t.strip.getDragSource(), -1);
    }
}

TEST (SectionStripInEditor, SmallTilesAndTheRightButton)
{
    // Six sections are needed here, since the more tile exists only while some are hidden.
    StripEditor t (6);
    const auto layout = t.strip.layoutTiles();
    const auto add = t.strip.addTileBounds (layout).getCentre();
    const auto more = t.strip.moreTileBounds (layout).getCentre();

    t.h.click (t.strip, add, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (t.reports.text(), "") << "right-clicking the add tile does nothing";
    EXPECT_EQ (t.seam.shown, 0);

    t.h.click (t.strip, add);
    EXPECT_EQ (t.reports.text(), "add");

    t.h.click (t.strip, more, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (t.seam.shown, 1) << "the more tile opens its menu with either button";
    t.h.click (t.strip, more);
    EXPECT_EQ (t.seam.shown, 2);

    t.h.click (t.strip, t.tileCentre (2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (t.seam.shown, 3);
    // ID 2 is Duplicate. The text also contains the earlier "add", so it proves that neither the
    // menus nor the right press reported a click in between.
    t.seam.answer (2);
    EXPECT_EQ (t.reports.text(), "add, duplicate 2") << "a right press selects nothing";
}

TEST (SectionStripInEditor, TheStatusLineShowsTheTileUnderThePointer)
{
    StripEditor t (2);
    t.h.move (t.strip, t.tileCentre (1));
    EXPECT_EQ (t.strip.getHoverIndex(), 1);
    // The label is filled by the editor's periodic update, not by the mouse event itself, so the
    // test waits for it.
    EXPECT_TRUE (t.h.pumpUntil ([&] { return t.h.editor->getStatusLabel().getText() == "Section: B | 1 bar | 1 pattern"; }));

    // an overlay hides the hint and clears the hover
    t.h.editor->getConfirmationOverlay().showConfirmation ("Delete", "Sure?", "Delete", [] {});
    EXPECT_TRUE (t.h.pumpUntil ([&] { return t.strip.getHoverIndex() == SectionStripComponent::nothing; }));
    // Gives the periodic update time to run after the hover was cleared; otherwise the old text
    // could still be standing there.
    t.h.waitTicks (2);
    EXPECT_NE (t.h.editor->getStatusLabel().getText(), "Section: B | 1 bar | 1 pattern");
}

TEST (SectionStripInEditor, RefreshShowsTheEnginesProjectAndEndsGestures)
{
    StripEditor t (3);
    auto& engine = t.h.processor().patternEngine;

    t.h.press (t.strip, t.tileCentre (0));
    t.h.drag (t.strip, t.tileCentre (0) + juce::Point<float> (20.0f, 0.0f));
    ASSERT_TRUE (t.strip.isDragging());
    // Set by hand so that a tile drag and a pattern highlight are both pending, and the refresh
    // has to clear both.
    t.strip.setPatternDrop ({ SectionDropTarget::existingSection, 1, -1 });

    auto project = engine.getProject();
    // The spaces separate the two uses of the name: the strip keeps the project's text unchanged,
    // while the processor's activeSectionName is trimmed to "Outro".
    project.sections[2].name = "  Outro ";
    project.activeSectionIndex = 2;
    engine.setProject (project);
    t.h.editor->refreshSectionViews();

    EXPECT_FALSE (t.strip.isDragging());
    EXPECT_EQ (t.strip.getDragSource(), -1);
    EXPECT_EQ (t.strip.getPatternDrop(), SectionDropTarget {});
    EXPECT_EQ (t.strip.getHoverIndex(), SectionStripComponent::nothing);
    EXPECT_EQ (t.strip.getProject().sections[2].name, "  Outro ");
    EXPECT_EQ (t.strip.getProject().activeSectionIndex, 2);
    EXPECT_EQ (t.h.processor().activeSectionName, "Outro");

    // The simulated button is still down from the press above. Letting go over another tile would
    // report a move if the strip still remembered the drag.
    t.h.release (t.strip, t.tileCentre (1));
    EXPECT_EQ (t.reports.text(), "") << "the refreshed strip has no press to report";
}

TEST (SectionStripInEditor, AutoAdvanceFollowsTheProcessorWithoutClicking)
{
    StripEditor t (3);
    auto& button = t.h.editor->getAutoAdvanceButton();
    int clicks = 0;
    // Replaces the button's own handler, so a state change that sent a notification would be
    // counted here.
    button.onClick = [&clicks] { ++clicks; };

    EXPECT_EQ (button.getTitle(), "Auto-Advance section playback");
    EXPECT_EQ (button.getButtonText(), "Auto-Advance");

    t.h.processor().setSectionPlaybackMode (SongMode::SectionedProject::advanceSections);
    // The button follows the processor by polling, so its state changes only after the message
    // loop has run.
    EXPECT_TRUE (t.h.pumpUntil ([&] { return button.getToggleState(); }));
    t.h.processor().setSectionPlaybackMode (SongMode::SectionedProject::loopSection);
    EXPECT_TRUE (t.h.pumpUntil ([&] { return ! button.getToggleState(); }));
    EXPECT_EQ (clicks, 0) << "the tick sets the state without notification";

    t.h.move (button, button.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (t.h.editor->getHoverHint(), "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first");
}

//==============================================================================
// Playheads and pattern drops

TEST (SectionStripInEditor, PlayheadsExtrapolateFromTheSnapshotStampUpToTheCap)
{
    // Declared before the editor because the clock reads it by reference, so it outlives the
    // editor. Time stands still unless the test advances it, which makes the extrapolated
    // positions exact.
    double nowMs = 50000.0;
    StripEditor t (3);
    auto& processor = t.h.processor();
    auto& row = t.h.editor->getSongRow();
    t.h.editor->setPlayheadClockForTesting ([&nowMs] { return nowMs; });

    PlayheadSnapshot s;
    s.section = 0;
    s.pattern = 0;
    s.beatInPattern = 2.0;
    s.patternLengthBeats = 4.0;
    s.beatInSection = 2.0;
    s.sectionLengthBeats = 8.0;
    s.hostBeatsPerSecond = 2.0;
    s.blockSeconds = 0.01;
    // 10 ms at 2 beats per second add 0.02 beats, so both playheads stand at beat 2.02: 0.505 of
    // the four-beat pattern and 0.2525 of the eight-beat section.
    s.timestampMs = nowMs - 10.0;     // written 10 ms ago: 0.02 beats on
    processor.playheadRecord.write (s);
    // Set after the snapshot is written, so the editor does not find a playing processor with no
    // position to show.
    processor.playing = true;

    // the vertical blank and the tick move them without being asked
    EXPECT_TRUE (t.h.pumpUntil ([&] { return t.strip.getPlayingSection() == 0 && row.getPlayingSlot() == 0; }));
    EXPECT_NEAR (row.getPlayheadProgress(), 2.02f / 4.0f, 1.0e-4f);
    EXPECT_NEAR (t.strip.getPlayingProgress(), 2.02f / 8.0f, 1.0e-4f);

    // a stalled audio thread: never more than two blocks and 50 ms ahead
    nowMs += 10000.0;
    t.h.editor->updatePlayheads();
    EXPECT_NEAR (row.getPlayheadProgress(), 2.14f / 4.0f, 1.0e-4f);
    EXPECT_NEAR (t.strip.getPlayingProgress(), 2.14f / 8.0f, 1.0e-4f);

    // another section plays: the strip shows it, the row (showing section 0) does not
    s.section = 2;
    // The stamp is renewed with the section so that the snapshot is current on the moved clock.
    s.timestampMs = nowMs;
    processor.playheadRecord.write (s);
    t.h.editor->updatePlayheads();
    EXPECT_EQ (t.strip.getPlayingSection(), 2);
    EXPECT_EQ (row.getPlayingSlot(), -1);

    processor.playing = false;
    t.h.editor->updatePlayheads();
    EXPECT_EQ (t.strip.getPlayingSection(), -1);
    EXPECT_EQ (row.getPlayingSlot(), -1);
}

namespace
{
    // Writes the project as text, for example "A:P1,Q B:P2", so one comparison covers the order of
    // the sections, their names and the patterns in each.
    juce::String describe (const SongMode::SectionedProject& project)
    {
        juce::StringArray sections;
        for (const auto& section : project.sections)
        {
            juce::StringArray names;
            for (const auto& p : section.sequence)
                names.add (p.name);
            sections.add (section.name + ":" + names.joinIntoString (","));
        }
        return sections.joinIntoString (" ");
    }
}

TEST (SectionStripInEditor, DroppingASongRowPatternOnTheStrip)
{
    enum Where { tileOfC, addTile, gapBeforeB, moreTile };
    // The slot counts patterns in section A's chain: 0 is P1 and 1 is the added Q.
    struct Case { const char* what; int sections; int slot; Where where; SectionDropTarget target; const char* after; };
    // A drop moves the pattern, so Q disappears from A when it arrives elsewhere. A new section is
    // named by the resulting number of sections, not by its place: between A and B it is still
    // called "Section 4". The more tile accepts nothing and leaves the project unchanged.
    const Case cases[] {
        { "onto section C",        3, 1, tileOfC,    { SectionDropTarget::existingSection, 2, -1 }, "A:P1 B:P2 C:P3,Q" },
        { "onto the add tile",     3, 1, addTile,    { SectionDropTarget::newSection, -1, 3 },      "A:P1 B:P2 C:P3 Section 4:Q" },
        { "between A and B",       3, 1, gapBeforeB, { SectionDropTarget::newSection, -1, 1 },      "A:P1 Section 4:Q B:P2 C:P3" },
        { "onto the more tile",    6, 0, moreTile,   {},                                            "A:P1,Q B:P2 C:P3 D:P4 E:P5 F:P6" },
    };

    for (const auto& c : cases)
    {
        StripEditor t (c.sections);
        auto& engine = t.h.processor().patternEngine;
        auto project = engine.getProject();
        // A second pattern lets Q leave section A without emptying it, and its name makes it easy
        // to follow through the result.
        project.sections[0].sequence.push_back (pattern ("Q"));
        engine.setProject (project);
        t.h.editor->refreshAfterProjectChange();

        auto& row = t.h.editor->getSongRow();
        auto& ghost = t.h.editor->getDragGhost();
        const auto layout = t.strip.layoutTiles();
        const auto point = c.where == tileOfC    ? t.tileCentre (2)
                         : c.where == addTile    ? t.strip.addTileBounds (layout).getCentre()
                         : c.where == gapBeforeB ? juce::Point<float> (126.0f, 15.0f)
                                                 : t.strip.moreTileBounds (layout).getCentre();

        const auto start = row.tileBounds (c.slot).getCentre().toFloat();
        t.h.press (row, start);
        // Starts the drag by distance alone while the pointer is still away from the strip, so the
        // ghost must stay hidden.
        t.h.drag (row, start + juce::Point<float> (0.0f, -8.0f));
        EXPECT_FALSE (ghost.isVisible()) << c.what << ": not over the strip yet";

        // The gesture still belongs to the row where it was pressed; only the position is now
        // given relative to the strip.
        t.h.drag (t.strip, point);
        EXPECT_EQ (t.strip.getPatternDrop(), c.target) << c.what;
        EXPECT_EQ (ghost.isVisible(), true) << c.what;
        EXPECT_EQ (ghost.pattern.name, row.getChain()[(size_t) c.slot].name) << c.what;
        // Over the more tile the ghost is visible but there is no highlighted place, so its bounds
        // have nothing to be compared with.
        if (c.target.kind != SectionDropTarget::none)
        {
            // Both rectangles are compared in the coordinates of the editor's content, because the
            // indicator is given relative to the strip.
            EXPECT_EQ (ghost.getBounds(), t.h.editor->getContent().getLocalArea (&t.strip, t.strip.dropIndicatorBounds (c.target)))
                << c.what << ": the ghost covers the highlighted place";
        }

        t.h.release (t.strip, point);
        EXPECT_EQ (describe (engine.getProject()), juce::String (c.after)) << c.what;
        EXPECT_FALSE (ghost.isVisible()) << c.what;
        EXPECT_EQ (t.strip.getPatternDrop(), SectionDropTarget {}) << c.what;
    }
}

TEST (SectionStripInEditor, LeavingTheStripDuringASongRowDragClearsTheTarget)
{
    StripEditor t (3);
    auto& row = t.h.editor->getSongRow();
    auto& ghost = t.h.editor->getDragGhost();
    auto project = t.h.processor().patternEngine.getProject();
    project.sections[0].sequence.push_back (pattern ("Q"));
    t.h.processor().patternEngine.setProject (project);
    t.h.editor->refreshAfterProjectChange();

    const auto start = row.tileBounds (0).getCentre().toFloat();
    t.h.press (row, start);
    t.h.drag (row, start + juce::Point<float> (0.0f, -8.0f));
    t.h.drag (t.strip, t.tileCentre (1));
    ASSERT_TRUE (ghost.isVisible());

    // back over the row: a reorder inside the row again
    const auto end = row.tileBounds (1).getCentre().toFloat() + juce::Point<float> (40.0f, 0.0f);
    t.h.drag (row, end);
    EXPECT_FALSE (ghost.isVisible());
    EXPECT_EQ (t.strip.getPatternDrop(), SectionDropTarget {});
    t.h.release (row, end);
    // The release must act on the row alone: P1 stays in section A, and B, which was hovered on
    // the way, receives nothing.
    EXPECT_EQ (describe (t.h.processor().patternEngine.getProject()), "A:Q,P1 B:P2 C:P3");
}

TEST (SectionStripInEditor, FollowingWaitsWhileTheMouseIsHeldOnTheStrip)
{
    StripEditor t (3);
    // The release below ends a click on tile 2. With nobody to receive it, the change to section 1
    // can come only from following.
    t.strip.onSectionClicked = nullptr;
    auto& processor = t.h.processor();
    processor.setSectionPlaybackMode (SongMode::SectionedProject::advanceSections);
    ASSERT_TRUE (processor.isAutoAdvance());

    t.h.press (t.strip, t.tileCentre (2));
    // Stands in for the audio thread: section 1 is playing while section 0 is active, which is the
    // difference that following would normally resolve.
    processor.sequencer.playingSection = 1;
    processor.sequencer.playingPattern = 0;
    processor.playing = true;
    // Waits long enough for several updates, so an unchanged index means that following held back
    // and not that it had no chance to run.
    t.h.waitTicks (3);
    EXPECT_EQ (processor.patternEngine.getActiveSectionIndex(), 0) << "a press on the strip is a gesture in progress";

    t.h.release (t.strip, t.tileCentre (2));
    EXPECT_TRUE (t.h.pumpUntil ([&] { return processor.patternEngine.getActiveSectionIndex() == 1; }));
    EXPECT_EQ (t.strip.getProject().activeSectionIndex, 1) << "the strip shows the followed section";
    // Stopped before the editor is torn down, so no further update tries to follow the playing
    // section.
    processor.playing = false;
}

TEST (SectionStripInEditor, AnEditorOpenedOnASongShowsItsSectionsAndChain)
{
    EditorHarness h;
    auto& p = h.processor();
    auto project = projectOf (6, 4);
    project.sections[4].sequence.push_back (pattern ("Q"));
    // The project and the selected slot are set on the processor without refreshing the first
    // editor, so the second one has to read both by itself when it is built.
    p.patternEngine.setProject (project);
    p.selectedSongSlotIndex = 1;

    // Must come before the editor is destroyed: the processor forgets its active editor here, and
    // otherwise createEditorIfNeeded would return the old pointer instead of building a new
    // editor.
    p.editorBeingDeleted (h.editor.get());
    h.editor->removeFromDesktop();
    h.editor.reset();
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (p.createEditorIfNeeded()));
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);

    auto& strip = h.editor->getSectionStrip();
    // Section 4 is active and beyond the first four, so it takes the last tile just as it would
    // after a refresh.
    EXPECT_EQ (join (strip.layoutTiles().visible), "0,1,2,4");
    EXPECT_EQ (describe (strip.getProject()), describe (project));
    auto& row = h.editor->getSongRow();
    ASSERT_EQ (row.getChain().size(), 2u);
    EXPECT_EQ (row.getChain()[1].name, "Q");
    // Slot 1 is valid only because section E, the active one, received a second pattern; the other
    // sections have a single slot.
    EXPECT_EQ (row.getSelectedSlot(), 1);
}
