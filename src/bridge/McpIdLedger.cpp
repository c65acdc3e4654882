/*
 * Remembers ids first in, first out; a repeated id keeps its old place, so repeating it does not
 * delay its removal.
 */
#include "bridge/McpIdLedger.h"

#include <algorithm>

namespace ostrel
{

void McpIdLedger::remember (const juce::String& id)
{
    if (id.isEmpty() || contains (id))
        return;

    ids.push_back (id);

    while (ids.size() > capacity)
        ids.pop_front();
}

bool McpIdLedger::contains (const juce::String& id) const
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}

} // namespace ostrel
