/*
 * Tests three note helpers: a queue that turns preview requests into MIDI when it is rendered, a
 * tracker of the notes held in the host's input, and a one-time capture of an incoming note. Most
 * cases drive a helper directly; two go through a whole processor in a BlockDriver to show that it
 * runs them with its own blocks. A pushed preview request produces no MIDI until the next render,
 * so the queue tests push first and then compare the decoded output.
 */
#include <gtest/gtest.h>

#include "core/HostMidiNoteActivity.h"
#include "core/NoteCapture.h"
#include "core/NotePreviewQueue.h"
#include "support/BlockDriver.h"

namespace
{
    // The status byte carries the channel counted from zero, so channel 10 gives 0x90 + 10 - 1 =
    // 0x99.
    DecodedMidi on (int channel, int note, int offset = 0)   { return { DecodedMidi::noteOn, offset, channel, note, 100, 0x90 + channel - 1 }; }
    DecodedMidi off (int channel, int note, int offset = 0)  { return { DecodedMidi::noteOff, offset, channel, note, 0, 0x80 + channel - 1 }; }

    // Each render fills a fresh buffer, so a result holds just that block's events, while the
    // queue keeps its sounding notes from one call to the next.
    struct QueueDriver
    {
        std::vector<DecodedMidi> render (int numSamples = 512)
        {
            juce::MidiBuffer midi;
            queue.render (midi, numSamples, 48000.0);
            return decodeMidi (midi);
        }

        NotePreviewQueue queue;
    };

    // Puts the messages at samples 0, 1, 2 and so on, which fixes their order within the block.
    juce::MidiBuffer bufferOf (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        int offset = 0;
        for (const auto& m : messages)
            buffer.addEvent (m, offset++);
        return buffer;
    }
}

// The note starts at sample 0 and lasts 5760 samples. Eleven blocks of 512 cover 5632 of them,
// which leaves 128, so the note-off falls at offset 128 of the twelfth block.
TEST (NotePreviewQueue, OneShotEndsInTheTwelfthBlockAtOffset128)
{
    QueueDriver d;
    EXPECT_EQ (NotePreviewQueue::oneShotLengthInSamples (48000.0), 5760);
    ASSERT_TRUE (d.queue.pushNotePreview (NotePreviewRequest::oneShot, 38, 10));

    EXPECT_EQ (d.render(), (std::vector<DecodedMidi> { on (10, 38) }));
    for (int block = 2; block <= 11; ++block)
        EXPECT_TRUE (d.render().empty()) << block;
    EXPECT_EQ (d.render(), (std::vector<DecodedMidi> { off (10, 38, 128) }));
}

TEST (NotePreviewQueue, SecondOneShotOfTheSameNoteCutsTheFirst)
{
    QueueDriver d;
    d.queue.pushNotePreview (NotePreviewRequest::oneShot, 38, 10);
    d.queue.pushNotePreview (NotePreviewRequest::oneShot, 38, 10);
    // Both requests land at sample 0, and the sounding note is ended before it starts again, so
    // every note-on keeps its own note-off. The first note's planned end is gone; the restarted
    // one ends at 5760 - 5000 = 760 in the next block.
    EXPECT_EQ (d.render (5000), (std::vector<DecodedMidi> { on (10, 38), off (10, 38), on (10, 38) }));
    EXPECT_EQ (d.render (5000), (std::vector<DecodedMidi> { off (10, 38, 760) }));
}

