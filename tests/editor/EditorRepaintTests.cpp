#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "kit/theme/Theme.h"

// The editor repaints only what changed: these tests watch its window on a screen in memory
// (ScreenRecorder), where only the areas asked to repaint are ever painted again. After
// each change has gone through its own path (a tick, the grid's refresh, a vertical blank,
// the pointer at the peer) the screen must show exactly what a full repaint shows.

namespace
{
    using Mods = juce::ModifierKeys;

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
        ThemeRestorer() : choice { ostrel::theme::current().family, ostrel::theme::current().mode } {}
        ~ThemeRestorer() { ostrel::theme::setCurrent (choice, true); }
        ostrel::theme::ThemeChoice choice;
    };

    struct RepaintTest : public ::testing::TestWithParam<float>
    {
        RepaintTest() : h (GetParam(), false, EditorHarness::Screen::memory)
        {
            h.editor->setClockForTesting ([this] { return nowMs; });
            settle();
        }

        PatternEngine& engine() const { return h.processor().patternEngine; }

        /** What happens on its own after a change: the editor's tick, the grid's refresh and
            a vertical blank, then the screen paints what was asked for. */
        void settle()
        {
            h.waitTicks (1);
            h.grid().refresh();
            h.screen().vblank();
            h.screen().flush();
        }

        /** An outside change of the project, as the assistant or a loaded song makes it. */
        void projectReplaced (const std::vector<std::vector<Kadro::PatternData>>& chains)
        {
            h.driver.setSections (chains);
            ++h.processor().projectChangeCounter;
        }

        EditorHarness h;
        uint32_t nowMs = 1000;
        ThemeRestorer theme;
    };
}

TEST_P (RepaintTest, TheScreenShowsEveryChangeAsAFullRepaintWould)
{
    struct Step { const char* what; std::function<void()> change; };
    const auto gridCell = [this] (int row, int column) { return h.cell (row, column); };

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
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        settle();
        // the grid's area: its tick repaints only on a change
        const auto area = h.editor->getLocalArea (&h.grid(), h.grid().getLocalBounds());
        const auto fresh = h.screen().freshPicture().getClippedImage (area);
        EXPECT_EQ (differenceBounds (h.screen().picture().getClippedImage (area), fresh), juce::Rectangle<int>())
            << "in the grid at " << area.toString();
    }
}

TEST_P (RepaintTest, TicksWhileNothingChangesRepaintNothing)
{
    struct State { const char* what; std::function<void()> enter; };
    const State states[] = {
        { "a pattern shown", [this] { engine().loadPattern (rowPattern (BD, "x..xx...x.x.x...")); } },
        { "the pointer resting on a cell", [this] { h.move (h.grid(), h.cell (BD, 3)); } },
        { "the transport stopped", [this] { h.driver.stoppedBlock(); } },
        { "a status message held", [this] { h.editor->showStatus ("Status: Saved", juce::Colours::orange, false); } },
        { "the message over", [this] { nowMs += 5000; } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        state.enter();
        settle();
        settle();
        h.screen().forgetRepaints();

        for (int tick = 0; tick < 3; ++tick)
            settle();

        EXPECT_TRUE (h.screen().repaintsAsked().isEmpty()) << describe (h.screen().repaintsAsked());
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, RepaintTest, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& testInfo) { return testInfo.param == 1.0f ? "scale1" : "scale2"; });
