#pragma once

#include <juce_core/juce_core.h>

#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

/** A fresh per-user folder for one test: per-user paths and named locks point into a
    temporary folder, which is deleted afterwards. No test touches the real home folder. */
struct KitTestFolder
{
    KitTestFolder()
    {
        base.createDirectory();
        ostrel::setUserAppDataBaseForTesting (base);
        ostrel::NamedLock::setLockFolderForTesting (base.getChildFile ("locks"));
    }

    ~KitTestFolder()
    {
        ostrel::setUserAppDataBaseForTesting ({});
        ostrel::NamedLock::setLockFolderForTesting ({});
        base.deleteRecursively (false);
    }

    juce::File profiles() const   { return base.getChildFile ("OSTREL/Kadro/profiles"); }

    juce::File writeProfileFile (const juce::String& name, const juce::String& text) const
    {
        profiles().createDirectory();
        auto file = profiles().getChildFile (name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    const juce::File base { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kadro-kit-test-" + juce::Uuid().toString()) };
};
