#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"

namespace
{
    using Mods = juce::ModifierKeys;
    constexpr int left = Mods::leftButtonModifier, right = Mods::rightButtonModifier;
    constexpr int ctrl = Mods::ctrlModifier, shift = Mods::shiftModifier, alt = Mods::altModifier;

    struct GridTest : public ::testing::TestWithParam<float>
    {
        GridTest() : h (GetParam())
        {
            auto forward = h.grid().onEdited;
            h.grid().onEdited = [this, forward] { ++edits; forward(); };
        }

        StepRow row (int r) const    { return h.processor().patternEngine.getLiveRow (r); }
        int velocity (int r, int s)  { return row (r).velocity[(size_t) s]; }
        void load (const juce::String& bd)
        {
            h.processor().patternEngine.loadPattern (rowPattern (BD, bd));
        }

        EditorHarness h;
        int edits = 0;
    };
}

TEST_P (GridTest, ClicksWriteTheirVelocityClass)
{
    struct Case { int mods; int before; int after; bool edit; };
    const Case cases[] = {
        { left, 0, 110, true },
        { left, 110, 110, false },              // a plain click on a plain hit changes nothing
        { left, 70, 110, true },
        { left | ctrl, 0, 70, true },
        { left | ctrl, 70, 70, true },          // Ctrl always rewrites
        { left | shift, 110, 127, true },
        { left | shift | ctrl, 0, 127, true },
        { right, 110, 0, true },
        { right, 0, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mods " << c.mods << " before " << c.before);
        load (".........");
        h.processor().patternEngine.setStepVelocity (BD, 3, c.before);
        edits = 0;
        h.clickCell (BD, 3, Mods (c.mods));
        EXPECT_EQ (velocity (BD, 3), c.after);
        EXPECT_EQ (edits, c.edit ? 1 : 0);
    }
}

TEST_P (GridTest, DragsPaintAndEraseOnlyThePressedRow)
{
    load ("x.x.x.x.x.x.x.x.");
    auto& g = h.grid();

    h.press (g, h.cell (SN, 1), Mods (left | shift));
    for (int column = 2; column <= 5; ++column)
        h.drag (g, h.cell (SN, column), Mods (left | shift));
    h.drag (g, h.cell (BD, 7), Mods (left | shift));       // another row: untouched
    h.release (g, h.cell (BD, 7));

    for (int column = 1; column <= 5; ++column)
        EXPECT_EQ (velocity (SN, column), 127) << column;
    EXPECT_EQ (velocity (BD, 7), 0);
    EXPECT_EQ (edits, 1) << "one gesture, one edit";

    h.press (g, h.cell (BD, 0), Mods (right));
    for (int column = 1; column <= 4; ++column)
        h.drag (g, h.cell (BD, column), Mods (right));
    h.release (g, h.cell (BD, 4));

    for (int column = 0; column <= 4; ++column)
        EXPECT_EQ (velocity (BD, column), 0) << column;
    EXPECT_EQ (velocity (BD, 6), 110);
    EXPECT_EQ (edits, 2);
}

TEST_P (GridTest, CtrlRightClickRevertsOnlyChangedSteps)
{
    load ("x...x...........");
    auto& engine = h.processor().patternEngine;
    engine.setStepVelocity (BD, 0, 0);
    engine.setStepVelocity (BD, 2, 127);

    h.clickCell (BD, 8, Mods (right | ctrl));
    EXPECT_EQ (edits, 0) << "an unchanged step reverts to nothing";

    auto& g = h.grid();
    h.press (g, h.cell (BD, 0), Mods (right | ctrl));
    h.drag (g, h.cell (BD, 1), Mods (right | ctrl));
    h.drag (g, h.cell (BD, 2), Mods (right | ctrl));
    h.release (g, h.cell (BD, 2));

    EXPECT_EQ (velocity (BD, 0), 110);
    EXPECT_EQ (velocity (BD, 2), 0);
    EXPECT_EQ (edits, 1);
}

TEST_P (GridTest, VerticalDragInsideTheStepCountsHits)
{
    load ("................");
    auto& g = h.grid();
    const auto start = h.cell (BD, 5);
    const float scale = 1.0f;   // grid-local pixels: the drag thresholds are in the grid's own units
    const auto at = [&] (float dy) { return start.translated (0.0f, dy * scale); };

    h.press (g, start);
    EXPECT_EQ (velocity (BD, 5), 110);
    h.drag (g, at (-14.0f));
    EXPECT_EQ (row (BD).subHits[5].size(), 0);
    h.drag (g, at (-15.0f));
    EXPECT_EQ (row (BD).subHits[5].size(), 2) << "15 px up: two sub-hits";
    h.drag (g, at (0.0f));
    EXPECT_EQ (velocity (BD, 5), 110);
    EXPECT_LT (row (BD).subHits[5].size(), 2) << "back to a single hit";
    h.drag (g, at (15.0f));
    EXPECT_EQ (velocity (BD, 5), 0) << "15 px down: a rest";
    h.release (g, at (15.0f));
    EXPECT_EQ (edits, 1);
}

TEST_P (GridTest, AltDragSetsTheChanceInFivesWithItsBubble)
{
    load ("x...............");
    h.processor().patternEngine.setStepChance (BD, 0, 50);
    auto& g = h.grid();
    const auto start = h.cell (BD, 0);
    const auto chance = [this] { return row (BD).chance[0]; };

    h.press (g, start, Mods (left | alt));
    auto& bubble = g.getChanceBubble();
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getParentComponent(), &h.editor->getContent()) << "the bubble lives in the scaled content";
    EXPECT_EQ (bubble.getText(), "50%");

    struct Step { float dy; int chance; };
    for (const auto& s : { Step { -4, 50 }, Step { -5, 55 }, Step { -9, 55 }, Step { -10, 60 }, Step { -500, 100 }, Step { 500, 0 } })
    {
        h.drag (g, start.translated (0.0f, s.dy), Mods (left | alt));
        EXPECT_EQ (chance(), s.chance) << s.dy;
    }

    h.drag (g, start, Mods (left | alt));
    h.release (g, start);
    EXPECT_EQ (chance(), 50);
    EXPECT_EQ (edits, 0) << "away and back is no edit";
    EXPECT_FALSE (bubble.isVisible());

    h.press (g, start, Mods (left | alt));
    h.drag (g, start.translated (0.0f, -20.0f), Mods (left | alt));
    h.release (g, start.translated (0.0f, -20.0f));
    EXPECT_EQ (chance(), 70);
    EXPECT_EQ (edits, 1);

    h.press (g, h.cell (BD, 1), Mods (left | alt));
    EXPECT_FALSE (bubble.isVisible()) << "Alt on a rest does nothing";
    EXPECT_FALSE (g.isGestureActive());
    h.release (g, h.cell (BD, 1));
    EXPECT_EQ (velocity (BD, 1), 0);
}

