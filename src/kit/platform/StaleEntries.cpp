#include "kit/platform/StaleEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> staleOwnEntries (int folderFd, mode_t type, juce::Time modifiedBefore,
                                          bool (*nameMatches) (const char* name))
{
    std::vector<std::string> stale;
    const auto oldestKeptSeconds = modifiedBefore.toMilliseconds() / 1000;

    // the listing takes its own descriptor: closedir closes it, and folderFd stays the caller's
    const int listingFd = ::dup (folderFd);
    auto* listing = listingFd >= 0 ? ::fdopendir (listingFd) : nullptr;

    if (listing == nullptr)
    {
        if (listingFd >= 0)
            ::close (listingFd);

        return stale;
    }

    while (auto* entry = ::readdir (listing))
    {
        struct stat info {};

        if (nameMatches (entry->d_name)
            && ::fstatat (folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid()
            && (juce::int64) info.st_mtime < oldestKeptSeconds)
            stale.emplace_back (entry->d_name);
    }

    ::closedir (listing);
    return stale;
}
