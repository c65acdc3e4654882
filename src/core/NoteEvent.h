#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

/** One rendered note of a block.

    A velocity of 0 is no note-on: it only ends a note the row may still hold (a step
    whose chance failed).

    Thread: any (plain value).
*/
struct NoteEvent
{
    int row = 0;           // the InstrumentRow that produced it
    int note = 0;          // 0..127, octave offset applied
    int velocity = 0;      // 1..127 for a note-on, 0 to end a held note
    int sampleOffset = 0;  // 0..numSamples - 1
    int channel = 1;       // 1..16

    bool operator== (const NoteEvent&) const = default;
};
static_assert (std::is_trivially_copyable_v<NoteEvent>);

/** The events of one block, in a buffer the caller sizes once.

    The renderer runs on the audio thread, so it never grows this list: the owner reserves
    room before playing (on the message thread) and the renderer only appends while room
    is left. An event that does not fit is counted, not stored, so a full buffer shows up
    as a number rather than as an allocation.

    Thread: filled on the audio thread; sized and read by its owner.
*/
class NoteEventList
{
public:
    static constexpr int defaultCapacity = 4096;

    explicit NoteEventList (int capacity = defaultCapacity)          { events.reserve ((std::size_t) (capacity > 0 ? capacity : 0)); }

    /** Empties the list and the dropped count; keeps the reserved room. */
    void clear() noexcept                                             { events.clear(); dropped = 0; }

    /** Appends when room is left; otherwise counts the event as dropped and returns false. */
    bool add (const NoteEvent& event) noexcept
    {
        if (events.size() >= events.capacity())
        {
            ++dropped;
            return false;
        }

        events.push_back (event);
        return true;
    }

    int size() const noexcept                                         { return (int) events.size(); }
    bool empty() const noexcept                                       { return events.empty(); }
    int capacity() const noexcept                                     { return (int) events.capacity(); }
    int getNumDropped() const noexcept                                { return dropped; }

    const NoteEvent& operator[] (int index) const noexcept            { return events[(std::size_t) index]; }
    NoteEvent& operator[] (int index) noexcept                        { return events[(std::size_t) index]; }
    NoteEvent* data() noexcept                                        { return events.data(); }

    /** Drops the events from newSize on; never grows the list and never allocates. */
    void truncate (int newSize) noexcept                              { if (newSize >= 0 && newSize < size()) events.resize ((std::size_t) newSize); }
    auto begin() const noexcept                                       { return events.begin(); }
    auto end() const noexcept                                         { return events.end(); }

    /** A copy of the events, for the message thread and tests. */
    std::vector<NoteEvent> toVector() const                           { return events; }

private:
    std::vector<NoteEvent> events;
    int dropped = 0;
};
