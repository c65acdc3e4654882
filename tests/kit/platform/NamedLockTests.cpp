/*
 * Tests NamedLock, a lock known by name and backed by a file, between objects, threads and
 * processes. The fixture points the lock folder, a setting shared by the whole process, at a fresh
 * temporary place before each test and clears it afterwards. Other tests look at failures to open
 * the file, the mapping from lock names to file names, and the permissions and location of the
 * default folder. For the test between processes this program starts itself again with a filter
 * that selects the helper test; the two sides then signal each other by creating files in the
 * shared folder.
 */
#include <gtest/gtest.h>

#include "kit/platform/NamedLock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

// Carries the fixture's folder to the helper process. The helper test skips itself when it is
// unset, as in an ordinary run.
constexpr const char* helperFolderVariable = "KADRO_NAMED_LOCK_HELPER_FOLDER";

struct NamedLockTest : public ::testing::Test
{
    // The random part keeps test runs that overlap from meeting at the same lock files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro-named-lock-" + juce::Uuid().toString());
    // Must stay below folder, since members are initialised in order of declaration. SetUp does
    // not create it: the first enter() has to do so.
    juce::File lockFolder = folder.getChildFile ("locks");

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ostrel::NamedLock::setLockFolderForTesting (lockFolder);
    }

    void TearDown() override
    {
        // An empty File ends the override, so the next user of the lock does not inherit a deleted
        // folder.
        ostrel::NamedLock::setLockFolderForTesting ({});
        folder.deleteRecursively();
    }
};

// Polls every 5 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so it gets at least one try, and the steady clock keeps changes of the system
// time from stretching or cutting the wait.
bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (5ms);
    }

    return true;
}

} // namespace

TEST_F (NamedLockTest, TwoObjectsOfOneNameExcludeEachOtherAcrossThreads)
{
    ostrel::NamedLock first ("ostrel-kadro-device-profile-store-v1");
    ostrel::NamedLock second ("ostrel-kadro-device-profile-store-v1");
    ASSERT_TRUE (first.enter().wasOk());
    EXPECT_TRUE (first.isHeld());

    std::atomic<bool> secondGotIt { false };
    std::thread waiter ([&]
    {
        EXPECT_TRUE (second.enter().wasOk());
        secondGotIt = true;
    });

    // A waiter that was not held back would have set the flag well within this time.
    std::this_thread::sleep_for (200ms);
    EXPECT_FALSE (secondGotIt);

    first.exit();
    EXPECT_FALSE (first.isHeld());
    waiter.join();
    EXPECT_TRUE (secondGotIt);
    // The waiter thread took this lock and has ended, yet the lock is still held and is released
    // from here: the hold belongs to the object, not to the thread that entered.
    EXPECT_TRUE (second.isHeld());
    second.exit();

    EXPECT_TRUE (lockFolder.getChildFile ("ostrel-kadro-device-profile-store-v1.lock").existsAsFile());
}

