/*
 * Runs the processor block by block through BlockDriver and compares the MIDI it sends, event by
 * event, with what a pattern should give. A test sets up sections, then picks a section step, then
 * plays; the driver keeps the next beat, and the processor's transport and playhead records show
 * the position reached. The default driver plays 6000-sample blocks at 48 kHz and 120 BPM, so a
 * block is a quarter beat and a beat 24000 samples. Offsets from playBlocks count from the start
 * of that run, not of each block. The later tests count allocations inside processBlock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <cmath>
#include <map>

#include "support/AllocationCounter.h"
#include "support/BlockDriver.h"

namespace
{
    constexpr int kick = 36, snare = 38, drumChannel = 10;

    // Velocity 110 is what a plain "x" step sends. The status byte carries the channel from zero:
    // channel 10 gives 0x90 + 9 = 0x99.
    DecodedMidi on (int note, int offset, int velocity = 110)
    {
        return { DecodedMidi::noteOn, offset, drumChannel, note, velocity, 0x90 + drumChannel - 1 };
    }

    DecodedMidi off (int note, int offset)
    {
        return { DecodedMidi::noteOff, offset, drumChannel, note, 0, 0x80 + drumChannel - 1 };
    }

    // Sixteen steps make four beats, so the hits at steps 0, 4, 8 and 12 fall on beats 0 to 3.
    const auto everyBeat = rowPattern (BD, "x...x...x...x...");

    struct BlockPosition
    {
        // The host beat the block began at, kept because the snapshot gives positions relative to
        // the section.
        double beat;
        PlayheadSnapshot position;
    };

    /** The play-position record after each of count blocks, with the beat each block began. */
    std::vector<BlockPosition> positionsOver (BlockDriver& d, int count)
    {
        std::vector<BlockPosition> positions;

        for (int i = 0; i < count; ++i)
        {
            // Read before playing, since playing the block moves nextBeat on.
            const double beat = d.nextBeat;
            d.playAt (beat);
            // Without a record an empty snapshot is stored, so the list has exactly one entry per
            // block.
            positions.push_back ({ beat, d.processor->playheadRecord.read().value_or (PlayheadSnapshot {}) });
        }

        return positions;
    }

    // Finds the block that began at this beat, within a tiny tolerance for beats that were added
    // up. When there is none the test fails, and -2 is returned because it is neither a section
    // index nor the -1 that means no section plays.
    int sectionAt (const std::vector<BlockPosition>& positions, double beat)
    {
        for (const auto& p : positions)
            if (std::abs (p.beat - beat) < 1.0e-9)
                return p.position.section;

        ADD_FAILURE() << "no block at beat " << beat;
        return -2;
    }
}

TEST (ProcessorPlayback, StoppedTransportEndsSoundingNotesAtTheFirstStoppedBlock)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });

    // Two blocks cover half a beat, so only the kick of beat 0 sounds and is still held when the
    // transport stops.
    EXPECT_EQ (d.playBlocks (2), (std::vector<DecodedMidi> { on (kick, 0) }));
    EXPECT_EQ (d.stoppedBlock(), (std::vector<DecodedMidi> { off (kick, 0) }));
    // The note has already been ended, so a second stopped block must not send its note-off again.
    EXPECT_TRUE (d.stoppedBlock().empty());
    EXPECT_FALSE (d.processor->playing.load());
    EXPECT_FALSE (d.processor->transportRecord.read()->playing);
    EXPECT_EQ (d.processor->playheadRecord.read()->section, -1);
}

TEST (ProcessorPlayback, NoPositionEndsNotesAndKeepsThePlayState)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    d.playBlocks (2);

    // A block without a position ends held notes as a stop would, but must not be taken for one.
    EXPECT_EQ (d.blockWithoutPosition(), (std::vector<DecodedMidi> { off (kick, 0) }));
    EXPECT_TRUE (d.processor->playing.load()) << "no position says nothing about the transport";
    EXPECT_EQ (d.processor->sequencer.playingSection.load(), -1);
}

TEST (ProcessorPlayback, LoopBackEndsHeldNotesBeforeTheNewOnes)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    d.playBlocks (6);   // beats 0 .. 1.5, the kick of beat 1 sounds

    // The note-off must come first: both events share an offset and a note number, and the other
    // order would cut the new kick short.
    EXPECT_EQ (d.playAt (0.0), (std::vector<DecodedMidi> { off (kick, 0), on (kick, 0) }));
}

