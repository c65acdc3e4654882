#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "bridge/McpBridgeConfig.h"
#include "data/DeviceProfile.h"
#include "data/DeviceProfileValidation.h"

/** The small pieces of the assistant's kit tools ("kadro_..._output_profile"). The tools
    themselves are KadroAudioProcessor::handleOutputProfileTool, since they switch the
    processor's kits; these are the parts that need no processor.

    In the tools a kit is called an "output profile". Thread: any (no state).
*/
namespace OutputProfileTools
{
    /** "profileId" trimmed, when it is a string; false when missing, not a string or blank. */
    bool getProfileIdArgument (const juce::var& payload, juce::String& id);

    /** {"profileId", "revision", "isFactory", "isActive", "profile" (the kit's JSON without "id")}. */
    juce::var outputProfileSummary (const DeviceProfiles::DeviceProfile& kit, const juce::String& activeId);

    /** {"valid", "errors": [{"path", "message"}...]} in the order of the findings. */
    juce::var profileValidationResultJson (const std::vector<ProfileValidationIssue>& findings);

    /** A user kit read leniently from a deep copy of profile with its "id" set to id. */
    DeviceProfiles::DeviceProfile profileFromToolArguments (const juce::String& id, const juce::var& profile);

    /** Stores code and a deep copy of payload in the response; a failed result with message. */
    juce::Result setOutputProfileToolError (ostrel::McpProductResourceResponse& response, const juce::String& code,
                                            const juce::String& message, const juce::var& payload = {});
}
