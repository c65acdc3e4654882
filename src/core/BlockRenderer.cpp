/*
 * Turns a row's step pattern into note events for one audio block. BlockTiming::make checks the
 * input and works out which sixteenths the block touches; renderRowSteps walks them and decides
 * what sounds; `push` shapes the velocity and adds one event per note. Variation comes from hashes
 * of row, step and pass, so no state is kept between blocks.
 */
#include "core/BlockRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/model/InstrumentRow.h"
#include "core/RenderHashes.h"

namespace
{
    bool isWithin (double value, double low, double high) noexcept
    {
        return std::isfinite (value) && value >= low && value <= high;
    }

    // NaN and infinity count as 0, which switches the effect off.
    float unitAmount (float value) noexcept
    {
        return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    }

    /** The integer part of a value, clamped well inside 64 bits first. */
    int64_t truncated (double value) noexcept
    {
        return static_cast<int64_t> (std::clamp (value, -1.0e15, 1.0e15));
    }

    /** One step (or sub-hit) being pushed: the shared tail of singles and ratchets. */
    struct Hit
    {
        int step = 0;
        uint32_t pass = 0;
        int velocity = 0;
        int64_t offset = 0;
    };

    void push (const Hit& hit, int row, const RowOutput& output, const BlockTiming& timing,
               NoteEventList& events) noexcept
    {
        int w = hit.velocity;

        if (timing.humanize > 0.001f)
        {
            // The hash leaves out the pass, so a step gets the same change on each loop. With
            // humanize 1, velocity 100 and u 0.75, 11.25 is cut to 11 and gives 111.
            const float u = RenderHashes::unitOf (RenderHashes::humanizeVelocityMix (row, hit.step));
            w += (int) ((u - 0.5f) * (timing.humanize * 0.45f) * (float) w);
            w = std::clamp (w, 1, 127);
        }

        if (timing.drift > 0.001f)
        {
            // Includes the pass, so the change can differ from loop to loop. At drift 1 and u 0.75
            // the velocity rises by 7.
            const float u = RenderHashes::unitOf (RenderHashes::driftVelocityMix (row, hit.step, hit.pass));
            w -= (int) ((u - 0.5f) * -30.0f * timing.drift);
            w = std::clamp (w, 1, 127);
        }

        if ((row == CH || row == OH) && w > 0)
            w = std::clamp ((int) std::nearbyint ((float) w * 0.85f), 1, 127);

        // Stored velocities are not clamped by every editor path; MIDI takes 1..127.
        w = std::clamp (w, 1, 127);

        // A hit delayed past the block's end is held at the last sample, since the next block will
        // not render it again.
        const int offset = (int) std::clamp<int64_t> (hit.offset, 0, timing.numSamples - 1);
        const int channel = std::clamp (output.channel, 1, 16);

        for (int n = 0; n < output.numNotes; ++n)
        {
            const int note = std::clamp (output.notes[(size_t) n] + 12 * output.octaveOffset, 0, 127);
            events.add ({ row, note, w, offset, channel });
        }
    }

    // Sends velocity 0 for the notes of a step that its chance has silenced.
    void pushNoteEnds (int offset, int row, const RowOutput& output, NoteEventList& events) noexcept
    {
        const int channel = std::clamp (output.channel, 1, 16);

        for (int n = 0; n < output.numNotes; ++n)
        {
            const int note = std::clamp (output.notes[(size_t) n] + 12 * output.octaveOffset, 0, 127);
            events.add ({ row, note, 0, offset, channel });
        }
    }
}

std::optional<BlockTiming> BlockTiming::make (double endBeat, double startBeat,
                                              float humanize, float drift, float chaos,
                                              double sampleRate, double bpm, int numSamples) noexcept
{
    // Only the upper block length is limited here; a block running backwards passes and covers no
    // sixteenths.
    if (! isWithin (startBeat, -maxAbsoluteBeat, maxAbsoluteBeat)
        || ! isWithin (endBeat, -maxAbsoluteBeat, maxAbsoluteBeat)
        || ! isWithin (bpm, minBpm, maxBpm)
        || ! isWithin (sampleRate, minSampleRate, maxSampleRate)
        || numSamples < 1
        || endBeat - startBeat > maxBeatsPerBlock)
        return std::nullopt;

    BlockTiming timing;
    timing.startBeat = startBeat;
    timing.endBeat = endBeat;
    timing.originBeat = startBeat;
    timing.sampleRate = sampleRate;
    // At 48000 Hz and 120 bpm this is 24000 samples.
    timing.samplesPerBeat = sampleRate * 60.0 / bpm;
    timing.numSamples = numSamples;
    timing.humanize = unitAmount (humanize);
    timing.drift = unitAmount (drift);
    timing.chaos = unitAmount (chaos);
    // Rounding down includes a step that began before the block, as its later sub-hits may fall
    // inside. Beats 1.1 to 1.6 give sixteenths 4, 5 and 6, where 4 starts at beat 1.0.
    timing.firstSixteenth = (int64_t) std::floor (startBeat * 4.0);
    timing.endSixteenth = std::max (timing.firstSixteenth, (int64_t) std::ceil (endBeat * 4.0));
    return timing;
}

