#pragma once

#include <optional>

#include "core/PlaySnapshots.h"

/** Where the song row's and the section strip's playheads stand, from the last block's
    snapshot moved on by the time since it was written.

    The extrapolation never runs more than two blocks plus 50 ms ahead of the snapshot, so
    a stalled audio thread leaves the playheads standing instead of running away.

    Thread: any. Pure.
*/
struct PlayheadProgress
{
    int rowSlot = -1;           // the playing slot of the shown section, -1 none
    float rowProgress = 0.0f;
    int stripSection = -1;      // the playing section, -1 none
    float stripFraction = 0.0f;

    /** snapshot: none while the transport is stopped or the record could not be read.
        nowMs: the high-resolution millisecond clock the snapshot's time stamp comes from. */
    static PlayheadProgress from (const std::optional<PlayheadSnapshot>& snapshot, double nowMs, int displayedSection);

    /** Seconds to move the snapshot on by: now - stamp, limited to 0 .. two blocks + 50 ms. */
    static double extrapolationSeconds (const PlayheadSnapshot& snapshot, double nowMs);

    bool operator== (const PlayheadProgress&) const = default;
};