TEST_F (NamedLockTest, SerialisesManyThreadsAndLetsOtherNamesThrough)
{
    int counter = 0;   // deliberately not atomic: only the lock keeps it right
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back ([&]
        {
            // Each thread has its own object, so the threads are kept apart by the shared name and
            // not by a shared object.
            ostrel::NamedLock lock ("ostrel-settings-1f");

            for (int i = 0; i < 50; ++i)
            {
                const ostrel::ScopedNamedLock scoped (lock);
                ASSERT_TRUE (scoped.result.wasOk());
                // Reading, yielding and then writing invites lost updates: without the lock two
                // threads could both read 7 and both write 8, and the total would end below 400.
                const auto seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    }

    {
        // A different name is never held up by these.
        const ostrel::ScopedNamedLock other ("ostrel-settings-2f");
        EXPECT_TRUE (other.result.wasOk());
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (counter, 8 * 50);
}

TEST_F (NamedLockTest, CountsReentryOfOneObject)
{
    // Two enters need two exits: the count goes 1, 2, 1, 0, and only the last step frees the name.
    // The extra exit must leave it at 0.
    ostrel::NamedLock lock ("reentry");
    ostrel::NamedLock other ("reentry");

    ASSERT_TRUE (lock.enter().wasOk());
    ASSERT_TRUE (lock.enter().wasOk());
    lock.exit();
    EXPECT_TRUE (lock.isHeld());
    lock.exit();
    EXPECT_FALSE (lock.isHeld());
    lock.exit();   // not held: nothing happens

    // Another object of the same name can enter only if the first has really let go; otherwise
    // this line would wait.
    const ostrel::ScopedNamedLock scoped (other);
    EXPECT_TRUE (scoped.result.wasOk());
}

TEST_F (NamedLockTest, ALockFileThatCannotBeOpenedIsAFailureNotAHeldLock)
{
    // A directory in the place of the lock file makes opening it for writing fail, whatever rights
    // the user running the tests has.
    ASSERT_TRUE (lockFolder.getChildFile ("blocked.lock").createDirectory().wasOk());

    ostrel::NamedLock lock ("blocked");
    const auto result = lock.enter();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (lockFolder.getChildFile ("blocked.lock").getFullPathName()))
        << result.getErrorMessage();
    EXPECT_FALSE (lock.isHeld());

    {
        // The scoped form can also be built from a name alone. Its constructor does not report
        // failure by itself, so callers have to look at result or isLocked().
        const ostrel::ScopedNamedLock scoped ("blocked");
        EXPECT_TRUE (scoped.result.failed());
        EXPECT_FALSE (scoped.isLocked());
    }

    // A failed attempt leaves the name free inside the process.
    ASSERT_TRUE (lockFolder.getChildFile ("blocked.lock").deleteRecursively());
    // If the failed attempts had left the name marked as taken, this enter() would wait instead of
    // succeeding.
    ostrel::NamedLock again ("blocked");
    EXPECT_TRUE (again.enter().wasOk());
    again.exit();
}

TEST_F (NamedLockTest, ALockFolderThatCannotBeMadeIsAFailure)
{
    // With a plain file at this path the folder cannot be created, so there is nowhere to put a
    // lock file.
    ASSERT_TRUE (lockFolder.replaceWithText ("a file where the folder should be"));

    ostrel::NamedLock lock ("anything");
    EXPECT_TRUE (lock.enter().failed());
    EXPECT_FALSE (lock.isHeld());
}

TEST_F (NamedLockTest, DoesNotFollowALinkAtTheLockFile)
{
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText ("untouched"));
    ASSERT_TRUE (lockFolder.createDirectory().wasOk());
    // Creates linked.lock as a link that points to elsewhere. Opening through it would lock, and
    // perhaps change, a file outside the lock folder.
    ASSERT_TRUE (elsewhere.createSymbolicLink (lockFolder.getChildFile ("linked.lock"), true));

    ostrel::NamedLock lock ("linked");
    EXPECT_TRUE (lock.enter().failed());
    EXPECT_EQ (elsewhere.loadFileAsString(), "untouched");
}

TEST_F (NamedLockTest, MakesFileNamesFromAnyLockName)
{
    struct Case { juce::String name; juce::String fileName; };
    // Slashes and blanks turn into underscores while dots inside a name stay, so "a/../b c"
    // becomes "a_.._b_c". The name ".." gets an underscore in front, and an empty name becomes a
    // single underscore, so no result is hidden or leaves the folder.
    const Case cases[] = {
        { "ostrel-settings-9a3f",   "ostrel-settings-9a3f.lock" },
        { "a/../b c",               "a_.._b_c.lock" },
        { "..",                     "_...lock" },
        { "",                       "_.lock" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = ostrel::NamedLock::lockFileFor (lockFolder, c.name);
        EXPECT_EQ (file.getFileName(), c.fileName);
        EXPECT_EQ (file.getParentDirectory(), lockFolder);
    }

    // Linux file systems commonly allow 255 bytes for one file name, so a name of 1000 letters has
    // to be shortened. Two long names that differ only in their last letter must still get
    // different files, or unrelated locks would block each other.
    const auto longName = juce::String::repeatedString ("n", 1000);
    EXPECT_LT (ostrel::NamedLock::lockFileFor (lockFolder, longName).getFileName().length(), 255);
    EXPECT_NE (ostrel::NamedLock::lockFileFor (lockFolder, longName),
               ostrel::NamedLock::lockFileFor (lockFolder, longName + "x"));
}

TEST_F (NamedLockTest, MakesThePerUserFolderPrivate)
{
    // Only the default folder's rules are checked here, under a home folder of the test's own.
    ostrel::NamedLock::setLockFolderForTesting ({});
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ostrel::NamedLock::setHomeForTesting (home);
    const auto locks = home.getChildFile (".config/OSTREL/locks");
    ASSERT_EQ (ostrel::NamedLock::defaultLockFolder(), locks);

    {
        ostrel::NamedLock lock ("private");
        EXPECT_TRUE (lock.enter().wasOk());
        lock.exit();
    }

    struct stat info {};
    // lstat reports on the path itself, so a link to a folder would not pass as a folder here.
    ASSERT_EQ (::lstat (locks.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    // 077 covers the rights of group and others. The folder may differ in the owner's bits, while
    // the file below must be exactly 0600.
    EXPECT_EQ (info.st_mode & 077, 0u);
    ASSERT_EQ (::lstat (locks.getChildFile ("private.lock").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // A folder others may write to is not trusted, nor is a link in its place.
    ASSERT_EQ (::chmod (locks.getFullPathName().toRawUTF8(), 0777), 0);
    {
        ostrel::NamedLock lock ("private");
        EXPECT_TRUE (lock.enter().failed());
    }

    ASSERT_TRUE (locks.deleteRecursively());
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // The link takes the place of the deleted locks folder and points to a real, writable one, so
    // only a check for links can make enter() fail.
    ASSERT_TRUE (elsewhere.createSymbolicLink (locks, true));
    {
        ostrel::NamedLock lock ("private");
        EXPECT_TRUE (lock.enter().failed());
    }
    // The refusal must come before a file is created through the link.
    EXPECT_FALSE (elsewhere.getChildFile ("private.lock").exists());

    // TearDown resets only the lock folder, so the home override has to be cleared here or later
    // tests would see a deleted home.
    ostrel::NamedLock::setHomeForTesting ({});
}

// Two host processes of one user may be started with different environments; they must
// still meet at the same lock files, or both would "hold" the lock at once.
TEST_F (NamedLockTest, TheLockFolderDependsOnTheUserNotTheEnvironment)
{
    const char* const variables[] = { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME", "TMPDIR" };
    // nullopt marks a variable that was not set, which is different from one set to an empty text;
    // each is restored as it was.
    std::vector<std::optional<std::string>> saved;

    for (const auto* name : variables)
    {
        const char* value = std::getenv (name);
        saved.push_back (value != nullptr ? std::optional<std::string> (value) : std::nullopt);
    }

    const auto runtime = folder.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory().wasOk());

    // The folder is asked for twice, once with none of the variables set and once with all of them
    // pointing at runtime. Code that used any of them as a base would give different answers.
    for (const auto* name : variables)
        ::unsetenv (name);

    const auto plain = ostrel::NamedLock::defaultLockFolder();

    for (const auto* name : variables)
        ::setenv (name, runtime.getFullPathName().toRawUTF8(), 1);

    const auto moved = ostrel::NamedLock::defaultLockFolder();

    for (size_t i = 0; i < std::size (variables); ++i)
    {
        if (saved[i])
            ::setenv (variables[i], saved[i]->c_str(), 1);
        else
            ::unsetenv (variables[i]);
    }

    EXPECT_EQ (plain, moved);
    EXPECT_FALSE (moved.isAChildOf (runtime));
}

// The other process of the test below: holds the lock until told to let go.
TEST (NamedLockHelperProcess, HoldsTheLockUntilAsked)
{
    const char* folderPath = std::getenv (helperFolderVariable);

    if (folderPath == nullptr)
        GTEST_SKIP() << "runs only as the helper of NamedLockTest.ExcludesAnotherProcess";

    const juce::File folder (folderPath);
    ostrel::NamedLock::setLockFolderForTesting (folder.getChildFile ("locks"));
    ostrel::NamedLock lock ("shared-between-processes");
    ASSERT_TRUE (lock.enter().wasOk());
    // Created only after the lock is held, so the parent may take this file as proof of that.
    ASSERT_TRUE (folder.getChildFile ("held").create().wasOk());
    // The wait is bounded, so a helper whose parent has gone ends by itself after about 20
    // seconds. The failed expectation then also gives it a nonzero exit status.
    EXPECT_TRUE (waitFor ([&] { return folder.getChildFile ("release").exists(); }));
    lock.exit();
}

TEST_F (NamedLockTest, ExcludesAnotherProcess)
{
    // On Linux /proc/self/exe links to the running program, so the helper is this same test
    // binary.
    const juce::String self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    const juce::String filter = "--gtest_filter=NamedLockHelperProcess.HoldsTheLockUntilAsked";
    const juce::String variable = juce::String (helperFolderVariable) + "=" + folder.getFullPathName();

    // The vector holds pointers only: the strings belong to environ and to variable, which must
    // live until posix_spawn has returned. The list has to end with a null pointer.
    std::vector<char*> environment;
    for (auto** e = environ; *e != nullptr; ++e)
        environment.push_back (*e);
    environment.push_back (const_cast<char*> (variable.toRawUTF8()));
    environment.push_back (nullptr);

    char* arguments[] = { const_cast<char*> (self.toRawUTF8()), const_cast<char*> (filter.toRawUTF8()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The order matters: descriptor 1 is opened on /dev/null first, then 2 is made a copy of it,
    // which silences both outputs of the helper.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, self.toRawUTF8(), &actions, nullptr, arguments, environment.data()), 0);
    posix_spawn_file_actions_destroy (&actions);

    // Without this wait the parent could reach the lock first, and the test would show nothing
    // about the helper's hold.
    EXPECT_TRUE (waitFor ([&] { return folder.getChildFile ("held").exists(); }));

    ostrel::NamedLock lock ("shared-between-processes");
    std::atomic<bool> gotIt { false };
    std::thread waiter ([&]
    {
        EXPECT_TRUE (lock.enter().wasOk());
        gotIt = true;
    });

    std::this_thread::sleep_for (300ms);
    EXPECT_FALSE (gotIt) << "took a lock the other process holds";

    ASSERT_TRUE (folder.getChildFile ("release").create().wasOk());
    waiter.join();
    EXPECT_TRUE (gotIt);
    lock.exit();

    int status = 0;
    // Collects the ended helper and its status. A status of 0 also says that none of the helper's
    // own checks failed.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "helper status " << status;
}
