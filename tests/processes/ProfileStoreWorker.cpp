// A second process for the kit store test: waits for a start signal, then saves one kit
// with an expected revision and says how it went.
//
// Arguments: <per-user base folder> <lock folder> <go file> <kit id> <expected revision> <label>
// ("unchecked" as the revision saves without a revision check).
// Prints "won", "conflict" or "failed"; exits 0, 1 or 2.

#include <cstdio>

#include <juce_core/juce_core.h>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfileLibrary.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf (stderr, "usage: %s base locks go id revision label\n", argv[0]);
        return 3;
    }

    ostrel::setUserAppDataBaseForTesting (juce::File (juce::String::fromUTF8 (argv[1])));
    ostrel::NamedLock::setLockFolderForTesting (juce::File (juce::String::fromUTF8 (argv[2])));
    const juce::File go (juce::String::fromUTF8 (argv[3]));

    DeviceProfiles::DeviceProfile kit;
    kit.id = juce::String::fromUTF8 (argv[4]);
    kit.name = "Shared";
    kit.isFactory = false;

    for (int row = 0; row < numInstrumentRows; ++row)
        kit.instruments[row] = { { { 36 + row, juce::String::fromUTF8 (argv[6]), true } }, 0, 10 };

    DeviceProfileLibrary library;

    while (! go.exists())
        juce::Thread::sleep (1);

    bool conflict = false;
    const auto expected = juce::String::fromUTF8 (argv[5]);
    const bool won = library.saveUserProfile (kit, expected == "unchecked" ? juce::String() : expected, &conflict);

    std::puts (won ? "won" : conflict ? "conflict" : "failed");
    return won ? 0 : conflict ? 1 : 2;
}