TEST_P (GridTest, WheelStepsRatchets)
{
    load ("x...............");
    auto& g = h.grid();
    uint32_t now = 1000;
    g.clock = [&now] { return now; };

    h.wheel (g, h.cell (BD, 0), 0.1f);
    EXPECT_EQ (row (BD).subHits[0].size(), 2) << "a notch is one hit";
    h.wheel (g, h.cell (BD, 0), 0.5f, false, true);
    EXPECT_EQ (row (BD).subHits[0].size(), 2) << "inertial events are ignored";

    h.wheel (g, h.cell (BD, 0), 0.05f, true);
    EXPECT_EQ (row (BD).subHits[0].size(), 2);
    now += 100;
    h.wheel (g, h.cell (BD, 0), 0.05f, true);
    EXPECT_EQ (row (BD).subHits[0].size(), 3) << "smooth movement accumulates";

    now += 100;
    h.wheel (g, h.cell (BD, 0), 0.07f, true);   // 0.02 left over + 0.07
    EXPECT_EQ (row (BD).subHits[0].size(), 4);

    now += 401;
    h.wheel (g, h.cell (BD, 0), 0.07f, true);
    EXPECT_EQ (row (BD).subHits[0].size(), 4) << "the remainder drops after a pause";
    now += 10;
    h.wheel (g, h.cell (BD, 0), -0.02f, true);
    EXPECT_EQ (row (BD).subHits[0].size(), 4) << "and on a reversal";
    now += 10;
    h.wheel (g, h.cell (BD, 1), 0.07f, true);
    EXPECT_EQ (velocity (BD, 1), 0) << "and on another cell";

    const int before = edits;
    h.wheel (g, h.cell (BD, 2), -0.1f);
    EXPECT_EQ (velocity (BD, 2), 0);
    EXPECT_EQ (edits, before + 1) << "every applied wheel step is an edit";
}

