/*
 * Stores the chosen kit id as the whole content of one small text file, after checking it against
 * the kits on offer and refusing symbolic links.
 */
#include "data/StartupKitFile.h"

#include <algorithm>

#include "kit/platform/AtomicFile.h"
#include "kit/platform/UserAppData.h"
#include "data/DeviceProfileLibrary.h"

juce::Result saveStartupKit (const juce::String& kitId, const std::vector<DeviceProfiles::DeviceProfile>& availableKits)
{
    const auto couldNotSave = juce::Result::fail ("Could not save the startup favorite.");

    // An empty id skips the lookup, so clearing the favorite works even when no kit is available.
    if (kitId.isNotEmpty()
        && std::none_of (availableKits.begin(), availableKits.end(), [&] (const auto& kit) { return kit.id == kitId; }))
        return juce::Result::fail ("This kit is no longer available.");

    const auto folder = DeviceProfileLibrary::profilesFolder();

    if (folder.isSymbolicLink() || ostrel::makePrivateFolder (folder).failed())
        return couldNotSave;

    const auto target = folder.getChildFile ("startup-kit.txt");

    if (target.isSymbolicLink() || SafeFile::replaceFileContent (target, kitId).failed())
        return couldNotSave;

    return juce::Result::ok();
}
