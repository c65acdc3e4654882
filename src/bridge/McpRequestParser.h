#pragma once

#include "bridge/McpProtocolRecords.h"

namespace ostrel
{

/** Turns request files into checked requests ("ostrel-mcp-request", version 1).

    Stateless; the instance id and the time are passed in. Thread: any.
*/
struct McpRequestParser
{
    static constexpr int maxDepth = 64;
    static constexpr int maxMembersPerObject = 256;

    /** Parses request bytes with the guarded parser. Text that is not UTF-8 or not JSON,
        nesting deeper than 64 and objects with more than 256 members all give void, which
        the checks answer with "Request is not a JSON object".
    */
    static juce::var parseText (const void* data, size_t sizeInBytes);

    struct Outcome
    {
        bool valid = false;
        juce::String errorCode;
        juce::String errorMessage;
    };

    /** Runs the envelope checks in order and fills `request` as far as they get.

        `request.requestId` must already hold the id the answer goes to when the body's own
        is unusable (the file's stem when valid, else a fresh id); it is replaced by the
        body's "requestId" when that is a valid id.
    */
    static Outcome parseRequest (const juce::var& value, const juce::String& fileStem,
                                 const juce::String& instanceId, juce::int64 nowMs,
                                 McpBridgeRequest& request);
};

} // namespace ostrel
