#pragma once

#include <map>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/InstrumentRow.h"
#include "core/model/NoteCandidate.h"

/*  Constant musical facts looked up by row or by instrument key.

    They are built during static initialisation and never change, so any thread may read
    them. Lookups go through find(): a missing key (a row outside 0..5, an unknown label)
    is the caller's business; no table offers a default of its own.
*/

/** Note variants of a row when the active kit says nothing about it; the first is the default. */
extern const std::map<int, std::vector<NoteCandidate>> GmNoteCandidates;

/** The note a row plays when it has no selected variant at all. D2 is 47 here, not the
    37 of its General MIDI default variant: both values are relied upon. */
extern const std::map<int, int> DefaultRowNotes;

/** Display names of the rows ("Kick Drum" ... "Open Hi-Hat"). */
extern const std::map<int, juce::String> InstrumentRowNames;

/** The seven per-row clock divisions as (index, label), in index order; 2 ("1/16") is the default. */
extern const std::vector<std::pair<int, juce::String>> ClockDivisionLabels;

/** Clock-division label to index: the inverse of ClockDivisionLabels. */
extern const std::map<juce::String, int> ClockDivisionIndex;

/** Every instrument key a pattern or kit document may use (six row keys, eleven aliases) to its row. */
extern const std::map<juce::String, int> InstrumentKeyRows;

/** The note an alias key maps its row to in a pattern document. Row keys, "HT" and "AC" have none. */
extern const std::map<juce::String, int> InstrumentKeyNotes;
