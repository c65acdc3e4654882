#pragma once

// What the fuzz targets share: the broken-promise stop, a private per-user folder per
// process (libFuzzer's -jobs start several processes at once; a shared folder would let
// one process's files change what another reads; a folder another user could make first
// would let that user choose what the harness reads and where it writes), a lazily built processor, and a small
// reader for the bytes of one input.
//
// Nothing an input says may reach outside that folder: entries named by an input are
// joined to their folder by hand (entryIn), and folders are removed whole (removeWhole).

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/KadroAudioProcessor.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

// libFuzzer's entry, defined by each target.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace kadrofuzz
{

inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "Broken promise: %s\n", what);
        std::abort();
    }
}

/** Removes a file, link or folder with everything in it; a link is removed, not followed.
    JUCE's deleteRecursively lists a folder with an iterator that skips names made only of
    dots, so a folder holding "...." stayed. */
inline void removeWhole (const juce::File& file)
{
    std::error_code ignored;
    std::filesystem::remove_all (file.getFullPathName().toStdString(), ignored);
}

/** Stops the process when the folder for its per-user files cannot be trusted. Another
    folder is never taken in its place: the files would land where nobody looks for them.
    _Exit, because libFuzzer takes a normal exit in the middle of a run for the input's fault
    and would keep the input as a crash. */
[[noreturn]] inline void refuseScratch (const char* what, const std::string& path, const std::string& why)
{
    fprintf (stderr, "%s \"%s\" %s: refused\n", what, path.c_str(), why.c_str());
    fflush (stderr);
    std::_Exit (2);
}

/** Why path is no folder of the running user (a link to one is none either), or empty. */
inline std::string notOwnFolder (const std::string& path)
{
    struct stat info {};

    if (::lstat (path.c_str(), &info) != 0)
        return std::string ("cannot be read: ") + std::strerror (errno);
    if (S_ISLNK (info.st_mode))
        return "is a link";
    if (! S_ISDIR (info.st_mode))
        return "is not a folder";
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    return {};
}

/** Why the absolute path of a folder is not the folder's real path (a link stands
    somewhere in it, also before a trailing "/" or "/."), or empty. lstat alone looks at the
    last name only, and "link/" or "link/." is the link's target. */
inline std::string linkInPath (const std::string& path)
{
    std::error_code error;
    const auto real = std::filesystem::canonical (path, error);

    if (error)
        return "cannot be read: " + error.message();

    auto written = std::filesystem::path (path).lexically_normal();
    if (! written.has_filename() && written.has_parent_path() && written != written.root_path())
        written = written.parent_path();

    return real == written ? std::string() : "has a link in its path (" + real.string() + ")";
}

/** The per-user base of this process, set once; removed whole at exit. A new folder with a
    name nobody can take first (mkdtemp: made at once, open to this user only) inside
    $KADRO_FUZZ_SCRATCH when that is set, which must then be the absolute path of a folder
    of this user with no link anywhere in it; else inside /dev/shm, or else inside the
    temporary folder. */
inline const juce::File& scratchBase()
{
    static const juce::File base = []
    {
        std::string parent;

        if (const auto* chosen = std::getenv ("KADRO_FUZZ_SCRATCH"))
        {
            parent = chosen;
            auto why = parent.empty() || parent.front() != '/' ? std::string ("is not an absolute path")
                                                                : notOwnFolder (parent);
            if (why.empty())
                why = linkInPath (parent);
            if (! why.empty())
                refuseScratch ("KADRO_FUZZ_SCRATCH", parent, why);
        }
        else
        {
            // In memory where the machine has such a folder: the per-user files are replaced
            // through fsync, which would otherwise cost more than the readers under test.
            const juce::File memory ("/dev/shm");
            parent = (memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory))
                         .getFullPathName().toStdString();
        }

        // The process id in the name finds the folder a crashed process left
        auto name = parent + "/kadro-fuzz-" + std::to_string (getpid()) + "-XXXXXX";
        if (::mkdtemp (name.data()) == nullptr)
            refuseScratch ("The scratch folder", name, std::string ("cannot be made: ") + std::strerror (errno));
        if (const auto why = notOwnFolder (name); ! why.empty())
            refuseScratch ("The scratch folder", name, why);

        const juce::File folder (name);
        ostrel::setUserAppDataBaseForTesting (folder);
        ostrel::NamedLock::setLockFolderForTesting (folder.getChildFile ("locks"));
        std::atexit ([] { removeWhole (scratchBase()); });
        return folder;
    }();
    return base;
}

