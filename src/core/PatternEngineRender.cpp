/*
 * Turns the live rows into the note events of one audio block and answers where a beat falls in a
 * section or in the song. A render builds the block's timing first, then takes the engine's lock,
 * works out each row's notes and channel from an override or the kit, and hands them to
 * renderRowSteps. The section queries take the same lock. The last two methods serve a pattern
 * played outside the live rows: one fills its row outputs from the kit, the other copies the
 * override words out of their atomics.
 */
#include "core/PatternEngine.h"

#include <cmath>

#include "core/BlockRenderer.h"
#include "core/SectionTiming.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
// Rendering and positions

void PatternEngine::renderBlock (double endBeat, double startBeat, float humanize, float drift, float chaos,
                                 double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                                 NoteEventList& events) const
{
    // Without a separate origin, sample 0 stands at startBeat itself, so the distance check in the
    // longer overload measures zero.
    renderBlock (endBeat, startBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples, muteMask, events);
}

void PatternEngine::renderBlock (double endBeat, double startBeat, double originBeat, float humanize, float drift,
                                 float chaos, double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                                 NoteEventList& events) const
{
    // No timing means no events. The origin test is written as a negated <=, so a NaN distance
    // also returns instead of slipping through.
    auto timing = BlockTiming::make (endBeat, startBeat, humanize, drift, chaos, sampleRate, bpm, numSamples);

    // sample 0 may stand a rounding step after the start: what lies between goes to sample 0
    if (! timing.has_value() || ! (std::abs (startBeat - originBeat) <= BlockTiming::maxBeatsPerBlock))
        return;

    timing->originBeat = originBeat;

    // Read once, so every row of the block is shifted by the same octave.
    const int octave = octaveOffset.load (std::memory_order_relaxed);
    const ScopedLock sl (lock);

    for (const auto& [row, steps] : liveRows)
    {
        // The mask has eight bits, so a row outside 0..7 cannot be muted, and the range test also
        // keeps the shift valid.
        if (row >= 0 && row < 8 && (muteMask & (1u << row)) != 0)
            continue;

        RowOutput output;
        output.octaveOffset = octave;
        // Only instrument rows have a slot in noteOverrides; any other live row goes straight to
        // the kit lookup.
        const int override = isInstrumentRow (row) ? noteOverrides[(size_t) row].load (std::memory_order_relaxed)
                                                   : noOverride;

        if (override != noOverride)
        {
            // The low byte holds note + 1 and the bits above it the channel: note 36 on channel 10
            // is 37 + 2560 = 2597, which unpacks to 37 - 1 = 36 and 2597 >> 8 = 10.
            output.addNote ((override & 0xFF) - 1);
            output.channel = override >> 8;
        }
        else
        {
            kits.forEachSelectedNote (liveSelection, row, [&output] (int note) { output.addNote (note); });
            output.channel = kits.activeProfileRowChannel (row);
        }

        renderRowSteps (steps, row, output, *timing, events);
    }
}

double PatternEngine::getSectionLengthBeats (int section) const
{
    const ScopedLock sl (lock);
    // An index outside the song is answered with 4 beats, so callers get a positive length.
    return isIndexIn (section, project->sections.size()) ? sectionLengthInBeats (project->sections[(size_t) section]) : 4.0;
}

SectionPosition PatternEngine::locateInSection (int section, double beat) const
{
    const ScopedLock sl (lock);
    return isIndexIn (section, project->sections.size()) ? sectionPositionAt (project->sections[(size_t) section], beat)
                                                        : SectionPosition {};
}

SongPosition PatternEngine::locateSongPosition (double beat) const
{
    const ScopedLock sl (lock);
    return songPositionAt (project->sections, beat);
}

//==============================================================================
// The audio thread's playing pattern

void PatternEngine::resolveRowOutputs (const PreparedPattern& pattern,
                                       std::array<RowOutput, numInstrumentRows>& outputs) const noexcept
{
    // Held across all rows, so the outputs come from one state of kit and selection.
    const ScopedLock sl (lock);

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto& output = outputs[(size_t) row];
        // The outputs are reused between calls, so the old notes must be dropped first. The octave
        // offset is not touched here.
        output.numNotes = 0;
        output.channel = kits.activeProfileRowChannel (row);

        if (! pattern.namesNotes)
        {
            kits.forEachSelectedNote (liveSelection, row, [&output] (int note) { output.addNote (note); });
            continue;
        }

        // As a pattern loaded for editing selects its variants: the variants whose notes
        // the pattern names, or the kit's defaults when it names none of them.
        const auto& variants = kits.variantsForRow (row);
        const auto& named = pattern.namedNotes[(size_t) row];
        bool anyNamed = false;

        if ((pattern.rowsWithNotes & (1u << row)) != 0)
        {
            for (const auto& variant : variants)
            {
                // The range test comes before the lookup, so a variant without a MIDI note is
                // skipped.
                if (variant.note >= 0 && variant.note < 128 && named.test ((size_t) variant.note))
                {
                    output.addNote (variant.note);
                    anyNamed = true;
                }
            }
        }

        // If the pattern names notes 36 and 40 and the row's variants are 36 and 38, only 36 is
        // sent; the defaults come in only when nothing matched.
        if (! anyNamed)
            for (const auto& variant : variants)
                if (variant.isDefault)
                    output.addNote (variant.note);
    }
}

std::array<int32_t, numInstrumentRows> PatternEngine::getNoteOverrideWords() const noexcept
{
    std::array<int32_t, numInstrumentRows> words {};

    // Note and channel share one word, so a single load cannot pair an old note with a new
    // channel.
    for (size_t row = 0; row < words.size(); ++row)
        words[row] = noteOverrides[row].load (std::memory_order_relaxed);

    return words;
}
