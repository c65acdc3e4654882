#include "kit/platform/NamedLock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel
{

// One per name in this process: whether some NamedLock of that name holds it. A flag
// with a condition variable rather than a mutex, so exit() may run on any thread.
struct detail::NamedLockSlot
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;   // guarded by mutex
};

namespace
{
struct Registry
{
    std::mutex mutex;
    std::map<juce::String, std::unique_ptr<detail::NamedLockSlot>> slots;   // never shrinks
    juce::File folderForTesting;
    juce::File homeForTesting;
};

// Never destroyed: a lock may still be let go while statics are torn down.
Registry& registry()
{
    static auto* instance = new Registry();
    return *instance;
}

juce::String errnoText (int error)
{
    return juce::String (std::strerror (error));
}

/** Makes path a folder only this user can enter, or checks that the one there is such
    a folder: not a link, owned by this user, writable by no one else. */
juce::Result makePrivateFolder (const juce::String& path)
{
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return juce::Result::fail ("Could not make the lock folder \"" + path + "\": " + errnoText (errno));

    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0)
        return juce::Result::fail ("Could not check the lock folder \"" + path + "\": " + errnoText (errno));

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return juce::Result::fail ("The lock folder \"" + path + "\" is not a private folder of this user");

    return juce::Result::ok();
}

struct FolderChoice
{
    juce::Result result = juce::Result::ok();
    juce::File folder;
};

// The home folder of the effective user as the password database has it: no variable of
// the environment moves it, so every process of this user finds the same lock files.
juce::String homeOfThisUser()
{
    {
        const std::scoped_lock lock (registry().mutex);

        if (registry().homeForTesting != juce::File())
            return registry().homeForTesting.getFullPathName();
    }

    const auto size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;

    if (::getpwuid_r (::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0
        || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};

    return juce::String (juce::CharPointer_UTF8 (found->pw_dir)).trimCharactersAtEnd ("/");
}

bool isOwnFolder (const juce::String& path)
{
    struct stat info {};
    return ! path.isEmpty() && ::stat (path.toRawUTF8(), &info) == 0
        && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();
}

/** Makes the missing folders of path, each private to this user (folders already there
    are left as they are), then checks the last one with makePrivateFolder. */
juce::Result makePrivateFolderWithParents (const juce::String& parent, const juce::StringArray& pieces)
{
    auto path = parent;

    for (int i = 0; i < pieces.size() - 1; ++i)
    {
        path << "/" << pieces[i];

        if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail ("Could not make the lock folder \"" + path + "\": " + errnoText (errno));
    }

    return makePrivateFolder (path + "/" + pieces[pieces.size() - 1]);
}

FolderChoice lockFolder()
{
    juce::File testFolder;
    {
        const std::scoped_lock lock (registry().mutex);
        testFolder = registry().folderForTesting;
    }

    if (testFolder != juce::File())
    {
        // Several threads may make it at once; losing that race is no failure.
        if (const auto made = testFolder.createDirectory(); made.failed() && ! testFolder.isDirectory())
            return { juce::Result::fail ("Could not make the lock folder \"" + testFolder.getFullPathName() + "\": " + made.getErrorMessage()), {} };

        return { juce::Result::ok(), testFolder };
    }

    const auto folder = NamedLock::defaultLockFolder();
    const auto home = homeOfThisUser();
    const auto made = isOwnFolder (home) && folder.isAChildOf (juce::File (home))
                        ? makePrivateFolderWithParents (home, juce::StringArray { ".config", "OSTREL", "locks" })
                        : makePrivateFolder (folder.getFullPathName());

    return { made, made.wasOk() ? folder : juce::File() };
}

} // namespace

juce::File NamedLock::defaultLockFolder()
{
    // Beside the per-user data the locks guard (~/.config/OSTREL), but found through the
    // user id alone, so that XDG_CONFIG_HOME, HOME or XDG_RUNTIME_DIR cannot send two
    // processes of one user to different lock files.
    if (const auto home = homeOfThisUser(); isOwnFolder (home))
        return juce::File (home + "/.config/OSTREL/locks");

    return juce::File ("/tmp/ostrel-locks-" + juce::String ((juce::int64) ::geteuid()));
}

void NamedLock::setHomeForTesting (const juce::File& home)
{
    const std::scoped_lock lock (registry().mutex);
    registry().homeForTesting = home;
}