TEST (ProcessorPlayback, ALoopEndInsideABlockEndsHeldNotesThereBeforeTheLoopStartsNotes)
{
    // At 9000 samples a block is 0.375 beat, so ten blocks end at beat 3.75. The snare's step 14
    // is beat 3.5, and both notes are still held there.
    BlockDriver d (48000.0, 9000);
    auto kickAndSnare = everyBeat;
    kickAndSnare.instruments[SN] = "..............x.";
    d.setSections ({ { kickAndSnare } });
    d.playBlocks (10);   // beats 0 .. 3.75: the kick of beat 3 and the snare of beat 3.5 sound

    // a host running the plug-in ahead: the block reaches half a sixteenth past the loop end
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (d.bpm);
    info.setPpqPosition (3.75);
    info.setIsLooping (true);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 4.0 });
    d.playHead.position = info;

    // The loop end is 0.25 beat into the block, at sample 6000. Held notes end there, before the
    // loop start's kick; the remaining 3000 samples play beats 0 to 0.125, which is where the next
    // block begins.
    EXPECT_EQ (d.runBlock(), (std::vector<DecodedMidi> { off (kick, 6000), off (snare, 6000), on (kick, 6000) }));
    EXPECT_TRUE (d.playAt (0.125).empty()) << "the next block continues the loop's pass";
}

TEST (ProcessorPlayback, ReTriggerIsNoteOffThenNoteOnAtTheSameOffset)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    const auto beat = (int) std::lround (d.sampleRate * 60.0 / d.bpm);

    // Nine blocks cover beats 0 to 2.25, so the kicks fall on samples 0, 24000 and 48000 of the
    // run. The last one is still held at the end and has no note-off.
    EXPECT_EQ (d.playBlocks (9), (std::vector<DecodedMidi> {
        on (kick, 0), off (kick, beat), on (kick, beat), off (kick, 2 * beat), on (kick, 2 * beat) }));
}

TEST (ProcessorPlayback, FailedChanceEndsThePreviousNoteWithoutANewOne)
{
    BlockDriver d;
    auto chance = everyBeat;
    // One chance per step in percent. Step 4, the kick on beat 1, gets 0 and can never play; the
    // others always do.
    chance.probabilities[BD] = std::vector<int> (16, 100);
    chance.probabilities[BD][4] = 0;
    d.setSections ({ { chance } });
    const auto beat = (int) std::lround (d.sampleRate * 60.0 / d.bpm);

    // The step that fails still ends the kick of beat 0, so beat 2 has nothing left to end and
    // sends only its note-on.
    EXPECT_EQ (d.playBlocks (9), (std::vector<DecodedMidi> { on (kick, 0), off (kick, beat), on (kick, 2 * beat) }));
}

TEST (ProcessorPlayback, DuplicateNotesMergeToTheHigherVelocity)
{
    BlockDriver d;
    auto both = rowPattern (BD, "x...............");
    both.instruments[SN] = "a...............";
    d.setSections ({ { both } });
    // Puts the snare row on the kick's note and channel, so both rows ask for the same note at the
    // same sample. One note-on may go out, with the accent's 127 instead of the plain step's 110.
    ASSERT_TRUE (d.processor->setNoteOverride (SN, kick, drumChannel));

    EXPECT_EQ (d.playAt (0.0), (std::vector<DecodedMidi> { on (kick, 0, 127) }));
}

TEST (ProcessorPlayback, MuteEndsTheRowsNoteAndSilencesItUntilUnmuted)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    d.playBlocks (2);

    d.setParameter ("muteBD", 1.0f);
    // The held kick ends at the first block after the mute, without waiting for the next step.
    EXPECT_EQ (d.playBlocks (1), (std::vector<DecodedMidi> { off (kick, 0) }));
    EXPECT_TRUE (d.playBlocks (8).empty()) << "beats 0.75 .. 2.75 while muted";

    d.setParameter ("muteBD", 0.0f);
    // This run starts at beat 2.75, so beat 3 is 0.25 beat or 6000 samples in, the first sample of
    // its second block.
    EXPECT_EQ (d.playBlocks (2), (std::vector<DecodedMidi> { on (kick, 6000) })) << "beat 3";
}

