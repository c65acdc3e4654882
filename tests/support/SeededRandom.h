#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** SplitMix64 with integer draws of its own. The standard distributions differ between
    standard libraries; these do not, so a seed and a case number name one random case on
    every compiler, and a failure printed by one build replays in another. */
class SeededRandom
{
public:
    SeededRandom (uint64_t seed, uint64_t caseNumber) : state (seed ^ (caseNumber * 0xd1b54a32d192ed03ull))   { next(); }

    uint64_t next() noexcept
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** 0 .. n - 1; n above 0. */
    int below (int n) noexcept                  { return (int) (((next() >> 32) * (uint64_t) n) >> 32); }
    int between (int low, int high) noexcept    { return low + below (high - low + 1); }
    double unit() noexcept                      { return (double) (next() >> 11) * 0x1.0p-53; }
    bool chance (double p) noexcept             { return unit() < p; }

    /** low .. high, as likely in each octave. */
    int logBetween (int low, int high) noexcept
    {
        return std::clamp ((int) std::lround (low * std::pow ((double) high / low, unit())), low, high);
    }

    template <typename T, std::size_t N>
    T pick (const T (&items)[N]) noexcept       { return items[below ((int) N)]; }

private:
    uint64_t state;
};
