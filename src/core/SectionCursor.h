#pragma once

/** Which section the cursor plays, which one it switches to at the end of the pass, and
    whether it moves on to the next section after each pass. Audio thread only. */
struct SectionCursor
{
    int section = -1;          // -1: none
    int pendingSection = -1;   // -1: none
    bool advance = false;

    /** Starts on startIndex clamped to the sections there are; none when there are none. */
    void reset (int startIndex, int sectionCount, bool advanceFlag) noexcept
    {
        pendingSection = -1;
        section = sectionCount <= 0 ? -1 : (startIndex < 0 ? 0 : (startIndex >= sectionCount ? sectionCount - 1 : startIndex));
        advance = advanceFlag;
    }

    bool operator== (const SectionCursor&) const = default;
};
