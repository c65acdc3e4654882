/*
 * Holds the fixed lookup data that links instrument rows, instrument keys, MIDI notes and clock
 * divisions. Document keys pass through InstrumentKeyRows to a row number, which then indexes the
 * other per-row tables. Several keys share one row, so the step from key to row cannot be
 * reversed.
 */
#include "core/model/DrumNoteTables.h"

// Each list opens with its only entry flagged true, so position and flag name the same default. A
// note may serve two rows: 39 is listed for both SN and D1's neighbour D2.
const std::map<int, std::vector<NoteCandidate>> GmNoteCandidates {
    { BD, { { 36, "Kick Drum", true }, { 35, "Acou Bass", false } } },
    { SN, { { 38, "Snare", true }, { 40, "Elec Snare", false }, { 39, "Clap", false } } },
    { D1, { { 43, "Drum 1", true }, { 41, "Lo Floor", false }, { 45, "Low Tom", false },
            { 47, "Lo-Mid", false }, { 48, "Hi-Mid", false }, { 50, "High Tom", false } } },
    { D2, { { 37, "Drum 2", true }, { 39, "Clap", false }, { 51, "Ride Cymbal 1", false },
            { 49, "Crash", false }, { 69, "Cabasa", false }, { 48, "Hi-Mid", false } } },
    { CH, { { 42, "Closed Hi-Hat", true }, { 82, "Shaker", false } } },
    { OH, { { 46, "Open Hi-Hat", true }, { 44, "Pedal HH", false } } },
};

// D2's 47 does not occur in its candidate list above, so searching that list for this note finds
// nothing.
const std::map<int, int> DefaultRowNotes {
    { BD, 36 }, { SN, 38 }, { D1, 43 }, { D2, 47 }, { CH, 42 }, { OH, 46 },
};

const std::map<int, juce::String> InstrumentRowNames {
    { BD, "Kick Drum" }, { SN, "Snare" }, { D1, "Drum 1" },
    { D2, "Drum 2" }, { CH, "Closed Hi-Hat" }, { OH, "Open Hi-Hat" },
};

const std::vector<std::pair<int, juce::String>> ClockDivisionLabels {
    { 0, "1/4" }, { 1, "1/8" }, { 2, "1/16" }, { 3, "1/32" },
    { 4, "1/4T" }, { 5, "1/8T" }, { 6, "1/16T" },
};

// Must change together with ClockDivisionLabels, because nothing derives one from the other.
const std::map<juce::String, int> ClockDivisionIndex {
    { "1/4", 0 }, { "1/8", 1 }, { "1/16", 2 }, { "1/32", 3 },
    { "1/4T", 4 }, { "1/8T", 5 }, { "1/16T", 6 },
};

const std::map<juce::String, int> InstrumentKeyRows {
    { "BD", BD }, { "SN", SN }, { "D1", D1 }, { "D2", D2 }, { "CH", CH }, { "OH", OH },
    { "CL", SN }, { "HC", SN },
    { "LT", D1 }, { "MT", D1 }, { "LC", D1 },
    { "HT", D2 }, { "CY", D2 }, { "RS", D2 }, { "CB", D2 }, { "AC", D2 },
    { "SH", CH },
};

// Part of the document format: CB and LC keep these notes even where General MIDI differs.
const std::map<juce::String, int> InstrumentKeyNotes {
    { "CL", 39 }, { "HC", 39 }, { "LT", 41 }, { "MT", 47 }, { "CY", 49 },
    { "RS", 37 }, { "CB", 51 }, { "SH", 82 }, { "LC", 41 },
};
