#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"

/** A host's play head whose answer the test sets before each block. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override   { return position; }

    juce::Optional<PositionInfo> position;
};

/** One decoded MIDI message of a block. */
struct DecodedMidi
{
    enum Kind { noteOn, noteOff, other };

    Kind kind = other;
    int offset = 0;
    int channel = 0;      // 1..16
    int note = 0;
    int velocity = 0;
    int status = 0;

    bool operator== (const DecodedMidi&) const = default;
};

std::vector<DecodedMidi> decodeMidi (const juce::MidiBuffer& midi);
void PrintTo (const DecodedMidi& m, std::ostream* os);

/** Drives a processor block by block the way a host does, against a fresh per-user
    folder (factory kits only, "gm_standard" active: channel 10, BD 36, SN 38).

    playBlocks keeps the transport running from where it stands, so block boundaries fall
    at exact beats when blockSize divides a beat (6000 samples = a quarter beat at
    120 BPM and 48 kHz).
*/
class BlockDriver
{
public:
    explicit BlockDriver (double sampleRate = 48000.0, int blockSize = 6000);

    /** One block at ppq (playing), returning what the processor wrote. */
    std::vector<DecodedMidi> playAt (double ppq, const juce::MidiBuffer& incoming = {});
    /** One block with the transport stopped. */
    std::vector<DecodedMidi> stoppedBlock();
    /** One block with no position at all. */
    std::vector<DecodedMidi> blockWithoutPosition();
    /** One block with the play head's position as set by the caller. */
    std::vector<DecodedMidi> runBlock (const juce::MidiBuffer& incoming = {});

    /** Keeps playing from the current beat for count blocks; all events, offsets made
        absolute in samples since the first of these blocks. */
    std::vector<DecodedMidi> playBlocks (int count);

    double beatsPerBlock() const noexcept    { return blockSize * bpm / (sampleRate * 60.0); }

    /** A project of sections, each a chain of single-row patterns. */
    void setSections (const std::vector<std::vector<Kadro::PatternData>>& chains, int sectionRepeat = 1);
    /** Moves the "Section" parameter to step index, as the host would. */
    void setSectionStep (int index);
    void setParameter (const char* id, float plainValue);

    KitTestFolder folder;
    std::unique_ptr<KadroAudioProcessor> processor;
    FakePlayHead playHead;
    double sampleRate;
    int blockSize;
    double bpm = 120.0;
    double nextBeat = 0.0;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

/** A pattern holding one row in step-row notation. */
Kadro::PatternData rowPattern (int row, const juce::String& steps, int repeatCount = 1);
