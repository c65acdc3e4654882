#include "editor/PlayheadFollower.h"

std::optional<std::pair<int, int>> PlayheadFollower::step (const Inputs& in)
{
    const int s = in.playing ? in.playingSection : -1;
    const int p = in.playing ? in.playingPattern : -1;

    if (! in.autoAdvance || s < 0 || p < 0 || in.busy)
    {
        followedSection = followedPattern = -1;
        return std::nullopt;
    }

    if (s == followedSection && p == followedPattern)
        return std::nullopt;

    followedSection = s;
    followedPattern = p;

    if (s >= in.sectionCount || ! in.patternCount || p >= in.patternCount (s))
        return std::nullopt;

    return std::make_pair (s, p);
}
