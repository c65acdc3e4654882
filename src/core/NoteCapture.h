#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Lets the kit editor pick a row's note by playing it on a controller.

    One 64-bit word: bits 8 and up hold the request token (0 none), the low byte the state
    (0 idle, 1 waiting, 2 + n captured note n). The editor begins, polls and cancels with
    compare-exchange; the audio thread only moves the low byte from 1 to 2 + n, and only
    for the word it read at the start of the block, so a newer request is never answered
    with an older note.

    Thread: begin, poll and cancel on the message thread; captureFrom on the audio thread.
*/
class NoteCapture
{
public:
    static constexpr uint64_t tokenMask = (uint64_t (1) << 56) - 1;

    /** Arms the capture; returns the new token (never 0). */
    uint64_t begin() noexcept;
    /** The note captured for token, taken once (the word goes back to idle). */
    std::optional<int> poll (uint64_t token) noexcept;
    /** Disarms token, unless a newer begin replaced it. */
    void cancel (uint64_t token) noexcept;

    /** Audio thread: stores the first note-on of the block while armed. */
    void captureFrom (const juce::MidiBuffer& incoming) noexcept;

    uint64_t getWord() const noexcept   { return word.load (std::memory_order_acquire); }

private:
    std::atomic<uint64_t> word { 0 };
};
