#pragma once

#include "bridge/McpProjectState.h"

namespace ostrel
{

/** Builds response objects ("ostrel-mcp-response", version 1) stamped with the bridge's
    instance id and the live revision at the moment they are built.

    Thread: message only.
*/
class McpResponseBuilder
{
public:
    McpResponseBuilder (const juce::String& instanceId, const McpProjectState& projectState);

    /** `project` is deep-copied (null when void); `payload` must be an object or void
        (written as {}).
    */
    juce::var makeResponse (const McpBridgeRequest& request, bool ok, bool contentChanged,
                            const juce::String& changeId, const juce::var& project,
                            const juce::String& errorCode, const juce::String& errorMessage,
                            const juce::var& payload) const;

    /** ok false, nothing changed, the request's own change id, no project, empty payload. */
    juce::var makeErrorResponse (const McpBridgeRequest& request, const juce::String& errorCode,
                                 const juce::String& errorMessage) const;

    /** ok true with an empty payload. */
    juce::var makeSuccess (const McpBridgeRequest& request, bool contentChanged,
                           const juce::String& changeId, const juce::var& project) const;

private:
    const juce::String& instanceId;
    const McpProjectState& projectState;
};

} // namespace ostrel
