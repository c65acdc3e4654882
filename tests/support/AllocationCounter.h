#pragma once

/** Counts heap allocations made by the calling thread while a ScopedAllocationCount lives.

    The test binary replaces the global operator new with one that bumps a thread-local
    counter only while counting is switched on for that thread, so other tests and other
    threads are not affected. One definition per binary: use this, never a second
    operator new.
*/
class ScopedAllocationCount
{
public:
    /** False in sanitizer builds: their runtimes own operator new, so nothing is counted
        there and tests that need the count skip themselves. */
    static bool isAvailable() noexcept;

    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount() noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    /** Allocations by this thread since the object was made. */
    long count() const noexcept;

private:
    long startCount = 0;
    bool wasCounting = false;
};