TEST (ProcessorPlayback, SpeedValueRoundsHalfAwayFromZero)
{
    struct Case { float speed; double multiplier; };
    // The rounded value picks one of five multipliers: 2.4 gives index 2 and 1.0, 2.5 gives index
    // 3 and 1.5. 4.6 rounds past the last index and stays at 2.0, while negative and non-finite
    // values, positive infinity included, fall to the first, 0.5.
    const Case cases[] = {
        { 2.4f, 1.0 }, { 2.5f, 1.5 }, { 4.6f, 2.0 }, { 0.0f, 0.5 }, { -3.0f, 0.5 }, { NAN, 0.5 }, { INFINITY, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        BlockDriver d;
        // Written straight to the raw value, so that fractions, NAN and infinity reach the
        // processor without the parameter normalising them first.
        d.processor->parameters.getRawParameterValue ("speed")->store (c.speed);
        d.playAt (3.0);
        const auto transport = d.processor->transportRecord.read();
        ASSERT_TRUE (transport.has_value());
        // 120 BPM is 2 beats a second. With speed 2.5 the multiplier 1.5 gives 3.0 beats a second,
        // and host beat 3 becomes scaled beat 4.5.
        EXPECT_DOUBLE_EQ (transport->beatsPerSecond, c.multiplier * 2.0);
        EXPECT_DOUBLE_EQ (transport->scaledBeat, c.multiplier * 3.0);
    }
}

TEST (ProcessorPlayback, SpeedStretchesThePatternInHostBeats)
{
    // a kick on grid beat 2 of the bar: host beat 4 at 1/8, host beat 1 at 1/32
    struct Case { float speed; int blocksToKick; };
    // Step 8 is grid beat 2. At multiplier 0.5 that is host beat 4, after 16 quarter-beat blocks;
    // at 2.0 it is host beat 1, after 4. The hit then opens the following block at offset 0.
    for (const auto& c : { Case { 0.0f, 16 }, Case { 4.0f, 4 } })
    {
        BlockDriver d;
        d.setSections ({ { rowPattern (SN, "........x.......") } });
        d.setParameter ("speed", c.speed);
        EXPECT_TRUE (d.playBlocks (c.blocksToKick).empty()) << c.speed;
        EXPECT_EQ (d.playBlocks (1), (std::vector<DecodedMidi> { on (snare, 0) })) << c.speed;
    }
}

TEST (ProcessorPlayback, HostTempoThatCannotBeMeantKeepsTheLastGoodOne)
{
    BlockDriver d;
    // The valid 90 comes first, so each later value has a good tempo to fall back on.
    for (double bpm : { 90.0, 0.0, -5.0, (double) NAN, (double) INFINITY })
    {
        d.bpm = bpm;
        d.playAt (1.0);
    }

    // 90 BPM is 1.5 beats a second; a zero, negative or non-finite tempo must not have replaced
    // it.
    EXPECT_DOUBLE_EQ (d.processor->transportRecord.read()->beatsPerSecond, 90.0 / 60.0);
}

TEST (ProcessorPlayback, NonFiniteBeatOrSampleRateRendersNothing)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    d.playBlocks (1);

    // A position that is not a number still ends the held kick, and the published beat reads 0 so
    // that no reader is handed a NaN.
    EXPECT_EQ (d.playAt (NAN), (std::vector<DecodedMidi> { off (kick, 0) }));
    EXPECT_EQ (d.processor->scaledBeat.load(), 0.0);

    // Without a sample rate beats cannot be turned into sample offsets, so the block stays empty
    // even at a valid beat.
    d.processor->setRateAndBufferSizeDetails (0.0, d.blockSize);
    EXPECT_TRUE (d.playAt (0.0).empty());
}

TEST (ProcessorPlayback, OutputsAreSilentAndIncomingMidiPassesThrough)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });

    // The buffer starts out loud, so silence afterwards can only come from the processor clearing
    // it.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (d.audio.getWritePointer (ch), 0.5f, d.blockSize);

    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 17);
    incoming.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 30);

    const auto events = d.playAt (0.0, incoming);
    EXPECT_EQ (d.audio.getMagnitude (0, d.blockSize), 0.0f);

    // Incoming and generated events come out merged in order of offset: the kick at 0, the note at
    // 17, the controller at 30.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0], on (kick, 0));
    EXPECT_EQ (events[1], (DecodedMidi { DecodedMidi::noteOn, 17, 1, 60, 90, 0x90 }));
    // A controller message has status 0xb0 plus the channel from zero, so channel 2 gives 0xb1.
    EXPECT_EQ (events[2].status, 0xb1);
    EXPECT_EQ (events[2].offset, 30);
    EXPECT_EQ (d.processor->midiActivity.getSnapshot().lastNote, 60);
}

/** Plays count blocks the way many hosts place them: each block's ppq derived from its
    first sample through seconds. Offsets of the events are made absolute in samples. */
static std::vector<DecodedMidi> playFromSampleCount (BlockDriver& d, int64_t count)
{
    std::vector<DecodedMidi> all;

    for (int64_t block = 0; block < count; ++block)
    {
        // Worked out from the block index rather than added up, so rounding errors do not
        // accumulate; a block's beat can still land a hair on either side of a step, where one
        // could be skipped or played twice.
        const int64_t firstSample = block * d.blockSize;
        for (auto event : d.playAt ((double) firstSample / d.sampleRate * d.bpm / 60.0))
        {
            // Makes offsets comparable across blocks; the runs used here stay well inside the
            // range of int.
            event.offset += (int) firstSample;
            all.push_back (event);
        }
    }

    return all;
}

