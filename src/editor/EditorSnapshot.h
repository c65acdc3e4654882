#pragma once

#include <array>
#include <optional>

#include "core/model/InstrumentRow.h"
#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

/** One state of the editor's undo history: the whole project, the grid's live and
    reference patterns, the chaotic fill's bases, the shown slot and the rows' channels
    (channel picks are undoable like any other row edit).

    Thread: message only. A plain value; copying copies the whole project.
*/
struct EditorSnapshot
{
    SongMode::SectionedProject project;
    Kadro::PatternData livePattern;
    Kadro::PatternData referencePattern;
    std::optional<Kadro::PatternData> fillBaseLive;
    std::optional<Kadro::PatternData> fillBaseReference;
    int libraryIndex = -1;        // -2 blank Init, -1 not from the library
    int selectedSlot = 0;
    bool chaoticFill = false;
    std::array<int, numInstrumentRows> rowChannels { 10, 10, 10, 10, 10, 10 };   // 1..16

    /** The history's idea of "the same state": see historyProjectsEqual; patterns whole;
        the section playback mode is not compared. */
    bool operator== (const EditorSnapshot& other) const;
    bool operator!= (const EditorSnapshot& other) const   { return ! (*this == other); }
};

/** Projects as the history compares them: the active index (clamped) and the sections by
    historySectionsEqual; a project without sections is compared as its sanitised copy.
    The section playback mode is not compared. */
bool historyProjectsEqual (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b);

/** Sections at position index: repeats clamped 1..8; names as text, except that a first
    section whose trimmed name is "Init" counts as "Section 1"; speed clamped 0..4; feel
    values as whole percents; chains pattern by pattern, repeat counts clamped 1..8. */
bool historySectionsEqual (const SongMode::Section& a, const SongMode::Section& b, int index);
