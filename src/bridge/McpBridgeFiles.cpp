/*
 * Gives the bridge its file access: tests of what a path is, permission changes, making and
 * removing folders, a bounded listing and the atomic publishing of JSON text. The tests rest on
 * linkStatus, which uses lstat and so sees a link itself, not its target. Publishing uses the
 * other helpers in a fixed order: refuse a link, make the folder, check that it is real, tighten
 * its mode, check the size, and then replace the target. The only state is the test hook that runs
 * after a publish.
 */
#include "bridge/McpBridgeFiles.h"
#include "bridge/McpCanonicalJson.h"
#include "kit/platform/AtomicFile.h"
#include "kit/platform/Utf8Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace ostrel
{

namespace
{
    const char* pathOf (const juce::File& file)
    {
        // The pointer leads into the path string held by the File, so it must not outlive that
        // object.
        return file.getFullPathName().toRawUTF8();
    }

    bool linkStatus (const juce::File& path, struct stat& status)
    {
        return ::lstat (pathOf (path), &status) == 0;
    }

    int removeVisitedEntry (const char* path, const struct stat*, int type, struct FTW*)
    {
        // With FTW_DEPTH a folder arrives as FTW_DP once its contents have been visited, so rmdir
        // finds it empty. Other entries, links included, are unlinked. A non-zero return stops the
        // walk and becomes the result of nftw.
        return type == FTW_DP ? ::rmdir (path) : ::unlink (path);
    }

    std::function<void (const juce::File&)>& afterPublishHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
    }
}

