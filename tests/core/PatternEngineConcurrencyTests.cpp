/*
 * Runs one thread that renders blocks in a loop against a second that calls the engine's editing
 * methods 400 times. The render thread checks its own output and counts problems in atomics, which
 * the main thread asserts on after joining. Edits are spread by remainders of the loop counter so
 * that many different combinations meet a block in progress.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/EngineTestSupport.h"

// The message thread edits the engine while another thread renders it, as the audio
// thread does. Run under ThreadSanitizer (a build configured with KADRO_SANITIZE=thread)
// this shows that everything the two share is either under the spin lock or atomic.

TEST (PatternEngineConcurrency, EditsWhileRenderingStayConsistent)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto dense = patternWithRows ({ { BD, "x.x.3.x.x.x.[gxa]x" }, { SN, "....x..g....x..9" }, { CH, "xxxxxxxxxxxxxxxx" } }, "Dense");
    dense.probabilities[SN] = std::vector<int> (16, 60);
    engine.loadPattern (dense);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };
    std::atomic<int> badEvents { 0 };
    std::atomic<int> revisionWentBack { 0 };

    // The lambda captures locals by reference, so the thread has to be joined before this scope
    // ends.
    std::thread audio ([&]
    {
        NoteEventList events (4096);
        uint64_t lastRevision = 0;
        double beat = 0.0;

        while (! stop.load())
        {
            events.clear();
            // The numbers agree with each other: 0.05 beat at 240 BPM lasts 12.5 ms, which is 600
            // samples at 48 kHz.
            engine.renderBlock (beat + 0.05, beat, 1.0f, 1.0f, 1.0f, 48000.0, 240.0, 600, 0, events);
            beat += 0.05;

            for (const auto& e : events)
                if (e.note < 0 || e.note > 127 || e.velocity < 0 || e.velocity > 127 || e.channel < 1 || e.channel > 16
                    || e.sampleOffset < 0 || e.sampleOffset >= 600)
                    ++badEvents;

            // Only this thread compares revisions, so a smaller value than the last one means the
            // counter really moved backwards.
            const auto revision = engine.getRevision();

            if (revision < lastRevision)
                ++revisionWentBack;

            lastRevision = revision;
            // The results are ignored; these calls are here to read shared state while it is being
            // edited.
            engine.isRowOutputNote (SN, 38, 10);
            engine.locateSongPosition (beat);
            blocksRendered.fetch_add (1);
        }
    });

    const auto sparse = patternWithRows ({ { OH, "..x...x...x...x." } }, "Sparse");

    for (int i = 0; i < 400; ++i)
    {
        // The remainders keep arguments in range: velocities are 0, 60 or 120, hit changes run
        // from -2 to 2, chances from 0 to 100 in steps of 5, and octaves from -4 to 4.
        engine.setStepVelocity (i % 6, i % 16, (i % 3) * 60);
        engine.adjustStepHits (SN, i % 16, (i % 5) - 2);
        engine.setStepChance (BD, i % 16, (i * 5) % 105);
        engine.setOctaveOffset ((i % 9) - 4);

        if (i % 7 == 0)
            engine.setNoteOverride (CH, 40 + i % 20, 1 + i % 16);

        if (i % 11 == 0)
            engine.clearNoteOverrides();

        if (i % 13 == 0)
            engine.loadPattern (i % 26 == 0 ? dense : sparse);

        if (i % 17 == 0)
            engine.setChaoticFill ((i / 17) % 2 == 0);

        if (i % 19 == 0)
            engine.activateProfile ((i / 19) % 2 == 0 ? "tr8s" : "gm_standard");

        if (i % 23 == 0)
        {
            // Read, change and write back are separate calls. Nothing is lost in between because
            // this is the only thread that edits.
            auto project = engine.getProject();
            project.sections.push_back (project.sections.front());
            project.sections.back().name = "Part " + juce::String (i);
            engine.setProject (project);
        }

        engine.setActiveSectionSettings (i % 5, (float) (i % 10) / 10.0f, 0.5f, 0.25f);
        engine.selectRowNote (SN, i % 2 == 0 ? 40 : 38);
        engine.getLivePattern();
        engine.reloadProfiles (nullptr, true);

        if (i % 50 == 0)
            std::this_thread::yield();
    }

    // Let the renderer see the final state for a while.
    while (blocksRendered.load() < 200)
        std::this_thread::yield();

    // Has to come before the join, or the render loop would never end.
    stop = true;
    audio.join();

    EXPECT_EQ (badEvents.load(), 0);
    EXPECT_EQ (revisionWentBack.load(), 0);
    EXPECT_GE (blocksRendered.load(), 200);
}
