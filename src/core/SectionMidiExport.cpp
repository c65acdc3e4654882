/*
 * Renders an engine's active section into note events and writes them as a MIDI file.
 * exportSectionMidi drives the path: renderSectionEvents loads each pattern into a scratch engine
 * and gathers the events of its rows at a running tick offset, then buildExportTrack merges them
 * and turns them into note-ons and note-offs. The renderers only append to the event vector, so
 * its order is not settled until mergeExportEvents has sorted it.
 */
#include "core/SectionMidiExport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/model/DrumNoteTables.h"
#include "core/PatternEngine.h"
#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeFileName.h"

namespace
{
    using namespace SectionMidiExport;

    // Ties go to the even neighbour: 42.5 gives 42 and 43.5 gives 44.
    int roundHalfToEven (float value) noexcept
    {
        const float below = std::floor (value);
        const float fraction = value - below;

        if (fraction > 0.5f)
            return (int) below + 1;
        if (fraction < 0.5f)
            return (int) below;

        return std::fmod (below, 2.0f) == 0.0f ? (int) below : (int) below + 1;
    }

    /** Hi-hats are written a little softer than they are played. */
    int exportVelocity (int row, int velocity) noexcept
    {
        if (row != CH && row != OH)
            return velocity;

        // The range starts at 1 because a MIDI note-on with velocity 0 counts as a note-off. A
        // velocity of 100 becomes 85, and 1 stays 1.
        return std::clamp (roundHalfToEven ((float) velocity * 0.85f), 1, 127);
    }

    int exportChannel (const PatternEngine& engine, int row)
    {
        const int channel = engine.getRowChannel (row);
        return channel >= 1 && channel <= 16 ? channel : 1;
    }

    bool rendersAllRows (int row) noexcept   { return row == -1 || row == -2; }

    // The key holds references into e, so it must not outlive the event. Sorting and merging share
    // it, which is what puts mergeable events side by side.
    auto orderKey (const ExportNoteEvent& e) noexcept   { return std::tie (e.startTick, e.channel, e.note); }
}

//==============================================================================
juce::String exportFileBaseName (const PatternEngine& engine, const juce::String& suffix, const juce::String& prefix)
{
    const auto base = legalFileNameStem (engine.getActiveSection().name.trim(), prefix + suffix);
    return base.isNotEmpty() ? base : "Section " + juce::String (engine.getActiveSectionIndex() + 1);
}

juce::String exportFileName (const PatternEngine& engine, int row, const juce::String& prefix)
{
    juce::String suffix;

    // The row name is cut before " (", so a name like "X (Y)" adds " - X".
    if (! rendersAllRows (row))
        if (const auto found = InstrumentRowNames.find (row); found != InstrumentRowNames.end())
            suffix << " - " << found->second.upToFirstOccurrenceOf (" (", false, false).trim();

    suffix << ".mid";
    return prefix + exportFileBaseName (engine, suffix, prefix) + suffix;
}

int renderRowExportEvents (const PatternEngine& engine, int row, int offsetTick, std::vector<ExportNoteEvent>& events)
{
    if (! isInstrumentRow (row) || ! engine.hasLiveRow (row))
        return 0;

    const auto steps = engine.getLiveRow (row);
    const int channel = exportChannel (engine, row);
    const int octave = engine.getOctaveOffset();

    // Clamping can bring two variants onto one note: 120 and 122 raised by one octave both become
    // 127. mergeExportEvents later folds such doubles into one event.
    std::vector<int> notes;
    for (const int note : engine.getSelectedVariants (row))
        notes.push_back (std::clamp (note + 12 * octave, 0, 127));

    const int length = std::clamp (steps.length, 0, maxStepsPerRow);

    for (int step = 0; step < length; ++step)
    {
        const int velocity = steps.velocity[(size_t) step];
        // The step's velocity gates its sub-hits too: at 0 nothing of the step is written,
        // whatever they hold.
        if (velocity <= 0)
            continue;

        const int stepStart = offsetTick + step * ticksPerStep;
        const auto& subHits = steps.subHits[(size_t) step];

        // A single sub-hit is treated like none: the step's own velocity is used. End ticks are
        // inclusive, so at offset 0 step 1 covers 240 to 479.
        if (subHits.size() < 2)
        {
            for (const int note : notes)
                events.push_back ({ stepStart, stepStart + ticksPerStep - 1, channel, note, exportVelocity (row, velocity) });
            continue;
        }

        // Integer division: three sub-hits get 80 ticks each and start at 0, 80 and 160 within the
        // step, while seven get 34 each and leave the last 2 ticks uncovered. A silent sub-hit
        // keeps its slot, so later ones do not move.
        const int subLength = ticksPerStep / subHits.size();

        for (int i = 0; i < subHits.size(); ++i)
        {
            if (subHits[i] <= 0)
                continue;

            const int start = stepStart + i * subLength;
            for (const int note : notes)
                events.push_back ({ start, start + std::max (subLength, 1) - 1, channel, note, exportVelocity (row, subHits[i]) });
        }
    }

    return steps.length;
}