juce::Result McpBridgeFiles::createFolder (const juce::File& folder)
{
    if (isRealDirectory (folder))
        return juce::Result::ok();

    // Missing ancestors first, outermost first; each new folder is owner-only.
    juce::Array<juce::File> missing;

    // Climbs until something exists or the root, which is its own parent, is reached. For /a/b/c
    // with only /a present, the list becomes /a/b, /a/b/c, so each mkdir finds its parent in
    // place.
    for (auto f = folder; ! existsAtAll (f) && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);

    for (const auto& f : missing)
    {
        // EEXIST is accepted because another process may make the same folder between the look and
        // the mkdir.
        if (::mkdir (pathOf (f), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail (juce::String (std::strerror (errno)));
    }

    // Success says only that something exists at the path, be it a file or a link. A caller that
    // needs a real folder tests for one itself, as publishJsonText does.
    if (! existsAtAll (folder))
        return juce::Result::fail ("the folder vanished after it was made");

    return juce::Result::ok();
}

bool McpBridgeFiles::makeFolderWritable (const juce::File& folder, bool ownerOnly)
{
    struct stat status {};

    if (! linkStatus (folder, status) || ! S_ISDIR (status.st_mode))
        return false;

    // Mode 0550 becomes 0700 with ownerOnly and 0750 without it. The mask 07777 also takes in the
    // setuid, setgid and sticky bits, so with ownerOnly a folder that carries one of them does not
    // count as already right.
    const auto wanted = ownerOnly ? (mode_t) S_IRWXU : (mode_t) ((status.st_mode & 07777) | S_IRWXU);

    if ((status.st_mode & 07777) == wanted)
        return true;

    return ::chmod (pathOf (folder), wanted) == 0;
}

juce::Result McpBridgeFiles::makeFileWritable (const juce::File& file)
{
    // O_NOFOLLOW refuses a link at the end of the path, and O_NONBLOCK keeps the open from waiting
    // on a pipe that has no writer. The type test and the mode change both use the descriptor, so
    // they concern the same file even if the path is replaced meanwhile.
    const auto fd = ::open (pathOf (file), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool ok = false;

    if (fd >= 0)
    {
        struct stat status {};
        ok = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode)
             && ((status.st_mode & 0777) == 0600 || ::fchmod (fd, 0600) == 0);
        ::close (fd);
    }

    return ok ? juce::Result::ok()
              : juce::Result::fail ("Could not make MCP bridge file writable: " + file.getFullPathName());
}

bool McpBridgeFiles::isRealDirectory (const juce::File& path)
{
    struct stat status {};
    return linkStatus (path, status) && S_ISDIR (status.st_mode);
}

bool McpBridgeFiles::isSymbolicLink (const juce::File& path)
{
    struct stat status {};
    return linkStatus (path, status) && S_ISLNK (status.st_mode);
}

bool McpBridgeFiles::isRegularFile (const juce::File& path)
{
    struct stat status {};
    return linkStatus (path, status) && S_ISREG (status.st_mode);
}

bool McpBridgeFiles::existsAtAll (const juce::File& path)
{
    struct stat status {};
    return linkStatus (path, status);
}

bool McpBridgeFiles::removeEntry (const juce::File& path)
{
    return ! isRealDirectory (path) && ::unlink (pathOf (path)) == 0;
}

bool McpBridgeFiles::removeFolderTree (const juce::File& folder)
{
    // Nothing at the path counts as success, so a repeated removal is no error.
    if (! existsAtAll (folder))
        return true;

    // A link to a folder ends here too: the link goes and its target stays.
    if (! isRealDirectory (folder))
        return removeEntry (folder);

    // FTW_PHYS: links are reported, never followed; FTW_DEPTH: contents before their folder.
    return ::nftw (pathOf (folder), removeVisitedEntry, 16, FTW_PHYS | FTW_DEPTH) == 0;
}

// Keeps the best names so far in a max-heap, whose front is the largest and the first to go. With
// limit 2 and the reading order b.json, c.json, a.json, the heap fills with b and c, then a pushes
// c out, and the result is a.json, b.json. An empty result can also mean a limit of zero or a
// folder that could not be opened.
std::vector<juce::String> McpBridgeFiles::smallestJsonNames (const juce::File& folder, size_t limit,
                                                            const std::function<bool (const juce::String&)>& isWaiting)
{
    std::vector<std::string> smallest;   // a max-heap of at most `limit` names
    std::vector<juce::String> result;

    if (limit == 0)
        return result;

    const auto fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return result;

    auto* directory = ::fdopendir (fd);

    // fdopendir takes over the descriptor only when it succeeds. On failure it has to be closed
    // here; otherwise closedir does it.
    if (directory == nullptr)
    {
        ::close (fd);
        return result;
    }

    while (auto* entry = ::readdir (directory))
    {
        const std::string name (entry->d_name);

        // The length test must come first: for a shorter name, size() - 5 would wrap to a huge
        // position and compare would throw.
        if (name.size() < 5 || name.compare (name.size() - 5, 5, ".json") != 0)
            continue;

        // Names that are not UTF-8 can never be request ids; they are left alone.
        if (! isWellFormedUtf8 (name.data(), name.size()))
            continue;

        // A full heap turns away a name that cannot get in before the type lookup and the
        // isWaiting call, so isWaiting does not see every name.
        if (smallest.size() == limit && name >= smallest.front())
            continue;

        bool isFolder = entry->d_type == DT_DIR;

        // Some file systems leave d_type unknown. Only then is the entry looked up, relative to
        // the open folder and without following a link.
        if (entry->d_type == DT_UNKNOWN)
        {
            struct stat status {};
            isFolder = ::fstatat (fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (status.st_mode);
        }

        if (isFolder || (isWaiting && isWaiting (juce::String::fromUTF8 (name.c_str(), (int) name.size()))))
            continue;

        // std::string compares as unsigned bytes, which is UTF-8 byte order.
        smallest.push_back (name);
        std::push_heap (smallest.begin(), smallest.end());

        if (smallest.size() > limit)
        {
            std::pop_heap (smallest.begin(), smallest.end());
            smallest.pop_back();
        }
    }

    ::closedir (directory);

    std::sort_heap (smallest.begin(), smallest.end());

    for (const auto& name : smallest)
        result.push_back (juce::String::fromUTF8 (name.c_str(), (int) name.size()));

    return result;
}

juce::Result McpBridgeFiles::publishJsonFile (const juce::File& target, const juce::var& value,
                                              size_t maxBytes, size_t* writtenBytes)
{
    return publishJsonText (target, mcpJsonText (value), maxBytes, writtenBytes);
}

juce::Result McpBridgeFiles::publishJsonText (const juce::File& target, const juce::String& text,
                                              size_t maxBytes, size_t* writtenBytes)
{
    if (isSymbolicLink (target))
        return juce::Result::fail ("MCP output path cannot be a symbolic link: " + target.getFullPathName());

    const auto parent = target.getParentDirectory();
    const auto created = createFolder (parent);

    if (created.failed())
        return juce::Result::fail ("Could not create MCP output folder: " + created.getErrorMessage());

    if (! isRealDirectory (parent))
        return juce::Result::fail ("MCP output folder is not a real directory: " + parent.getFullPathName());

    if (! makeFolderWritable (parent, true))
        return juce::Result::fail ("Could not make MCP bridge folder writable: " + parent.getFullPathName());

    const auto size = text.getNumBytesAsUTF8();

    // A text of exactly maxBytes still passes. The message gives the limit in whole units of
    // 1048576 bytes, so 4194304 reads as 4 MB.
    if (size > maxBytes)
        return juce::Result::fail ("MCP JSON output exceeds the " + juce::String ((juce::int64) (maxBytes / 1048576))
                                   + " MB limit");

    // The temporary gets its final mode, so nothing is left to do to the target once it is
    // in place; the atomic rename is all the protocol needs, so no folder sync per answer.
    SafeFile::WriteOptions options;
    options.permissions = 0600;
    options.exactPermissions = true;
    options.syncFolder = false;

    if (SafeFile::replaceFileContent (target, text.toRawUTF8(), size, options).failed())
        return juce::Result::fail ("Could not publish MCP JSON file: " + target.getFullPathName());

    if (auto& hook = afterPublishHook())
        hook (target);

    // Written on success only; after a failure the caller's variable keeps its old value.
    if (writtenBytes != nullptr)
        *writtenBytes = size;

    return juce::Result::ok();
}

void McpBridgeFiles::setAfterPublishForTesting (std::function<void (const juce::File&)> hook)
{
    afterPublishHook() = std::move (hook);
}

} // namespace ostrel
