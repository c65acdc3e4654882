/*
 * Checks how SettingsStore reads and writes named sections of one JSON file per product, down to
 * the exact bytes, the permissions and the names left in the folder. The fixture gives each test
 * its own base folder and store; tests put content, links or other objects at the file's path,
 * call the store, then inspect the disk directly. Reads are expected to fall back to void or the
 * given default, while writes report failure and leave what they found. The last tests hold the
 * store's named lock from a thread and run two worker processes, since the file is shared between
 * processes.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "data/KitTestFolder.h"
#include "kit/platform/AtomicFile.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"
#include "kit/settings/SettingsStore.h"

namespace
{

using ostrel::SettingsStore;

// GoogleTest builds a new fixture for each test, so no file carries over. The member order
// matters: folder must exist before store works out its path, and file is taken from store.
struct SettingsStoreTest : public ::testing::Test
{
    KitTestFolder folder;
    SettingsStore store { "OSTREL/Kadro" };
    juce::File file = store.getSettingsFile();

    // Bypasses the store, so a test can plant content the store would never write. The parent
    // folder is made here because the store creates it only on a write.
    void writeRaw (const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        // The null line ending keeps the text as given; the JUCE default would turn a newline into
        // a carriage return and newline and break byte comparisons.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    juce::String text() const   { return file.loadFileAsString(); }

    /** What a symbolic link holds, as written; empty when the path is no link. */
    static juce::String linkText (const juce::File& link)
    {
        char buffer[4096] = {};
        // readlink adds no terminator and returns -1 for anything that is not a link, hence the
        // spare byte and the test for a positive length.
        const auto length = ::readlink (link.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
        return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
    }

    // Lists files and folders but skips hidden names, so a stray copy or temporary shows up only
    // if its name is visible. Sorting removes the dependence on directory order.
    juce::StringArray visibleNames() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories))
            if (! SafeFile::isHiddenName (entry.getFile().getFileName()))
                names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }
};