int BlockTiming::baseOffsetOf (double beat) const noexcept
{
    const double samples = std::nearbyint (std::max (0.0, (beat - originBeat) * samplesPerBeat));
    return (int) std::clamp (samples, 0.0, (double) (numSamples - 1));
}

void renderRowSteps (const StepRow& steps, int row, const RowOutput& output,
                     const BlockTiming& timing, NoteEventList& events) noexcept
{
    // A length below 1 would divide by zero in the modulo further down.
    if (output.numNotes <= 0 || steps.length < 1)
        return;

    const int64_t length = std::min (steps.length, maxStepsPerRow);
    const double spb = timing.samplesPerBeat;

    for (int64_t i = timing.firstSixteenth; i < timing.endSixteenth; ++i)
    {
        // Keeps the index positive before beat 0: with length 16, sixteenth -1 is step 15 of pass
        // -1.
        const int s = (int) (((i % length) + length) % length);
        const uint32_t pass = RenderHashes::wrap32 ((int64_t) std::floor ((double) i / (double) length));
        const double t = (double) i * 0.25;
        int v = steps.velocity[(size_t) s];

        if (timing.chaos > 0.001f)
        {
            const uint32_t x = RenderHashes::chaosMix (row, s, pass);
            const float u = RenderHashes::unitOf (x);

            // At full chaos a u below 0.05 mutes a step, and a u above 0.9 gives a silent one a
            // velocity from 40 to 69.
            if (v > 0 && u < 0.05f * timing.chaos)
                v = 0;
            else if (v <= 0 && u > 1.0f - 0.1f * timing.chaos)
                v = 40 + (int) (x % 30u);
        }

        if (v <= 0)
            continue;

        const bool stepInBlock = timing.startBeat <= t && t < timing.endBeat;

        // Tested after the silent steps are skipped, so these send no note ends.
        if (! RenderHashes::chancePasses (steps.chance[(size_t) s], row, s, i))
        {
            if (stepInBlock)
                pushNoteEnds (timing.baseOffsetOf (t), row, output, events);

            continue;
        }

        const auto& subHits = steps.subHits[(size_t) s];

        // Sub-hits use their own velocities; `v` only decides whether the step plays.
        if (subHits.size() >= 2)
        {
            const int k = std::min (subHits.size(), maxSubHitsPerStep);
            const double q = 0.25 / k;

            for (int j = 0; j < k; ++j)
            {
                const int w = subHits[j];
                const double r = j * q + t;

                // Each sub-hit is tested by its own unshifted beat, so a step split across two
                // adjoining blocks plays each one once.
                if (w <= 0 || ! (timing.startBeat <= r && r < timing.endBeat))
                    continue;

                int64_t offset = timing.baseOffsetOf (r);

                if (timing.humanize > 0.001f && (j % 2) == 1)
                {
                    const float e = timing.humanize * 0.75f;
                    // Delays every second sub-hit by up to three quarters of the gap between them.
                    offset += truncated ((double) e * q * spb);
                }

                if (timing.drift > 0.001f)
                {
                    const float u = RenderHashes::unitOf (RenderHashes::subHitDriftMix (row, s, j, pass));
                    const float g = (timing.drift * -20.0f) * (u - 0.5f);
                    // At drift 1, u 0.75 and 48000 Hz, g is -5 ms, which moves the hit 240 samples
                    // later.
                    offset -= truncated ((double) g * timing.sampleRate / 1000.0);
                }

                push ({ s, pass, w, offset }, row, output, timing, events);
            }

            continue;
        }

        if (! stepInBlock)
            continue;

        int64_t offset = timing.baseOffsetOf (t);

        if (timing.humanize > 0.001f && (s % 2) == 1)
        {
            const float e = timing.humanize * 0.75f;
            // Swings the odd steps: at humanize 1 and 24000 samples per beat they come 4500
            // samples late.
            offset += truncated ((double) e * 0.25 * spb);
        }

        if (timing.drift > 0.001f)
        {
            const float u = RenderHashes::unitOf (RenderHashes::stepDriftMix (row, s, pass));
            const float g = (timing.drift * -30.0f) * (u - 0.5f);
            offset -= truncated ((double) g * timing.sampleRate / 1000.0);
        }

        push ({ s, pass, v, offset }, row, output, timing, events);
    }
}
