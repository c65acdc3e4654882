// Cost of restoring a song's host state (setStateInformation) by the song's size.
//
// The song: the first 1, 8, 16 or 32 sections of the heaviest project (16 patterns each,
// six rows of 32 ratchets with chance). The state is written once by one instance and
// restored into another; the time per megabyte shows whether the cost grows with the size
// alone. Saving is timed too, for comparison.
//
// StateReadPerByte reads blocks of one shape at growing sizes (64 KiB to the 64 MiB limit);
// ns_per_byte stays about the same from size to size when the read costs time linear in
// the block. Shapes: a live pattern of many tags; elements whose every attribute holds a
// value just short of the length XmlLongValues sets aside (JUCE's own reader takes those);
// text, and comments, inside the root; and, refused or dropped at once, many distinct
// attribute names, many elements, and a payload of many distinct JSON keys.
//
// Run: KadroBench --benchmark_filter=State

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchProjects.h"
#include "core/HostState.h"
#include "core/KadroAudioProcessor.h"
#include "core/XmlLongValues.h"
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

namespace
{
    enum Shape { tags, shortValues, text, comments, manyNames, manyElements, manyKeys, numShapes };

    const char* const shapeNames[] { "tags", "shortValues", "text", "comments", "manyNames", "manyElements", "manyKeys" };

    /** Appends piece(i) for i = 0, 1, ... while the text stays within bytes, then the ending. */
    template <typename Piece>
    std::string grown (std::string text, size_t bytes, const std::string& ending, Piece&& piece, size_t maxPieces = SIZE_MAX)
    {
        for (size_t i = 0; i < maxPieces; ++i)
        {
            const auto next = piece (i);

            if (text.size() + next.size() + ending.size() > bytes)
                break;

            text += next;
        }

        return text + ending;
    }

    /** The XML text of a block of about bytes bytes in the shape. */
    std::string shapedText (Shape shape, size_t bytes)
    {
        const auto quote = std::string ("&quot;");
        const auto nodes = (size_t) HostState::maxXmlNodes - 1;

        switch (shape)
        {
            case tags:
                return grown ("<KadroState selectedSection=\"Tags\"><LivePattern jsonPayload=\"{" + quote + "name" + quote + ": " + quote + "T"
                                  + quote + ", " + quote + "tags" + quote + ": [" + quote + "t" + quote,
                              bytes, "]}\"/></KadroState>",
                              [&] (size_t i) { return ", " + quote + "t" + std::to_string (i) + quote; });

            case shortValues:
            {
                // every attribute name of a state, each value 1000 bytes with an entity in every 10
                const char* names[] { "selectedSection", "selectedPatternIndex", "selectedSongSlotIndex", "patternBufferDirty",
                                      "octaveOffset", "deviceProfileId", "humanize", "analogueDrift", "chaos", "id", "value",
                                      "jsonPayload", "flags", "candidateNotes", "instrument", "channel", "division", "note",
                                      "patternIndex" };
                std::string value;
                while (value.size() < XmlLongValues::minLength - 24)
                    value += "abcde&amp;";

                std::string element = "<Step";
                for (const auto* name : names)
                    element += std::string (" ") + name + "=\"" + value + "\"";
                element += "/>";

                return grown ("<KadroState>", bytes, "</KadroState>", [&] (size_t) { return element; }, nodes);
            }

            case text:
                return grown ("<KadroState selectedSection=\"Text\">", bytes, "</KadroState>",
                              [] (size_t) { return std::string ("plain text &amp; &#233; more text, "); });

            case comments:
            {
                const auto perComment = bytes / nodes + 1;
                return grown ("<KadroState selectedSection=\"Comments\">", bytes, "</KadroState>",
                              [&] (size_t) { return "<!--" + std::string (perComment, 'c') + "-->"; }, nodes);
            }

            case manyNames:
                return grown ("<KadroState octaveOffset=\"2\"", bytes, "/>",
                              [] (size_t i) { return " z" + std::to_string (1000000 - i) + "=\"\""; });

            case manyElements:
                return grown ("<KadroState>", bytes, "</KadroState>",
                              [] (size_t) { return std::string ("<Step patternIndex=\"3\"/>"); });

            case manyKeys:
                return grown ("<KadroState selectedSection=\"Keys\"><LivePattern jsonPayload=\"{" + quote + "name" + quote + ": 0",
                              bytes, "}\"/></KadroState>",
                              [&] (size_t i) { return ", " + quote + "k" + std::to_string (i) + quote + ": 0"; });

            case numShapes:
                break;
        }

        return {};
    }

    void StateReadPerByte (benchmark::State& state)
    {
        const auto shape = (Shape) state.range (0);
        const auto xml = shapedText (shape, (size_t) state.range (1));

        juce::MemoryBlock block ("VC2!", 4);
        const auto length = (juce::uint32) xml.size();
        block.append (&length, 4);
        block.append (xml.data(), xml.size() + 1);

        StateBench bench (1);
        bool taken = false;
        double totalNs = 0.0;

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            taken = HostState::readState (*bench.target, block.getData(), (int) block.getSize());
            totalNs += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - started).count();
        }

        state.SetLabel (shapeNames[shape]);
        state.counters["KiB"] = (double) xml.size() / 1024.0;
        state.counters["ns_per_byte"] = totalNs / (double) state.iterations() / (double) xml.size();
        state.counters["taken"] = taken ? 1.0 : 0.0;
    }

    void stateReadSizes (benchmark::internal::Benchmark* b)
    {
        for (int shape = 0; shape < numShapes; ++shape)
        {
            // every attribute of every element at its longest fills about 19 MiB; 16 MiB of tags
            // are 800,000 strings, each kept several times over as read
            const auto largest = shape == shortValues || shape == tags ? (juce::int64) 16 << 20 : (juce::int64) HostState::maxXmlBytes;

            for (juce::int64 bytes = 64 << 10; bytes <= largest; bytes *= 4)
                b->Args ({ shape, bytes });
        }
    }
}

BENCHMARK (StateReadPerByte)->Apply (stateReadSizes)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (StateRestore)->Arg (1)->Arg (8)->Arg (16)->Arg (32)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (StateSave)->Arg (32)->Iterations (3)->Unit (benchmark::kMillisecond);
