#include <gtest/gtest.h>

#include "editor/KnobGesture.h"
#include "editor/StatusLineModel.h"

using Kind = StatusLineModel::Kind;

namespace
{
    StatusLineModel::Inputs everything (uint32_t assistantChange)
    {
        StatusLineModel::Inputs in;
        in.hoverHint = "hover";
        in.stripTip = "strip";
        in.rowTip = "row";
        in.lastAssistantChangeMs = assistantChange;
        in.projectEdited = true;
        return in;
    }
}

TEST (StatusLineModel, EachCaseWinsOverTheOnesBelowIt)
{
    const uint32_t now = 100000;
    StatusLineModel model;

    // Peel the cases off from the top: each one alone shows, and shows over all below.
    auto in = everything (now - 10);
    model.hold (now - 10);
    EXPECT_EQ (model.decide (in, now).kind, Kind::held);

    StatusLineModel idle;
    EXPECT_EQ (idle.decide (in, now).kind, Kind::assistant);
    EXPECT_EQ (idle.decide (in, now).text, "Status: Updated by Ostrel MCP");
    in.lastAssistantChangeMs = 0;
    EXPECT_EQ (idle.decide (in, now).kind, Kind::hover);
    EXPECT_EQ (idle.decide (in, now).text, "hover");
    in.hoverHint = {};
    EXPECT_EQ (idle.decide (in, now).kind, Kind::stripTip);
    in.stripTip = {};
    EXPECT_EQ (idle.decide (in, now).kind, Kind::rowTip);
    in.rowTip = {};
    EXPECT_EQ (idle.decide (in, now).kind, Kind::projectEdited);
    EXPECT_EQ (idle.decide (in, now).text, "Status: Project edited - Write or Revert");
    in.projectEdited = false;
    EXPECT_EQ (idle.decide (in, now).kind, Kind::empty);

    // each alone
    StatusLineModel::Inputs alone;
    alone.rowTip = "row";
    EXPECT_EQ (idle.decide (alone, now).kind, Kind::rowTip);
    alone = {};
    alone.stripTip = "strip";
    EXPECT_EQ (idle.decide (alone, now).kind, Kind::stripTip);
}

TEST (StatusLineModel, OverAnOverlayHintsAndTipsCountAsEmpty)
{
    StatusLineModel model;
    auto in = everything (0);
    in.overlayVisible = true;
    EXPECT_EQ (model.decide (in, 5000).kind, Kind::projectEdited);
    in.projectEdited = false;
    EXPECT_EQ (model.decide (in, 5000).kind, Kind::empty);

    // a message shown while an overlay is open still holds its 2000 ms
    model.hold (5000);
    EXPECT_EQ (model.decide (in, 6999).kind, Kind::held);
    EXPECT_EQ (model.decide (in, 7000).kind, Kind::empty);
}

TEST (StatusLineModel, HoldAndNoticeBoundaries)
{
    StatusLineModel model;
    StatusLineModel::Inputs in;

    model.hold (1000);
    EXPECT_TRUE (model.isHolding (2999));
    EXPECT_FALSE (model.isHolding (3000));

    // a hint that comes with the message (a dialog closing under the pointer) waits its time
    in.hoverHint = "hint";
    EXPECT_EQ (model.decide (in, 1000).kind, Kind::held);
    EXPECT_EQ (model.decide (in, 2999).kind, Kind::held);
    EXPECT_EQ (model.decide (in, 3000).kind, Kind::hover);
    in.hoverHint = {};

    in.lastAssistantChangeMs = 10000;
    EXPECT_EQ (model.decide (in, 12499).kind, Kind::assistant);
    EXPECT_EQ (model.decide (in, 12500).kind, Kind::empty);

    StatusLineModel fresh;
    in.lastAssistantChangeMs = 0;   // 0 means never, even at time 0
    EXPECT_EQ (fresh.decide (in, 0).kind, Kind::empty);
    EXPECT_EQ (fresh.decide (in, 100).kind, Kind::empty);
}

TEST (StatusLineModel, TimesAcrossTheCounterWrap)
{
    StatusLineModel model;
    StatusLineModel::Inputs in;

    // held just before the wrap: once the clock has passed 0 the hold is long over
    model.hold (0xFFFFF000u);
    EXPECT_TRUE (model.isHolding (0xFFFFF7CFu));
    EXPECT_FALSE (model.isHolding (0xFFFFF7D0u));
    EXPECT_FALSE (model.isHolding (0x00000010u)) << "not 49 days";

    // a hold that spans the wrap ends 2000 ms after it began
    model.hold (0xFFFFFC00u);
    EXPECT_TRUE (model.isHolding (0xFFFFFFFFu));
    EXPECT_TRUE (model.isHolding (0x000003CFu));
    EXPECT_FALSE (model.isHolding (0x000003D0u));

    // no message yet: a counter in its upper half must not read as "before 0"
    StatusLineModel fresh;
    EXPECT_FALSE (fresh.isHolding (0x80000100u));
    EXPECT_FALSE (fresh.isHolding (0xFFFFFFF0u));

    // the assistant notice across the wrap
    in.lastAssistantChangeMs = 0xFFFFFF00u;
    EXPECT_EQ (fresh.decide (in, 0x00000100u).kind, Kind::assistant);
    EXPECT_EQ (fresh.decide (in, 0x00000A00u).kind, Kind::empty);
}

TEST (KnobGesture, OneStepPerDragAndPerQuietBurst)
{
    KnobGesture gesture;
    EXPECT_FALSE (gesture.dragEnded()) << "a click without a change records nothing";

    for (uint32_t t = 0; t < 100; ++t)
    {
        gesture.userChanged (1000 + t, true);
        EXPECT_FALSE (gesture.tick (1000 + t + KnobGesture::quietMs)) << "a held drag never times out";
    }
    EXPECT_TRUE (gesture.dragEnded());
    EXPECT_FALSE (gesture.dragEnded());

    // wheel notches 100 and 150 ms apart are one burst
    gesture.userChanged (5000, false);
    gesture.userChanged (5100, false);
    gesture.userChanged (5250, false);
    EXPECT_FALSE (gesture.tick (5549));
    EXPECT_TRUE (gesture.tick (5550));
    EXPECT_FALSE (gesture.tick (6000));

    // across the wrap
    gesture.userChanged (0xFFFFFFF0u, false);
    EXPECT_FALSE (gesture.tick (0x00000010u));
    EXPECT_TRUE (gesture.tick (0x00000120u));
}
