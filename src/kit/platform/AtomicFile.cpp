#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeFileName.h"
#include "kit/platform/StaleEntries.h"
#include "kit/platform/Utf8Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile
{
namespace
{
juce::String describeErrno (int error)
{
    return juce::String (std::strerror (error));
}

juce::Result failFor (const juce::File& file, const juce::String& what, int error)
{
    return juce::Result::fail (what + " \"" + file.getFullPathName() + "\": " + describeErrno (error));
}

int openRetryingInterrupts (const char* path, int flags, mode_t mode = 0)
{
    for (;;)
    {
        const int fd = ::open (path, flags, mode);

        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

bool writeAll (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

constexpr size_t randomDigits = 16;
const char* const temporaryEnd = ".tmp";

juce::String temporaryNameFor (const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    const auto tail = "." + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', (int) randomDigits) + temporaryEnd;

    // A long target's name is cut short here: the temporary must fit wherever the target does.
    return "." + utf8Prefix (target.getFileName(), maxFileNameBytes - 1 - tail.getNumBytesAsUTF8()) + tail;
}

/** Names temporaryNameFor makes, and nothing else: ".", a name, ".", 16 lower-case
    hexadecimal digits, ".tmp". */
bool isTemporaryName (const char* name)
{
    const auto length = std::strlen (name);
    const auto endLength = std::strlen (temporaryEnd);
    const auto minimum = 2 + 1 + randomDigits + endLength;

    if (length < minimum || name[0] != '.' || std::strcmp (name + length - endLength, temporaryEnd) != 0)
        return false;

    const auto* digits = name + length - endLength - randomDigits;

    for (size_t i = 0; i < randomDigits; ++i)
        if (! ((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'a' && digits[i] <= 'f')))
            return false;

    return digits[-1] == '.';
}

// Makes a rename survive a power cut; a folder that cannot be synced changes nothing.
void syncFolder (const juce::File& folder)
{
    const int fd = openRetryingInterrupts (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

} // namespace

juce::Result replaceFileContent (const juce::File& target, const void* data, size_t size, int permissions)
{
    WriteOptions options;
    options.permissions = permissions;
    return replaceFileContent (target, data, size, options);
}

juce::Result replaceFileContent (const juce::File& target, const void* data, size_t size, const WriteOptions& options)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("Cannot write a file with no name");

    if (target.getFileName().getNumBytesAsUTF8() > maxFileNameBytes)
        return failFor (target, "Could not write", ENAMETOOLONG);

    const auto folder = target.getParentDirectory();
    juce::File temporary;
    int fd = -1;

    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile (temporaryNameFor (target));
        fd = openRetryingInterrupts (temporary.getFullPathName().toRawUTF8(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     (mode_t) options.permissions);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
        return failFor (target, "Could not write", errno);

    const auto failAndClean = [&] (int error)
    {
        ::close (fd);
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failFor (target, "Could not write", error);
    };

    if (options.exactPermissions && ::fchmod (fd, (mode_t) options.permissions) != 0)
        return failAndClean (errno);

    if (! writeAll (fd, static_cast<const char*> (data), size))
        return failAndClean (errno);

    if (::fsync (fd) != 0)
        return failAndClean (errno);

    if (::close (fd) != 0)
    {
        const int error = errno;
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failFor (target, "Could not write", error);
    }

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failFor (target, "Could not replace", error);
    }

    if (options.syncFolder)
        syncFolder (folder);

    return juce::Result::ok();
}

juce::Result replaceFileContent (const juce::File& target, const juce::String& text, int permissions)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFileContent (target, utf8, std::strlen (utf8), permissions);
}

juce::String ReadResult::asText() const
{
    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

std::optional<juce::String> ReadResult::asUtf8Text() const
{
    auto* start = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (size == 0)
        return juce::String();

    if (size > (size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (start, start + size))
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));
}

ReadResult readFileBounded (const juce::File& file, size_t maxBytes)
{
    ReadResult read;

    if (file.getFullPathName().isEmpty())
    {
        read.result = juce::Result::fail ("Cannot read a file with no name");
        read.missing = true;
        return read;
    }

    // No following of a link, and no blocking on a pipe someone put at the path.
    const int fd = openRetryingInterrupts (file.getFullPathName().toRawUTF8(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        const int error = errno;
        read.missing = (error == ENOENT);
        read.result = failFor (file, error == ELOOP ? "Refusing to follow a link at" : "Could not read", error);
        return read;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        read.result = juce::Result::fail ("Not a regular file: \"" + file.getFullPathName() + "\"");
        return read;
    }

    if (info.st_size > 0 && (juce::uint64) info.st_size > (juce::uint64) maxBytes)
    {
        // known to be too long before a byte is read: a huge file costs nothing
        ::close (fd);
        read.tooLarge = true;
        read.result = juce::Result::fail ("File is larger than " + juce::String ((juce::int64) maxBytes)
                                          + " bytes: \"" + file.getFullPathName() + "\"");
        return read;
    }

    juce::MemoryOutputStream bytes;
    char buffer[16384];
    const size_t limit = maxBytes + 1;   // one byte more tells "too large" from "exactly full"
    size_t total = 0;

    while (total < limit)
    {
        const auto wanted = juce::jmin (sizeof (buffer), limit - total);
        const auto got = ::read (fd, buffer, wanted);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            const int error = errno;
            ::close (fd);
            read.result = failFor (file, "Could not read", error);
            return read;
        }

        if (got == 0)
            break;

        bytes.write (buffer, (size_t) got);
        total += (size_t) got;
    }

    ::close (fd);

    if (total > maxBytes)
    {
        read.tooLarge = true;
        read.result = juce::Result::fail ("File is larger than " + juce::String ((juce::int64) maxBytes)
                                          + " bytes: \"" + file.getFullPathName() + "\"");
        return read;
    }

    read.data = bytes.getMemoryBlock();
    return read;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::File followOwnedLink (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return file;

    // realpath fails on a dangling link and on a loop; what it gives holds no link.
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);

    if (resolved == nullptr || ::lstat (resolved.get(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
        return file;

    return juce::File (juce::String (juce::CharPointer_UTF8 (resolved.get())));
}

int removeStaleTemporaries (const juce::File& folder, juce::Time modifiedBefore)
{
    if (folder.getFullPathName().isEmpty())
        return 0;

    const int fd = openRetryingInterrupts (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return 0;

    int removed = 0;

    for (const auto& name : staleOwnEntries (fd, S_IFREG, modifiedBefore, isTemporaryName))
        if (::unlinkat (fd, name.c_str(), 0) == 0)
            ++removed;

    ::close (fd);
    return removed;
}

bool isHiddenName (const juce::String& fileName)
{
    return fileName.startsWithChar ('.');
}

} // namespace SafeFile
