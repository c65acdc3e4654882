#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace ostrel
{

/** The bridge's two sources of time.

    nowMs is the wall clock in Unix-epoch milliseconds: the protocol's leases, request
    expiry and the presence stamps are wall times. monotonicMs never goes back when
    someone sets the system clock: retry back-offs, the presence interval and the tick's
    time budget are measured on it. Both can be replaced, so a test moves time without
    waiting. Thread: message only.
*/
struct McpBridgeClock
{
    static juce::int64 nowMs();
    static juce::int64 monotonicMs();

    /** Replaces the wall clock; an empty function restores it. */
    static void setForTesting (std::function<juce::int64()> clock);

    /** Replaces the monotonic clock; an empty function restores it. */
    static void setMonotonicForTesting (std::function<juce::int64()> clock);
};

} // namespace ostrel