TEST (ProcessorPlayback, EveryStepPlaysOnceWhateverTheBlockGrid)
{
    Kadro::PatternData dense;
    dense.name = "Dense";
    dense.section = "Tests";
    // Every row hits on every step, so a step lost or doubled shows up in any row.
    for (int row = 0; row < numInstrumentRows; ++row)
        dense.instruments[row] = "xxxxxxxxxxxxxxxx";

    for (double rate : { 44100.0, 48000.0 })
        for (double bpm : { 100.0, 125.0, 140.0, 150.0, 160.0, 174.0 })
            for (int blockSize : { 64, 128, 500, 512 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << bpm << " BPM, " << blockSize << " samples");
                BlockDriver d (rate, blockSize);
                d.bpm = bpm;
                d.setSections ({ { dense } });

                // about 24 beats, ending well between two steps
                const double samplesPerBeat = rate * 60.0 / bpm;
                // Whole blocks, so the run ends slightly after beat 24.1 but before the step at
                // 24.25. That makes 97 steps, 0 to 96: the end is about 96.4 steps in, rounded up.
                const auto blocks = (int64_t) std::ceil (24.1 * samplesPerBeat / blockSize);
                const double endBeat = (double) (blocks * blockSize) / samplesPerBeat;
                const auto expectedSteps = (size_t) std::ceil (endBeat * 4.0);

                std::map<int, std::vector<int>> onsByNote;
                for (const auto& event : playFromSampleCount (d, blocks))
                    if (event.kind == DecodedMidi::noteOn)
                        onsByNote[event.note].push_back (event.offset);

                // Each row must have a note of its own, or two rows would share one list and the
                // counts below would mean nothing.
                ASSERT_EQ (onsByNote.size(), (size_t) numInstrumentRows);
                for (const auto& [note, offsets] : onsByNote)
                {
                    EXPECT_EQ (offsets.size(), expectedSteps) << "note " << note;
                    // Looks for two neighbouring hits closer than a step. At 48 kHz and 150 BPM a
                    // step is 4800 samples, so anything under 4799 counts as a double.
                    const auto closest = std::adjacent_find (offsets.begin(), offsets.end(), [&] (int a, int b)
                    {
                        return b - a < (int) std::floor (samplesPerBeat / 4.0) - 1;   // a step, less a sample of rounding
                    });
                    // The message is only built when the check fails, so the end iterator is not
                    // dereferenced on success.
                    EXPECT_TRUE (closest == offsets.end()) << "note " << note << " twice at sample " << *closest;
                }
            }
}

TEST (ProcessorPlayback, ChainedPatternStartsAtItsOwnDownbeatInsideABlock)
{
    const auto kickBar = rowPattern (BD, "x...............");
    const auto snareBar = rowPattern (SN, "x...............");

    struct Case { double rate, bpm; int blockSize; };
    // Rates, tempos and block sizes chosen as pairs where bar lines can fall inside a block. At 48
    // kHz and 120 BPM a bar is 96000 samples or 187.5 blocks of 512, so the second bar starts at
    // sample 256 of its block.
    for (const auto c : { Case { 44100.0, 128.0, 512 }, Case { 48000.0, 120.0, 512 }, Case { 48000.0, 97.0, 64 },
                          Case { 44100.0, 174.0, 1024 }, Case { 96000.0, 133.0, 480 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.bpm << " BPM, " << c.blockSize << " samples");
        BlockDriver d (c.rate, c.blockSize);
        d.bpm = c.bpm;
        d.setSections ({ { kickBar, snareBar } });
        d.setSectionStep (0);

        const double samplesPerBar = 4.0 * c.rate * 60.0 / c.bpm;
        const int bars = 16;
        // Stopping about half a bar early takes in the downbeats of bars 0 to 15 and keeps that of
        // bar 16 out.
        const auto blocks = (int64_t) std::ceil ((bars - 0.5) * samplesPerBar / c.blockSize);

        std::vector<DecodedMidi> ons;
        for (const auto& event : playFromSampleCount (d, blocks))
            if (event.kind == DecodedMidi::noteOn)
                ons.push_back (event);

        // Fatal, because the loop below indexes one hit per bar.
        ASSERT_EQ (ons.size(), (size_t) bars);
        for (int bar = 0; bar < bars; ++bar)
        {
            EXPECT_EQ (ons[(size_t) bar].note, bar % 2 == 0 ? kick : snare) << "bar " << bar;
            EXPECT_NEAR (ons[(size_t) bar].offset, bar * samplesPerBar, 1.0) << "bar " << bar;
        }
    }
}

TEST (ProcessorPlayback, DefaultInstancePlaysNothing)
{
    BlockDriver d;
    // No sections are set, and 64 blocks cover 16 beats, so whatever a new processor holds stays
    // silent for four bars of 4 beats.
    EXPECT_TRUE (d.playBlocks (64).empty());
}

//==============================================================================
// Sections

TEST (ProcessorSections, AutoAdvanceFollowsTheHostPosition)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { rowPattern (SN, "x...x...x...x...") } });
    // With two sections, steps 0 and 1 pick one of them and the step after the last is
    // auto-advance.
    d.setSectionStep (2);
    ASSERT_TRUE (d.processor->isAutoAdvance());

    const auto positions = positionsOver (d, 48);   // beats 0 .. 12
    // Each section lasts 4 beats and the song wraps after the second, so beats 8 to 12 are back in
    // section 0.
    for (const auto& p : positions)
        EXPECT_EQ (p.position.section, p.beat < 4.0 ? 0 : (p.beat < 8.0 ? 1 : 0)) << p.beat;

    d.nextBeat = 4.0;
    // In auto-advance a jump back to beat 4 lands in section 1. The last event is compared because
    // the note-off of a held note may come before it.
    EXPECT_EQ (d.playAt (4.0).back(), on (snare, 0));
}

