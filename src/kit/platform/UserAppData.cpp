#include "kit/platform/UserAppData.h"

#include <mutex>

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

void setUserAppDataBaseForTesting (const juce::File& base)
{
    const std::scoped_lock lock (testBase().lock);
    testBase().base = base;
}

} // namespace ostrel