NamedLock::NamedLock (juce::String lockName)
    : name (std::move (lockName)),
      slot ([this]() -> detail::NamedLockSlot&
      {
          const std::scoped_lock lock (registry().mutex);
          auto& entry = registry().slots[name];

          if (entry == nullptr)
              entry = std::make_unique<detail::NamedLockSlot>();

          return *entry;
      }())
{
}

NamedLock::~NamedLock()
{
    jassert (entryCount == 0);   // a lock left entered: let go now rather than never

    if (entryCount > 0)
    {
        entryCount = 1;
        exit();
    }
}

juce::Result NamedLock::enter()
{
    return enterUntil (nullptr);
}

juce::Result NamedLock::enterWithin (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    return enterUntil (&deadline);
}

juce::Result NamedLock::enterUntil (const juce::uint32* deadlineMs)
{
    if (entryCount > 0)
    {
        ++entryCount;
        return juce::Result::ok();
    }

    // Compared by difference: the millisecond counter wraps.
    const auto remainingMs = [deadlineMs]
    {
        return (int) (*deadlineMs - juce::Time::getMillisecondCounter());
    };

    const auto timedOut = [this]
    {
        return juce::Result::fail ("Timed out waiting for the lock \"" + name + "\"");
    };

    {
        std::unique_lock lock (slot.mutex);

        if (deadlineMs == nullptr)
        {
            slot.released.wait (lock, [this] { return ! slot.held; });
        }
        else
        {
            while (slot.held)
            {
                const auto left = remainingMs();

                if (left <= 0)
                    return timedOut();

                slot.released.wait_for (lock, std::chrono::milliseconds (left));
            }
        }

        slot.held = true;
    }

    const auto letGoOfSlot = [this] (juce::Result failure)
    {
        {
            const std::scoped_lock lock (slot.mutex);
            slot.held = false;
        }

        slot.released.notify_one();
        return failure;
    };

    const auto folder = lockFolder();

    if (folder.result.failed())
        return letGoOfSlot (folder.result);

    const auto file = lockFileFor (folder.folder, name);
    const auto path = file.getFullPathName();
    int fd = -1;

    do
        fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return letGoOfSlot (juce::Result::fail ("Could not open the lock file \"" + path + "\": " + errnoText (errno)));

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close (fd);
        return letGoOfSlot (juce::Result::fail ("The lock file \"" + path + "\" is not a regular file of this user"));
    }

    while (::flock (fd, deadlineMs == nullptr ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;

        // flock has no timed wait: look again every few milliseconds until the deadline.
        if (errno == EWOULDBLOCK && deadlineMs != nullptr)
        {
            if (remainingMs() > 0)
            {
                juce::Thread::sleep (juce::jmin (5, remainingMs()));
                continue;
            }

            ::close (fd);
            return letGoOfSlot (timedOut());
        }

        const int error = errno;
        ::close (fd);
        return letGoOfSlot (juce::Result::fail ("Could not lock \"" + path + "\": " + errnoText (error)));
    }

    lockFileDescriptor = fd;
    entryCount = 1;
    return juce::Result::ok();
}

void NamedLock::exit()
{
    if (entryCount == 0 || --entryCount > 0)
        return;

    ::flock (lockFileDescriptor, LOCK_UN);
    ::close (lockFileDescriptor);
    lockFileDescriptor = -1;

    {
        const std::scoped_lock lock (slot.mutex);
        slot.held = false;
    }

    slot.released.notify_one();
}

bool NamedLock::isHeld() const
{
    return entryCount > 0;
}

void NamedLock::setLockFolderForTesting (const juce::File& folder)
{
    const std::scoped_lock lock (registry().mutex);
    registry().folderForTesting = folder;
}

juce::File NamedLock::lockFileFor (const juce::File& folder, const juce::String& lockName)
{
    juce::String safe;

    for (auto p = lockName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                             || c == '-' || c == '_' || c == '.';
        safe << juce::String::charToString (allowed ? c : (juce::juce_wchar) '_');
    }

    // No hidden or empty names; long ones shortened but kept apart by their hash.
    if (safe.isEmpty() || safe.startsWithChar ('.'))
        safe = "_" + safe;

    if (safe.length() > 200)
        safe = safe.substring (0, 180) + "-" + juce::String::toHexString (lockName.hashCode64());

    return folder.getChildFile (safe + ".lock");
}

} // namespace ostrel
