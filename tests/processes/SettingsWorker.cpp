// A second process for the settings tests: waits for a start signal, then counts a key
// of its own section up, one locked read-modify-write at a time.
//
// Arguments: <per-user base folder> <lock folder> <go file> <section> <count>
// Prints "done" or "failed at <n>"; exits 0 or 1.
// Or: <per-user base folder> <lock folder> set <section> <key> <text value>: one write.

#include <cstdio>

#include <juce_core/juce_core.h>

#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"
#include "kit/settings/SettingsStore.h"

int main (int argc, char** argv)
{
    if (argc != 6 && argc != 7)
    {
        std::fprintf (stderr, "usage: %s base locks go section count\n", argv[0]);
        return 3;
    }

    ostrel::setUserAppDataBaseForTesting (juce::File (juce::String::fromUTF8 (argv[1])));
    ostrel::NamedLock::setLockFolderForTesting (juce::File (juce::String::fromUTF8 (argv[2])));

    if (juce::String (argv[3]) == "set")
    {
        const bool written = ostrel::SettingsStore ("OSTREL/Kadro").set (juce::String::fromUTF8 (argv[4]), juce::String::fromUTF8 (argv[5]),
                                                                         juce::String::fromUTF8 (argv[6]));
        std::puts (written ? "done" : "failed");
        return written ? 0 : 1;
    }
    const juce::File go (juce::String::fromUTF8 (argv[3]));
    const juce::Identifier section (juce::String::fromUTF8 (argv[4]));
    const int count = juce::String (argv[5]).getIntValue();

    while (! go.exists())
        juce::Thread::sleep (1);

    for (int n = 0; n < count; ++n)
    {
        const bool written = ostrel::SettingsStore ("OSTREL/Kadro").updateSection (section, [] (juce::DynamicObject& object)
        {
            object.setProperty ("count", SafeJson::getInteger (object.getProperty ("count")).value_or (0) + 1);
        });

        if (! written)
        {
            std::printf ("failed at %d\n", n);
            return 1;
        }
    }

    std::puts ("done");
    return 0;
}
