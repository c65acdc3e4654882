// Cost of restoring a song's host state (setStateInformation) by the song's size.
//
// The song: the first 1, 8, 16 or 32 sections of the heaviest project (16 patterns each,
// six rows of 32 ratchets with chance). The state is written once by one instance and
// restored into another; the time per megabyte shows whether the cost grows with the size
// alone. Saving is timed too, for comparison.
//
// Run: KadroBench --benchmark_filter=State

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchProjects.h"
#include "core/KadroAudioProcessor.h"
#include "kit/platform/UserAppData.h"

namespace
{
    struct StateBench
    {
        explicit StateBench (int sections)
        {
            folder.createDirectory();
            ostrel::setUserAppDataBaseForTesting (folder);

            auto project = BenchProjects::worstProject();
            project.sections.resize ((size_t) sections);

            KadroAudioProcessor source;
            source.patternEngine.setProject (project);
            source.getStateInformation (block);
            target = std::make_unique<KadroAudioProcessor>();
        }

        ~StateBench()
        {
            target.reset();
            ostrel::setUserAppDataBaseForTesting ({});
            folder.deleteRecursively();
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-state-bench", "", false);
        juce::MemoryBlock block;
        std::unique_ptr<KadroAudioProcessor> target;
    };

    void StateRestore (benchmark::State& state)
    {
        StateBench bench ((int) state.range (0));

        double totalMs = 0.0;

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            bench.target->setStateInformation (bench.block.getData(), (int) bench.block.getSize());
            totalMs += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        }

        const double megabytes = (double) bench.block.getSize() / (1024.0 * 1024.0);
        state.counters["state_MB"] = megabytes;
        state.counters["ms_per_MB"] = totalMs / (double) state.iterations() / megabytes;
        state.counters["sections"] = (double) bench.target->patternEngine.getSectionCount();
    }

    void StateSave (benchmark::State& state)
    {
        StateBench bench ((int) state.range (0));
        bench.target->setStateInformation (bench.block.getData(), (int) bench.block.getSize());

        for (auto _ : state)
        {
            juce::MemoryBlock saved;
            bench.target->getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        }
    }
}

BENCHMARK (StateRestore)->Arg (1)->Arg (8)->Arg (16)->Arg (32)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (StateSave)->Arg (32)->Iterations (3)->Unit (benchmark::kMillisecond);
