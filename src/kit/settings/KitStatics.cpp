#include "kit/settings/KitStatics.h"

namespace ostrel
{

// Made on first use rather than during static initialisation, so no other static's
// constructor can reach them before they exist.
juce::CriticalSection& settingsLock()
{
    static juce::CriticalSection lock;
    return lock;
}

const juce::Identifier& kadroAccentLabel()
{
    static const juce::Identifier identifier { "kadroAccentLabel" };
    return identifier;
}

} // namespace ostrel
