#include "bridge/McpBridgeClock.h"

namespace ostrel
{

namespace
{
    std::function<juce::int64()>& testClock()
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

void McpBridgeClock::setForTesting (std::function<juce::int64()> clock)
{
    testClock() = std::move (clock);
}

} // namespace ostrel
