#pragma once

#include "bridge/McpProtocolRecords.h"
#include <deque>

namespace ostrel
{

/** The bridge's own changes, newest last, that "undo" can take back.

    After each push the oldest entries go while more than 10 are held or their `before`
    texts together exceed 16 MiB; the newest entry always stays.

    Thread: message only.
*/
class McpUndoStack
{
public:
    static constexpr size_t maxEntries = 10;
    static constexpr size_t maxTotalBytes = 16777216;

    void push (McpUndoEntry entry);
    bool isEmpty() const noexcept                 { return entries.empty(); }
    size_t size() const noexcept                  { return entries.size(); }
    const McpUndoEntry& newest() const            { return entries.back(); }
    void removeNewest()                           { entries.pop_back(); }

    /** Drops every entry pushed for the given transaction. */
    void removeTransaction (const juce::String& transactionId);

private:
    size_t totalBytes() const;

    std::deque<McpUndoEntry> entries;
};

} // namespace ostrel
