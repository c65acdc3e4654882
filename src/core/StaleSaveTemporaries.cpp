#include "core/StaleSaveTemporaries.h"

#include "data/DeviceProfileLibrary.h"
#include "data/ProjectLibraryFiles.h"
#include "data/UserPatternFile.h"
#include "kit/platform/AtomicFile.h"
#include "kit/services/SharedAutoAdvance.h"

std::vector<juce::File> savedFileFolders()
{
    return { userPatternsFile().getParentDirectory(), DeviceProfileLibrary::profilesFolder(), projectsFolder(),
             ostrel::SharedAutoAdvance::defaultFile().getParentDirectory() };
}

int removeStaleSaveTemporaries (juce::Time now)
{
    int removed = 0;

    for (const auto& folder : savedFileFolders())
        removed += SafeFile::removeStaleTemporaries (folder, now - juce::RelativeTime::hours (1));

    return removed;
}
