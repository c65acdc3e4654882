#include "kit/platform/FileIdentity.h"

#include <sys/stat.h>

namespace ostrel
{

std::optional<FileIdentity> getFileIdentity (const juce::File& file)
{
    struct stat info {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    FileIdentity identity;
    identity.device = (juce::uint64) info.st_dev;
    identity.fileIndex = (juce::uint64) info.st_ino;
   #if JUCE_MAC
    identity.changeTimeNs = (juce::int64) info.st_ctimespec.tv_sec * 1000000000 + info.st_ctimespec.tv_nsec;
   #else
    identity.changeTimeNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
   #endif
    return identity;
}

} // namespace ostrel
