#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ostrel
{

namespace detail { struct NamedLockSlot; }

/** A lock shared by every object of the same name, in this process and in every other
    process of this user: the named system-wide lock the settings store and the kit store
    serialise their file changes with.

    Inside the process, objects of one name wait for each other; between processes, an
    exclusive flock on "<lock folder>/<name>.lock" (opened 0600, never through a link) does
    the same. The lock folder is defaultLockFolder(), made 0700 and checked to be this
    user's own folder, not a link, that no one else may write to.

    Unlike juce::InterProcessLock, a lock that cannot be taken (folder or file cannot be
    made or opened, flock refused) fails and is not held. enter() waits without a time-out.
    One object may be entered again while held (counted); exit() as often as enter()
    succeeded. An object is used by one thread at a time; it may be exited on another
    thread than the one that entered it.

    Thread: any.
*/
class NamedLock
{
public:
    explicit NamedLock (juce::String name);
    ~NamedLock();

    /** Waits until this process and every other one have let go of the name, then holds
        it. Fails, holding nothing, when the lock file cannot be opened or locked; the
        message names the file. */
    juce::Result enter();

    /** The same, but gives up when the name is still taken after timeoutMs milliseconds
        (a waiting caller on the message thread must not freeze a host's interface for
        as long as another process holds the name). Fails, holding nothing, on time-out. */
    juce::Result enterWithin (int timeoutMs);

    /** Lets go after a successful enter(); does nothing when not held. */
    void exit();

    bool isHeld() const;

    const juce::String& getName() const   { return name; }

    /** Where the lock files go: "~/.config/OSTREL/locks", with the home folder the
        password database gives the effective user, or "/tmp/ostrel-locks-<uid>" when that
        is not an existing folder of this user. It depends on the user alone, never on the
        environment, so every process of the user meets the same files. Nothing is made. */
    static juce::File defaultLockFolder();

    /** Takes home instead of the password database's home folder; an empty File restores it. */
    static void setHomeForTesting (const juce::File& home);

    /** Puts every lock file in folder (made when missing) instead of the per-user folder,
        so tests touch nothing of the machine. An empty File restores the default. */
    static void setLockFolderForTesting (const juce::File& folder);

    /** The file the lock of this name uses inside folder: the name with every character
        other than letters, digits, "-", "_" and "." replaced by "_". */
    static juce::File lockFileFor (const juce::File& folder, const juce::String& name);

private:
    juce::String name;
    detail::NamedLockSlot& slot;   // shared by every object of this name in the process
    int lockFileDescriptor = -1;
    int entryCount = 0;

    juce::Result enterUntil (const juce::uint32* deadlineMs);

    JUCE_DECLARE_NON_COPYABLE (NamedLock)
};

/** Holds a NamedLock from construction to destruction when result says it got it.
    Either borrows a lock object or makes its own from a name. */
class ScopedNamedLock
{
public:
    explicit ScopedNamedLock (NamedLock& lockToEnter)
        : lock (lockToEnter), result (lock.enter()) {}

    explicit ScopedNamedLock (const juce::String& name)
        : ownLock (std::make_unique<NamedLock> (name)), lock (*ownLock), result (lock.enter()) {}

    ~ScopedNamedLock()
    {
        if (result.wasOk())
            lock.exit();
    }

    bool isLocked() const   { return result.wasOk(); }

private:
    std::unique_ptr<NamedLock> ownLock;
    NamedLock& lock;

public:
    const juce::Result result;

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedNamedLock)
};

} // namespace ostrel
