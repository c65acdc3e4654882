// Cost of PatternEngine::renderBlock per audio block.
//
// The dense case is the heaviest pattern the editor can make: six rows of 32 steps, every
// step a ratchet of 9 with chance below 100, humanize, drift and chaos at 1, played at 1/32
// (grid tempo twice the host's). The empty case is the engine as constructed (no rows),
// measured in the same run as the baseline. Each block is timed on its own, so the worst
// block is reported next to the mean.
//
// Run: KadroBench --benchmark_filter=RenderBlock
// The per-user folder is pointed at a temporary folder, so only the factory kits load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/PatternEngine.h"
#include "core/SpeedTable.h"
#include "kit/platform/UserAppData.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double hostBpm = 120.0;

    struct BenchEngine
    {
        BenchEngine()
        {
            folder.createDirectory();
            ostrel::setUserAppDataBaseForTesting (folder);
            engine = std::make_unique<PatternEngine>();
        }

        ~BenchEngine()
        {
            engine.reset();
            ostrel::setUserAppDataBaseForTesting ({});
            folder.deleteRecursively();
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-bench", "", false);
        std::unique_ptr<PatternEngine> engine;
    };

    Kadro::PatternData densestPattern()
    {
        Kadro::PatternData pattern;
        pattern.name = "Densest";
        pattern.section = "Bench";

        for (int row = 0; row < numInstrumentRows; ++row)
        {
            pattern.instruments[row] = juce::String::repeatedString ("9", maxStepsPerRow);
            pattern.probabilities[row] = std::vector<int> ((size_t) maxStepsPerRow, 95);
        }

        return pattern;
    }

    void renderBlocks (benchmark::State& state, PatternEngine& engine, float feel)
    {
        const int blockSize = (int) state.range (0);
        const double speed = SpeedTable[4].multiplier;   // 1/32
        const double gridBpm = hostBpm * speed;
        const double beatsPerBlock = blockSize * gridBpm / (60.0 * sampleRate);

        NoteEventList events (8192);
        double beat = 0.0;
        double worstNs = 0.0;
        long totalEvents = 0;

        for (auto _ : state)
        {
            events.clear();
            const auto started = std::chrono::steady_clock::now();
            engine.renderBlock (beat + beatsPerBlock, beat, feel, feel, feel, sampleRate, gridBpm, blockSize, 0, events);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            benchmark::DoNotOptimize (events.size());
            state.SetIterationTime (elapsed);
            worstNs = std::max (worstNs, elapsed * 1.0e9);
            totalEvents += events.size();
            beat += beatsPerBlock;
        }

        state.counters["events/block"] = benchmark::Counter ((double) totalEvents / (double) state.iterations());
        state.counters["worst_ns"] = worstNs;
        state.counters["block_period_us"] = blockSize / sampleRate * 1.0e6;
    }

    void RenderBlock_Densest (benchmark::State& state)
    {
        BenchEngine bench;
        bench.engine->loadPattern (densestPattern());
        renderBlocks (state, *bench.engine, 1.0f);
    }

    void RenderBlock_Empty (benchmark::State& state)
    {
        BenchEngine bench;
        renderBlocks (state, *bench.engine, 1.0f);
    }
}

BENCHMARK (RenderBlock_Empty)->Arg (64)->Arg (512)->UseManualTime();
BENCHMARK (RenderBlock_Densest)->Arg (64)->Arg (512)->Arg (4096)->UseManualTime();

BENCHMARK_MAIN();
