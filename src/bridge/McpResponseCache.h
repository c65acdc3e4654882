#pragma once

#include "bridge/McpProtocolRecords.h"
#include <deque>

namespace ostrel
{

/** Responses kept for replays, so a request whose answer could not be written is answered
    later without running twice.

    Holds at most 256 responses and at most `maxTotalBytes` of their JSON text, dropping the
    oldest first; the newest is always kept. A replayed change that fell out of the cache is
    still refused by the change and transaction ledgers.

    Thread: message only.
*/
class McpResponseCache
{
public:
    static constexpr size_t capacity = 256;
    static constexpr size_t maxTotalBytes = 32 * 1024 * 1024;

    /** The cached response for a request id, or nullptr. */
    const juce::var* find (const juce::String& requestId) const;

    /** Adds a deep copy of the response unless one is cached under the id already. */
    void add (const juce::String& requestId, const juce::var& response, size_t sizeInBytes);

    size_t size() const noexcept             { return entries.size(); }
    size_t totalBytes() const noexcept       { return bytes; }

private:
    std::deque<McpCachedResponse> entries;   // oldest first
    size_t bytes = 0;
};

} // namespace ostrel
