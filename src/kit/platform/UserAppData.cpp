#include "kit/platform/UserAppData.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
struct TestBase
{
    std::mutex lock;
    juce::File base;   // guarded by lock; empty: the real folder
};

TestBase& testBase()
{
    static TestBase instance;
    return instance;
}

juce::File base()
{
    {
        const std::scoped_lock lock (testBase().lock);

        if (testBase().base != juce::File())
            return testBase().base;
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

} // namespace

juce::File userAppDataFile (const juce::String& relativePath)
{
    auto result = base();
    const auto pieces = juce::StringArray::fromTokens (relativePath, "/\\", "");

    for (const auto& piece : pieces)
    {
        if (piece.isEmpty() || piece == "." || piece == "..")
            continue;

        // Joined by hand: getChildFile would take "~piece" as the home folder.
        result = juce::File (result.getFullPathName().trimCharactersAtEnd ("/") + "/" + piece);
    }

    return result;
}

juce::Result makePrivateFolder (const juce::File& folder)
{
    const auto pathOf = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    struct stat info {};

    if (folder.getFullPathName().isEmpty())
        return juce::Result::fail ("no folder named");

    // Missing ancestors first, outermost first.
    juce::Array<juce::File> missing;

    for (auto f = folder; ::lstat (pathOf (f), &info) != 0 && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);

    for (const auto& f : missing)
        if (::mkdir (pathOf (f), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail (juce::String (std::strerror (errno)));

    if (::lstat (pathOf (folder), &info) != 0)
        return juce::Result::fail ("the folder vanished after it was made");

    if (S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod (pathOf (folder), info.st_mode & S_IRWXU);   // a failure leaves the folder usable

    return folder.isDirectory() ? juce::Result::ok() : juce::Result::fail ("not a folder");
}

void setUserAppDataBaseForTesting (const juce::File& base)
{
    const std::scoped_lock lock (testBase().lock);
    testBase().base = base;
}

} // namespace ostrel
