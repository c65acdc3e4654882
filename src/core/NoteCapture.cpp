/*
 * Hands one played note from the audio thread to the editor through a single atomic word, so token
 * and state change together. begin arms it, captureFrom fills it, and poll or cancel returns it to
 * idle.
 */
#include "core/NoteCapture.h"

uint64_t NoteCapture::begin() noexcept
{
    auto current = word.load (std::memory_order_acquire);

    for (;;)
    {
        uint64_t token = ((current >> 8) + 1) & tokenMask;
        if (token == 0)
            token = 1;

        if (word.compare_exchange_weak (current, (token << 8) + 1, std::memory_order_acq_rel))
            return token;
    }
}

std::optional<int> NoteCapture::poll (uint64_t token) noexcept
{
    auto current = word.load (std::memory_order_acquire);

    if (token == 0 || (current >> 8) != token || (current & 0xff) < 2)
        return std::nullopt;

    // On success current still holds the word that was replaced, so the note can be decoded from
    // it below: low byte 62 gives note 60.
    if (! word.compare_exchange_strong (current, token << 8, std::memory_order_acq_rel))
        return std::nullopt;

    return (int) (current & 0xff) - 2;
}

void NoteCapture::cancel (uint64_t token) noexcept
{
    if (token == 0)
        return;

    auto current = word.load (std::memory_order_acquire);

    // A failed exchange reloads current, so a note captured meanwhile is still cleared, while a
    // newer token ends the loop.
    while ((current >> 8) == token)
        if (word.compare_exchange_weak (current, token << 8, std::memory_order_acq_rel))
            return;
}

void NoteCapture::captureFrom (const juce::MidiBuffer& incoming) noexcept
{
    auto current = word.load (std::memory_order_acquire);

    if ((current & 0xff) != 1)
        return;

    for (const auto metadata : incoming)
    {
        const auto* data = metadata.data;

        if (data == nullptr || metadata.numBytes < 3 || (data[0] & 0xf0) != 0x90 || data[1] >= 128
            || data[2] < 1 || data[2] > 127)
            continue;

        // With token 5 waiting, the word is 0x501; note 60 makes it 0x53E.
        word.compare_exchange_strong (current, (current & ~uint64_t (0xff)) + (uint64_t) data[1] + 2,
                                      std::memory_order_acq_rel);
        return;
    }
}
