#pragma once

#include <functional>
#include <optional>
#include <utility>

/** Following the playing section and chain slot under Auto-Advance: which pair the editor
    should select on this tick, once per change of the pair.

    While the user is in the middle of something (a mouse gesture on the grid, the song row
    or the section strip; any overlay or dialog open) the follower waits and forgets what it
    followed, so the first free tick catches up. A pair outside the project is remembered
    but never selected, so it is not tried again until the playhead moves on.

    Thread: message only. Pure.
*/
class PlayheadFollower
{
public:
    struct Inputs
    {
        bool autoAdvance = false;
        bool playing = false;
        int playingSection = -1, playingPattern = -1;
        bool busy = false;                              // a gesture or an overlay
        int sectionCount = 0;
        std::function<int (int section)> patternCount;  // chain length of a section
    };

    /** The (section, slot) to select now, if any. */
    std::optional<std::pair<int, int>> step (const Inputs& inputs);

    std::pair<int, int> getFollowed() const noexcept   { return { followedSection, followedPattern }; }

private:
    int followedSection = -1, followedPattern = -1;
};
