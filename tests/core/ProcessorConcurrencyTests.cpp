/*
 * Stress-tests the records through which the audio thread publishes playback state to other
 * threads. The first test hammers one record with a writer and a reader, using values that expose
 * a mix of two writes. The second plays blocks through a whole processor while one thread reads
 * its records and the test's own thread edits the project and parameters. In both, atomic counters
 * gather the results, and they are checked only after the threads have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/BlockDriver.h"

namespace
{
    /** A record whose every field says which write it came from. */
    PlayheadSnapshot stamped (int k)
    {
        const double d = k;
        return { k, k, d, d, d, d, d, d, d };
    }

    bool isOneWrite (const PlayheadSnapshot& r)
    {
        const double d = r.section;
        return r.pattern == r.section && r.beatInPattern == d && r.patternLengthBeats == d && r.beatInSection == d
               && r.sectionLengthBeats == d && r.hostBeatsPerSecond == d && r.blockSeconds == d && r.timestampMs == d;
    }
}

TEST (SnapshotRecord, ReadersNeverSeeHalfAWrite)
{
    SnapshotRecord<PlayheadSnapshot> record;
    record.write (stamped (0));
    std::atomic<bool> readerRunning { false }, done { false };
    std::atomic<int> reads { 0 }, good { 0 }, torn { 0 };

    // The writer runs only while the reader is running, and for as many reads as it takes,
    // however the two threads are scheduled; the reader's last read comes after the writes.
    std::thread reader ([&]
    {
        readerRunning = true;

        for (bool last = false; ! last;)
        {
            // Loaded before the read, so once it is true one more read still follows the final
            // write.
            last = done.load();

            // An empty read counts as neither good nor torn, but it still counts in reads, so the
            // writer's loop ends either way.
            if (const auto r = record.read())
                (isOneWrite (*r) ? good : torn).fetch_add (1);

            reads.fetch_add (1);
        }
    });

    while (! readerRunning.load())
        std::this_thread::yield();

    int writes = 0;
    while (reads.load() < 20000)
        record.write (stamped (++writes));

    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (good.load(), 0);
    // The write of stamped (0) is the extra one: after 3 loop writes there were 4, so the sequence
    // must be 8.
    EXPECT_EQ (record.getSequence(), 2u * (uint32_t) (writes + 1)) << "even after every write";
}

TEST (ProcessorConcurrency, EditingWhilePlayingKeepsRecordsConsistent)
{
    BlockDriver d (48000.0, 256);
    d.setSections ({ { rowPattern (BD, "x.x.x.x.x.x.x.x.") }, { rowPattern (SN, "..x...x...x...x.") } });
    d.setSectionStep (2);

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, inconsistent { 0 };
    // Compared with == below, so the records must hold exactly this double.
    const double blockSeconds = 256.0 / 48000.0;

    std::thread audio ([&]
    {
        // On until the reader has read while blocks were played: on a loaded machine it may not
        // run at all during the first 4000 (the bound is for a hang only).
        for (int block = 0; block < 4000 || (reads.load() == 0 && block < 4000000); ++block)
        {
            // Runs from 90 to 150 BPM in steps of 10, which is why the reader can demand a
            // multiple of 10 whichever block it catches.
            d.bpm = 90.0 + (block % 7) * 10.0;
            d.playAt (d.nextBeat);
        }

        done = true;
    });

    std::thread reader ([&]
    {
        while (! done.load())
        {
            // Records with a negative section are skipped and do not count in reads, so they
            // cannot end the audio loop.
            if (const auto p = d.processor->playheadRecord.read(); p && p->section >= 0)
            {
                reads.fetch_add (1);
                const bool ok = p->section <= 2 && p->pattern == 0 && p->blockSeconds == blockSeconds
                                && p->beatInPattern >= 0.0 && p->beatInPattern < p->patternLengthBeats
                                && p->beatInSection < p->sectionLengthBeats
                                && std::fmod (p->hostBeatsPerSecond * 60.0, 10.0) == 0.0 && p->timestampMs > 0.0;
                inconsistent.fetch_add (ok ? 0 : 1);

            }

            if (const auto t = d.processor->transportRecord.read(); t && t->playing)
                inconsistent.fetch_add (t->blockSeconds == blockSeconds && t->timestampMs > 0.0 ? 0 : 1);

            juce::ignoreUnused (d.processor->playing.load(), d.processor->scaledBeat.load(),
                                d.processor->sequencer.playingSection.load());
        }
    });

    // the message thread edits the project, the section choice and the parameters meanwhile
    for (int edit = 0; ! done.load(); ++edit)
    {
        auto project = d.processor->patternEngine.getProject();
        // Indexing by edit % 2 needs two sections, which the trimming below preserves.
        project.sections[(size_t) (edit % 2)].sequence = { rowPattern (edit % 2 == 0 ? BD : CH, edit % 3 == 0 ? "x...x..." : "xxxxxxxx") };
        project.sections[(size_t) (edit % 2)].speedIndex = edit % 5;
        if (edit % 5 == 0)
            project.sections.push_back (project.sections.front());
        // The project alternates between two and three sections: edit 0 adds a third, edit 5 a
        // fourth that is cut back to two before setProject. Hence the reader's limit of section 2.
        if (project.sections.size() > 3)
            project.sections.resize (2);
        d.processor->patternEngine.setProject (project);
        d.processor->requestPatternReload();

        if (edit % 4 == 0)
            d.processor->queueSection (edit % 2);
        if (edit % 9 == 0)
            d.processor->setSectionPlaybackMode (edit % 2);
        d.setParameter ("humanize", (float) (edit % 10) / 10.0f);
        d.processor->notePreviewQueue.pushNotePreview (NotePreviewRequest::oneShot, 40 + edit % 10, 10);
        juce::ignoreUnused (d.processor->midiActivity.getSnapshot());
    }

    audio.join();
    reader.join();

    EXPECT_EQ (inconsistent.load(), 0);
    // Without this, a run that never saw a playhead would pass with nothing checked.
    EXPECT_GT (reads.load(), 0);
}
