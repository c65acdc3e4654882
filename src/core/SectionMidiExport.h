#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

class PatternEngine;

/** One note of an exported section, in MIDI-file ticks (960 per quarter note, 240 per step). */
struct ExportNoteEvent
{
    int startTick = 0;
    int endTick = 0;      // the last tick the note covers
    int channel = 1;      // 1..16
    int note = 0;         // 0..127
    int velocity = 1;     // 1..127

    bool operator== (const ExportNoteEvent&) const = default;
};

/** The edited section written as a Standard MIDI File: the plain grid of every hit with its
    velocity and sub-hits, without chance, humanize, drift or chaos, at a fixed sixteenth-note
    step whatever the speed. One pattern pass is 16 steps (3840 ticks) whatever its rows' lengths.

    Thread: message thread. Every export builds a temporary pattern engine, which reads the
    kit and pattern libraries from disk.
*/
namespace SectionMidiExport
{
    inline constexpr int ticksPerQuarterNote = 960;
    inline constexpr int ticksPerStep = 240;
    inline constexpr int ticksPerPass = 16 * ticksPerStep;
}

/** The active section's name, trimmed and made a legal file name that, after prefix and
    followed by suffix, fits 255 bytes (cut between characters); "Section " and the active
    index + 1 when that leaves nothing. */
juce::String exportFileBaseName (const PatternEngine& engine, const juce::String& suffix = ".mid",
                                 const juce::String& prefix = {});

/** The name of the export of row (0..5; any other row: all rows): prefix, the section's
    base name, then " - <row name>.mid" or ".mid". Only the section's part is cut to fit, so
    no row's name equals another row's or the all-rows name. prefix is taken as it is. */
juce::String exportFileName (const PatternEngine& engine, int row, const juce::String& prefix = {});

/** Appends the events of one row of the pattern loaded in engine, offset by offsetTick, and
    returns the row's length in steps (0 for a row outside 0..5 or absent). */
int renderRowExportEvents (const PatternEngine& engine, int row, int offsetTick, std::vector<ExportNoteEvent>& events);

/** Renders the active section of source (every pass, pattern and repeat) through a
    temporary engine set up like source: its kit, variants, channels and octave. row 0..5
    renders that row only; -1 and -2 every row. Fills events and returns the section's
    length in ticks. */
int renderSectionEvents (const PatternEngine& source, int row, std::vector<ExportNoteEvent>& events);

/** Sorts by start tick, channel and note; events equal in all three become one with the
    higher velocity and the later end. */
void mergeExportEvents (std::vector<ExportNoteEvent>& events);

/** The held form: a note lasts until the same channel and note sounds again; notes still
    sounding end at max(length, last start + 1). Adds note-ons and note-offs to track. */
void writeExportSequence (juce::MidiMessageSequence& track, std::vector<ExportNoteEvent> events, int lengthInTicks);

/** The whole track of an export: notes (held or not), then the end-of-track as the last
    event, at the section's length or at the last note-off when a note runs past it. */
juce::MidiMessageSequence buildExportTrack (std::vector<ExportNoteEvent> events, int lengthInTicks, bool held);

/** Writes the active section of engine as "<base>.mid" (all rows) or "<base> - <row name>.mid"
    in folder: a type 1 file, one track, 960 ticks per quarter note, replaced whole so a
    reader never sees half a file. An empty juce::File when the folder cannot be written or
    the name is refused; the caller reports it.

    The processor's export forwards its edited engine here. */
juce::File exportSectionMidi (const PatternEngine& engine, const juce::File& folder, int row, bool held);