TEST (ProcessorSections, QueuedSectionStartsAtTheEndOfThePass)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { rowPattern (SN, "x...x...x...x...") } });
    d.setSectionStep (0);

    auto before = positionsOver (d, 10);   // beats 0 .. 2.5
    // Returns false when the section is queued; in auto-advance, where nothing is queued, the same
    // call returns true.
    EXPECT_FALSE (d.processor->queueSection (1));
    auto after = positionsOver (d, 22);    // beats 2.5 .. 8

    EXPECT_EQ (sectionAt (after, 2.5), 0);
    EXPECT_EQ (sectionAt (after, 3.75), 0);
    // The pass that began at beat 0 ends at beat 4, so the section queued at 2.5 waits for that
    // bar line.
    EXPECT_EQ (sectionAt (after, 4.0), 1);
    EXPECT_EQ (sectionAt (after, 7.75), 1) << "the queued section then loops";
}

TEST (ProcessorSections, ParameterMoveSwitchesAtOnceFromTheSectionsStart)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { rowPattern (SN, "x...x...x...x...") } });
    d.setSectionStep (0);
    positionsOver (d, 10);   // beats 0 .. 2.5

    d.setSectionStep (1);
    // The switch does not wait for the bar line. The new section counts from this block, so its
    // beat is 0 while the host is at 2.5.
    const auto events = d.playAt (2.5);
    const auto position = d.processor->playheadRecord.read();
    ASSERT_TRUE (position.has_value());
    EXPECT_EQ (position->section, 1);
    EXPECT_DOUBLE_EQ (position->beatInSection, 0.0);
    // the grid runs on the host position: beat 2.5 is a rest of the new pattern
    EXPECT_EQ (events, (std::vector<DecodedMidi> { off (kick, 0) }));
}

TEST (ProcessorSections, RepeatCountsSetTheSectionLength)
{
    BlockDriver d;
    // The second pattern repeats 3 times and the section twice: (4 + 3 * 4) * 2 = 32 beats.
    d.setSections ({ { everyBeat, rowPattern (SN, "x...x...x...x...", 3) } }, 2);
    d.setSectionStep (0);

    const auto positions = positionsOver (d, 4 * 36);   // beats 0 .. 36
    for (const auto& p : positions)
    {
        // The position within one run through the chain. Beat 37, say, is beat 5 of the section
        // and, being past 4, in the second pattern, whose 12 beats include its repeats.
        const double inPass = std::fmod (std::fmod (p.beat, 32.0), 16.0);
        EXPECT_DOUBLE_EQ (p.position.sectionLengthBeats, 32.0) << p.beat;
        EXPECT_DOUBLE_EQ (p.position.beatInSection, std::fmod (p.beat, 32.0)) << p.beat;
        EXPECT_EQ (p.position.pattern, inPass < 4.0 ? 0 : 1) << p.beat;
        EXPECT_DOUBLE_EQ (p.position.patternLengthBeats, inPass < 4.0 ? 4.0 : 12.0) << p.beat;
    }
}

TEST (ProcessorSections, HostJumpRestartsOnTheParametersSection)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { rowPattern (SN, "x...x...x...x...") } });
    d.setSectionStep (0);
    positionsOver (d, 4);
    // Queueing changes what plays but not the parameter, which still says section 0 when the jump
    // comes.
    d.processor->queueSection (1);
    positionsOver (d, 36);   // beats 1 .. 10; section 1 from beat 4
    ASSERT_EQ (d.processor->playheadRecord.read()->section, 1);

    // A jump from beat 10 back to 3 drops the section that was queued and starts the parameter's
    // section anew at the beat jumped to.
    d.playAt (3.0);
    const auto position = d.processor->playheadRecord.read();
    EXPECT_EQ (position->section, 0);
    EXPECT_DOUBLE_EQ (position->beatInSection, 0.0);
    EXPECT_DOUBLE_EQ (d.processor->sequencer.sectionStartBeat, 3.0);
}

