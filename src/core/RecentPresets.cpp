/*
 * Keeps a short list of distinct indexes, newest first, and translates it when the numbering
 * behind them changes.
 */
#include "core/RecentPresets.h"

#include <algorithm>

void RecentPresets::remember (int index)
{
    if (index < 0)
        return;

    std::erase (indexes, index);
    indexes.push_front (index);

    while ((int) indexes.size() > capacity)
        indexes.pop_back();
}

void RecentPresets::remap (const std::vector<int>& newIndexOf)
{
    std::deque<int> moved;

    for (const int index : indexes)
    {
        // No negative index gets into the list, so only the upper bound needs checking.
        const int now = index < (int) newIndexOf.size() ? newIndexOf[(size_t) index] : -1;

        // When two old indexes map to one new index, the newer entry's place is kept.
        if (now >= 0 && std::find (moved.begin(), moved.end(), now) == moved.end())
            moved.push_back (now);
    }

    indexes = std::move (moved);
}
