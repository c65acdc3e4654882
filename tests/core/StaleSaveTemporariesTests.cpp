#include <gtest/gtest.h>

#include <sys/resource.h>

#include "core/KadroAudioProcessor.h"
#include "core/StaleSaveTemporaries.h"
#include "data/KitTestFolder.h"

namespace
{
juce::StringArray hiddenNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

// Each store folder holds what a killed save left long ago, another window's save in
// flight and a user's file named alike; a new instance removes only the first.
TEST (StaleSaveTemporaries, AStartRemovesOldLeftoversFromEveryStoreFolder)
{
    KitTestFolder user;
    const auto kadro = user.base.getChildFile ("OSTREL/Kadro");
    const std::vector<juce::File> expected { kadro, kadro.getChildFile ("profiles"), kadro.getChildFile ("projects"),
                                             user.base.getChildFile ("OSTREL/Shared") };
    ASSERT_EQ (savedFileFolders(), expected);

    const auto now = juce::Time::getCurrentTime();

    for (const auto& folder : expected)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());

        for (const auto& [name, age] : { std::pair<const char*, int> { ".user_1.json.0123456789abcdef.tmp", 3 },
                                         std::pair<const char*, int> { ".user_2.json.fedcba9876543210.tmp", 0 },
                                         std::pair<const char*, int> { ".notes.tmp", 3 } })
        {
            const auto file = folder.getChildFile (name);
            ASSERT_TRUE (file.replaceWithText ("{"));
            ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (age)));
        }
    }

    {
        KadroAudioProcessor processor;
    }

    for (const auto& folder : expected)
        EXPECT_EQ (hiddenNamesIn (folder).joinIntoString (" "), ".notes.tmp .user_2.json.fedcba9876543210.tmp")
            << folder.getFullPathName();
}

#ifdef KADRO_SETTINGS_WORKER

// A real save killed midway: the settings writer in another process dies at the file size
// limit (SIGXFSZ) halfway through its temporary, as under kill -9.
TEST (StaleSaveTemporaries, WhatASaveKilledMidwayLeavesIsRemovedOnceOld)
{
    KitTestFolder user;
    const auto kadro = user.base.getChildFile ("OSTREL/Kadro");

    struct rlimit oldSize {}, oldCore {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &oldSize), 0);
    ASSERT_EQ (::getrlimit (RLIMIT_CORE, &oldCore), 0);
    auto smallSize = oldSize;
    smallSize.rlim_cur = 16384;
    auto noCore = oldCore;
    noCore.rlim_cur = 0;

    // the limits hold for the child only: they are put back as soon as it has started
    juce::ChildProcess worker;
    ASSERT_EQ (::setrlimit (RLIMIT_CORE, &noCore), 0);
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &smallSize), 0);
    const bool started = worker.start (juce::StringArray { KADRO_SETTINGS_WORKER, user.base.getFullPathName(),
                                                           user.base.getChildFile ("locks").getFullPathName(), "set", "ui",
                                                           "note", juce::String::repeatedString ("x", 65536) },
                                       0);
    ::setrlimit (RLIMIT_FSIZE, &oldSize);
    ::setrlimit (RLIMIT_CORE, &oldCore);
    ASSERT_TRUE (started);
    ASSERT_TRUE (worker.waitForProcessToFinish (120000));

    const auto leftovers = hiddenNamesIn (kadro);
    ASSERT_EQ (leftovers.size(), 1) << leftovers.joinIntoString (", ");
    EXPECT_TRUE (leftovers[0].startsWith (".settings.json.")) << leftovers[0];
    EXPECT_FALSE (kadro.getChildFile ("settings.json").exists());

    const auto leftover = kadro.getChildFile (leftovers[0]);
    const auto now = juce::Time::getCurrentTime();
    EXPECT_EQ (removeStaleSaveTemporaries (now), 0) << "young: it may be a save in flight";
    EXPECT_TRUE (leftover.existsAsFile());

    ASSERT_TRUE (leftover.setLastModificationTime (now - juce::RelativeTime::minutes (61)));
    {
        KadroAudioProcessor processor;
    }
    EXPECT_FALSE (leftover.exists());
}

#endif
