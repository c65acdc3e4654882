#pragma once

#include <juce_core/juce_core.h>

/** Where Kadro's web services live: one base address chosen when the plug-in is built
    (the CMake cache variable KADRO_SERVICES_URL), to which each service's path is
    appended. The default is empty, and with an empty base every address here is empty:
    the heartbeat and the update check then do nothing and a support request fails at
    once, so a build without the setting never touches the network.

    Thread: any. The test override must be set before the processor or editor that uses
    it is built.
*/
namespace ServiceAddresses
{

juce::String base();

juce::String telemetryHeartbeat();   // base + "/api/telemetry/heartbeat"
juce::String updateFeed();           // base + "/api/updates/kadro.json"
juce::String supportRequest();       // base + "/api/plugin-support"

/** The maker's web pages (the CMake cache variables KADRO_WEBSITE_URL and
    KADRO_COMMUNITY_URL); each is empty when its setting is. */
juce::String website();
juce::String userGuide();            // website + "/kadro/guide/"
juce::String mcpSetup();             // website + "/mcp/"
juce::String terms();                // website + "/terms/"
juce::String thirdPartyNotices();    // website + "/terms/#third-party-notices"
juce::String contact();              // website + "/contact/"
juce::String community();

/** The public drum-pattern collection the built-in patterns refer to (the CMake cache
    variable KADRO_PATTERN_COLLECTION_URL); empty when the setting is. */
juce::String patternCollection();

/** Replaces the build's base address (tests point it at 127.0.0.1); resetForTesting
    goes back to the build's. */
void setBaseForTesting (const juce::String& baseAddress);
void resetForTesting();

} // namespace ServiceAddresses
