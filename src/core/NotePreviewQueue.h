#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

/** One audition request from the kit editor. */
struct NotePreviewRequest
{
    enum Type : uint8_t { oneShot = 0, startHeld = 1, stopHeld = 2 };

    uint8_t note = 0;
    uint8_t channel = 1;       // 1..16
    int resetStamp = 0;        // resetGeneration when queued
    int heldStamp = 0;         // heldGeneration when queued
    uint8_t type = oneShot;
};

/** Audition notes the editor asks the audio thread to play: short one-shots, one held
    note, and stops, played after the sequencer's notes of the block.

    The request ring is single-producer (message thread) and single-consumer (audio
    thread): the producer fills a slot and then publishes writeIndex with release; the
    consumer reads writeIndex with acquire and publishes readIndex with release. The two
    generations let either side drop everything queued (reset) or end the held note
    without taking part in the ring.

    Thread: pushNotePreview, requestReset and requestHeldStop on the message thread (the
    audio thread may also call requestReset); render on the audio thread. Fixed size,
    never allocates.
*/
class NotePreviewQueue
{
public:
    static constexpr int ringSize = 64;
    static constexpr int numVoices = 32;
    static constexpr int velocity = 100;
    static constexpr double oneShotSeconds = 0.12;

    NotePreviewQueue() noexcept;

    /** False when 64 requests are pending. The caller checks note (0..127) and channel (1..16). */
    bool pushNotePreview (NotePreviewRequest::Type type, int note, int channel) noexcept;

    /** Drops every queued request and ends every audition note at the next render. */
    void requestReset() noexcept        { resetGeneration.fetch_add (1, std::memory_order_acq_rel); }
    /** Ends the held note at the next render (used when a start or stop could not be queued). */
    void requestHeldStop() noexcept     { heldGeneration.fetch_add (1, std::memory_order_acq_rel); }

    /** Audio thread, once per block after the sequencer's notes. */
    void render (juce::MidiBuffer& midi, int numSamples, double sampleRate);

    /** 0.12 s in samples, halves to even, at least 1. */
    static int oneShotLengthInSamples (double sampleRate) noexcept;

private:
    struct Voice
    {
        int note = 0;
        int channel = 1;
        int remainingSamples = 0;   // 0: free
    };

    struct HeldVoice
    {
        int note = 0;
        int channel = 1;
        bool active = false;
    };

    void startNote (juce::MidiBuffer& midi, int note, int channel, int durationInSamples);
    void stopHeldNote (juce::MidiBuffer& midi);

    // written by the message thread (slots before writeIndex); read by the audio thread
    std::array<NotePreviewRequest, ringSize> ring {};
    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint32_t> readIndex { 0 };

    std::atomic<int> resetGeneration { 1 };
    std::atomic<int> heldGeneration { 1 };

    // audio thread only
    int seenResetGeneration = 1;
    int seenHeldGeneration = 1;
    std::array<Voice, numVoices> voices {};
    HeldVoice held;
};
