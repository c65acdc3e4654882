#pragma once

#include <juce_core/juce_core.h>

#include "kit/settings/UserAppData.h"

/** Points the per-user folder at a fresh temporary folder for the object's lifetime, so
    tests that build kit libraries or engines never read or write a real home folder. */
class TemporaryUserFolder
{
public:
    TemporaryUserFolder()
    {
        folder.createDirectory();
        ostrel::setUserAppDataBaseForTesting (folder);
    }

    ~TemporaryUserFolder()
    {
        ostrel::setUserAppDataBaseForTesting ({});
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept     { return folder; }

    /** The kit files folder inside it, created on demand. */
    juce::File profilesFolder() const
    {
        auto profiles = folder.getChildFile ("OSTREL/Kadro/profiles");
        profiles.createDirectory();
        return profiles;
    }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kadro-user", "", false);
};
