#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace ostrel
{

/** The bridge's one source of time: Unix-epoch milliseconds.

    Leases, request expiry and retry back-offs all read this, so a test can move time
    forward without waiting. Thread: message only.
*/
struct McpBridgeClock
{
    static juce::int64 nowMs();

    /** Replaces the wall clock; an empty function restores it. */
    static void setForTesting (std::function<juce::int64()> clock);
};

} // namespace ostrel
