#include "kit/services/MidiExportFolder.h"
#include "kit/platform/SafeFileName.h"
#include "kit/platform/StaleEntries.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
std::mutex testBaseMutex;
juce::File cacheForTesting;

juce::File cacheFolder()
{
    {
        const std::scoped_lock lock (testBaseMutex);

        if (cacheForTesting != juce::File())
            return cacheForTesting;
    }

    if (const char* cache = std::getenv ("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
        return juce::File (juce::String (juce::CharPointer_UTF8 (cache)));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

/** Makes the folder at path (mode 0700) or accepts the one there when it is a real folder
    owned by this user that no one else may write to. With mustBeNew, only a folder made
    by this call is accepted. */
bool makePrivateFolder (const juce::File& folder, bool mustBeNew)
{
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && (mustBeNew || errno != EEXIST))
        return false;

    struct stat info {};

    return ::lstat (path, &info) == 0
        && S_ISDIR (info.st_mode)
        && info.st_uid == ::geteuid()
        && (info.st_mode & 022) == 0;
}

juce::String productFolderName (const juce::String& productName)
{
    return legalFileNameStem (productName.trim()).trim();
}

bool isExportFolderName (const char* name)
{
    int length = 0;

    for (; name[length] != 0; ++length)
        if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) name[length]) < 0)
            return false;

    return length == 32;
}

/** Deletes the regular files inside the folder name of parentFd, then the folder itself
    (which fails, harmlessly, when anything else is left in it). */
bool removeExportFolder (int parentFd, const char* name)
{
    const int fd = ::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    if (auto* listing = ::fdopendir (fd))
    {
        while (auto* entry = ::readdir (listing))
        {
            struct stat info {};

            if (::fstatat (fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode))
                ::unlinkat (fd, entry->d_name, 0);
        }

        ::closedir (listing);   // closes fd too
    }
    else
    {
        ::close (fd);
    }

    return ::unlinkat (parentFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

juce::File midiExportRoot()
{
    return cacheFolder().getChildFile ("Ostrel MIDI Exports");
}

void setMidiExportCacheForTesting (const juce::File& base)
{
    const std::scoped_lock lock (testBaseMutex);
    cacheForTesting = base;
}

juce::File createMidiExportFolder (const juce::String& productName)
{
    const auto product = productFolderName (productName);

    if (product.isEmpty() || product == "." || product == "..")
        return {};

    const auto cache = cacheFolder();

    if (! cache.isDirectory() && cache.createDirectory().failed())
        return {};

    const auto root = midiExportRoot();
    const auto productFolder = root.getChildFile (product);
    const auto folder = productFolder.getChildFile (juce::Uuid().toString());

    if (! makePrivateFolder (root, false) || ! makePrivateFolder (productFolder, false)
        || ! makePrivateFolder (folder, true))
        return {};

    return folder;
}

int removeStaleMidiExportFolders (const juce::String& productName, juce::Time now, juce::RelativeTime maxAge)
{
    const auto product = productFolderName (productName);

    if (product.isEmpty() || product == "." || product == "..")
        return 0;

    const auto productFolder = midiExportRoot().getChildFile (product);
    const int fd = ::open (productFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return 0;

    struct stat folderInfo {};

    if (::fstat (fd, &folderInfo) != 0 || folderInfo.st_uid != ::geteuid())
    {
        ::close (fd);
        return 0;
    }

    int removed = 0;

    for (const auto& name : staleOwnEntries (fd, S_IFDIR, now - maxAge, isExportFolderName))
        if (removeExportFolder (fd, name.c_str()))
            ++removed;

    ::close (fd);
    return removed;
}

} // namespace ostrel
