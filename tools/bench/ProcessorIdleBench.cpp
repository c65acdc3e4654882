// The audio callback's own cost on a plain dense pattern, block by block.
//
// One section holding one pattern: six rows of 16 plain hits, the "Section" parameter on
// that section, 48 kHz, 120 BPM. At 64 and 512 samples most blocks hold no step ("idle"):
// their cost is the callback's fixed work. Blocks that send notes are reported apart, each
// class as the mean and the median of its blocks.
//
// Run: KadroBench --benchmark_filter=ProcessorDense

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

#include "core/KadroAudioProcessor.h"
#include "kit/platform/UserAppData.h"

namespace
{
    // Feeds the processor whatever transport the benchmark loop last stored in position, so the
    // loop has to fill it before each processBlock call.
    struct DensePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    };

    void ProcessorDense (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0, bpm = 120.0;
        const int blockSize = (int) state.range (0);

        // Declared outside the inner scope so that JUCE's message manager outlives the processor.
        juce::ScopedJuceInitialiser_GUI juce;
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-dense-bench", "", false);
        folder.createDirectory();
        ostrel::setUserAppDataBaseForTesting (folder);

        {
            // The inner scope ends the processor's life before the folder override is cleared and
            // the folder deleted below.
            auto processor = std::make_unique<KadroAudioProcessor>();
            Kadro::PatternData dense;
            dense.name = "Dense";
            dense.section = "Bench";
            // Every row gets the same string, so the rows' hits fall on the same steps and the
            // blocks between those steps stay free of notes.
            for (int row = 0; row < numInstrumentRows; ++row)
                dense.instruments[row] = "xxxxxxxxxxxxxxxx";

            // Edits a copy of the engine's own project, so whatever is not overwritten here keeps
            // the engine's values; the copy takes effect only through setProject.
            auto project = processor->patternEngine.getProject();
            project.sections.resize (1);
            project.sections[0].sequence = { dense };
            processor->patternEngine.setProject (project);

            DensePlayHead playHead;
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (64 * 1024);
            // Counting whole samples and deriving the beat from the total keeps rounding errors
            // from adding up. At 64 samples the second block starts at 64 / 48000 * 120 / 60 =
            // 0.00267 beats.
            int64_t sample = 0;
            std::vector<double> idle, steps;
            // Both reserves exceed the 200,000 iterations registered below, so no push_back
            // reallocates between blocks.
            idle.reserve (1 << 22);
            steps.reserve (1 << 20);

            for (auto _ : state)
            {
                playHead.position.setIsPlaying (true);
                playHead.position.setBpm (bpm);
                playHead.position.setPpqPosition ((double) sample / sampleRate * bpm / 60.0);
                sample += blockSize;
                // Without this, notes from an earlier block would remain and an idle block would
                // be counted as a step block.
                midi.clear();

                // Only processBlock lies between the two clock reads. The library's own time
                // column also includes the transport setup and the bookkeeping, so read the
                // counters for the callback's cost.
                const auto started = std::chrono::steady_clock::now();
                processor->processBlock (audio, midi);
                const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - started).count();
                (midi.isEmpty() ? idle : steps).push_back (ns);
            }

            const auto mean = [] (const std::vector<double>& v) { return v.empty() ? 0.0 : std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size(); };
            // Reorders the vector in place, hence the non-const reference. An even count yields
            // the upper middle value: of 4 blocks, the third smallest.
            const auto median = [] (std::vector<double>& v)
            {
                if (v.empty())
                    return 0.0;

                std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
                return v[v.size() / 2];
            };
            state.counters["idle_mean_ns"] = mean (idle);
            state.counters["step_mean_ns"] = mean (steps);
            state.counters["idle_median_ns"] = median (idle);
            state.counters["step_median_ns"] = median (steps);
            state.counters["step_blocks"] = (double) steps.size();
        }

        ostrel::setUserAppDataBaseForTesting ({});
        folder.deleteRecursively();
    }
}

// The count is fixed, so the song time covered grows with block size: about 267 s at 64 samples
// and 2133 s at 512.
BENCHMARK (ProcessorDense)->Arg (64)->Arg (512)->Iterations (200000)->Unit (benchmark::kNanosecond);
