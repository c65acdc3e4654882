#include "core/ServiceAddresses.h"

#include <mutex>
#include <optional>

#ifndef KADRO_SERVICES_URL
 #define KADRO_SERVICES_URL ""
#endif
#ifndef KADRO_WEBSITE_URL
 #define KADRO_WEBSITE_URL ""
#endif
#ifndef KADRO_COMMUNITY_URL
 #define KADRO_COMMUNITY_URL ""
#endif
#ifndef KADRO_PATTERN_COLLECTION_URL
 #define KADRO_PATTERN_COLLECTION_URL ""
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

juce::String website()             { return juce::String (KADRO_WEBSITE_URL).trimCharactersAtEnd ("/"); }
juce::String community()           { return juce::String (KADRO_COMMUNITY_URL); }
juce::String patternCollection()   { return juce::String (KADRO_PATTERN_COLLECTION_URL); }

namespace
{
    juce::String onWebsite (const char* path)
    {
        const auto site = website();
        return site.isEmpty() ? juce::String() : site + path;
    }
}

juce::String userGuide()           { return onWebsite ("/kadro/guide/"); }
juce::String mcpSetup()            { return onWebsite ("/mcp/"); }
juce::String terms()               { return onWebsite ("/terms/"); }
juce::String thirdPartyNotices()   { return onWebsite ("/terms/#third-party-notices"); }
juce::String contact()             { return onWebsite ("/contact/"); }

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