TEST (ProcessorSections, AShortBlockAfterALongOneGoesOnWithTheChain)
{
    // Hosts vary their block sizes (a cycle cut in two, a short tail): a 16-sample block after
    // one of 8192 continues the song, and the chain's second pattern plays on.
    BlockDriver d (48000.0, 8192);
    d.setSections ({ { rowPattern (BD, "x...x...x...x..."), rowPattern (SN, "x.x.x.x.x.x.x.x.") } });
    d.setSectionStep (0);

    std::vector<std::pair<int, double>> heard;   // note, beat
    int64_t sample = 0;
    // Plays one block of the given size at the running sample count. The last argument of setSize
    // keeps the existing storage when the buffer shrinks.
    const auto play = [&] (int samples)
    {
        d.audio.setSize (2, samples, false, false, true);
        for (const auto& event : d.playAt ((double) sample / 24000.0))
            if (event.kind == DecodedMidi::noteOn)
                heard.push_back ({ event.note, (double) (sample + event.offset) / 24000.0 });
        sample += samples;
    };

    // Fifteen blocks reach sample 122880, a little past beat 5 and so inside the second pattern,
    // before the short block comes.
    while (sample < 5 * 24000)
        play (8192);
    play (16);
    // Ends at sample 188432, about beat 7.85, so the chain does not wrap to its first pattern
    // again.
    while (sample < 8 * 24000 - 8192)
        play (8192);

    std::vector<std::pair<int, double>> expected;
    for (int beat = 0; beat < 4; ++beat)
        expected.push_back ({ kick, beat });
    // The second pattern hits every half beat, from 4 to 7.5 here: eight snares after four kicks.
    // A restart caused by the short block would bring kicks back in.
    for (double beat = 4.0; beat < (double) sample / 24000.0; beat += 0.5)
        expected.push_back ({ snare, beat });

    ASSERT_EQ (heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ (heard[i].first, expected[i].first) << "note " << i;
        EXPECT_NEAR (heard[i].second, expected[i].second, 1.0 / 24000.0) << "note " << i;
    }
}

TEST (ProcessorSections, AReloadRequestLoadsThePlayingPatternAgainInPlace)
{
    BlockDriver d;
    d.setSections ({ { everyBeat } });
    d.playBlocks (2);

    d.setSections ({ { rowPattern (SN, "x...x...x...x...") } });
    // Beats 0.5 to 1 hold no step of either pattern; the next two blocks show that the kick
    // pattern still plays at beat 1.
    EXPECT_TRUE (d.playBlocks (2).empty());
    EXPECT_EQ (d.playBlocks (2), (std::vector<DecodedMidi> { off (kick, 0), on (kick, 0) }))
        << "the playback engine keeps its copy until told";

    // The reload keeps the position. This run starts at beat 1.5, so the held kick ends at once
    // and the snare comes at beat 2, 12000 samples in.
    d.processor->requestPatternReload();
    EXPECT_EQ (d.playBlocks (4), (std::vector<DecodedMidi> { off (kick, 0), on (snare, 12000) })) << "beat 2";
}

TEST (ProcessorSections, SectionWithoutPatternsPlaysTheLivePattern)
{
    BlockDriver d;
    // One section with an empty pattern list, which makes the processor play the pattern loaded
    // into the pattern engine below.
    d.setSections ({ {} });
    ASSERT_EQ (d.processor->patternEngine.getSectionPatternCount (0), 0);
    d.processor->patternEngine.loadPattern (everyBeat);

    EXPECT_EQ (d.playAt (0.0), (std::vector<DecodedMidi> { on (kick, 0) }));
    // Section -1 only says that no section is the source; the transport still counts as playing.
    EXPECT_EQ (d.processor->playheadRecord.read()->section, -1);
    EXPECT_TRUE (d.processor->transportRecord.read()->playing);
}

TEST (ProcessorSections, HugeBlocksCatchUpWithoutWalkingEverySection)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { rowPattern (SN, "x...x...x...x...") } });
    d.setSectionStep (0);
    d.playAt (0.0);
    d.processor->setSectionPlaybackMode (1);
    d.setSectionStep (0);   // back to loop-by-cursor with advance set by the request

    // Sections are 4 beats long, so stepping through them one by one would take hundreds of
    // millions of steps in each block and the test would hang.
    d.bpm = 1.0e12;         // each block spans about 10^9 beats
    for (int i = 0; i < 4; ++i)
        d.playAt (d.nextBeat);

    const auto position = d.processor->playheadRecord.read();
    ASSERT_TRUE (position.has_value());
    // Which section comes out does not matter here, only that a valid one plays.
    EXPECT_GE (position->section, 0);
}

