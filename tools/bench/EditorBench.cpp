// Cost of painting the editor, and what a continuously repainting grid costs the audio thread.
//
// EditorRepaint: the whole editor painted into an image, as a software repaint does, with the
// densest grid (six rows of 32 steps, ratchets of 2 to 9, every velocity class, chances below
// 100, marks against the reference), at scale 1.0 and 2.0 (argument: scale x 10).
//
// ProcessorWhileGridRepaints: processBlock at 64 samples, 48 kHz, 120 BPM, playing that
// dense pattern, each block timed on its own (mean and p99); argument 1 runs a second thread
// that paints the grid without pause (each paint takes the engine's lock once for its copy),
// argument 0 runs none. The difference is what the editor costs the audio thread.
//
// Run under xvfb-run: KadroBench --benchmark_filter='Editor|WhileGrid'
// The per-user folder is pointed at a temporary folder, so only the factory kits load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "core/KadroAudioProcessor.h"
#include "editor/KadroAudioProcessorEditor.h"
#include "kit/platform/UserAppData.h"

namespace
{
    Kadro::PatternData densestPattern()
    {
        Kadro::PatternData pattern;
        pattern.name = "Dense";
        pattern.section = "Bench";
        const char* rows[] {
            "a.x.g.3.x.[gxa]x.a.x.g.9.x.x.4.", "xgxgaxgx2gxg5gxgxgaxgx3gxgxgaxgx", "a3x3g3a3x3g3a3x3g3a3x3g3a3x3g3a3",
            "9898989898989898989898989898989x", "ggggaaaaxxxx2222ggggaaaaxxxx6666", "..a...a...a...a...a...a...a...a.",
        };
        for (int row = 0; row < numInstrumentRows; ++row)
            pattern.instruments[row] = rows[row];
        return pattern;
    }

    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    };

    struct EditorInstance
    {
        EditorInstance()
        {
            folder.createDirectory();
            ostrel::setUserAppDataBaseForTesting (folder);
            processor = std::make_unique<KadroAudioProcessor>();
            processor->telemetryClient.markWelcomeSeen();   // paint the editor, not the first-run card

            auto& engine = processor->patternEngine;
            engine.loadPattern (densestPattern());
            engine.setActiveSectionChain ({ densestPattern() });
            for (int row = 0; row < numInstrumentRows; ++row)
                for (int step = 0; step < 32; step += 3)
                    engine.setStepChance (row, step, 25 + (step * 5) % 75);
            engine.setStepVelocity (BD, 0, 0);
            engine.adjustStepHits (SN, 1, 1);

            editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        }

        ~EditorInstance()
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            processor.reset();
            ostrel::setUserAppDataBaseForTesting ({});
            folder.deleteRecursively();
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kadro-editor-bench", "", false);
        std::unique_ptr<KadroAudioProcessor> processor;
        std::unique_ptr<KadroAudioProcessorEditor> editor;
    };

    bool hasDisplay (benchmark::State& state)
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return true;
        state.SkipWithError ("needs a display: run under xvfb-run");
        return false;
    }

    void EditorRepaint (benchmark::State& state)
    {
        if (! hasDisplay (state))
            return;

        const float scale = (float) state.range (0) / 10.0f;
        EditorInstance instance;
        auto& editor = *instance.editor;
        editor.setSize (juce::roundToInt (960.0f * scale), juce::roundToInt (518.0f * scale));
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (400, 300));
        }

        state.counters["pixels"] = (double) (editor.getWidth() * editor.getHeight());
    }

    void ProcessorWhileGridRepaints (benchmark::State& state)
    {
        if (! hasDisplay (state))
            return;

        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        EditorInstance instance;
        auto& processor = *instance.processor;
        FixedPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        auto& grid = instance.editor->getGrid();
        std::atomic<bool> done { false };
        std::atomic<long> paints { 0 };
        std::thread painter;

        if (state.range (0) != 0)
            painter = std::thread ([&]
            {
                juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true, juce::SoftwareImageType());
                while (! done.load())
                {
                    juce::Graphics g (image);
                    grid.paint (g);
                    paints.fetch_add (1);
                }
            });

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        std::vector<double> ns;
        ns.reserve (1 << 20);
        double beat = 0.0;

        for (auto _ : state)
        {
            playHead.position.setIsPlaying (true);
            playHead.position.setBpm (120.0);
            playHead.position.setPpqPosition (beat);
            beat += blockSize * 120.0 / (60.0 * sampleRate);
            midi.clear();

            const auto started = std::chrono::steady_clock::now();
            processor.processBlock (audio, midi);
            ns.push_back (std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - started).count());
        }

        done = true;
        if (painter.joinable())
            painter.join();
        processor.setPlayHead (nullptr);

        std::sort (ns.begin(), ns.end());
        const double periodNs = blockSize / sampleRate * 1.0e9;
        const double mean = std::accumulate (ns.begin(), ns.end(), 0.0) / (double) std::max<size_t> (ns.size(), 1);
        const double p99 = ns.empty() ? 0.0 : ns[std::min (ns.size() - 1, (size_t) ((double) ns.size() * 0.99))];
        state.counters["block_mean_ns"] = mean;
        state.counters["block_p99_ns"] = p99;
        state.counters["block_p99_pct"] = 100.0 * p99 / periodNs;
        state.counters["grid_paints"] = (double) paints.load();
    }
}

BENCHMARK (EditorRepaint)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (ProcessorWhileGridRepaints)->Arg (0)->Arg (1)->Iterations (200000)->Unit (benchmark::kMicrosecond);