TEST_F (SettingsStoreTest, TheFileLiesInTheProductFolderAndAnEmptyFolderDisablesTheStore)
{
    EXPECT_EQ (file, folder.base.getChildFile ("OSTREL/Kadro/settings.json"));
    // The second argument replaces the base folder; the product path and file name are appended to
    // it in the same way.
    EXPECT_EQ (SettingsStore ("OSTREL/Other", folder.base.getChildFile ("elsewhere")).getSettingsFile(),
               folder.base.getChildFile ("elsewhere/OSTREL/Other/settings.json"));

    // With an empty product folder, reads return void or the default, writes return false, and the
    // last check shows that nothing was created in the base folder.
    SettingsStore disabled { "" };
    EXPECT_EQ (disabled.getSettingsFile(), juce::File());
    EXPECT_TRUE (disabled.getSection ("ui").isVoid());
    EXPECT_EQ (disabled.getDouble ("ui", "scale", 0.5), 0.5);
    EXPECT_FALSE (disabled.set ("ui", "scale", 1.25));
    EXPECT_FALSE (disabled.updateSection ("ui", [] (juce::DynamicObject&) {}));
    EXPECT_EQ (folder.base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (SettingsStoreTest, ReadsCreateNothingAndTheFirstWriteIsOneLinePrivateFile)
{
    EXPECT_TRUE (store.getSection ("ui").isVoid());
    EXPECT_TRUE (store.get ("ui", "scale").isVoid());
    // Reading must not create even the folder, so merely asking for a setting leaves no trace on
    // disk.
    EXPECT_FALSE (file.getParentDirectory().exists());

    ASSERT_TRUE (store.set ("ui", "scale", 1.25));
    // In a new document the schema number follows the first section; a file that already has one
    // keeps it in place, as the next test shows.
    EXPECT_EQ (text(), R"({"ui": {"scale": 1.25}, "schema": 1})");
    EXPECT_EQ (store.getDouble ("ui", "scale", 0.0), 1.25);

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (visibleNames(), juce::StringArray { "settings.json" });
}

TEST_F (SettingsStoreTest, WritesKeepOtherSectionsUnknownKeysAndTheirOrder)
{
    // Holds a key the store does not know and a "ui" that is a number. The first must survive the
    // writes; the second reads as missing and is replaced where it stands.
    writeRaw (R"({"schema": 1, "x": [1, 2], "telemetry": {"enabled": true}, "ui": 7})");

    EXPECT_TRUE (store.getSection ("ui").isVoid());                   // not an object: missing
    ASSERT_TRUE (store.set ("ui", "themeMode", "dark"));
    ASSERT_TRUE (store.set ("updates", "latest", "1.4.0"));
    // "ui" keeps its position although its value changed, and the new "updates" section goes to
    // the end.
    EXPECT_EQ (text(), R"({"schema": 1, "x": [1, 2], "telemetry": {"enabled": true}, "ui": {"themeMode": "dark"}, )"
                       R"("updates": {"latest": "1.4.0"}})");

    juce::var replacement (new juce::DynamicObject());
    replacement.getDynamicObject()->setProperty ("enabled", false);
    ASSERT_TRUE (store.replaceSection ("telemetry", replacement));
    // A value that is not an object and an empty function are both refused; the text compared
    // below still holds the telemetry written just before.
    EXPECT_FALSE (store.replaceSection ("telemetry", "not an object"));
    EXPECT_FALSE (store.updateSection ("telemetry", nullptr));

    // The callback receives the existing section, so themeMode stays and scale is added.
    // replaceSection, by contrast, swaps the whole section.
    ASSERT_TRUE (store.updateSection ("ui", [] (juce::DynamicObject& ui) { ui.setProperty ("scale", 2); }));
    EXPECT_EQ (text(), R"({"schema": 1, "x": [1, 2], "telemetry": {"enabled": false}, "ui": {"themeMode": "dark", "scale": 2}, )"
                       R"("updates": {"latest": "1.4.0"}})");
}

TEST_F (SettingsStoreTest, GetDoubleTakesNumbersOnly)
{
    writeRaw (R"({"ui": {"int": 2, "big": 5000000000, "real": 1.5, "flag": true, "text": "1.5", "object": {}}})");

    // 5000000000 does not fit in 32 bits and covers the 64-bit integer case. The default of -1
    // appears nowhere in the file, so a refused value cannot be mistaken for one that was read;
    // true must not become 1, nor "1.5" become 1.5.
    const struct { const char* key; double expected; } cases[] = {
        { "int", 2.0 }, { "big", 5000000000.0 }, { "real", 1.5 },
        { "flag", -1.0 }, { "text", -1.0 }, { "object", -1.0 }, { "missing", -1.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (store.getDouble ("ui", c.key, -1.0), c.expected) << c.key;
}

// A readable file that is not a JSON object reads as empty; its bytes are kept beside it
// before the next write, so other sections and the installation id are not lost for good.
TEST_F (SettingsStoreTest, ContentThatIsNotAnObjectIsCopiedAsideBeforeTheNextWrite)
{
    // An array, plain text, a bare string, an object cut off halfway, and an object with a broken
    // value inside.
    for (const juce::String damaged : { "[1, 2]", "not json", "\"text\"", R"({"ui": {"scale": 1.2)", "{\"a\": [-]}" })
    {
        SCOPED_TRACE (damaged);
        // Removes the copy made for the previous row, so the count of two names below holds for
        // each row.
        file.getParentDirectory().deleteRecursively();
        writeRaw (damaged);

        EXPECT_TRUE (store.getSection ("ui").isVoid());
        ASSERT_TRUE (store.set ("telemetry", "enabled", true));
        EXPECT_EQ (text(), R"({"telemetry": {"enabled": true}, "schema": 1})");

        const auto names = visibleNames();
        ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ");
        // Picks whichever name is not settings.json, so the test does not depend on how the two
        // sort.
        const auto copy = file.getSiblingFile (names[0] == "settings.json" ? names[1] : names[0]);
        EXPECT_TRUE (copy.getFileName().matchesWildcard ("settings-unreadable-*.json", false)) << copy.getFileName();
        EXPECT_EQ (copy.loadFileAsString(), damaged);

        ASSERT_TRUE (store.set ("ui", "scale", 1.5));   // now readable: no second copy
        EXPECT_EQ (visibleNames().size(), 2);
    }

    // A blank file holds nothing worth keeping.
    file.getParentDirectory().deleteRecursively();
    writeRaw ("  \n");
    ASSERT_TRUE (store.set ("ui", "scale", 1.5));
    EXPECT_EQ (visibleNames(), juce::StringArray { "settings.json" });
}

TEST_F (SettingsStoreTest, AWriteFailsWhenTheDamagedFileCannotBeCopiedAside)
{
    // Eight characters repeated 1,000 times give 8,000 bytes, which is above the 4,096 allowed
    // below.
    const auto damaged = juce::String::repeatedString ("garbage ", 1000);
    writeRaw (damaged);

    // Files may grow to 4 KiB: the copy of 8,000 bytes fails, the new document would fit.
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error the store can report.
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    // The result is only stored here and checked once the limit is back, so that output from the
    // test framework is not cut off as well.
    const bool written = store.set ("ui", "scale", 1.5);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (text(), damaged);
    // No partial copy may stay behind under a visible name.
    EXPECT_EQ (visibleNames(), juce::StringArray { "settings.json" });
}

// Something at the path that cannot be read is never taken for an empty file: reads are
// void at once (no blocking on a pipe, no reading a huge file) and writes leave it alone.
TEST_F (SettingsStoreTest, AnUnreadableFileMakesReadsVoidAndWritesFail)
{
    // One of the older files that a successful write deletes, used here to show that a failed
    // write does not clean up.
    const auto legacy = file.getSiblingFile ("ui_scale.json");

    // Each function builds the object that takes the place of settings.json. Opening a pipe for
    // reading normally waits for a writer, so a plain read would hang the test.
    const struct { const char* name; std::function<void (const juce::File&)> make; } cases[] = {
        { "pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); } },
        { "oversized", [] (const juce::File& f)
          {
              // One byte over the limit, filled with zeros: the smallest file that must be
              // refused.
              juce::MemoryBlock big (SettingsStore::maxFileBytes + 1, true);
              ASSERT_TRUE (f.replaceWithData (big.getData(), big.getSize()));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        c.make (file);
        ASSERT_TRUE (legacy.replaceWithText ("{}"));
        // Sizes are compared instead of contents, because loading the pipe could block.
        const auto sizeBefore = file.getSize();

        EXPECT_TRUE (store.getSection ("ui").isVoid());
        EXPECT_EQ (store.getDouble ("ui", "scale", 3.0), 3.0);
        EXPECT_FALSE (store.set ("ui", "scale", 1.5));
        EXPECT_FALSE (store.updateSection ("ui", [] (juce::DynamicObject&) {}));

        EXPECT_EQ (file.getSize(), sizeBefore);
        EXPECT_TRUE (legacy.existsAsFile());   // only a successful write removes them
    }
}

// Dotfile managers put a link at settings.json. A link to a regular file of this user is
// that file: read through, and written by replacing the target, so the link stays a link.
TEST_F (SettingsStoreTest, ALinkToTheUsersOwnFileIsFollowedAndStaysALink)
{
    const auto dotfiles = folder.base.getChildFile ("dotfiles/kadro");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const auto target = dotfiles.getChildFile ("settings.json");
    // Used only by the last row, where settings.json points here and this link points on to the
    // target.
    const auto hop = dotfiles.getChildFile ("settings-link.json");

    // A relative link is resolved from the folder that holds it: from OSTREL/Kadro, two steps up
    // lead to the base folder, then down into dotfiles/kadro.
    const struct { const char* name; juce::String linkText; } cases[] = {
        { "absolute link", target.getFullPathName() },
        { "relative link", "../../dotfiles/kadro/settings.json" },
        { "link to a link", hop.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithText (R"({"ui": {"themeMode": "light"}, "schema": 1})"));
        // symlink fails if the path already exists, so the link from the previous row has to go
        // first.
        hop.deleteFile();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), hop.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (c.linkText.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (store.get ("ui", "themeMode"), juce::var ("light"));
        ASSERT_TRUE (store.set ("ui", "scale", 1.5));

        // A write that renamed its temporary onto settings.json itself would replace the link with
        // a regular file and leave the target unchanged.
        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_EQ (linkText (file), c.linkText);
        EXPECT_EQ (target.loadFileAsString(), R"({"ui": {"themeMode": "light", "scale": 1.5}, "schema": 1})");
        EXPECT_EQ (store.getDouble ("ui", "scale", 0.0), 1.5);
        // The two files are the target and the intermediate link. Hidden files count here too,
        // unlike in visibleNames.
        EXPECT_EQ (dotfiles.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "a temporary was left beside the target";
        EXPECT_EQ (visibleNames(), juce::StringArray { "settings.json" });
    }
}

// Every other link is refused as before: reads are void, writes fail, nothing is changed.
TEST_F (SettingsStoreTest, OtherLinksAreRefusedAndLeftAsTheyAre)
{
    const auto elsewhere = folder.base.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto content = juce::String (R"({"ui": {"themeMode": "light"}})");

    const auto regularFile = [&] (const char* name)
    {
        const auto f = elsewhere.getChildFile (name);
        f.replaceWithText (content);
        return f.getFullPathName();
    };

    // Another user's file: as root, one given away; otherwise one of the system's.
    juce::String foreignFile = "/etc/passwd";
    // Root owns the system file, so for root it would not be foreign. Root can instead give a file
    // of its own to another user id, which ordinary users may not do.
    if (::geteuid() == 0)
    {
        foreignFile = regularFile ("foreign.json");
        ASSERT_EQ (::chown (foreignFile.toRawUTF8(), 65534, 65534), 0);
    }
    struct stat foreignInfo {};
    ASSERT_EQ (::stat (foreignFile.toRawUTF8(), &foreignInfo), 0);
    // Guards the premise: if the file belonged to the current user, the first row would test a
    // permitted link.
    ASSERT_NE (foreignInfo.st_uid, ::geteuid());

    const auto fifo = elsewhere.getChildFile ("fifo.json").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);

    // The missing file is never created, so the check at the end of the loop shows whether a write
    // went through the dangling link. In the loop rows the path never resolves to a file.
    const struct { const char* name; juce::String linkText; } cases[] = {
        { "another user's file", foreignFile },
        { "a folder", elsewhere.getFullPathName() },
        { "a pipe", fifo },
        { "nothing (dangling)", elsewhere.getChildFile ("missing.json").getFullPathName() },
        { "itself (a loop)", file.getFullPathName() },
        { "a loop further on", elsewhere.getChildFile ("loop").getFullPathName() },
    };

    const auto loop = elsewhere.getChildFile ("loop").getFullPathName();
    // Target and link path are the same, so this link points to itself. settings.json then leads
    // into a loop that it is not part of.
    ASSERT_EQ (::symlink (loop.toRawUTF8(), loop.toRawUTF8()), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (::symlink (c.linkText.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        // Taken again for each row, so any write through a link to the foreign file shows up as a
        // change in size.
        const auto foreignBefore = juce::File (foreignFile).getSize();

        EXPECT_TRUE (store.getSection ("ui").isVoid());
        EXPECT_FALSE (store.set ("ui", "scale", 1.5));

        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_EQ (linkText (file), c.linkText);
        EXPECT_EQ (juce::File (foreignFile).getSize(), foreignBefore);
        EXPECT_FALSE (elsewhere.getChildFile ("missing.json").exists());
    }
}

TEST_F (SettingsStoreTest, NumbersAreWrittenWithAtMostFifteenDigits)
{
    ASSERT_TRUE (store.set ("ui", "scale", 1.0 / 3.0));
    // One third would need up to 17 digits to read back as the identical double, so a stored value
    // can differ very slightly from the one passed in.
    EXPECT_EQ (text(), R"({"ui": {"scale": 0.333333333333333}, "schema": 1})");
}

// The product folder is private like the other per-user folders; an existing one made
// by an older version is tightened by the next write, a link at its place is left alone.
TEST_F (SettingsStoreTest, TheProductFolderIsPrivateToTheUser)
{
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        // lstat describes a link itself and does not follow it. On failure the result is -1, which
        // matches no permission value.
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };

    const auto product = file.getParentDirectory();
    ASSERT_TRUE (store.set ("ui", "scale", 1.0));
    EXPECT_EQ (modeOf (product), 0700);
    EXPECT_EQ (modeOf (product.getParentDirectory()), 0700);   // made here too

    // Opens the folder up to other users, as an existing one might be, so the next write has
    // something to tighten.
    ASSERT_EQ (::chmod (product.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE (store.set ("ui", "scale", 1.25));
    EXPECT_EQ (modeOf (product), 0700);

    const auto linked = folder.base.getChildFile ("dotfiles-kadro");
    ASSERT_TRUE (linked.createDirectory().wasOk());
    // This wider mode must survive: the folder is reached only through a link, so the store may
    // write into it but not change its permissions.
    ASSERT_EQ (::chmod (linked.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE (product.deleteRecursively());
    // The link takes the place of the whole product folder, not of the settings file as in the
    // earlier link tests.
    ASSERT_EQ (::symlink (linked.getFullPathName().toRawUTF8(), product.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (store.set ("ui", "scale", 1.5));
    EXPECT_TRUE (product.isSymbolicLink());
    EXPECT_EQ (modeOf (linked), 0755);
    EXPECT_TRUE (linked.getChildFile ("settings.json").existsAsFile());
}

TEST_F (SettingsStoreTest, ASuccessfulWriteRemovesTheFilesOfOlderVersions)
{
    file.getParentDirectory().createDirectory();

    // All three names must be gone after a single write, whichever section it touches.
    for (const auto* name : { "telemetry.json", "update-check.json", "ui_scale.json" })
        ASSERT_TRUE (file.getSiblingFile (name).replaceWithText ("{}"));

    ASSERT_TRUE (store.set ("ui", "scale", 1.0));
    EXPECT_EQ (visibleNames(), juce::StringArray { "settings.json" });
}

TEST (SettingsStoreLockName, IsTheHexOfThePathHash)
{
    // The code of "a" is 97, which is 61 in hex. For "ab", 97 * 101 + 98 = 9895, which is 26a7.
    // Processes share a lock only if they derive the same name from the path, so a changed formula
    // would separate them.
    EXPECT_EQ (SettingsStore::lockNameFor ("a"), "ostrel-settings-61");
    EXPECT_EQ (SettingsStore::lockNameFor ("ab"), "ostrel-settings-26a7");

    // h = h * 101 + c wraps in 64 bits and is printed unsigned.
    const juce::String path = "/home/someone/.config/OSTREL/Kadro/settings.json";
    juce::uint64 h = 0;
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        h = h * 101 + (juce::uint64) p.getAndAdvance();

    char expected[32];
    // %llx prints no leading zeros and at most 16 digits for 64 bits, so 32 characters are enough.
    std::snprintf (expected, sizeof (expected), "%llx", (unsigned long long) h);
    EXPECT_EQ (SettingsStore::lockNameFor (path), "ostrel-settings-" + juce::String (expected));
}

// The message thread must not freeze while another process sits on the file's lock.
TEST_F (SettingsStoreTest, TheMessageThreadGivesUpWhenTheLockStaysTaken)
{
    // Leaves a known value on disk, so the refused write and the later read can be told apart.
    ASSERT_TRUE (store.set ("ui", "scale", 1.0));

    std::atomic<bool> held { false }, release { false };
    // A second thread stands in for the other process: it takes the lock under the name the store
    // derives from its path and keeps it until told to let go.
    std::thread holder ([&]
    {
        ostrel::NamedLock lock (SettingsStore::lockNameFor (file.getFullPathName()));
        ASSERT_TRUE (lock.enter().wasOk());
        // Set only after the lock has been entered, so the main thread cannot reach the store too
        // early.
        held = true;

        while (! release)
            juce::Thread::sleep (5);

        lock.exit();
    });

    while (! held)
        juce::Thread::sleep (1);

    // Checks the premise: the short wait is expected of the message thread, so the calls below
    // have to run on it.
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    EXPECT_FALSE (store.set ("ui", "scale", 2.0));
    // Reading gives up as well and returns void although the file holds a value. A void section
    // can therefore mean a busy lock as well as missing data.
    EXPECT_TRUE (store.getSection ("ui").isVoid());

    release = true;
    // After the join the lock is free again. The value is still 1.0, so the refused write changed
    // nothing, and the same write now succeeds.
    holder.join();
    EXPECT_EQ (store.getDouble ("ui", "scale", 0.0), 1.0);
    EXPECT_TRUE (store.set ("ui", "scale", 2.0));
}

#ifdef KADRO_SETTINGS_WORKER

// Two processes count keys of their own sections up at the same moment: each count ends
// exact (no update lost), every look at the file finds one whole object, and no
// temporary ever shows under a visible name.
TEST_F (SettingsStoreTest, TwoProcessesUpdatingDifferentSectionsLoseNothing)
{
    constexpr int count = 200;
    // Creates the file before the workers run, so the loop below may count any failed read as
    // broken.
    ASSERT_TRUE (store.set ("ui", "themeMode", "light"));

    // The start signal: its path goes to both workers, and it is created only once both processes
    // are running, so that their updates overlap.
    const auto go = folder.base.getChildFile ("go");
    juce::ChildProcess workers[2];
    const char* sections[2] = { "telemetry", "updates" };

    for (int w = 0; w < 2; ++w)
        ASSERT_TRUE (workers[w].start (juce::StringArray { KADRO_SETTINGS_WORKER, folder.base.getFullPathName(),
                                                           folder.base.getChildFile ("locks").getFullPathName(),
                                                           go.getFullPathName(), sections[w], juce::String (count) },
                                       juce::ChildProcess::wantStdOut));

    go.create();

    int looks = 0, broken = 0, strays = 0;

    while (workers[0].isRunning() || workers[1].isRunning())
    {
        ++looks;
        // Reads the file directly and not through the store, whose reads wait for the lock and
        // could hide a half-written file.
        const auto read = SafeFile::readFileBounded (file, SettingsStore::maxFileBytes);
        juce::var parsed;

        if (read.result.failed() || SafeJson::parse (read.asText(), parsed).failed() || parsed.getDynamicObject() == nullptr)
            ++broken;

        // A temporary under a visible name would be counted here even if it existed only for a
        // moment, provided a look falls within it.
        for (const auto& name : visibleNames())
            if (name != "settings.json")
                ++strays;
    }

    for (auto& worker : workers)
    {
        EXPECT_EQ (worker.readAllProcessOutput().trim(), "done");
        EXPECT_EQ (worker.getExitCode(), 0u);
    }

    // If both workers ended before the first look, broken and strays would be zero without having
    // been tested.
    EXPECT_GT (looks, 0);
    EXPECT_EQ (broken, 0);
    EXPECT_EQ (strays, 0);
    // Each worker adds 1 two hundred times to its own section of the shared file. If one wrote
    // back a document read before the other's update, that update would vanish and a count would
    // end below 200.
    EXPECT_EQ (store.get ("telemetry", "count"), juce::var (count));
    EXPECT_EQ (store.get ("updates", "count"), juce::var (count));
    // A section neither worker touches must come through all 400 rewrites unchanged.
    EXPECT_EQ (store.get ("ui", "themeMode"), juce::var ("light"));
}

#endif

} // namespace
