#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "kit/services/SharedAutoAdvance.h"
#include "kit/settings/KitStatics.h"
#include "kit/platform/UserAppData.h"
#include "support/MessagePump.h"

using ostrel::SharedAutoAdvance;

namespace
{

struct AutoAdvanceFolder
{
    AutoAdvanceFolder()    { base.createDirectory(); }
    ~AutoAdvanceFolder()   { base.deleteRecursively (false); }

    juce::File file() const   { return base.getChildFile ("OSTREL/Shared/auto-advance.json"); }

    void writeRecord (const juce::String& text) const
    {
        file().getParentDirectory().createDirectory();
        file().replaceWithText (text, false, false, nullptr);
    }

    const juce::File base { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kadro-auto-advance-" + juce::Uuid().toString()) };
};

/** A watcher with two sections that records what it is told. */
struct Listener
{
    explicit Listener (const juce::File& file, juce::StringArray names = { "Intro", "Verse" })
        : watcher (file), sections (std::move (names))
    {
        watcher.sectionNames = [this] { return sections; };
        watcher.onAutoAdvance = [this] (bool on) { calls.add ("auto " + juce::String (on ? "on" : "off")); };
        watcher.onSection = [this] (int section, bool on) { calls.add ("section " + juce::String (section) + (on ? " on" : " off")); };
    }

