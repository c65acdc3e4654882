/*
 * Checks the hooks that connect the overlay to a processor, by calling a hook and then running a
 * block to see its effect. Auditions are only queued by the call, and a capture is only filled by
 * a block that contains a note, so the order of calls and blocks matters. Overrides and the active
 * kit can be read back straight away.
 */
#include <gtest/gtest.h>

#include "core/model/InstrumentRow.h"
#include "overlays/KitOverlayHooks.h"
#include "support/BlockDriver.h"

namespace
{
    // Matches kind, channel and note only; velocity and position in the block are ignored.
    bool hasNote (const std::vector<DecodedMidi>& events, DecodedMidi::Kind kind, int channel, int note)
    {
        for (const auto& e : events)
            if (e.kind == kind && e.channel == channel && e.note == note)
                return true;
        return false;
    }

    juce::MidiBuffer noteOnBuffer (int channel, int note)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90), 0);
        return buffer;
    }
}

TEST (KitOverlayHooks, AuditionsReachTheNextBlockAndAFullQueueStillEndsTheHeldNote)
{
    BlockDriver d;
    auto hooks = makeKitOverlayHooks (*d.processor);

    // Each pair is one step outside a limit: notes run from 0 to 127 and channels from 1 to 16.
    for (auto [note, channel] : { std::pair { 128, 1 }, { -1, 1 }, { 60, 0 }, { 60, 17 } })
    {
        EXPECT_FALSE (hooks.auditionNote (note, channel)) << note << " / " << channel;
        EXPECT_FALSE (hooks.startHeldNote (note, channel)) << note << " / " << channel;
    }

    ASSERT_TRUE (hooks.startHeldNote (45, 3));
    EXPECT_TRUE (hasNote (d.stoppedBlock(), DecodedMidi::noteOn, 3, 45));

    // No block runs during the loop, so nothing drains the queue. The start of 45 was already
    // taken by the block above, which leaves every slot free.
    int queued = 0;
    while (hooks.auditionNote (60, 1))
        ++queued;
    EXPECT_EQ (queued, NotePreviewQueue::ringSize);
    EXPECT_FALSE (hooks.stopHeldNote()) << "no room for the stop";
    EXPECT_FALSE (hooks.startHeldNote (47, 3)) << "nor for another held note";

    // The refused stop is not lost: the held note ends in the next block even though its request
    // found no room.
    EXPECT_TRUE (hasNote (d.stoppedBlock(), DecodedMidi::noteOff, 3, 45)) << "the held note ends anyway";
    EXPECT_FALSE (hasNote (d.stoppedBlock(), DecodedMidi::noteOn, 3, 47));

    ASSERT_TRUE (hooks.startHeldNote (50, 4));
    d.stoppedBlock();
    hooks.resetAudition();
    EXPECT_TRUE (hasNote (d.stoppedBlock(), DecodedMidi::noteOff, 4, 50)) << "a reset silences every audition";
}

TEST (KitOverlayHooks, CaptureTokensNeverAnswerAnOlderRequest)
{
    BlockDriver d;
    auto hooks = makeKitOverlayHooks (*d.processor);

    // The second request replaces the first, and only its token is valid from then on.
    const auto older = hooks.beginMidiLearn();
    const auto newer = hooks.beginMidiLearn();
    ASSERT_NE (older, newer);
    ASSERT_NE (newer, 0u);

    // The call returns the word as it now stands: the token shifted up by 8 bits, with 1 in the
    // low byte while armed. Token 2, for instance, would give 2 * 256 + 1 = 513.
    const auto word = hooks.cancelMidiLearn (older);
    EXPECT_EQ (word >> 8, newer) << "cancelling an older token leaves the newer capture armed";
    EXPECT_EQ (word & 0xff, 1u);
    EXPECT_EQ (hooks.cancelMidiLearn (0), word) << "token 0 changes nothing";

    EXPECT_FALSE (hooks.pollMidiLearn (newer).has_value()) << "nothing played yet";
    d.playAt (0.0, noteOnBuffer (10, 44));

    // Polling with the wrong token must not use up the note, as the right token still gets 44
    // afterwards.
    EXPECT_FALSE (hooks.pollMidiLearn (older).has_value());
    EXPECT_FALSE (hooks.pollMidiLearn (0).has_value());
    EXPECT_EQ (hooks.pollMidiLearn (newer), 44);
    EXPECT_FALSE (hooks.pollMidiLearn (newer).has_value()) << "a captured note is taken once";

    hooks.cancelMidiLearn (newer);
    d.playAt (d.nextBeat, noteOnBuffer (10, 45));
    EXPECT_FALSE (hooks.pollMidiLearn (newer).has_value()) << "a cancelled capture takes nothing";
}

TEST (KitOverlayHooks, ActivityAndOverridesComeFromTheProcessor)
{
    BlockDriver d;
    auto hooks = makeKitOverlayHooks (*d.processor);

    EXPECT_EQ (hooks.getNoteActivity().lastNote, -1);
    EXPECT_FALSE (hooks.isPlaying());
    d.playAt (0.0, noteOnBuffer (2, 61));
    EXPECT_TRUE (hooks.isPlaying());
    const auto activity = hooks.getNoteActivity();
    EXPECT_EQ (activity.lastNote, 61);
    EXPECT_TRUE (activity.held[61]);
    EXPECT_EQ (activity.noteOnCount[61], 1);

    // Rows run from 0 to 5 and notes to 127, so 6 and 128 are the first values refused.
    EXPECT_FALSE (hooks.setRowMapping (6, 40, 1));
    EXPECT_FALSE (hooks.setRowMapping (0, 128, 1));
    ASSERT_TRUE (hooks.setRowMapping (0, 40, 5));
    EXPECT_TRUE (d.processor->playbackEngine.isRowOutputNote (0, 40, 5));
    hooks.clearNoteOverrides();
    EXPECT_FALSE (d.processor->playbackEngine.isRowOutputNote (0, 40, 5));

    d.stoppedBlock();
    EXPECT_FALSE (hooks.isPlaying());
    EXPECT_EQ (hooks.getActiveKitId(), "gm_standard");
}

TEST (KitOverlayHooks, TheNextBlockPlaysWithTheActivatedKit)
{
    BlockDriver d;
    auto hooks = makeKitOverlayHooks (*d.processor);
    // The row hits on all sixteen steps, so each block played below is expected to hold a note-on,
    // whichever kit is active.
    d.setSections ({ { rowPattern (BD, "xxxxxxxxxxxxxxxx") } });

    EXPECT_TRUE (hasNote (d.playAt (0.0), DecodedMidi::noteOn, 10, 36));
    EXPECT_TRUE (hasNote (d.playAt (d.nextBeat), DecodedMidi::noteOn, 10, 36));

    ASSERT_TRUE (hooks.activateProfile ("multi_channel").wasOk());
    EXPECT_TRUE (hasNote (d.playAt (d.nextBeat), DecodedMidi::noteOn, 1, 60)) << "the playing pattern is reloaded with the new kit";
    EXPECT_EQ (hooks.getActiveKitId(), "multi_channel");

    // A failed activation must leave the previous kit active.
    EXPECT_TRUE (hooks.activateProfile ("no_such_kit").failed());
    EXPECT_EQ (hooks.getActiveKitId(), "multi_channel");
}
