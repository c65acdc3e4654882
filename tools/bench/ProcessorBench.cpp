// Cost of KadroAudioProcessor::processBlock on the heaviest project, and an instance's heap.
//
// The project: 32 sections of 16 patterns, each pattern six rows of 32 steps, every step a
// ratchet of 9 with chance 95; every section at 1/32 with humanize, drift and chaos at 1;
// the "Section" parameter on "Auto-Advance"; the host at 300 BPM, 48 kHz. A new pattern
// loads every 4 host beats (0.8 s), so most blocks are steady and some load a pattern;
// both are reported, each block timed on its own: mean and p99 in ns and as a share of
// the block period.
//
// The heap figures come from glibc's allocator statistics: in use after constructing an
// instance, after installing the project, and the change across 60 s of playing once
// every pattern has been loaded once.
//
// Run: KadroBench --benchmark_filter=Processor
// The per-user folder is pointed at a temporary folder, so only the factory kits load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <vector>

#include "BenchProjects.h"
#include "core/KadroAudioProcessor.h"
#include "kit/platform/UserAppData.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double hostBpm = 300.0;

    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    };

    long heapInUse()
    {
        return (long) mallinfo2().uordblks;
    }

    struct BenchInstance
    {
        BenchInstance()
        {
            folder.createDirectory();
            ostrel::setUserAppDataBaseForTesting (folder);
            heapBefore = heapInUse();
            processor = std::make_unique<KadroAudioProcessor>();
            heapAfterConstruction = heapInUse();
            processor->patternEngine.setProject (BenchProjects::worstProject());
            heapAfterProject = heapInUse();
            processor->setPlayHead (&playHead);
        }

        ~BenchInstance()
        {
            processor.reset();
            ostrel::setUserAppDataBaseForTesting ({});
            folder.deleteRecursively();
        }

        void prepare (int blockSize)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            auto* section = processor->sectionParameter;
            section->setValueNotifyingHost (sectionParameterValue (*section, section->getNumSteps() - 1));
            audio.setSize (2, blockSize);
            midi.ensureSize (256 * 1024);
            beat = 0.0;
        }

        /** One block; true when it loaded a pattern. */
        bool playBlock()
        {
            const int blockSize = audio.getNumSamples();
            playHead.position.setIsPlaying (true);
            playHead.position.setBpm (hostBpm);
            playHead.position.setPpqPosition (beat);
            beat += blockSize * hostBpm / (60.0 * sampleRate);

            const int patternBefore = processor->sequencer.playingPattern.load();
            const int sectionBefore = processor->sequencer.playingSection.load();
            midi.clear();
            processor->processBlock (audio, midi);
            return patternBefore != processor->sequencer.playingPattern.load()
                || sectionBefore != processor->sequencer.playingSection.load();
        }

        juce::ScopedJuceInitialiser_GUI juce;   // the parameter tree's timer needs it, and it tidies up
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-processor-bench", "", false);
        long heapBefore = 0, heapAfterConstruction = 0, heapAfterProject = 0;
        std::unique_ptr<KadroAudioProcessor> processor;
        FixedPlayHead playHead;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        double beat = 0.0;
    };

    struct Summary
    {
        double meanNs = 0.0, p99Ns = 0.0;
    };

    Summary summarise (std::vector<double>& ns)
    {
        if (ns.empty())
            return {};

        std::sort (ns.begin(), ns.end());
        return { std::accumulate (ns.begin(), ns.end(), 0.0) / (double) ns.size(),
                 ns[std::min (ns.size() - 1, (size_t) ((double) ns.size() * 0.99))] };
    }

    void ProcessorWorstCase (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        BenchInstance instance;
        instance.prepare (blockSize);

        std::vector<double> steady, loading;
        steady.reserve (1 << 22);
        loading.reserve (1 << 16);

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            const bool loaded = instance.playBlock();
            const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - started).count();
            (loaded ? loading : steady).push_back (ns);
        }

        const double periodNs = blockSize / sampleRate * 1.0e9;
        const auto s = summarise (steady);
        const auto l = summarise (loading);
        state.counters["steady_mean_ns"] = s.meanNs;
        state.counters["steady_p99_ns"] = s.p99Ns;
        state.counters["steady_mean_pct"] = 100.0 * s.meanNs / periodNs;
        state.counters["steady_p99_pct"] = 100.0 * s.p99Ns / periodNs;
        state.counters["load_blocks"] = (double) loading.size();
        state.counters["load_mean_ns"] = l.meanNs;
        state.counters["load_p99_ns"] = l.p99Ns;
        state.counters["load_p99_pct"] = 100.0 * l.p99Ns / periodNs;
    }

    void ProcessorHeap (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        BenchInstance instance;
        instance.prepare (blockSize);

        // one whole song cycle (32 x 16 x 4 beats) loads every pattern once
        const double cycleBeats = 32.0 * 16.0 * 4.0;
        while (instance.beat < cycleBeats + 4.0)
            instance.playBlock();

        const long heapWarm = heapInUse();
        const int blocksPerMinute = (int) (60.0 * sampleRate / blockSize);

        for (auto _ : state)
            for (int i = 0; i < blocksPerMinute; ++i)
                instance.playBlock();

        state.counters["heap_instance_bytes"] = (double) (instance.heapAfterConstruction - instance.heapBefore);
        state.counters["heap_project_bytes"] = (double) (instance.heapAfterProject - instance.heapAfterConstruction);
        state.counters["heap_growth_playing_bytes"] = (double) (heapInUse() - heapWarm);
    }
}

BENCHMARK (ProcessorWorstCase)->Arg (64)->Arg (512)->Iterations (400000)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorHeap)->Arg (512)->Iterations (3)->Unit (benchmark::kMillisecond);