struct Shared
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<KadroAudioProcessor> processor;
};

inline Shared& shared()
{
    static Shared* s = new Shared();
    return *s;
}

/** Ends the processor and JUCE at exit before the static objects made so far are destroyed,
    so JUCE's leak and singleton checks see an orderly shut-down. Called after each new
    shared object: a handler registered later runs earlier. */
inline void endAtExit()
{
    std::atexit ([]
    {
        shared().processor.reset();
        shared().juce.reset();
    });
}

inline void initialiseJuce()
{
    scratchBase();

    if (shared().juce == nullptr)
    {
        shared().juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        // JUCE's timer thread (and the leak checks of its parts) start with the first timer;
        // started here, it is older than the handler below, which so runs before they go.
        struct Tick : juce::Timer { void timerCallback() override {} } tick;
        tick.startTimer (1000);
        tick.stopTimer();
        endAtExit();
    }
}

/** One headless processor for the whole run: building one reads every kit file and costs
    far more than any input. Each target resets what it changed. */
inline KadroAudioProcessor& processor()
{
    initialiseJuce();
    if (shared().processor == nullptr)
    {
        shared().processor = std::make_unique<KadroAudioProcessor>();
        endAtExit();
    }
    return *shared().processor;
}

/** Bytes as text: UTF-8 when they are valid UTF-8, else each byte as the character of that
    number. JUCE's String keeps a broken UTF-8 sequence as it is, and stepping through one
    reads past the end, so a harness never makes a String of bytes the product would not. */
inline juce::String textOf (const void* data, size_t size)
{
    const auto* chars = static_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (uint8_t) chars[i]);
    return text;
}

/** Takes bytes off the front of an input; past the end everything reads as zero/empty. */
class Bytes
{
public:
    Bytes (const uint8_t* d, size_t s) : data (d), size (s) {}

    uint8_t byte()                  { return position < size ? data[position++] : 0; }
    uint16_t word()                 { const auto hi = byte(); return (uint16_t) ((hi << 8) | byte()); }
    bool empty() const noexcept     { return position >= size; }
    size_t remaining() const        { return size - position; }

    /** A length-prefixed (one byte) piece as text. */
    juce::String shortText()        { return text (byte()); }

    /** A short text as an entry of folder: no "/", at most 64 characters; nothing where no
        such name is left ("", "." and ".."). Joined by hand, as the product's childFileFor
        joins: juce::File::getChildFile takes "~" as the home folder, "~user" as that
        user's and "~x" as a path in the working folder, and a harness that wrote and
        removed its entries there emptied the home folder. Names childFileFor refuses
        (control characters, a backslash) stay: other programs make them. */
    std::optional<juce::File> entryIn (const juce::File& folder)
    {
        const auto name = shortText().removeCharacters ("/").substring (0, 64);

        if (name.isEmpty() || name == "." || name == "..")
            return std::nullopt;

        const juce::File entry (folder.getFullPathName() + "/" + name);
        require (entry.getParentDirectory() == folder && entry.getFileName() == name, "an entry stays in its folder");
        return entry;
    }

    /** Up to length bytes as text (see textOf). */
    juce::String text (size_t length)
    {
        length = std::min (length, remaining());
        const auto* start = data + position;
        position += length;
        return textOf (start, length);
    }

    juce::MemoryBlock block (size_t length)
    {
        length = std::min (length, remaining());
        juce::MemoryBlock b (data + position, length);
        position += length;
        return b;
    }

    juce::MemoryBlock rest()        { return block (remaining()); }
    juce::String restAsText()       { return text (remaining()); }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

} // namespace kadrofuzz
