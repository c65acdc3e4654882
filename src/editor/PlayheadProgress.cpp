#include "editor/PlayheadProgress.h"

#include <algorithm>
#include <cmath>

double PlayheadProgress::extrapolationSeconds (const PlayheadSnapshot& s, double nowMs)
{
    const double cap = std::max (s.blockSeconds, 0.0) * 2.0 + 0.05;
    const double elapsed = (nowMs - s.timestampMs) / 1000.0;
    return std::isfinite (elapsed) ? std::clamp (elapsed, 0.0, cap) : 0.0;
}

PlayheadProgress PlayheadProgress::from (const std::optional<PlayheadSnapshot>& snapshot, double nowMs, int displayedSection)
{
    PlayheadProgress result;
    if (! snapshot.has_value())
        return result;

    const auto& s = *snapshot;
    if (! std::isfinite (s.timestampMs))
        return result;

    const double moved = std::max (std::isfinite (s.hostBeatsPerSecond) ? s.hostBeatsPerSecond : 0.0, 0.0)
                       * extrapolationSeconds (s, nowMs);
    const auto fraction = [moved] (double beat, double length)
    {
        return (float) std::clamp ((moved + std::max (beat, 0.0)) / length, 0.0, 1.0);
    };

    if (s.pattern >= 0 && s.section >= 0 && s.section == displayedSection && s.patternLengthBeats > 0.0
        && std::isfinite (s.beatInPattern))
    {
        result.rowSlot = s.pattern;
        result.rowProgress = fraction (s.beatInPattern, s.patternLengthBeats);
    }

    if (s.section >= 0 && s.sectionLengthBeats > 0.0 && std::isfinite (s.beatInSection))
    {
        result.stripSection = s.section;
        result.stripFraction = fraction (s.beatInSection, s.sectionLengthBeats);
    }

    return result;
}
