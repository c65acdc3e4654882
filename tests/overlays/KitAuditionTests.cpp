/*
 * Drives the kit overlay through recording a note into a kit, lighting and scrolling the audition
 * keyboard, and playing notes with the mouse. Most cases use FakeKitOverlay: the test sets the
 * poll answer, clock, playing flag or note activity by hand, and the overlay sees the change at
 * the next timerTick(). The two live cases put the overlay over a real processor instead, so audio
 * blocks have to run before a note gets in or out. One of them plays those blocks on a second
 * thread while the test waits for an event; the other runs them itself between two ticks.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "overlays/FakeKitOverlay.h"
#include "overlays/KitOverlayHooks.h"
#include "support/BlockDriver.h"

using namespace overlaytest;
using Row = FakeKitOverlay::Row;

namespace
{
    // The point lies 6 px above the bottom edge, below where the shorter black keys end. It
    // therefore hits a white key without touching its black neighbours, and the callers pass
    // white-key notes such as 40, 48 or 50.
    juce::Point<float> keyCentre (DeviceProfileOverlay::AuditionKeyboard& keyboard, int note)
    {
        return keyboard.getRectangleForKey (note).getCentre().withY ((float) keyboard.getHeight() - 6.0f);
    }

    // The cast is to a reference, so an id that belongs to another kind of component throws
    // std::bad_cast instead of giving a null pointer.
    juce::Label& label (FakeKitOverlay& f, const juce::String& id)   { return dynamic_cast<juce::Label&> (f.byId (id)); }
}

TEST (KitCapture, WhatACapturedNoteDoes)
{
    // A Row holds its notes, the index of the default one and, optionally, a channel. Rows 2 and 3
    // share 38 but each has a second note the other lacks, which the re-recording step below
    // relies on.
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { { 36, 35 }, 0 } },
                                                         { 2, Row { { 38, 41 }, 0 } }, { 3, Row { { 38, 45 }, 0 } } }) });
    f.edit();

    // Adding a note the row already has makes it the default and adds nothing.
    f.click ("profile-variant-add");
    ASSERT_TRUE (f.overlay->isCaptureArmed());
    EXPECT_EQ (dynamic_cast<juce::Button&> (f.byId ("profile-variant-add")).getButtonText(), "Cancel");
    EXPECT_EQ (label (f, "profile-add-prompt").getText(), "Play a key or MIDI pad to add a sound.");
    EXPECT_FALSE (f.byId ("profile-save-draft").isEnabled());
    EXPECT_FALSE (f.byId ("profile-variant-remove-0").isEnabled());
    // The played note only reaches the draft when the tick polls for it, so the tick has to come
    // second.
    f.playOnController (35);
    f.overlay->timerTick();
    EXPECT_FALSE (f.overlay->isCaptureArmed());
    EXPECT_EQ (f.notesOf (0), (std::vector<int> { 36, 35 }));
    EXPECT_EQ (f.defaultNoteOf (0), 35);
    // The tuple is row, note and channel; the channel is 10 because the kit row above names none.
    EXPECT_EQ (f.mappings.back(), std::make_tuple (0, 35, 10)) << "the pattern plays the captured sound";

    // A new note is added as the default, named after its number.
    f.click ("profile-variant-add");
    f.playOnController (33);
    f.overlay->timerTick();
    EXPECT_EQ (f.notesOf (0), (std::vector<int> { 36, 35, 33 }));
    EXPECT_EQ (f.labelsOf (0).back(), "MIDI 33");
    EXPECT_EQ (f.defaultNoteOf (0), 33);

    // A poll answer outside 0..127 leaves the capture armed.
    f.click ("profile-variant-add");
    // 200 is no MIDI note, so the tick must drop it. The capture left armed here is the one that
    // the key press below ends; nothing arms it again in between.
    f.pollAnswer = 200;
    f.overlay->timerTick();
    EXPECT_TRUE (f.overlay->isCaptureArmed());

    // A key of the keyboard is heard and captured at once.
    auto& keyboard = f.overlay->getKeyboard();
    // The three moves are a hover, a press and a release: adding the left button to a move presses
    // it, and leaving it out lets go. No tick follows, so the note has to be captured by the press
    // itself.
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40));
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40), juce::ModifierKeys::leftButtonModifier);
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40));
    EXPECT_EQ (f.heldStarts.back(), std::make_pair (40, 10));
    EXPECT_EQ (f.notesOf (0).back(), 40);
    EXPECT_FALSE (f.overlay->isCaptureArmed());
    // The low byte of the word is the armed state and the bits above it are the request's token,
    // so only the low byte has to be 0.
    EXPECT_EQ (f.capture.getWord() & 0xff, 0u) << "the processor's word is disarmed for a keyboard note too";

    // Re-recording Drum 1's sound 38 while Drum 2's default is 38: Drum 2 follows.
    f.click ("sound-select-2");
    // The selected row lists the notes of both drums that share 38: its own 38 and 41, then 45
    // from row 3.
    ASSERT_EQ (f.notesOf (2), (std::vector<int> { 38, 41, 45 }));
    f.click ("profile-variant-record-0");
    EXPECT_TRUE (dynamic_cast<juce::Button&> (f.byId ("profile-variant-record-0")).getToggleState());
    EXPECT_EQ (label (f, "profile-add-prompt").getText(), "Play a key or MIDI pad to change this sound's note.");
    // Sound 0 goes from 38 to 40 in both rows and keeps its place, so row 3, whose default is
    // index 0, now defaults to 40.
    f.playOnController (40);
    f.overlay->timerTick();
    EXPECT_EQ (f.notesOf (2), (std::vector<int> { 40, 41, 45 }));
    EXPECT_EQ (f.notesOf (3), (std::vector<int> { 40, 41, 45 }));
    EXPECT_EQ (f.defaultNoteOf (3), 40);
    EXPECT_EQ (f.noteField (3), "40");

    // A replacement note another sound has is refused; the capture is over.
    f.click ("profile-variant-record-0");
    // 45 is already the third sound of this row, so taking it for sound 0 would list it twice. The
    // notes stay as they were, and another try needs another click on Record.
    f.playOnController (45);
    f.overlay->timerTick();
    EXPECT_EQ (f.overlay->getStatusText(), "MIDI 45 already exists. Click Record to try again.");
    EXPECT_EQ (f.notesOf (2), (std::vector<int> { 40, 41, 45 }));
    EXPECT_FALSE (f.overlay->isCaptureArmed());
}

// Each way out is checked on the capture word as well as on the overlay's own flag. If only the
// flag were cleared, the word would stay armed and take the next note played.
TEST (KitCapture, EveryWayOutDisarmsTheProcessorsWord)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { { 36, 35 }, 0 } } }), FakeKitOverlay::kit ("user_b") });
    f.edit();

    const struct { const char* arm; const char* cancelled; } clicks[] {
        { "profile-variant-add", "Adding a sound cancelled. Your sounds are unchanged." },
        { "profile-variant-record-1", "Note change cancelled. This sound is unchanged." },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.arm);
        f.click (c.arm);
        ASSERT_TRUE (f.overlay->isCaptureArmed());
        f.click (c.arm);   // the same control cancels
        EXPECT_FALSE (f.overlay->isCaptureArmed());
        EXPECT_EQ (f.overlay->getStatusText(), c.cancelled);
        // A cancel the user asked for is a plain status. A kit that changes during a capture, as
        // in the second loop, is reported as an error.
        EXPECT_FALSE (f.overlay->isStatusError());
        EXPECT_EQ (f.capture.getWord() & 0xff, 0u);
    }

    const struct { const char* arm; const char* message; } kitChanges[] {
        { "profile-variant-add", "The active kit changed. Click Add sound again when you're ready." },
        { "profile-variant-record-0", "The active kit changed. Click Record again when you're ready." },
    };
    for (const auto& c : kitChanges)
    {
        SCOPED_TRACE (c.arm);
        f.click (c.arm);
        // Switching to whichever id is not active makes both passes a real change; setting one
        // fixed id would leave the second pass with nothing to notice.
        f.activeId = f.activeId == "user_a" ? "user_b" : "user_a";
        f.overlay->timerTick();
        EXPECT_FALSE (f.overlay->isCaptureArmed());
        EXPECT_EQ (f.overlay->getStatusText(), c.message);
        EXPECT_TRUE (f.overlay->isStatusError());
        EXPECT_EQ (f.capture.getWord() & 0xff, 0u);
    }

    f.click ("profile-variant-add");
    // The token is read while the capture is still armed, to compare with the one that hiding
    // cancels. The shift drops the state byte.
    const auto token = f.capture.getWord() >> 8;
    f.overlay->setVisible (false);
    EXPECT_FALSE (f.overlay->isCaptureArmed());
    EXPECT_EQ (f.cancelledTokens.back(), token);
    EXPECT_EQ (f.capture.getWord() & 0xff, 0u);
    f.playOnController (50);
    EXPECT_EQ (f.capture.getWord() & 0xff, 0u) << "a note after hiding is captured by nobody";
}

TEST (KitKeyboard, InputActivityLightsKeysAndFollowsNotesWhileStopped)
{
    FakeKitOverlay f;
    f.edit();
    auto& keyboard = f.overlay->getKeyboard();

    // Imitates the activity snapshot after a note-on: the note's count and the sequence go up, and
    // held says whether the key is still down. With held left false, the light has to come from
    // the count alone.
    const auto noteArrives = [&f] (int note, bool held = false)
    {
        ++f.activity.noteOnCount[(size_t) note];
        f.activity.held[(size_t) note] = held;
        f.activity.lastNote = note;
        ++f.activity.lastSequence;
    };

    noteArrives (60);
    f.overlay->timerTick();
    EXPECT_TRUE (keyboard.lit[60]);
    EXPECT_EQ (f.overlay->getKeyboardLowestNote(), 36) << "a note in view does not scroll";
    EXPECT_TRUE (keyboard.getDescription().contains ("Incoming MIDI notes: 60."));
    // 159 ms and then 2 more give 161, so the two ticks fall on either side of the 160 ms limit.
    f.nowMs += 159.0;
    f.overlay->timerTick();
    EXPECT_TRUE (keyboard.lit[60]);
    f.nowMs += 2.0;
    f.overlay->timerTick();
    EXPECT_FALSE (keyboard.lit[60]) << "160 ms after the note-on";

    noteArrives (61, true);
    f.overlay->timerTick();
    // No new note-on is counted before this tick, and 1000 ms is far past the 160 ms limit, so
    // only the held flag can keep the key lit.
    f.nowMs += 1000.0;
    f.overlay->timerTick();
    EXPECT_TRUE (keyboard.lit[61]) << "lit for as long as the input holds it";

    f.playing = true;
    // 84 lies outside the 36 keys in view, 36 to 71, so it would scroll the keyboard if the host
    // were stopped.
    noteArrives (84);
    f.overlay->timerTick();
    EXPECT_EQ (f.overlay->getKeyboardLowestNote(), 36) << "while the host plays the view stays";

    f.playing = false;
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 48));
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 48), juce::ModifierKeys::leftButtonModifier);
    noteArrives (90);
    f.overlay->timerTick();
    EXPECT_EQ (f.overlay->getKeyboardLowestNote(), 36) << "while a key is held the view stays";
    // Letting go of the key allows the view to move again for the next note.
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 48));

    noteArrives (84);
    f.overlay->timerTick();
    // 84 starts an octave, and the view begins one octave lower: 84 - 12 = 72. With 36 keys it
    // ends at 72 + 35 = 107.
    EXPECT_EQ (f.overlay->getKeyboardLowestNote(), 72) << "the note's octave second from the left";
    EXPECT_EQ (keyboard.getRangeEnd(), 107);

    // A note that arrived while the overlay was hidden never lights.
    f.overlay->setVisible (false);
    f.overlay->timerTick();
    // The count rises while the overlay is hidden. After reopening, the tick must not take that
    // rise for a new note.
    noteArrives (80);
    f.overlay->timerTick();
    f.edit();
    f.overlay->timerTick();
    EXPECT_FALSE (keyboard.lit[80]);
}

TEST (KitKeyboard, TheRangeClampsAtBothEnds)
{
    FakeKitOverlay f;
    f.edit();
    auto& keyboard = f.overlay->getKeyboard();

    // The view starts on an octave and normally spans 36 keys, as 48 to 83 does. Asking for 100
    // gives 96, where only 32 keys remain before MIDI ends at 127; asking for -5 gives 0.
    const struct { int asked, lowest, highest; bool down, up; } cases[] {
        { 100, 96, 127, true, false }, { -5, 0, 35, false, true }, { 48, 48, 83, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        f.overlay->showKeyboardFrom (c.asked);
        EXPECT_EQ (keyboard.getRangeStart(), c.lowest);
        EXPECT_EQ (keyboard.getRangeEnd(), c.highest);
        EXPECT_EQ (f.byId ("profile-audition-octave-down").isEnabled(), c.down);
        EXPECT_EQ (f.byId ("profile-audition-octave-up").isEnabled(), c.up);
    }

    // Starts from the 48 that the last case of the table left behind, so changing the order of the
    // cases changes this result.
    f.click ("profile-audition-octave-down");
    EXPECT_EQ (keyboard.getRangeStart(), 36);
}

TEST (KitKeyboard, TheMousePlaysHeldNotesOnTheRowsChannel)
{
    // The row is on channel 5 rather than the default 10, so a held note that ignored the row's
    // channel would show up in heldStarts.
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 1, Row { { 38 }, 0, 5 } } }) });
    f.edit();
    f.click ("sound-select-1");
    auto& keyboard = f.overlay->getKeyboard();

    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40));
    EXPECT_EQ (f.overlay->getHoveredNote(), 40);
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (f.heldStarts.empty()) << "a right press plays nothing";
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40));

    f.mouse->moveTo (keyboard, keyCentre (keyboard, 40), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (f.heldStarts, (std::vector<std::pair<int, int>> { { 40, 5 } }));
    EXPECT_EQ (keyboard.heldNote, 40);
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 43), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (f.heldStarts.back(), std::make_pair (43, 5)) << "dragging moves the note";
    // Read after the drag, so that a stop sent while moving from 40 to 43 is not counted and the
    // release alone has to add one.
    const auto stopsBefore = f.heldStops;
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 43));
    EXPECT_EQ (f.heldStops, stopsBefore + 1);
    EXPECT_EQ (keyboard.heldNote, -1);

    f.mouse->moveTo (keyboard, keyCentre (keyboard, 45), juce::ModifierKeys::leftButtonModifier);
    // The left button is still down when the mouse leaves the keys, so the note has to end without
    // a release.
    f.mouse->moveTo (f.byId ("profile-close"), { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (keyboard.heldNote, -1) << "leaving the keys ends the note";
    EXPECT_EQ (f.overlay->getHoveredNote(), -1);
    f.mouse->moveTo (f.byId ("profile-close"), { 2.0f, 2.0f });

    // From here the fake refuses to queue, and the failed start has to be reported in the status
    // line.
    f.queueAccepts = false;
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 47), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (f.overlay->getStatusText(), "Could not queue the MIDI audition. Try again.");
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 47));
}

//==============================================================================
namespace
{
    /** Plays stopped blocks on its own thread, as a host's audio thread does, while the test
        waits for an event: each wait gets its own count of blocks, counted from the wait's
        start, so a test thread that the machine holds back never finds the blocks used up. */
    class AudioThread
    {
    public:
        explicit AudioThread (BlockDriver& d) : driver (d), thread ([this] { run(); }) {}

        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep. A block in progress is finished first, and after the join
        // the test thread may use the driver again.
        ~AudioThread()
        {
            {
                const std::lock_guard lock (mutex);
                stop = true;
            }
            changed.notify_all();
            thread.join();
        }

        /** Waits until an event of kind on (channel, note) has been played; false when the
            wait's blocks ran out first. */
        bool waitFor (DecodedMidi::Kind kind, int channel, int note)
        {
            std::unique_lock lock (mutex);
            // Replaces whatever an earlier wait left over. The worker does not stop when a wait
            // succeeds; it plays on until this count reaches 0 or the object is destroyed.
            blocksLeft = blocksPerWait;
            changed.notify_all();
            // Worker and test thread wait on the same condition variable with different
            // conditions, which is why notify_all is used throughout.
            changed.wait (lock, [&] { return blocksLeft == 0 || contains (kind, channel, note); });
            return contains (kind, channel, note);
        }

        // Guarded by mutex and not cleared between waits, so an event played before waitFor was
        // called still counts as a match.
        std::vector<DecodedMidi> seen;

    private:
        // With 256 samples at 48000 Hz this is about 1067 seconds of audio, but the blocks run
        // back to back and not in real time.
        static constexpr int blocksPerWait = 200000;

        void run()
        {
            for (;;)
            {
                {
                    std::unique_lock lock (mutex);
                    changed.wait (lock, [&] { return stop || blocksLeft > 0; });
                    if (stop)
                        return;
                }

                // The block plays without the lock, so that waitFor and the destructor are not
                // held up by it. Nothing else may run the driver while this thread lives.
                const auto events = driver.stoppedBlock();
                const std::lock_guard lock (mutex);
                seen.insert (seen.end(), events.begin(), events.end());
                // If a wait began during this block, it has already refilled the count, and the
                // block is charged to the new wait. The count cannot go below 0, as a block starts
                // only while it is positive.
                --blocksLeft;
                // Empty blocks wake nobody: the waiting test has something to check only when
                // events came in or the blocks ran out.
                if (! events.empty() || blocksLeft == 0)
                    changed.notify_all();
            }
        }

        bool contains (DecodedMidi::Kind kind, int channel, int note) const
        {
            return std::any_of (seen.begin(), seen.end(), [&] (const DecodedMidi& e) { return e.kind == kind && e.channel == channel && e.note == note; });
        }

        BlockDriver& driver;
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        int blocksLeft = 0;
        // Declared last, since run() starts at once and uses the members above, which must be
        // constructed by then.
        std::thread thread;
    };

    /** The kit overlay over a processor that a test drives block by block. */
    struct LiveKitOverlay
    {
        LiveKitOverlay() : driver (48000.0, 256)
        {
            overlay = std::make_unique<DeviceProfileOverlay> (makeKitOverlayHooks (*driver.processor));
            canvas.addChildComponent (*overlay);
            overlay->setBounds (0, 0, 960, 518);
            window = std::make_unique<DesktopWindow> (canvas);
            mouse = std::make_unique<Mouse> (*window);
            overlay->showLibrary();
            overlay->toFront (false);
            overlay->requestKitSwitch ("gm_standard", true);
            pump();
        }

        // Pending messages are delivered while the overlay still exists. Then the mouse goes
        // before the window it was built on, and the window before the overlay; the canvas and the
        // driver, declared first, are destroyed last.
        ~LiveKitOverlay()
        {
            pump();
            mouse.reset();
            window.reset();
            overlay.reset();
        }

        BlockDriver driver;
        juce::Component canvas;
        std::unique_ptr<DeviceProfileOverlay> overlay;
        std::unique_ptr<DesktopWindow> window;
        std::unique_ptr<Mouse> mouse;
    };
}