    SharedAutoAdvance watcher;
    juce::StringArray sections;
    juce::StringArray calls;
};

juce::String record (juce::int64 changedAtMs, const juce::String& extra)
{
    return "{\"autoAdvance\": true, \"changedAtMs\": " + juce::String (changedAtMs) + ", \"source\": \"elsewhere\"" + extra + "}";
}

} // namespace

TEST (SharedAutoAdvance, ParsesRecords)
{
    struct Case { const char* name; const char* text; bool valid; bool autoAdvance; int section; juce::int64 changedAtMs;
                  bool hasSections; juce::StringArray sections; };
    const Case cases[] = {
        { "empty text", "", false, false, -1, 0, false, {} },
        { "broken JSON", "{\"autoAdvance\": true,", false, false, -1, 0, false, {} },
        { "array", "[1, 2]", false, false, -1, 0, false, {} },
        { "no changedAtMs", "{\"autoAdvance\": true}", false, false, -1, 0, false, {} },
        { "no autoAdvance", "{\"changedAtMs\": 5}", false, false, -1, 0, false, {} },
        { "full record", R"({"autoAdvance": false, "changedAtMs": 1700000000123, "source": "abc", "sections": ["Intro", " verse "], "section": 1})",
          true, false, 1, 1700000000123, true, { "Intro", " verse " } },
        { "negative section", R"({"autoAdvance": true, "changedAtMs": 7, "section": -3})", true, true, -3, 7, false, {} },
        { "empty sections array", R"({"autoAdvance": true, "changedAtMs": 7, "sections": []})", true, true, -1, 7, true, {} },
        { "sections not an array", R"({"autoAdvance": true, "changedAtMs": 7, "sections": "Intro"})", true, true, -1, 7, false, {} },
        { "time beyond 64 bits saturates", R"({"autoAdvance": true, "changedAtMs": 99999999999999999999})",
          true, true, -1, std::numeric_limits<juce::int64>::max(), false, {} },
        { "time as numeric text", R"({"autoAdvance": true, "changedAtMs": " 12 "})", true, true, -1, 12, false, {} },
        { "time as other text is 0", R"({"autoAdvance": true, "changedAtMs": "soon"})", true, true, -1, 0, false, {} },
        { "section as numeric text", R"({"autoAdvance": true, "changedAtMs": 7, "section": "1"})", true, true, 1, 7, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = ostrel::parseSharedAutoAdvance (c.text);
        EXPECT_EQ (r.valid, c.valid);
        EXPECT_EQ (r.autoAdvance, c.autoAdvance);
        EXPECT_EQ (r.section, c.section);
        EXPECT_EQ (r.changedAtMs, c.changedAtMs);
        EXPECT_EQ (r.hasSections, c.hasSections);
        EXPECT_EQ (r.sections, c.sections);
    }

    EXPECT_EQ (ostrel::normaliseSectionNames ({ "  Intro ", "VERSE" }), (juce::StringArray { "intro", "verse" }));
}

TEST (SharedAutoAdvance, WritesOneRecordOnOneLine)
{
    const AutoAdvanceFolder folder;
    Listener a (folder.file());
    a.watcher.write (false, 1);

    const auto text = folder.file().loadFileAsString();
    const auto expected = "{\"autoAdvance\": false, \"changedAtMs\": " + juce::String (a.watcher.getLastChangedAtMs())
                        + ", \"source\": \"" + a.watcher.getInstanceId() + "\", \"sections\": [\"Intro\", \"Verse\"], \"section\": 1}";
    EXPECT_EQ (text, expected);
    EXPECT_EQ (a.watcher.getInstanceId().length(), 32);
    EXPECT_TRUE (a.watcher.getInstanceId().containsOnly ("0123456789abcdef"));

    // Without a section, and without a section-name function: those keys are left out.
    SharedAutoAdvance bare (folder.file());
    bare.write (true, -1);
    EXPECT_EQ (folder.file().loadFileAsString(),
               "{\"autoAdvance\": true, \"changedAtMs\": " + juce::String (bare.getLastChangedAtMs())
               + ", \"source\": \"" + bare.getInstanceId() + "\"}");

    // Nothing but the file is ever left in the folder.
    EXPECT_EQ (folder.file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SharedAutoAdvance, InstancesFollowEachOther)
{
    const AutoAdvanceFolder folder;
    Listener a (folder.file());
    Listener b (folder.file(), { " intro", "VERSE " });   // same song, other spelling

    a.watcher.write (true, -1);
    a.watcher.poll();
    EXPECT_TRUE (a.calls.isEmpty());          // its own record is not applied to itself
    b.watcher.poll();
    EXPECT_EQ (b.calls, juce::StringArray { "auto on" });

    a.watcher.write (false, 1);
    b.watcher.poll();
    b.watcher.poll();                         // applied once only
    EXPECT_EQ (b.calls, (juce::StringArray { "auto on", "section 1 off" }));

    // b answers; a follows and b does not see its own record again.
    b.watcher.write (true, 0);
    a.watcher.poll();
    b.watcher.poll();
    EXPECT_EQ (a.calls, juce::StringArray { "section 0 on" });
    EXPECT_EQ (b.calls.size(), 2);

    // A new watcher ignores what the file held when it was made.
    Listener late (folder.file());
    late.watcher.poll();
    EXPECT_TRUE (late.calls.isEmpty());
}

TEST (SharedAutoAdvance, RecordsForAnotherSongOrOlderThanSeenAreIgnored)
{
    const AutoAdvanceFolder folder;
    folder.writeRecord (record (1000, ""));
    Listener a (folder.file());
    EXPECT_EQ (a.watcher.getLastChangedAtMs(), 1000);

    struct Step { const char* name; juce::String text; juce::int64 clockAfter; juce::StringArray calls; };
    const Step steps[] = {
        { "other order",          record (2000, R"(, "sections": ["Verse", "Intro"])"),           2000, {} },
        { "a third section",      record (3000, R"(, "sections": ["Intro", "Verse", "Chorus"])"), 3000, {} },
        { "no sections",          record (4000, ""),                                              4000, {} },
        { "same time, new text",  record (4000, R"(, "sections": ["Intro", "Verse"])"),           4000, {} },
        { "older",                record (3500, R"(, "sections": ["Intro", "Verse"])"),           4000, {} },
        { "section -3 is none",   record (5000, R"(, "sections": ["INTRO ", "verse"], "section": -3)"), 5000, { "auto on" } },
        { "a section",            record (6000, R"(, "sections": ["Intro", "Verse"], "section": 1)"),   6000, { "auto on", "section 1 on" } },
        { "not JSON",             "{{{",                                                          6000, { "auto on", "section 1 on" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        folder.writeRecord (step.text);
        a.watcher.poll();
        EXPECT_EQ (a.watcher.getLastChangedAtMs(), step.clockAfter);
        EXPECT_EQ (a.calls, step.calls);
    }

    // Deleting the file changes nothing; a file made later with an older time is ignored.
    folder.file().deleteFile();
    a.watcher.poll();
    folder.writeRecord (record (5500, R"(, "sections": ["Intro", "Verse"])"));
    a.watcher.poll();
    EXPECT_EQ (a.calls.size(), 2);
    EXPECT_EQ (a.watcher.getLastChangedAtMs(), 6000);

    // Without a section-name function any newer record is applied.
    SharedAutoAdvance bare (folder.file());
    int applied = 0;
    bare.onAutoAdvance = [&] (bool) { ++applied; };
    folder.writeRecord (record (7000, ""));
    bare.poll();
    EXPECT_EQ (applied, 1);
}

TEST (SharedAutoAdvance, TimesAlwaysIncrease)
{
    const AutoAdvanceFolder folder;
    const auto hourAhead = juce::Time::currentTimeMillis() + 3600000;

    // Another writer's clock runs an hour ahead (or ours went back): previous + 1.
    folder.writeRecord (record (hourAhead, ""));
    Listener a (folder.file());
    a.watcher.write (true, -1);
    EXPECT_EQ (a.watcher.getLastChangedAtMs(), hourAhead + 1);
    a.watcher.write (false, -1);
    EXPECT_EQ (a.watcher.getLastChangedAtMs(), hourAhead + 2);
    EXPECT_EQ (ostrel::parseSharedAutoAdvance (folder.file().loadFileAsString()).changedAtMs, hourAhead + 2);

}

// A stamp no writer could have made must not stop the instances from syncing for good.
TEST (SharedAutoAdvance, ImpossibleTimesAreNotRecords)
{
    const auto farAhead = juce::Time::currentTimeMillis() + (juce::int64) 400 * 24 * 3600 * 1000;
    const juce::String impossible[] = { juce::String (std::numeric_limits<juce::int64>::max()),
                                        "99999999999999999999", juce::String (farAhead), "-5" };

    for (const auto& stamp : impossible)
    {
        SCOPED_TRACE (stamp);
        const AutoAdvanceFolder folder;
        Listener before (folder.file());
        folder.writeRecord (R"({"autoAdvance": true, "changedAtMs": )" + stamp + R"(, "source": "elsewhere", "sections": ["Intro", "Verse"]})");
        before.watcher.poll();
        EXPECT_TRUE (before.calls.isEmpty());

        Listener after (folder.file());
        Listener writer (folder.file());
        writer.watcher.write (false, 1);
        EXPECT_LT (writer.watcher.getLastChangedAtMs(), farAhead);

        before.watcher.poll();
        after.watcher.poll();
        EXPECT_EQ (before.calls, juce::StringArray { "section 1 off" });
        EXPECT_EQ (after.calls, juce::StringArray { "section 1 off" });
    }
}

TEST (SharedAutoAdvance, FilesThatAreNotRecordsAreIgnored)
{
    const AutoAdvanceFolder folder;
    Listener a (folder.file());

    // A folder, a pipe (which must not block the poll) and an oversized file.
    folder.file().createDirectory();
    a.watcher.poll();
    folder.file().deleteRecursively();

    ASSERT_EQ (::mkfifo (folder.file().getFullPathName().toRawUTF8(), 0600), 0);
    a.watcher.poll();
    a.watcher.write (true, -1);                 // cannot read the pipe: writes a fresh record over it
    folder.file().deleteFile();

    folder.writeRecord (record (juce::Time::currentTimeMillis() + 999999, R"(, "sections": ["Intro", "Verse"], "pad": ")"
                                + juce::String::repeatedString ("x", 1100000) + "\""));
    a.watcher.poll();
    EXPECT_TRUE (a.calls.isEmpty());

    // Writing into a folder that cannot be made does nothing and remembers nothing.
    const auto blocked = folder.base.getChildFile ("blocked");
    blocked.replaceWithText ("a file");
    SharedAutoAdvance cannotWrite (blocked.getChildFile ("auto-advance.json"));
    cannotWrite.write (true, -1);
    EXPECT_EQ (cannotWrite.getLastChangedAtMs(), 0);

    // No file: nothing watched, nothing written.
    SharedAutoAdvance nothing { juce::File() };
    nothing.write (true, 1);
    nothing.poll();
    EXPECT_FALSE (nothing.isWatching());

    // A section-name function that returns no names writes nothing.
    const AutoAdvanceFolder empty;
    Listener noSections (empty.file(), {});
    noSections.watcher.write (true, -1);
    EXPECT_FALSE (empty.file().exists());
}

TEST (SharedAutoAdvance, DefaultFileAndStatics)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kadro-base-" + juce::Uuid().toString());
    ostrel::setUserAppDataBaseForTesting (base);
    EXPECT_EQ (SharedAutoAdvance::defaultFile(), base.getChildFile ("OSTREL").getChildFile ("Shared").getChildFile ("auto-advance.json"));
    EXPECT_EQ (SharedAutoAdvance::defaultFile().getParentDirectory(), ostrel::userAppDataFile ("/OSTREL\\\\Shared//"));
    ostrel::setUserAppDataBaseForTesting ({});

    EXPECT_EQ (ostrel::kadroAccentLabel().toString(), "kadroAccentLabel");
    EXPECT_EQ (&ostrel::settingsLock(), &ostrel::settingsLock());
}

TEST (SharedAutoAdvance, StopsSafelyWhileItsCallbackRuns)
{
    const AutoAdvanceFolder folder;
    SharedAutoAdvance writer (folder.file());

    // Another thread destroys the watcher while its timer's callback runs on the message
    // thread: the destruction waits for the callback, which still has its watcher.
    {
        auto watched = std::make_unique<SharedAutoAdvance> (folder.file());
        std::atomic<bool> callbackDone { false }, destroyedDuringCallback { false }, destroyed { false };
        juce::WaitableEvent destroyerStarted;
        std::thread destroyer;

        watched->onSection = [&] (int, bool)
        {
            destroyer = std::thread ([&]
            {
                destroyerStarted.signal();
                watched.reset();
                destroyedDuringCallback = ! callbackDone.load();
                destroyed = true;
            });

            destroyerStarted.wait();
            // only makes a destruction that does not wait likelier to show; never needed to pass
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            callbackDone = true;
        };

        writer.write (false, 1);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return destroyed.load(); }));
        destroyer.join();
        EXPECT_FALSE (destroyedDuringCallback.load());
        pumpPendingMessages();   // the timer goes on the message thread
    }

    // A callback may destroy its own watcher.
    {
        auto watched = std::make_unique<SharedAutoAdvance> (folder.file());
        int calls = 0;
        watched->onSection = [&] (int, bool)
        {
            ++calls;
            watched.reset();
        };

        writer.write (false, 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return watched == nullptr; }));
        EXPECT_EQ (calls, 1);
    }

    // Stopped: the timer no longer looks, by hand it still does.
    SharedAutoAdvance stopped (folder.file());
    juce::StringArray calls;
    stopped.onAutoAdvance = [&] (bool on) { calls.add (on ? "on" : "off"); };
    stopped.stop();
    stopped.stop();
    EXPECT_FALSE (stopped.isWatching());
    writer.write (true, -1);
    stopped.poll();
    EXPECT_EQ (calls, juce::StringArray { "on" });
}