int renderSectionEvents (const PatternEngine& source, int row, std::vector<ExportNoteEvent>& events)
{
    const auto channels = source.getRowChannels();
    const auto selection = source.getVariantSelection();
    const auto candidates = source.getRowCandidateNotes();
    const auto section = source.getActiveSection();

    // A scratch engine renders the chain, so the edited one keeps its slots.
    PatternEngine scratch;
    scratch.setOctaveOffset (source.getOctaveOffset());
    scratch.activateProfile (source.getActiveProfileId());
    scratch.ensureLayerVariants (candidates);
    scratch.setRowChannels (channels);

    int tick = 0;
    // A count of 0 still plays once. Two passes over two patterns that play once each give 4 *
    // 3840 = 15360 ticks.
    const int passes = std::clamp (section.repeatCount, 1, 8);

    for (int pass = 0; pass < passes; ++pass)
    {
        for (const auto& pattern : section.sequence)
        {
            const int repeats = std::clamp (pattern.repeatCount, 1, 8);

            for (int repeat = 0; repeat < repeats; ++repeat)
            {
                scratch.loadPattern (pattern);
                // The source's selection applies only to a pattern that names no notes itself;
                // otherwise it would override the pattern's own layers or mappings.
                if (pattern.note_layers.empty() && pattern.note_mappings.empty())
                    scratch.applyVariantSelection (selection, candidates);

                for (int r = 0; r < numInstrumentRows; ++r)
                    if (rendersAllRows (row) || r == row)
                        renderRowExportEvents (scratch, r, tick, events);

                // The row lengths returned above are ignored: a 12-step row is followed by four
                // silent steps, not by an early start of the next pattern.
                tick += ticksPerPass;
            }
        }
    }

    return tick;
}

void mergeExportEvents (std::vector<ExportNoteEvent>& events)
{
    std::stable_sort (events.begin(), events.end(),
                      [] (const auto& a, const auto& b) { return orderKey (a) < orderKey (b); });

    std::vector<ExportNoteEvent> merged;
    merged.reserve (events.size());

    for (const auto& e : events)
    {
        // Comparing with the last merged event is enough, since sorting made equal keys adjacent.
        // Velocities 90 and 60 ending at 239 and 479 become one event with 90 and 479.
        if (! merged.empty() && orderKey (merged.back()) == orderKey (e))
        {
            merged.back().velocity = std::max (merged.back().velocity, e.velocity);
            merged.back().endTick = std::max (merged.back().endTick, e.endTick);
            continue;
        }

        merged.push_back (e);
    }

    events = std::move (merged);
}

void writeExportSequence (juce::MidiMessageSequence& track, std::vector<ExportNoteEvent> events, int lengthInTicks)
{
    mergeExportEvents (events);

    // channel * 128 + note -> the open event; opening order kept for the final note-offs
    std::map<int, size_t> openByKey;
    std::vector<size_t> openOrder;

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        // Unique because notes stay below 128: channel 10, note 36 gives 1316.
        const int key = e.channel * 128 + e.note;

        // The old note is closed before the new note-on is added at the same tick; in the reverse
        // order the note-off would silence the new note.
        if (const auto open = openByKey.find (key); open != openByKey.end())
        {
            track.addEvent (juce::MidiMessage::noteOff (e.channel, e.note, (juce::uint8) 0), e.startTick);
            openOrder.erase (std::find (openOrder.begin(), openOrder.end(), open->second));
            openByKey.erase (open);
        }

        track.addEvent (juce::MidiMessage::noteOn (e.channel, e.note, (juce::uint8) e.velocity), e.startTick);
        openByKey[key] = i;
        openOrder.push_back (i);
    }

    // The events are sorted, so the last one has the latest start. The extra tick gives it a
    // length even when it starts at or after the section's end: length 3840 and start 3840 give
    // 3841.
    const int endTick = events.empty() ? lengthInTicks : std::max (lengthInTicks, events.back().startTick + 1);

    for (const auto i : openOrder)
        track.addEvent (juce::MidiMessage::noteOff (events[i].channel, events[i].note, (juce::uint8) 0), endTick);
}

juce::MidiMessageSequence buildExportTrack (std::vector<ExportNoteEvent> events, int lengthInTicks, bool held)
{
    juce::MidiMessageSequence track;

    if (held)
    {
        writeExportSequence (track, std::move (events), lengthInTicks);
    }
    else
    {
        mergeExportEvents (events);

        for (const auto& e : events)
        {
            track.addEvent (juce::MidiMessage::noteOn (e.channel, e.note, (juce::uint8) e.velocity), e.startTick);
            // A plain step starting at 0 is released at 239, one tick before the next step. A
            // one-tick sub-hit has equal start and end, so its release moves to start + 1.
            track.addEvent (juce::MidiMessage::noteOff (e.channel, e.note, (juce::uint8) 0), std::max (e.startTick + 1, e.endTick));
        }
    }

    // The end-of-track closes the file: readers drop or refuse anything after it, so it
    // goes last, later than the section's length only when a note runs past it.
    const double endTick = std::max ((double) lengthInTicks, track.getEndTime());
    track.addEvent (juce::MidiMessage::endOfTrack(), endTick);
    track.updateMatchedPairs();
    return track;
}

juce::File exportSectionMidi (const PatternEngine& engine, const juce::File& folder, int row, bool held)
{
    std::vector<ExportNoteEvent> events;
    int length = 0;

    // A row below -2 leaves no events and length 0, so the track holds only its end-of-track.
    if (row >= -2)
        length = renderSectionEvents (engine, row, events);

    const auto target = childFileFor (folder, exportFileName (engine, row));
    if (! target.has_value())
        return {};

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (buildExportTrack (std::move (events), length, held));

    // The file is serialised in memory first, so a failure there leaves the target as it was.
    juce::MemoryOutputStream bytes;
    if (! midi.writeTo (bytes, 1))
        return {};

    if (SafeFile::replaceFileContent (*target, bytes.getData(), bytes.getDataSize()).failed())
        return {};

    return *target;
}
