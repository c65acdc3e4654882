/*
 * Builds a path below the user's application-data folder, or below the base set for testing,
 * adding one child per non-empty piece.
 */
#pragma once
// Temporary stand-in until the shared data layer lands; removed before merging it.
#include <juce_core/juce_core.h>

namespace ostrel
{
// One static shared by all translation units; an empty File means no override.
inline juce::File& userAppDataBaseForTesting() { static juce::File f; return f; }
inline void setUserAppDataBaseForTesting (juce::File base) { userAppDataBaseForTesting() = base; }
inline juce::File userAppDataFile (const juce::String& relative)
{
    auto f = userAppDataBaseForTesting() != juce::File() ? userAppDataBaseForTesting() : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    for (auto& s : juce::StringArray::fromTokens (relative, "/\\", ""))
        if (s.isNotEmpty()) f = f.getChildFile (s);
    return f;
}
}
