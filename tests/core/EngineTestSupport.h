#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/NoteEvent.h"
#include "core/model/PatternData.h"
#include "core/PatternEngine.h"
#include "data/KitTestFolder.h"

/** An engine built against an empty temporary user folder (only the factory kits, with
    "gm_standard" active: channel 10, BD 36, SN 38, CH 42 ...). */
struct EngineHarness
{
    KitTestFolder userFolder;
    std::unique_ptr<PatternEngine> engine = std::make_unique<PatternEngine>();

    /** Renders one block of grid beats into a fresh, roomy list. */
    std::vector<NoteEvent> render (double startBeat, double endBeat, double bpm = 120.0, int numSamples = -1,
                                   float humanize = 0.0f, float drift = 0.0f, float chaos = 0.0f,
                                   double sampleRate = 48000.0, uint8_t muteMask = 0) const
    {
        if (numSamples < 0)
            numSamples = (int) std::lround ((endBeat - startBeat) * sampleRate * 60.0 / bpm);

        NoteEventList events (8192);
        engine->renderBlock (endBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples, muteMask, events);
        return events.toVector();
    }
};

/** A pattern with the given rows in step-row notation. */
inline Kadro::PatternData patternWithRows (std::map<int, juce::String> rows, juce::String name = "Test",
                                           juce::String category = "Tests")
{
    Kadro::PatternData pattern;
    pattern.name = name;
    pattern.section = category;
    pattern.instruments = std::move (rows);
    return pattern;
}

/** Makes failures print events readably. */
inline void PrintTo (const NoteEvent& e, std::ostream* os)
{
    *os << "{ row " << e.row << ", note " << e.note << ", vel " << e.velocity
        << ", at " << e.sampleOffset << ", ch " << e.channel << " }";
}
