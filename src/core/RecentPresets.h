#pragma once

#include <deque>
#include <vector>

/** The pattern-library indexes the user applied lately, newest first, at most ten: the
    editor's "Recent Presets" menu and the browser's recent list read it.

    Library indexes move whenever the user pattern file changes (ours or another
    instance's save, rename or delete), so after every library reload the list is carried
    over to the new indexes of the same patterns; a pattern that is gone drops out.

    Thread: message only (the processor keeps it so it outlives the editor; it is not part
    of the host state). Copying allocates.
*/
class RecentPresets
{
public:
    static constexpr int capacity = 10;

    /** Puts index first, removing its other occurrences; the oldest beyond ten drop out.
        A negative index changes nothing. */
    void remember (int index);
    void clear() noexcept                                  { indexes.clear(); }

    /** newIndexOf[i] is where old library index i stands now, -1 when it is gone. Entries
        without a place (or beyond the table) drop out; the order stays, repeats go. */
    void remap (const std::vector<int>& newIndexOf);

    const std::deque<int>& list() const noexcept           { return indexes; }
    bool empty() const noexcept                            { return indexes.empty(); }
    int size() const noexcept                              { return (int) indexes.size(); }

private:
    std::deque<int> indexes;
};