TEST (NotePreviewQueue, SixtyFifthRequestIsRefusedAndTheHeldGenerationStillStops)
{
    QueueDriver d;
    ASSERT_TRUE (d.queue.pushNotePreview (NotePreviewRequest::startHeld, 60, 1));
    d.render();

    // The render above emptied the ring, so these ringSize - 1 requests and the one after the loop
    // fill it exactly.
    for (int i = 1; i < NotePreviewQueue::ringSize; ++i)
        ASSERT_TRUE (d.queue.pushNotePreview (NotePreviewRequest::oneShot, i, 2));
    ASSERT_TRUE (d.queue.pushNotePreview (NotePreviewRequest::oneShot, 0, 2));
    // A full ring refuses even a stop, which would leave the held note sounding. requestHeldStop
    // still gets through because it does not depend on a free place in the ring.
    EXPECT_FALSE (d.queue.pushNotePreview (NotePreviewRequest::stopHeld, 60, 1));
    d.queue.requestHeldStop();

    const auto events = d.render();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front(), off (1, 60)) << "the held note ends first";
    EXPECT_TRUE (d.queue.pushNotePreview (NotePreviewRequest::oneShot, 1, 1)) << "room again after the render";
}

TEST (NotePreviewQueue, ThirtyThirdOneShotStealsVoiceZero)
{
    QueueDriver d;
    for (int note = 0; note < NotePreviewQueue::numVoices; ++note)
        d.queue.pushNotePreview (NotePreviewRequest::oneShot, note, 3);
    // Every voice is now busy with a note that began in this same block, so the next one-shot has
    // to take a voice over. The note it displaces must get its note-off first, or it would hang.
    d.render();

    d.queue.pushNotePreview (NotePreviewRequest::oneShot, 100, 3);
    EXPECT_EQ (d.render(), (std::vector<DecodedMidi> { off (3, 0), on (3, 100) }));
}

TEST (NotePreviewQueue, OneShotOnTheHeldNoteReTriggersIt)
{
    QueueDriver d;
    d.queue.pushNotePreview (NotePreviewRequest::startHeld, 42, 10);
    d.queue.pushNotePreview (NotePreviewRequest::oneShot, 42, 10);
    EXPECT_EQ (d.render(), (std::vector<DecodedMidi> { on (10, 42), off (10, 42), on (10, 42) }));

    // Twenty blocks of 512 make 10240 samples, well past the 5760 of a one-shot, so a timed
    // note-off would have shown up here.
    for (int block = 0; block < 20; ++block)
        EXPECT_TRUE (d.render().empty()) << "no voice was used, so nothing ends by itself";

    d.queue.pushNotePreview (NotePreviewRequest::stopHeld, 42, 10);
    EXPECT_EQ (d.render(), (std::vector<DecodedMidi> { off (10, 42) }));
}

TEST (NotePreviewQueue, ResetEndsTheHeldNoteAndDropsQueuedRequests)
{
    BlockDriver d;
    d.processor->notePreviewQueue.pushNotePreview (NotePreviewRequest::startHeld, 40, 10);
    EXPECT_EQ (d.stoppedBlock(), (std::vector<DecodedMidi> { on (10, 40) })) << "auditions play while stopped";

    // Still waiting in the queue when prepareToPlay resets it, so note 50 must never sound. Note
    // 40 was already sent to the output, so its note-off has to follow in the next block.
    d.processor->notePreviewQueue.pushNotePreview (NotePreviewRequest::oneShot, 50, 10);
    d.processor->prepareToPlay (d.sampleRate, d.blockSize);
    EXPECT_EQ (d.stoppedBlock(), (std::vector<DecodedMidi> { off (10, 40) }));
    EXPECT_TRUE (d.stoppedBlock().empty());
}

