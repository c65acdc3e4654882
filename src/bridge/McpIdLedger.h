#pragma once

#include <juce_core/juce_core.h>
#include <deque>

namespace ostrel
{

/** The newest 256 ids of one kind (used change ids, completed or rolled-back
    transactions). Adding a 257th forgets the oldest, which may then be used again.

    Thread: message only. Nothing of it is stored on disk.
*/
class McpIdLedger
{
public:
    static constexpr size_t capacity = 256;

    /** Adds a non-empty id that is not yet present. */
    void remember (const juce::String& id);
    bool contains (const juce::String& id) const;
    size_t size() const noexcept   { return ids.size(); }

private:
    std::deque<juce::String> ids;   // oldest first
};

/** The three ledgers that make replayed requests harmless. */
struct McpBridgeLedgers
{
    McpIdLedger usedChangeIds;
    McpIdLedger completedTransactions;
    McpIdLedger rolledBackTransactions;
};

} // namespace ostrel
