/*
 * Derives the paths of one instance from its root and id, and guards them against links and other
 * users. Setting the id only computes paths; create makes the folders on disk. The checks can be
 * repeated at any time, since other processes can change the folders between ticks.
 */
#include "bridge/McpInstanceFolder.h"
#include "bridge/McpBridgeFiles.h"
#include "kit/platform/UserAppData.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{

juce::File McpInstanceFolder::defaultRoot()
{
    return userAppDataFile ("OSTREL/MCP/bridge/v1/instances");
}

McpInstanceFolder::McpInstanceFolder (const juce::File& rootPath, const juce::String& instanceId)
    : root (rootPath == juce::File() ? defaultRoot() : rootPath)
{
    setInstanceId (instanceId);
}

void McpInstanceFolder::setInstanceId (const juce::String& instanceId)
{
    instanceFolder = root.getChildFile (instanceId);
    presenceFile = instanceFolder.getChildFile ("presence.json");
    requestsFolder = instanceFolder.getChildFile ("requests");
    responsesFolder = instanceFolder.getChildFile ("responses");
}

namespace
{
    // Missing folders pass: create() makes them, and they are checked once they exist.
    bool isPrivateFolder (const juce::File& folder, bool mayBeShared)
    {
        // lstat looks at the path itself, so a link is judged by its own owner and mode and not by
        // its target's.
        struct stat status {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &status) != 0)
            return errno == ENOENT;

        if (status.st_uid != ::geteuid())
            return false;

        const bool othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // A root with mode 1777 passes and one with 0777 does not; the instance folder fails with
        // either, as it may not be shared.
        return ! othersMayWrite || (mayBeShared && (status.st_mode & S_ISVTX) != 0);
    }
}

juce::String McpInstanceFolder::checkOwnership() const
{
    // The subfolders lie inside the owner-only instance folder: no one else can reach them.
    for (const auto* folder : { &root, &instanceFolder })
        if ((folder == &root || folder == &instanceFolder) && ! isPrivateFolder (*folder, folder == &root))
            return "MCP bridge folder is not private to this user: " + folder->getFullPathName();

    return {};
}

juce::String McpInstanceFolder::create() const
{
    // Parents come first, as each later folder lies inside an earlier one; the first failure ends
    // the loop and leaves what was made so far.
    for (const auto* folder : { &root, &instanceFolder, &requestsFolder, &responsesFolder })
    {
        const auto created = McpBridgeFiles::createFolder (*folder);

        if (created.failed())
            return "Could not create MCP bridge folder: " + folder->getFullPathName() + " (" + created.getErrorMessage() + ")";

        // The path may have existed already, so what is there is checked before its permissions
        // are touched.
        if (! McpBridgeFiles::isRealDirectory (*folder))
            return "MCP bridge path is not a real directory: " + folder->getFullPathName();

        if ((folder == &root || folder == &instanceFolder) && ! isPrivateFolder (*folder, folder == &root))
            return "MCP bridge folder is not private to this user: " + folder->getFullPathName();

        if (! McpBridgeFiles::makeFolderWritable (*folder, folder != &root))
            return "Could not make MCP bridge folder writable: " + folder->getFullPathName();
    }

    return {};
}

bool McpInstanceFolder::isReadyForRequests() const
{
    // Tested first so that "requests" is not created through an instance folder that has become a
    // link.
    if (! McpBridgeFiles::isRealDirectory (instanceFolder))
        return false;

    if (! McpBridgeFiles::existsAtAll (requestsFolder))
    {
        if (McpBridgeFiles::createFolder (requestsFolder).failed())
            return false;

        McpBridgeFiles::makeFolderWritable (requestsFolder, true);
    }

    return McpBridgeFiles::isRealDirectory (requestsFolder);
}

std::vector<juce::File> McpInstanceFolder::nextRequestFiles (size_t limit,
                                                            const std::function<bool (const juce::String&)>& isWaiting) const
{
    std::vector<juce::File> files;

    // Built by hand: getChildFile would read a leading "~" or "../" of a name as a path.
    for (const auto& name : McpBridgeFiles::smallestJsonNames (requestsFolder, limit, isWaiting))
        files.emplace_back (requestsFolder.getFullPathName() + "/" + name);

    return files;
}

void McpInstanceFolder::removeInstanceFolder (const juce::String& instanceId) const
{
    // The deletion is recursive, so the stored path must match the id given: an empty id, or a
    // path that is not the root's direct child of that name, deletes nothing.
    if (instanceId.isEmpty() || instanceFolder.getParentDirectory() != root
        || instanceFolder.getFileName() != instanceId)
        return;

    McpBridgeFiles::removeFolderTree (instanceFolder);
}

} // namespace ostrel