TEST (HostMidiNoteActivity, CountsHeldNotesPerChannel)
{
    HostMidiNoteActivity activity;
    // The cast picks the integer velocity overload; a plain int would be ambiguous between that
    // and the float one. Controller 123 is MIDI's all-notes-off, and on channel 1 it releases that
    // channel's notes alone.
    activity.update (bufferOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                 juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100),
                                 juce::MidiMessage::controllerEvent (1, 123, 0) }));

    auto snapshot = activity.getSnapshot();
    EXPECT_TRUE (snapshot.held[60]) << "channel 2 still holds it";
    EXPECT_EQ (snapshot.noteOnCount[60], 2);
    // The two note-ons bring the sequence to 2; the controller message does not advance it.
    EXPECT_EQ (snapshot.lastSequence, 2);
    EXPECT_EQ (snapshot.lastNote, 60);

    activity.update (bufferOf ({ juce::MidiMessage::noteOff (2, 60), juce::MidiMessage::noteOff (3, 61),
                                 juce::MidiMessage::noteOn (4, 62, (juce::uint8) 0) }));
    snapshot = activity.getSnapshot();
    EXPECT_FALSE (snapshot.held[60]);
    EXPECT_FALSE (snapshot.held[61]) << "a note-off without a note-on changes nothing";
    EXPECT_EQ (snapshot.noteOnCount[62], 0) << "velocity 0 is a note-off";

    activity.update (bufferOf ({ juce::MidiMessage::noteOn (5, 70, (juce::uint8) 1) }));
    activity.reset();
    snapshot = activity.getSnapshot();
    EXPECT_FALSE (snapshot.held[70]);
    EXPECT_EQ (snapshot.noteOnCount[70], 1) << "reset keeps the counts";
    EXPECT_EQ (snapshot.lastNote, 70);
}

TEST (HostMidiNoteActivity, IgnoresShortAndSystemMessages)
{
    HostMidiNoteActivity activity;
    juce::MidiBuffer buffer;
    const juce::uint8 shortNote[] { 0x90, 60 };
    // Carries the bytes of a note-on for note 60 inside a system exclusive message, so code that
    // looked for status bytes anywhere in the data would count it. The two-byte event above has no
    // velocity byte.
    const juce::uint8 sysex[] { 0xf0, 0x90, 60, 100, 0xf7 };
    buffer.addEvent (shortNote, 2, 0);
    buffer.addEvent (sysex, 5, 1);
    activity.update (buffer);
    EXPECT_EQ (activity.getSnapshot().lastNote, -1);
    EXPECT_EQ (activity.getSnapshot().noteOnCount[60], 0);
}

TEST (NoteCapture, ArmedCaptureTakesTheFirstRealNoteOn)
{
    NoteCapture capture;
    const auto token = capture.begin();
    EXPECT_NE (token, 0u);
    EXPECT_FALSE (capture.poll (token).has_value()) << "still waiting";

    // Note 50 comes first but has velocity 0, which makes it a note-off, so it must not end the
    // wait.
    capture.captureFrom (bufferOf ({ juce::MidiMessage::noteOn (1, 50, (juce::uint8) 0),
                                     juce::MidiMessage::noteOn (1, 38, (juce::uint8) 90),
                                     juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90) }));
    EXPECT_EQ (capture.getWord() & 0xff, 40u);

    const auto newer = capture.begin();
    EXPECT_NE (newer, token);
    EXPECT_FALSE (capture.poll (token).has_value()) << "a newer begin retires the old token";

    // The note is already captured when the old token is cancelled, so a cancel that ignored its
    // token would lose the result.
    capture.captureFrom (bufferOf ({ juce::MidiMessage::noteOn (3, 45, (juce::uint8) 127) }));
    capture.cancel (token);
    EXPECT_EQ (capture.poll (newer), 45) << "cancelling an old token leaves the new one";
    EXPECT_FALSE (capture.poll (newer).has_value()) << "taken once";
}

TEST (NoteCapture, ProcessorCapturesFromItsInput)
{
    BlockDriver d;
    const auto token = d.processor->noteCapture.begin();
    d.playAt (0.0, bufferOf ({ juce::MidiMessage::noteOn (10, 44, (juce::uint8) 80) }));
    EXPECT_EQ (d.processor->noteCapture.poll (token), 44);

    d.processor->noteCapture.cancel (token);
    d.playAt (d.nextBeat, bufferOf ({ juce::MidiMessage::noteOn (10, 45, (juce::uint8) 80) }));
    EXPECT_EQ (d.processor->noteCapture.getWord() & 0xff, 0u) << "idle words take nothing";
}
