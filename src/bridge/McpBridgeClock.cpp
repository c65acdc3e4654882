/*
 * Reads wall time and monotonic time, each through a replacement function that is looked up first
 * on every call. The replacements are static, so one that is set applies to all callers until an
 * empty function takes its place.
 */
#include "bridge/McpBridgeClock.h"

#include <chrono>

namespace ostrel
{

namespace
{
    std::function<juce::int64()>& testClock()
    {
        static std::function<juce::int64()> clock;
        return clock;
    }

    std::function<juce::int64()>& testMonotonicClock()
    {
        static std::function<juce::int64()> clock;
        return clock;
    }
}

juce::int64 McpBridgeClock::nowMs()
{
    if (auto& clock = testClock())
        return clock();

    return juce::Time::currentTimeMillis();
}

juce::int64 McpBridgeClock::monotonicMs()
{
    if (auto& clock = testMonotonicClock())
        return clock();

    // The starting point of steady_clock is unspecified, so only the difference between two
    // readings means anything.
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void McpBridgeClock::setForTesting (std::function<juce::int64()> clock)
{
    testClock() = std::move (clock);
}

void McpBridgeClock::setMonotonicForTesting (std::function<juce::int64()> clock)
{
    testMonotonicClock() = std::move (clock);
}

} // namespace ostrel
