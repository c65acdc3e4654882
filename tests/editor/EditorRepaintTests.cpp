/*
 * Drives one editor at window scales 1 and 2 through scripted changes and checks both the pixels
 * and the areas asked to repaint. The fixture owns the harness, a hand-moved clock and the theme
 * guard. A test makes a change and calls settle(), which turns it into painted pixels; the test
 * then compares the accumulated picture with a fresh one, or reads the list of repaint requests.
 * Changes in a table build on each other within one test, so their order matters.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PlaySnapshots.h"
#include "kit/theme/Theme.h"

// The editor repaints only what changed: these tests watch its window on a screen in memory
// (ScreenRecorder), where only the areas asked to repaint are ever painted again. After
// each change has gone through its own path (a tick, the grid's refresh, a vertical blank,
// the pointer at the peer) the screen must show exactly what a full repaint shows.

namespace
{
    using Mods = juce::ModifierKeys;

    // Gives a failed expectation the rectangles that were asked for, joined by semicolons; an
    // empty list gives an empty string.
    juce::String describe (const juce::RectangleList<int>& areas)
    {
        juce::StringArray parts;
        for (const auto& r : areas)
            parts.add (r.toString());
        return parts.joinIntoString ("; ");
    }

    /** Puts the process theme back after a test that changed it. */
    struct ThemeRestorer
    {
        // The family and mode are read at construction, so the guard has to exist before the first
        // theme change.
        ThemeRestorer() : choice { ostrel::theme::current().family, ostrel::theme::current().mode } {}
        ~ThemeRestorer() { ostrel::theme::setCurrent (choice, true); }
        ostrel::theme::ThemeChoice choice;
    };

    // The test parameter is the window scale, so each TEST_P below runs once per value listed at
    // the end.
    struct RepaintTest : public ::testing::TestWithParam<float>
    {
        // The clocks are replaced in the body, when all members have been initialised, because the
        // first lambda reads nowMs. The closing settle() gets the first painting done before a
        // test makes its own change.
        RepaintTest() : h (GetParam(), false, EditorHarness::Screen::memory)
        {
            h.editor->setClockForTesting ([this] { return nowMs; });
            // The same value as timestampMs in playheadAt(): no time lies between the record and
            // the views' clock, so a playhead stays put however long the test takes.
            h.editor->setPlayheadClockForTesting ([] { return 50000.0; });
            settle();
        }

        /** The audio thread's playhead record while the transport plays; no tempo, so the
            views show exactly these positions. */
        void playheadAt (int section, int pattern, double beatInPattern, double beatInSection)
        {
            // Positions are in beats. A tile is 4 beats long and a section 16, so the second
            // pattern at beat 0.25 goes with section beat 4.25. The transport stays marked as
            // playing until a test clears it.
            PlayheadSnapshot s;
            s.section = section;
            s.pattern = pattern;
            s.beatInPattern = beatInPattern;
            s.patternLengthBeats = 4.0;
            s.beatInSection = beatInSection;
            s.sectionLengthBeats = 16.0;
            s.timestampMs = 50000.0;
            h.processor().playheadRecord.write (s);
            h.processor().playing = true;
        }

        /** The views whose pictures are compared, in window coordinates. */
        std::vector<std::pair<const char*, juce::Rectangle<int>>> comparedAreas() const
        {
            // Converts a component's bounds to window coordinates and cuts off what lies outside
            // the window, since the pictures hold nothing there.
            const auto inWindow = [this] (juce::Component& c)
            {
                return h.editor->getLocalArea (&c, c.getLocalBounds()).getIntersection (h.editor->getLocalBounds());
            };
            // The single views come first so that a failure names the place; the whole window
            // comes last and catches stray differences between them.
            return { { "the grid", inWindow (h.grid()) },
                     { "the song row", inWindow (h.editor->getSongViewport()) },
                     { "the section strip", inWindow (h.editor->getSectionStrip()) },
                     { "the whole window", h.editor->getLocalBounds() } };
        }

        PatternEngine& engine() const { return h.processor().patternEngine; }

        /** What happens on its own after a change: the editor's tick, the grid's refresh and
            a vertical blank, then the screen paints what was asked for. */
        void settle()
        {
            h.waitTicks (1);
            h.grid().refresh();
            h.screen().vblank();
            // Has to come last: the three calls above may ask for repaints, and the picture would
            // lag behind them if it were painted earlier.
            h.screen().flush();
        }

        /** An outside change of the project, as the assistant or a loaded song makes it. */
        void projectReplaced (const std::vector<std::vector<Kadro::PatternData>>& chains)
        {
            // The outer list holds one entry per section, the inner one the chain of patterns in
            // that section.
            h.driver.setSections (chains);
            ++h.processor().projectChangeCounter;
        }

        EditorHarness h;
        // Time moves only when a test adds to this, so a status message can be held or run out
        // without waiting.
        uint32_t nowMs = 1000;
        // Declared after the harness and therefore destroyed before it: the old theme is back
        // while the editor still exists.
        ThemeRestorer theme;
    };
}