TEST (ProcessorSections, PlaybackModeMovesTheSectionParameter)
{
    BlockDriver d;
    d.setSections ({ { everyBeat }, { everyBeat }, { everyBeat } });

    d.processor->setSectionPlaybackMode (1);
    // Three sections take indices 0 to 2, so auto-advance is index 3.
    EXPECT_EQ (d.processor->sectionParameter->getIndex(), 3);
    EXPECT_TRUE (d.processor->isAutoAdvance());
    EXPECT_TRUE (d.processor->queueSection (1)) << "nothing is queued in auto-advance";
    EXPECT_EQ (d.processor->sequencer.queuedSection.load(), -1);
    EXPECT_EQ (d.processor->patternEngine.getSectionPlaybackMode(), 1);

    d.processor->setSectionPlaybackMode (0);
    EXPECT_EQ (d.processor->sectionParameter->getIndex(), 0) << "nothing plays: section 0";

    d.setSectionStep (2);
    d.playAt (0.0);
    // Leaving auto-advance or confirming loop mode while something plays settles on the playing
    // section, here 2, rather than on section 0.
    d.processor->setSectionPlaybackMode (0);
    EXPECT_EQ (d.processor->sectionParameter->getIndex(), 2);
}

//==============================================================================

TEST (ProcessorPlayback, SteadyPlayingBlocksAllocateNothing)
{
    // The count depends on a hook that sanitizer builds lack; without it the test would prove
    // nothing.
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    for (int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        BlockDriver d (48000.0, blockSize);
        auto busy = rowPattern (BD, "x.x.[xxx].x3..x.x.x.x.x.x.x.x.x.");
        busy.instruments[SN] = "..x...a...x...a...x...a...x...a.";
        busy.instruments[4] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
        d.setSections ({ { busy } });
        // These three are turned up so that their code runs inside the counted blocks as well.
        d.setParameter ("humanize", 1.0f);
        d.setParameter ("drift", 1.0f);
        d.setParameter ("chaos", 1.0f);
        d.playBlocks (8);   // loads the pattern

        long allocations = 0;
        for (int i = 0; i < 200; ++i)
        {
            // The block is set up by hand so that the driver's own bookkeeping stays out of the
            // count.
            const double beat = d.nextBeat;
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (d.bpm);
            info.setPpqPosition (beat);
            d.playHead.position = info;
            d.nextBeat = beat + d.beatsPerBlock();
            // Emptied before counting starts; JUCE keeps the buffer's storage on clear, so the
            // processor writes into memory it already has.
            d.midi.clear();

            ScopedAllocationCount count;
            d.processor->processBlock (d.audio, d.midi);
            allocations += count.count();
        }

        EXPECT_EQ (allocations, 0);
    }
}

namespace
{
    /** Plays count blocks from where the driver stands, counting only what processBlock
        allocates (the driver's own bookkeeping stays outside the count). Reports the loads
        of a new section or pattern through loads. */
    long allocationsOver (BlockDriver& d, int count, int* loads = nullptr)
    {
        long allocations = 0;

        for (int i = 0; i < count; ++i)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (d.bpm);
            info.setPpqPosition (d.nextBeat);
            d.playHead.position = info;
            d.nextBeat += d.beatsPerBlock();
            d.midi.clear();

            // Read before the block and compared after it: a changed section or pattern means that
            // this block loaded something. A block counts once even if both changed.
            const int section = d.processor->sequencer.playingSection.load();
            const int pattern = d.processor->sequencer.playingPattern.load();

            ScopedAllocationCount counted;
            d.processor->processBlock (d.audio, d.midi);
            allocations += counted.count();

            if (loads != nullptr && (section != d.processor->sequencer.playingSection.load()
                                     || pattern != d.processor->sequencer.playingPattern.load()))
                ++*loads;
        }

        return allocations;
    }

    // Like on(), for kits and overrides that leave the drum channel: channel 5 gives status 0x94.
    DecodedMidi onAt (int channel, int note, int offset, int velocity = 110)
    {
        return { DecodedMidi::noteOn, offset, channel, note, velocity, 0x90 + channel - 1 };
    }
}

TEST (ProcessorPlayback, PatternAndSectionLoadsAllocateNothing)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    for (int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        // a chain of two patterns, one naming its notes, then a section of its own
        auto layered = rowPattern (SN, "x.x.x.x.x.x.x.x.");
        // Two named notes for the snare row, so loading this pattern also has to resolve a layer.
        layered.note_layers[SN] = { 38, 40 };
        BlockDriver d (48000.0, blockSize);
        d.setSections ({ { everyBeat, layered }, { rowPattern (CH, "xxxxxxxxxxxxxxxx") } });
        d.setSectionStep (2);

        // The block count is scaled by the block size, so both sizes cover the same 1024000
        // samples.
        int loads = 0;
        // about 21 beats: every pattern loads at least once, some twice
        EXPECT_EQ (allocationsOver (d, 2000 * 512 / blockSize, &loads), 0);
        // Zero allocations only mean something if loads took place inside the counted blocks.
        EXPECT_GE (loads, 4);
    }
}

