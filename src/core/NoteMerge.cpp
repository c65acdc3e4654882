/*
 * Works in two passes over the list's own storage: sorting puts events with equal offset, channel
 * and note side by side, then a write index compacts each run, so comparing with the last kept
 * entry is enough.
 */
#include "core/NoteMerge.h"

#include <algorithm>
#include <tuple>

void mergeNoteEvents (NoteEventList& events) noexcept
{
    auto* first = events.data();
    const int count = events.size();

    std::sort (first, first + count, [] (const NoteEvent& a, const NoteEvent& b)
    {
        return std::tie (a.sampleOffset, a.channel, a.note) < std::tie (b.sampleOffset, b.channel, b.note);
    });

    int kept = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& event = first[i];

        if (kept > 0)
        {
            auto& last = first[kept - 1];

            if (last.sampleOffset == event.sampleOffset && last.channel == event.channel && last.note == event.note)
            {
                // Velocities 0 and 90 fold to 90, so a note-on outranks a note end.
                if (event.velocity > last.velocity)
                {
                    last.velocity = event.velocity;
                    last.row = event.row;
                }

                continue;
            }
        }

        first[kept++] = event;
    }

    events.truncate (kept);
}