TEST_P (RepaintTest, TheScreenShowsEveryChangeAsAFullRepaintWould)
{
    struct Step { const char* what; std::function<void()> change; };
    const auto gridCell = [this] (int row, int column) { return h.cell (row, column); };

    // The steps run in this order on one editor with no reset between them, so a stale pixel left
    // by one can still show up in a later one. Some need their predecessor: the message runs out
    // because nowMs goes from 1000 to 6000 after it was shown. The playhead steps include a move
    // of 0.0005 beats, 1/8000 of a tile, where the picture must still match a full repaint.
    const Step steps[] = {
        { "a project with two sections and a chain of two",
          [this] { projectReplaced ({ { rowPattern (BD, "x...x...x...x..."), rowPattern (SN, "....x.......x...") },
                                      { rowPattern (CH, "x.x.x.x.x.x.x.x.") } }); } },
        { "steps edited outside the grid (undo, the assistant)",
          [this] { engine().setStepVelocity (BD, 2, 127); engine().setStepVelocity (BD, 5, 70); } },
        { "a chance and a ratchet", [this] { engine().setStepChance (BD, 4, 45); engine().adjustStepHits (BD, 8, 3); } },
        { "a reverted step", [this] { engine().revertStep (BD, 2); } },
        { "a 32-step row widens every row",
          [this] { engine().loadPatternPair (rowPattern (SN, "x...x...x...x...x...x...x...x..x"), rowPattern (SN, "x..............."), -1); } },
        { "the fill switched on by automation", [this] { h.driver.setParameter (ParameterIds::fillMode, 1.0f); } },
        { "the fill off again", [this] { h.driver.setParameter (ParameterIds::fillMode, 0.0f); } },
        { "the pointer over a cell", [&] { h.move (h.grid(), gridCell (BD, 4)); } },
        { "the pointer over another cell", [&] { h.move (h.grid(), gridCell (SN, 9)); } },
        { "the pointer leaves the grid", [&] { h.move (*h.editor, { 2.0f, 2.0f }); } },
        { "the transport plays", [this] { h.driver.playAt (1.0); } },
        { "the playheads move on", [this] { h.driver.playAt (2.5); } },
        { "the transport stops", [this] { h.driver.stoppedBlock(); } },
        { "a light theme", [] { ostrel::theme::setCurrent ({ 3, ostrel::theme::ThemeMode::light }, true); } },
        { "another dark theme", [] { ostrel::theme::setCurrent ({ 5, ostrel::theme::ThemeMode::dark }, true); } },
        { "a transient status message", [this] { h.editor->showStatus ("Status: Saved", juce::Colours::orange, false); } },
        { "the message's time runs out", [this] { nowMs += 5000; } },
        { "a third section and a longer chain",
          [this] { projectReplaced ({ { rowPattern (BD, "x..............."), rowPattern (SN, "x..............."), rowPattern (OH, "..x...x.") },
                                      { rowPattern (CH, "x...") }, { rowPattern (D1, "x.x.") } }); } },
        { "the playheads in the first tile and section", [this] { playheadAt (0, 0, 0.5, 0.5); } },
        { "the playheads a fraction of a pixel on", [this] { playheadAt (0, 0, 0.5005, 0.5005); } },
        { "the playheads a few pixels on", [this] { playheadAt (0, 0, 0.75, 0.75); } },
        { "the song row's playhead in the next tile", [this] { playheadAt (0, 1, 0.25, 4.25); } },
        { "the playheads at the end of a tile", [this] { playheadAt (0, 1, 3.99, 7.99); } },
        { "the strip's playhead in another section", [this] { playheadAt (1, 0, 1.0, 1.0); } },
        { "the pointer over a song tile", [&] { h.move (h.editor->getSongRow(), { 60.0f, 15.0f }); } },
        { "the pointer over the next song tile", [&] { h.move (h.editor->getSongRow(), { 190.0f, 15.0f }); } },
        { "the pointer over a section tile", [&] { h.move (h.editor->getSectionStrip(), { 40.0f, 15.0f }); } },
        { "the pointer leaves the strip", [&] { h.move (*h.editor, { 2.0f, 2.0f }); } },
        { "a light theme while playing", [] { ostrel::theme::setCurrent ({ 2, ostrel::theme::ThemeMode::light }, true); } },
        { "the transport stops again", [this] { h.processor().playing = false; } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        settle();
        // each view's area and then the whole window: only what changed was repainted,
        // and the screen shows what a full repaint shows
        const auto fresh = h.screen().freshPicture();
        // An empty rectangle means that no pixel differs. A reported difference is relative to the
        // clipped area's corner, which is why the message adds the area itself.
        for (const auto& [name, area] : comparedAreas())
            EXPECT_EQ (differenceBounds (h.screen().picture().getClippedImage (area), fresh.getClippedImage (area)), juce::Rectangle<int>())
                << "in " << name << " at " << area.toString();
    }
}

TEST_P (RepaintTest, TicksWhileNothingChangesRepaintNothing)
{
    struct State { const char* what; std::function<void()> enter; };
    // Each state is entered on top of the previous one. The message stays held because nowMs does
    // not move during the ticks.
    const State states[] = {
        { "a pattern shown", [this] { engine().loadPattern (rowPattern (BD, "x..xx...x.x.x...")); } },
        { "the pointer resting on a cell", [this] { h.move (h.grid(), h.cell (BD, 3)); } },
        { "the transport stopped", [this] { h.driver.stoppedBlock(); } },
        { "a status message held", [this] { h.editor->showStatus ("Status: Saved", juce::Colours::orange, false); } },
        { "the message over", [this] { nowMs += 5000; } },
        { "the transport playing, the playheads still", [this] { playheadAt (0, 0, 1.0, 1.0); } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        state.enter();
        settle();
        // The second round takes up whatever the first one put off, so that the requests counted
        // from here on come from idle ticks alone.
        settle();
        h.screen().forgetRepaints();

        // Several rounds, so that a repaint asked for on every second tick is noticed too.
        for (int tick = 0; tick < 3; ++tick)
            settle();

        EXPECT_TRUE (h.screen().repaintsAsked().isEmpty()) << describe (h.screen().repaintsAsked());
    }
}

TEST_P (RepaintTest, PlayheadsRepaintOnlyWhereTheirLineMoved)
{
    projectReplaced ({ { rowPattern (BD, "x...x...x...x..."), rowPattern (SN, "....x.......x...") },
                       { rowPattern (CH, "x.x.x.x.x.x.x.x.") } });
    // The starting position from which the distances named in the table below are measured.
    playheadAt (0, 0, 1.0, 1.0);
    settle();
    settle();

    // The smallest rectangle around both views, so a request in a gap between them would also
    // pass.
    const auto views = h.editor->getLocalArea (&h.editor->getSongViewport(), h.editor->getSongViewport().getLocalBounds())
                           .getUnion (h.editor->getLocalArea (&h.editor->getSectionStrip(), h.editor->getSectionStrip().getLocalBounds()));
    // 1 for a window 960 wide and 2 for one 1920 wide; it scales the width limit below from 50 to
    // 100 pixels.
    const auto windowScale = (float) h.editor->getWidth() / 960.0f;

    struct Move { const char* what; double beat; bool repaints; };
    // Measured from beat 1.0 on a 4-beat tile: 1.003 is 0.00075 of the tile, 1.1 is 0.025 and 2.0
    // is a quarter. The two smallest moves must ask for nothing.
    const Move moves[] = {
        { "a hundredth of a pixel", 1.0001, false },
        { "a third of a pixel", 1.003, false },
        { "a few pixels", 1.1, true },
        { "a quarter of the tile", 2.0, true },
    };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.what);
        // Cleared before the playhead is written, so the list holds this move's requests only.
        h.screen().forgetRepaints();
        playheadAt (0, 0, move.beat, move.beat);
        settle();

        const auto& asked = h.screen().repaintsAsked();
        // Checks both directions: a visible move has to repaint, and one below a pixel must not.
        EXPECT_EQ (! asked.isEmpty(), move.repaints) << describe (asked);
        for (const auto& r : asked)
        {
            EXPECT_TRUE (views.contains (r))
                << r.toString() << " outside the song row and the strip";
            // Applies to each rectangle by itself, so a repaint of a whole wide view fails even
            // though it lies inside the views.
            EXPECT_LT ((float) r.getWidth(), 50.0f * windowScale) << r.toString() << ": more than the line's span";
        }
    }
}

// Repaints areas without any change of content. Painting clipped to an area must give the same
// pixels as painting the whole window, including at the edges where the clip cuts through text or
// shapes.
TEST_P (RepaintTest, ARepaintOfUnchangedContentChangesNoPixel)
{
    // areas whose right edges cut through the status panel, the grid and a song tile
    const juce::Rectangle<int> areas[] { { 22, 474, 764, 24 }, { 300, 200, 100, 100 }, { 100, 100, 80, 30 } };
    const float scale = GetParam();

    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString());
        // The areas are written for scale 1. At scale 2 the first becomes 44, 948, 1528, 48;
        // rounding outwards would keep a fractional scale's area fully covered. No settle() here,
        // so no tick adds requests of its own.
        h.editor->repaint ((area.toFloat() * scale).getSmallestIntegerContainer());
        h.screen().flush();
        EXPECT_EQ (differenceBounds (h.screen().picture(), h.screen().freshPicture()), juce::Rectangle<int>());
    }
}

// The names must differ within the suite. Every value other than 1 is named "scale2", so a third
// scale needs a name of its own here.
INSTANTIATE_TEST_SUITE_P (Scales, RepaintTest, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& testInfo) { return testInfo.param == 1.0f ? "scale1" : "scale2"; });
