#pragma once

#include <atomic>

namespace ostrel
{

/** How many timed waits in this process ran out before what they waited for happened.

    A wait that runs out means a thread was stalled for its whole limit, usually because the
    one it waited for was parked by the waiter's own caller; tests and the release trace
    read the count, which should stay at 0.

    Thread: any.
*/
namespace GaveUpWaits
{
    inline std::atomic<int>& counter() noexcept
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    inline void note() noexcept        { counter().fetch_add (1, std::memory_order_relaxed); }
    inline int count() noexcept        { return counter().load (std::memory_order_relaxed); }
}

} // namespace ostrel
