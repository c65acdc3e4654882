/*
 * Builds the answer to a request as one JSON object. The error and success helpers both end in
 * makeResponse, so every answer carries the same set of fields. Revision and content hash are read
 * from the live state at build time, so a handler has to build its answer after the change it
 * reports.
 */
#include "bridge/McpResponseBuilder.h"

namespace ostrel
{

McpResponseBuilder::McpResponseBuilder (const juce::String& id, const McpProjectState& state)
    : instanceId (id), projectState (state)
{
}

juce::var McpResponseBuilder::makeResponse (const McpBridgeRequest& request, bool ok, bool contentChanged,
                                            const juce::String& changeId, const juce::var& project,
                                            const juce::String& errorCode, const juce::String& errorMessage,
                                            const juce::var& payload) const
{
    const auto& live = projectState.getLive();
    // Held by the unique_ptr while the properties are set; release() at the end hands it to the
    // var, which then keeps it alive by reference count.
    auto response = std::make_unique<juce::DynamicObject>();

    response->setProperty ("format", "ostrel-mcp-response");
    response->setProperty ("version", 1);
    response->setProperty ("requestId", request.requestId);
    response->setProperty ("instanceId", instanceId);
    response->setProperty ("operation", request.operation);
    response->setProperty ("ok", ok);
    response->setProperty ("revision", live.revision);
    response->setProperty ("contentRevision", live.contentRevision);
    response->setProperty ("contentChanged", contentChanged);
    response->setProperty ("changeId", changeId);
    // The clone keeps the answer from sharing a tree with the live snapshot or an undo entry.
    response->setProperty ("project", project.isVoid() ? juce::var() : project.clone());
    response->setProperty ("payload", payload.isObject() ? payload.clone() : juce::var (new juce::DynamicObject()));
    response->setProperty ("errorCode", errorCode);
    response->setProperty ("errorMessage", errorMessage);
    return juce::var (response.release());
}

juce::var McpResponseBuilder::makeErrorResponse (const McpBridgeRequest& request, const juce::String& errorCode,
                                                 const juce::String& errorMessage) const
{
    // Echoes the request's changeId, which is empty when the checks stopped before reaching it.
    return makeResponse (request, false, false, request.changeId, {}, errorCode, errorMessage, {});
}

juce::var McpResponseBuilder::makeSuccess (const McpBridgeRequest& request, bool contentChanged,
                                           const juce::String& changeId, const juce::var& project) const
{
    // The changeId comes from the caller because it can differ from the request's:
    // handleValidateJson passes an empty one, as nothing was applied.
    return makeResponse (request, true, contentChanged, changeId, project, {}, {}, {});
}

} // namespace ostrel
