/*
 * Races pairs of child processes to save one kit, and is compiled only when the worker program's
 * path is defined as a macro. In each round both workers get the same expected revision and wait
 * for a signal file; then one must print "won" and the other "conflict". The winner's label is
 * read back from disk, so the revision it leaves is the starting point of the next round. A
 * watcher thread lists the folder during the rounds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"

#ifdef KADRO_PROFILE_STORE_WORKER

// Two host processes save the same kit with the same expected revision at the same moment:
// the store lock must let exactly one of them win.
TEST (ProfileStoreProcesses, TwoProcessesSavingTheSameRevisionExactlyOneWins)
{
    const KitTestFolder folder;
    const juce::String id = "shared";
    const auto kitFile = folder.profiles().getChildFile (id + ".json");

    {
        DeviceProfiles::DeviceProfile kit;
        kit.id = id;
        kit.name = "Shared";
        for (int row = 0; row < numInstrumentRows; ++row)
            kit.instruments[row] = { { { 36 + row, "Start", true } }, 0, 10 };
        DeviceProfileLibrary setup;
        ASSERT_TRUE (setup.saveUserProfile (kit, {}));
    }

    std::atomic<bool> watching { true };
    std::atomic<int> strayEntries { 0 };

    std::thread watcher ([&]
    {
        // Hidden names are skipped here, so a dot-named entry is not counted as stray.
        while (watching)
            for (const auto& entry : juce::RangedDirectoryIterator (folder.profiles(), false, "*", juce::File::findFilesAndDirectories))
                if (const auto name = entry.getFile().getFileName(); ! name.startsWith (".") && name != kitFile.getFileName())
                    ++strayEntries;
    });

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        // A new library reads the previous winner's file. An older revision would make both
        // workers report a conflict.
        const auto expected = DeviceProfileLibrary().findProfile (id)->getRevision();
        // The name is new in each round, because a signal file left from the last one would
        // release the workers at once.
        const auto go = folder.base.getChildFile ("go-" + juce::String (round));

        juce::ChildProcess workers[2];

        for (int w = 0; w < 2; ++w)
        {
            // Round and process number end up in the label, so the two kits differ from each other
            // and from the stored one.
            const juce::StringArray args { KADRO_PROFILE_STORE_WORKER, folder.base.getFullPathName(),
                                           folder.base.getChildFile ("locks").getFullPathName(), go.getFullPathName(),
                                           id, expected, "round " + juce::String (round) + " process " + juce::String (w) };
            ASSERT_TRUE (workers[w].start (args, juce::ChildProcess::wantStdOut));
        }

        juce::Thread::sleep (150);       // both are built and waiting for the signal
        go.create();

        juce::String outcome[2];
        for (int w = 0; w < 2; ++w)
        {
            outcome[w] = workers[w].readAllProcessOutput().trim();
            ASSERT_TRUE (workers[w].waitForProcessToFinish (20000));
        }

        EXPECT_TRUE ((outcome[0] == "won" && outcome[1] == "conflict") || (outcome[0] == "conflict" && outcome[1] == "won"))
            << outcome[0] << " / " << outcome[1];

        const auto winner = outcome[0] == "won" ? 0 : 1;
        EXPECT_EQ (DeviceProfileLibrary().findProfile (id)->instruments.at (BD).variants[0].label,
                   "round " + juce::String (round) + " process " + juce::String (winner));
    }

    watching = false;
    watcher.join();
    EXPECT_EQ (strayEntries.load(), 0);
    // Unlike the watcher, this count includes hidden names, so a leftover temporary would make it
    // 2.
    EXPECT_EQ (folder.profiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

#endif
