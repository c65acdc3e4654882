#pragma once

#include <cstdint>

/*  The integer hashes behind every musical "random" decision of the renderer.

    Chance, chaos, humanize and drift are hashes of row, step, pass and sub-hit, never a
    random generator, so a song renders the same notes on every run and every machine.
    All arithmetic wraps: 32-bit unsigned for the mixes, 64-bit unsigned for chance.

    Thread: any (pure functions, no allocation).
*/
namespace RenderHashes
{
    /** The mix of a 32-bit value with a key. */
    constexpr uint32_t mix (uint32_t h, uint32_t key) noexcept
    {
        const uint32_t keyed = h ^ key;
        uint32_t y = keyed ^ (keyed >> 16);
        y *= 0x45D9F3Bu;
        return y ^ (y >> 16);
    }

    /** A mixed value turned into 0..0.9999 in steps of 1/10000. */
    constexpr float unitOf (uint32_t mixed) noexcept
    {
        return static_cast<float> (mixed % 10000u) / 10000.0f;
    }

    /** Wraps a signed value into the 32-bit unsigned ring the hashes work in. */
    constexpr uint32_t wrap32 (int64_t value) noexcept
    {
        return static_cast<uint32_t> (static_cast<uint64_t> (value));
    }

    /** The row's share of every 32-bit hash. */
    constexpr uint32_t rowSalt (int row) noexcept
    {
        return wrap32 (row) * 0x9E3779B1u;
    }

    /** The 64-bit hash that decides a chance step at sixteenth index i of the song. */
    constexpr uint64_t chanceHash (int row, int step, int64_t sixteenth) noexcept
    {
        uint64_t n = static_cast<uint64_t> (static_cast<int64_t> (row)) * UINT64_C (0x9E3779B97F4A7C15)
                   + static_cast<uint64_t> (static_cast<int64_t> (step)) * UINT64_C (0xD1B54A32D192ED03)
                   + UINT64_C (0x9E3779B97F4A7C15)
                   + static_cast<uint64_t> (sixteenth);
        n ^= n >> 30;
        n *= UINT64_C (0xBF58476D1CE4E5B9);
        n ^= n >> 27;
        n *= UINT64_C (0x94D049BB133111EB);
        n ^= n >> 31;
        return n;
    }

    /** Whether a step with this chance (percent) plays at sixteenth index i.
        100 or more always plays without hashing; 0 or less never plays. */
    constexpr bool chancePasses (int chancePercent, int row, int step, int64_t sixteenth) noexcept
    {
        if (chancePercent >= 100)
            return true;

        if (chancePercent <= 0)
            return false;

        return chanceHash (row, step, sixteenth) % 100u < static_cast<uint64_t> (chancePercent);
    }

    /** Chaos of a step: the mixed value that drops a hit or wakes a rest. */
    constexpr uint32_t chaosMix (int row, int step, uint32_t pass) noexcept
    {
        const uint32_t h = (pass * 0x501B167Cu - wrap32 (step) * 0x7A143589u) ^ rowSalt (row);
        return mix (h, 0xDA743B95u);
    }

    /** Drift of a single step's timing. */
    constexpr uint32_t stepDriftMix (int row, int step, uint32_t pass) noexcept
    {
        const uint32_t h = (pass * 0x113CC999u - wrap32 (step) * 0x7A143589u) ^ rowSalt (row);
        return mix (h, 0xDA53D271u);
    }

    /** Drift of one sub-hit's timing. */
    constexpr uint32_t subHitDriftMix (int row, int step, int subHit, uint32_t pass) noexcept
    {
        const uint32_t h = (wrap32 (step) * 0x3B35E8A6u - wrap32 (subHit) * 0x7A143589u - pass * 0x3A57806Fu)
                         ^ rowSalt (row);
        return mix (h, 0x5BCC6398u);
    }

    /** Humanize of a step's velocity: the same on every pass. */
    constexpr uint32_t humanizeVelocityMix (int row, int step) noexcept
    {
        return mix ((wrap32 (step) * 0x85EBCA77u) ^ rowSalt (row), 0xF1509602u);
    }

    /** Drift of a step's velocity: changes from pass to pass. */
    constexpr uint32_t driftVelocityMix (int row, int step, uint32_t pass) noexcept
    {
        const uint32_t h = (wrap32 (step) * 0x85EBCA77u - pass * 0x35D0B3FBu) ^ rowSalt (row);
        return mix (h, 0xC745F00Bu);
    }
}
