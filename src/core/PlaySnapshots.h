#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

/** Where the playing section and pattern stood at the start of the last block; host beats. */
struct PlayheadSnapshot
{
    int section = -1;                  // -1: none
    int pattern = -1;                  // index in the section's chain, -1: none
    double beatInPattern = 0.0;
    double patternLengthBeats = 0.0;
    double beatInSection = 0.0;
    double sectionLengthBeats = 0.0;
    double hostBeatsPerSecond = 0.0;
    double blockSeconds = 0.0;         // 0 when the sample rate was not positive
    double timestampMs = 0.0;          // juce::Time::getMillisecondCounterHiRes when written

    bool operator== (const PlayheadSnapshot&) const = default;
};

/** The transport as the last block played it; beats are scaled by the speed. */
struct TransportSnapshot
{
    bool playing = false;
    double scaledBeat = 0.0;
    double beatsPerSecond = 0.0;       // effective tempo / 60
    double blockSeconds = 0.0;
    double timestampMs = 0.0;

    bool operator== (const TransportSnapshot&) const = default;
};

/** One record the audio thread publishes and the editor reads without a lock.

    A sequence counter guards the record: the writer makes it odd, stores the fields and
    makes it even again; a reader that sees the same even count before and after copying
    holds one whole record. The fields live in atomic words so that a reader racing the
    writer reads stale words, never torn ones, and the fences order them against the count.

    Thread: one writer (the audio thread, or the message thread before playing), any readers.
    Neither side allocates or waits.
*/
template <typename Record>
class SnapshotRecord
{
    static_assert (std::is_trivially_copyable_v<Record>);
    static constexpr size_t numWords = (sizeof (Record) + sizeof (uint64_t) - 1) / sizeof (uint64_t);

public:
    static constexpr int maxReadAttempts = 8;

    SnapshotRecord() noexcept    { write (Record {}); sequence.store (0, std::memory_order_relaxed); }

    void write (const Record& record) noexcept
    {
        std::array<uint64_t, numWords> words {};
        std::memcpy (words.data(), &record, sizeof (Record));

        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (size_t i = 0; i < numWords; ++i)
            storage[i].store (words[i], std::memory_order_relaxed);

        sequence.store (start + 2, std::memory_order_release);
    }

    void clear() noexcept        { write (Record {}); }

    /** One consistent record, or nothing after maxReadAttempts attempts that met a write. */
    std::optional<Record> read() const noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);

            if ((before & 1u) != 0)
                continue;

            std::array<uint64_t, numWords> words {};
            for (size_t i = 0; i < numWords; ++i)
                words[i] = storage[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) == before)
            {
                // A record is trivially copyable but not trivial (its members have initialisers),
                // so it is made from its bytes rather than copied over.
                std::array<std::byte, sizeof (Record)> bytes;
                std::memcpy (bytes.data(), words.data(), sizeof (Record));
                return std::bit_cast<Record> (bytes);
            }
        }

        return std::nullopt;
    }

    uint32_t getSequence() const noexcept   { return sequence.load (std::memory_order_acquire); }

private:
    std::atomic<uint32_t> sequence { 0 };
    std::array<std::atomic<uint64_t>, numWords> storage {};
};
