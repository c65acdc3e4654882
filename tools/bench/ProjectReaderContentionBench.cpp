// How long a 64-sample processBlock waits while the message thread reads the project.
//
// The audio thread plays the heaviest project (BenchProjects::worstProject) at 300 BPM and
// 48 kHz in real time: one block every 1.33 ms, each timed on its own. Meanwhile a second
// thread reads the edited project in a loop, the way the editor, the host's state save and
// the assistant bridge do:
//   reader 0  nobody reads (the idle figures)
//   reader 1  PatternEngine::getProject
//   reader 2  the bridge's export: KadroAudioProcessor::getPortableProject
//   reader 3  the host's state save: getStateInformation
//   reader 4  control: the same export work on a private copy, never touching the engine
//             (what is left is the machine's scheduling, not waiting on the engine)
// With sharedCore 1 both threads run on one CPU, as on a loaded machine, where the reader
// can be preempted at any moment, holding whatever it holds.
//
// Reported: the worst block, p99 and p99.9 (microseconds), the blocks over 1 ms, and how
// many reads the reader finished. The worst block while reading should stay a small multiple of the idle worst.
//
// Run: KadroBench --benchmark_filter=ProjectReaderContention

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "BenchProjects.h"
#include "core/KadroAudioProcessor.h"
#include "data/SectionsJson.h"
#include "kit/platform/UserAppData.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double hostBpm = 300.0;
    constexpr int blockSize = 64;
    constexpr int blocksPerRun = 6000;   // 8 s of audio

    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    };

    void pinToCpu (int cpu)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (static_cast<size_t> (cpu), &set);
        pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
    }

    int currentCpu()
    {
        const int cpu = sched_getcpu();
        return cpu >= 0 ? cpu : 0;
    }

    void readOnce (KadroAudioProcessor& processor, const SongMode::SectionedProject& privateCopy, int reader)
    {
        switch (reader)
        {
            case 1: benchmark::DoNotOptimize (processor.patternEngine.getProject().sections.size()); break;
            case 2: benchmark::DoNotOptimize (processor.getPortableProject().isObject()); break;
            case 3:
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                benchmark::DoNotOptimize (block.getSize());
                break;
            }
            case 4: benchmark::DoNotOptimize (portableProjectToJson (privateCopy).isObject()); break;
            default: break;
        }
    }

    void ProjectReaderContention (benchmark::State& state)
    {
        const int reader = (int) state.range (0);
        const bool sharedCore = state.range (1) != 0;

        juce::ScopedJuceInitialiser_GUI juceInit;
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-contention-bench", "", false);
        folder.createDirectory();
        ostrel::setUserAppDataBaseForTesting (folder);

        {
            auto processor = std::make_unique<KadroAudioProcessor>();
            processor->patternEngine.setProject (BenchProjects::worstProject());
            const auto privateCopy = processor->patternEngine.getProject();

            FixedPlayHead playHead;
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            auto* section = processor->sectionParameter;
            section->setValueNotifyingHost (sectionParameterValue (*section, section->getNumSteps() - 1));

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (64 * 1024);

            const int cpu = currentCpu();
            cpu_set_t originalCpus;
            pthread_getaffinity_np (pthread_self(), sizeof (originalCpus), &originalCpus);
            std::vector<double> blockUs;
            blockUs.reserve (blocksPerRun);

            for (auto _ : state)
            {
                std::atomic<bool> stop { false };
                std::atomic<long> reads { 0 };
                std::thread readerThread;

                if (reader != 0)
                    readerThread = std::thread ([&]
                    {
                        if (sharedCore)
                            pinToCpu (cpu);

                        while (! stop.load())
                        {
                            readOnce (*processor, privateCopy, reader);
                            reads.fetch_add (1);
                        }
                    });

                if (sharedCore)
                    pinToCpu (cpu);

                blockUs.clear();
                double beat = 0.0;
                const auto period = std::chrono::nanoseconds ((long long) (blockSize / sampleRate * 1.0e9));
                auto deadline = std::chrono::steady_clock::now();

                for (int i = 0; i < blocksPerRun; ++i)
                {
                    deadline += period;
                    playHead.position.setIsPlaying (true);
                    playHead.position.setBpm (hostBpm);
                    playHead.position.setPpqPosition (beat);
                    beat += blockSize * hostBpm / (60.0 * sampleRate);
                    midi.clear();

                    const auto started = std::chrono::steady_clock::now();
                    processor->processBlock (audio, midi);
                    blockUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - started).count());

                    std::this_thread::sleep_until (deadline);
                }

                stop.store (true);
                if (readerThread.joinable())
                    readerThread.join();

                pthread_setaffinity_np (pthread_self(), sizeof (originalCpus), &originalCpus);

                std::sort (blockUs.begin(), blockUs.end());
                const auto at = [&] (double q) { return blockUs[std::min (blockUs.size() - 1, (size_t) (q * (double) blockUs.size()))]; };
                state.counters["worst_us"] = blockUs.back();
                state.counters["p99_us"] = at (0.99);
                state.counters["p999_us"] = at (0.999);
                state.counters["reads"] = (double) reads.load();
                state.counters["over_1ms"] = (double) std::count_if (blockUs.begin(), blockUs.end(), [] (double us) { return us > 1000.0; });
            }

            processor->setPlayHead (nullptr);
        }

        ostrel::setUserAppDataBaseForTesting ({});
        folder.deleteRecursively();
    }
}

BENCHMARK (ProjectReaderContention)
    ->ArgNames ({ "reader", "sharedCore" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
