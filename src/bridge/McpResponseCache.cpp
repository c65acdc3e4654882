/*
 * Keeps one response per request id and drops the oldest ones once either limit is exceeded.
 */
#include "bridge/McpResponseCache.h"

namespace ostrel
{

const juce::var* McpResponseCache::find (const juce::String& requestId) const
{
    for (const auto& entry : entries)
        if (entry.requestId == requestId)
            return &entry.response;

    return nullptr;
}

void McpResponseCache::add (const juce::String& requestId, const juce::var& response, size_t sizeInBytes)
{
    if (find (requestId) != nullptr)
        return;

    // The clone keeps later edits to the caller's response out of replays, which get the pointer
    // from find.
    entries.push_back ({ requestId, response.clone(), sizeInBytes });
    bytes += sizeInBytes;

    while (entries.size() > 1 && (entries.size() > capacity || bytes > maxTotalBytes))
    {
        bytes -= entries.front().sizeInBytes;
        entries.pop_front();
    }
}

} // namespace ostrel