TEST_P (GridTest, ColumnsFollowTheLongestRow)
{
    load ("x...............");
    EXPECT_EQ (h.grid().getStepsShown(), 16);

    h.processor().patternEngine.loadPattern ([] {
        auto pattern = rowPattern (BD, "x...............");
        pattern.instruments[SN] = "x.......................x.......";
        return pattern;
    }());
    EXPECT_EQ (h.grid().getStepsShown(), 32);

    h.clickCell (BD, 20);
    EXPECT_EQ (velocity (BD, 20), 0) << "beyond the row's length nothing changes";

    h.move (h.grid(), h.cell (SN, 24));
    EXPECT_TRUE (h.grid().getTooltip().startsWith ("Chance: 100%"));
    h.processor().patternEngine.setStepVelocity (BD, 0, 110);
    h.move (h.grid(), h.cell (BD, 20));
    EXPECT_TRUE (h.grid().getTooltip().isEmpty()) << "no hover text beyond a row's length";
}

TEST_P (GridTest, AnEditReachesTheNextAudioBlock)
{
    auto& d = h.driver;
    d.setSections ({ { rowPattern (SN, "................") } });
    h.processor().patternEngine.loadPattern (rowPattern (SN, "................"));
    EXPECT_TRUE (d.playBlocks (4).empty());

    h.clickCell (BD, 4);   // beat 1
    d.nextBeat = 0.0;
    const auto events = d.playBlocks (8);

    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().kind, DecodedMidi::noteOn);
    EXPECT_EQ (events.front().note, 36);
    EXPECT_EQ (events.front().channel, 10);
    EXPECT_EQ (events.front().offset, 24000) << "beat 1 at 120 BPM and 48 kHz";
}

TEST_P (GridTest, PlayheadsOnlyWhileTheShownSlotPlays)
{
    auto& d = h.driver;
    d.setSections ({ { rowPattern (BD, "x..............."), rowPattern (SN, "x...............") },
                     { rowPattern (CH, "x...............") } });
    h.processor().patternEngine.selectSection (0);
    h.processor().selectedSongSlotIndex = 0;

    const auto none = std::array<int, 6> { -1, -1, -1, -1, -1, -1 };
    EXPECT_EQ (h.grid().computePlayheadSteps(), none) << "stopped";

    d.playAt (1.0);
    auto steps = h.grid().computePlayheadSteps();
    EXPECT_GE (steps[BD], 4);
    EXPECT_LE (steps[BD], 6) << "beat 1 plus at most two blocks of extrapolation";

    h.processor().selectedSongSlotIndex = 1;
    EXPECT_EQ (h.grid().computePlayheadSteps(), none) << "another slot plays";

    h.processor().selectedSongSlotIndex = 0;
    h.processor().patternEngine.selectSection (1);
    EXPECT_EQ (h.grid().computePlayheadSteps(), none) << "another section plays";

    d.stoppedBlock();
    h.processor().patternEngine.selectSection (0);
    EXPECT_EQ (h.grid().computePlayheadSteps(), none);
}

TEST_P (GridTest, HidingTheGridEndsTheGesture)
{
    load ("x...............");
    h.processor().patternEngine.setStepChance (BD, 0, 50);
    auto& g = h.grid();
    h.press (g, h.cell (BD, 0), Mods (left | alt));
    h.drag (g, h.cell (BD, 0).translated (0.0f, -10.0f), Mods (left | alt));
    ASSERT_TRUE (g.isGestureActive());

    g.setVisible (false);
    EXPECT_FALSE (g.isGestureActive());
    EXPECT_FALSE (g.getChanceBubble().isVisible());
    EXPECT_EQ (edits, 1) << "it ends as a release would";
    g.setVisible (true);
    h.release (g, h.cell (BD, 0));
}

INSTANTIATE_TEST_SUITE_P (Scales, GridTest, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& testInfo) { return testInfo.param == 1.0f ? "scale1" : "scale2"; });
