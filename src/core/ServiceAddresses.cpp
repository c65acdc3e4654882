#include "core/ServiceAddresses.h"

#include <mutex>
#include <optional>

#ifndef KADRO_SERVICES_URL
 #define KADRO_SERVICES_URL ""
#endif

namespace ServiceAddresses
{

namespace
{
    std::mutex overrideLock;
    std::optional<juce::String> baseOverride;   // guarded by overrideLock

    juce::String join (const juce::String& path)
    {
        const auto b = base();
        return b.isEmpty() ? juce::String() : b + path;
    }
}

juce::String base()
{
    {
        const std::lock_guard<std::mutex> sl (overrideLock);
        if (baseOverride.has_value())
            return baseOverride->trimCharactersAtEnd ("/");
    }

    return juce::String (KADRO_SERVICES_URL).trimCharactersAtEnd ("/");
}

juce::String telemetryHeartbeat()   { return join ("/api/telemetry/heartbeat"); }
juce::String updateFeed()           { return join ("/api/updates/kadro.json"); }
juce::String supportRequest()       { return join ("/api/plugin-support"); }

void setBaseForTesting (const juce::String& baseAddress)
{
    const std::lock_guard<std::mutex> sl (overrideLock);
    baseOverride = baseAddress;
}

void resetForTesting()
{
    const std::lock_guard<std::mutex> sl (overrideLock);
    baseOverride.reset();
}

} // namespace ServiceAddresses
