/*
 * Keeps recent changes for undo within a count and a size limit.
 */
#include "bridge/McpUndoStack.h"

#include <algorithm>

namespace ostrel
{

void McpUndoStack::push (McpUndoEntry entry)
{
    entries.push_back (std::move (entry));

    // The size is summed again after each removal, so trimming stops as soon as both limits hold.
    while (entries.size() > 1 && (entries.size() > maxEntries || totalBytes() > maxTotalBytes))
        entries.pop_front();
}

void McpUndoStack::removeTransaction (const juce::String& transactionId)
{
    // Entries without a transaction id would otherwise all match an empty one.
    if (transactionId.isEmpty())
        return;

    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&transactionId] (const McpUndoEntry& entry) { return entry.transactionId == transactionId; }),
                   entries.end());
}

size_t McpUndoStack::totalBytes() const
{
    size_t total = 0;

    for (const auto& entry : entries)
        total += entry.before.json.getNumBytesAsUTF8();

    return total;
}

} // namespace ostrel