TEST (KitAuditionLive, AHeldKeyReachesTheProcessorsOutputAndHidingEndsIt)
{
    LiveKitOverlay l;
    ASSERT_FALSE (l.overlay->isLibraryMode());
    auto& keyboard = l.overlay->getKeyboard();

    {
        // The scope joins the audio thread before the overlay is shown again.
        AudioThread audio (l.driver);
        l.mouse->moveTo (keyboard, keyCentre (keyboard, 50));
        l.mouse->moveTo (keyboard, keyCentre (keyboard, 50), juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (audio.waitFor (DecodedMidi::noteOn, 10, 50)) << "the kick row's channel of General MIDI";

        // The mouse button is still down, so the note-off below can only come from hiding the
        // overlay.
        l.overlay->setVisible (false);
        EXPECT_TRUE (audio.waitFor (DecodedMidi::noteOff, 10, 50));
    }

    l.overlay->setVisible (true);
    {
        // A new AudioThread starts with an empty list, so events from the first part cannot
        // satisfy these waits.
        AudioThread audio (l.driver);
        l.overlay->auditionRowSound (1);
        EXPECT_TRUE (audio.waitFor (DecodedMidi::noteOn, 10, 38)) << "the snare's one-shot";
        EXPECT_TRUE (audio.waitFor (DecodedMidi::noteOff, 10, 38));
    }
}

TEST (KitAuditionLive, ANoteFromTheMidiInputIsCapturedAndLightsItsKey)
{
    LiveKitOverlay l;
    auto& overlay = *l.overlay;
    overlay.timerTick();

    overlay.beginAddSound();
    ASSERT_TRUE (overlay.isCaptureArmed());

    juce::MidiBuffer incoming;
    // Channel 3 is not the kick row's channel 10: the capture takes a note from another channel
    // too.
    incoming.addEvent (juce::MidiMessage::noteOn (3, 41, (juce::uint8) 90), 0);
    l.driver.stoppedBlock();
    l.driver.runBlock (incoming);

    // One tick does both jobs: it collects the captured note and lights the key from the activity.
    overlay.timerTick();
    EXPECT_FALSE (overlay.isCaptureArmed());
    const auto& kick = overlay.getDraft().instruments.at (0);
    ASSERT_EQ (kick.variants.size(), 3u) << "General MIDI's two kicks and the captured note";
    EXPECT_EQ (kick.variants[2].note, 41);
    EXPECT_EQ (kick.defaultIndex, 2);
    EXPECT_TRUE (overlay.getKeyboard().lit[41]) << "the input's note lights its key";
    EXPECT_TRUE (overlay.isOverridingRow (0));

    // The pattern engines play the captured note for the kick until the draft is dropped.
    overlay.setVisible (false);
    EXPECT_FALSE (overlay.isOverridingRow (0));
}