TEST (ProcessorPlayback, ReloadsAndKitEditsWhilePlayingAllocateNothing)
{
    if (! ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    BlockDriver d (48000.0, 512);
    d.setSections ({ { everyBeat, rowPattern (SN, "x.x.x.x.x.x.x.x.") } });
    // Gets the first load over with; its allocations are deliberately ignored.
    allocationsOver (d, 8);

    const std::vector<std::pair<const char*, std::function<void (KadroAudioProcessor&)>>> edits {
        { "reload", [] (KadroAudioProcessor& p) { p.requestPatternReload(); } },
        { "variant", [] (KadroAudioProcessor& p) { p.patternEngine.selectRowNote (BD, 35); } },
        { "channel", [] (KadroAudioProcessor& p) { p.patternEngine.setRowChannel (BD, 3); } },
        { "octave", [] (KadroAudioProcessor& p) { p.patternEngine.setOctaveOffset (1); } },
        { "override", [] (KadroAudioProcessor& p) { p.setNoteOverride (SN, 40, 5); } },
        { "kit", [] (KadroAudioProcessor& p) { p.activateDeviceProfile ("multi_channel"); p.requestPatternReload(); } },
    };

    // The edits pile up on one driver. Each edit runs outside the count and may allocate; only the
    // blocks after it must not.
    for (const auto& [name, edit] : edits)
    {
        SCOPED_TRACE (name);
        edit (*d.processor);
        // 400 blocks are 204800 samples, about 8.5 beats, so each edit is followed by changes
        // between the two 4-beat patterns.
        EXPECT_EQ (allocationsOver (d, 400), 0);
    }
}

TEST (ProcessorPlayback, EditsOfTheKitReachAPatternAlreadyPlaying)
{
    // Each case changes where the BD row sends its note: another note, another channel, 12
    // semitones up, or both note and channel.
    const std::vector<std::tuple<const char*, std::function<void (KadroAudioProcessor&)>, DecodedMidi>> cases {
        { "variant", [] (KadroAudioProcessor& p) { p.patternEngine.selectRowNote (BD, 35); }, onAt (drumChannel, 35, 0) },
        { "channel", [] (KadroAudioProcessor& p) { p.patternEngine.setRowChannel (BD, 3); }, onAt (3, kick, 0) },
        { "octave", [] (KadroAudioProcessor& p) { p.patternEngine.setOctaveOffset (1); }, onAt (drumChannel, kick + 12, 0) },
        { "override", [] (KadroAudioProcessor& p) { p.setNoteOverride (BD, 40, 5); }, onAt (5, 40, 0) },
    };

    for (const auto& [name, edit, expected] : cases)
    {
        SCOPED_TRACE (name);
        BlockDriver d;
        d.setSections ({ { everyBeat } });
        // Four blocks make one beat, so the kick is still held and the next run starts exactly on
        // beat 1.
        ASSERT_EQ (d.playBlocks (4), (std::vector<DecodedMidi> { on (kick, 0) }));

        // No reload is requested: these edits have to reach the loaded pattern on their own. The
        // note-off keeps the old note and channel, or the sounding kick would hang.
        edit (*d.processor);
        // the note the row no longer sends ends as the new one starts, at the next beat
        EXPECT_EQ (d.playBlocks (4), (std::vector<DecodedMidi> { off (kick, 0), expected }));
    }
}

TEST (ProcessorPlayback, APatternsNamedNotesPlayWhenItLoads)
{
    // Builds the kick pattern with its own notes: layers give a row a list of notes, mappings give
    // it a single one.
    const auto named = [] (std::map<int, std::vector<int>> layers, std::map<int, int> mappings)
    {
        auto pattern = everyBeat;
        pattern.note_layers = std::move (layers);
        pattern.note_mappings = std::move (mappings);
        return pattern;
    };

    // Note 36 is the kit's default for the row and 35 the edited choice. The edited choice
    // survives only when the pattern names no notes at all; naming notes for any row sends the
    // others back to their defaults.
    const std::vector<std::tuple<const char*, Kadro::PatternData, std::vector<DecodedMidi>>> cases {
        { "names nothing: the edited choice", named ({}, {}), { on (35, 0) } },
        { "layer of two", named ({ { BD, { 35, 36 } } }, {}), { on (35, 0), on (kick, 0) } },
        { "mapping", named ({}, { { BD, 35 } }), { on (35, 0) } },
        { "layer wins over mapping", named ({ { BD, { 36 } } }, { { BD, 35 } }), { on (kick, 0) } },
        { "a note the kit lacks: its default", named ({ { BD, { 99 } } }, {}), { on (kick, 0) } },
        { "names another row: this row's default, not the edited choice", named ({ { SN, { 40 } } }, {}), { on (kick, 0) } },
    };

    for (const auto& [name, pattern, expected] : cases)
    {
        SCOPED_TRACE (name);
        BlockDriver d;
        d.processor->patternEngine.selectRowNote (BD, 35);   // the edited choice, for patterns that name nothing
        d.setSections ({ { pattern } });
        // One block holds only the kick of beat 0, so the expected lists show exactly the notes
        // that step resolves to.
        EXPECT_EQ (d.playBlocks (1), expected);
    }
}
