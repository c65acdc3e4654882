/*
 * Serves a fixed map from kit id to six ordered note lists, built on the first call and shared by
 * reference afterwards. The order within a list is part of the data: sorting it, or inserting or
 * dropping a note, would make old flags point at other notes. Position 2 of the D1 row, for
 * example, is note 45 in gm_standard but 47 in tr8s.
 */
#include "data/LegacyFactoryNoteTable.h"

namespace
{

// Gives 16 notes, with both ends included: flag 0 is note 60 and flag 15 is note 75.
std::vector<int> mythRhythmCells()
{
    std::vector<int> notes;

    for (int note = 60; note <= 75; ++note)
        notes.push_back (note);

    return notes;
}

LegacyFactoryNoteTable buildTable()
{
    // Built once and copied into all six rows of myth_rhythm, so a flag position means the same
    // note on each of its rows. Ids must stay unique in the list below, as the map keeps just one
    // entry per key.
    const auto cells = mythRhythmCells();

    //                          BD          SN              D1                          D2                                  CH          OH
    return {
        { "gm_standard",        { { { 36, 35 }, { 38, 40, 39 }, { 43, 41, 45, 47, 48, 50 }, { 37, 39, 51, 49, 69, 48 },         { 42, 82 }, { 46, 44 } } } },
        { "multi_channel",      { { { 60 },     { 60 },         { 60 },                     { 60 },                             { 60 },     { 60 } } } },
        { "tr8s",               { { { 36, 35 }, { 38, 40 },     { 43, 41, 47, 45, 50, 48 }, { 37, 56, 39, 54, 49, 61, 51, 63 }, { 42, 44 }, { 46, 58 } } } },
        { "boom_chick",         { { { 36, 35 }, { 38, 40 },     { 43, 41, 45, 61 },         { 48, 47, 50, 60 },                 { 42, 82 }, { 46, 44 } } } },
        { "uvi_beatbox",        { { { 36, 35 }, { 38, 40, 39 }, { 43, 41, 45, 47 },         { 49, 51, 37, 56 },                 { 42, 44 }, { 46 } } } },
        { "playbeat",           { { { 36, 48 }, { 37, 49 },     { 38, 50 },                 { 39, 51 },                         { 40, 52 }, { 41, 53 } } } },
        { "atlas_2",            { { { 36 },     { 37 },         { 38 },                     { 39 },                             { 40 },     { 41 } } } },
        { "xo",                 { { { 36 },     { 37 },         { 38 },                     { 39 },                             { 40 },     { 41 } } } },
        { "drumcomputer",       { { { 24 },     { 25 },         { 26 },                     { 27 },                             { 28 },     { 29 } } } },
        { "triaz",              { { { 36 },     { 37 },         { 38 },                     { 39 },                             { 40 },     { 41 } } } },
        { "gforce_dmx",         { { { 36 },     { 38, 39 },     { 41, 43, 45 },             { 49, 51, 37 },                     { 42 },     { 46 } } } },
        { "elektron",           { { { 60 },     { 60 },         { 60 },                     { 60 },                             { 60 },     { 60 } } } },
        { "uvi_falcon_drums",   { { { 36 },     { 38, 40 },     { 39 },                     { 49, 51, 55 },                     { 42 },     { 44 } } } },
        { "microtonic",         { { { 36 },     { 37 },         { 38 },                     { 39, 40 },                         { 41, 42 }, { 43 } } } },
        { "myth_rhythm",        { { cells,      cells,          cells,                      cells,                              cells,      cells } } },
        { "baby_audio_tekno",   { { { 36, 37 }, { 38, 39, 45 }, { 43, 44, 47, 48 },         { 46, 49, 50, 51, 52, 53 },         { 40, 41 }, { 42 } } } },
        { "cherry_audio_kr55c", { { { 36 },     { 38 },         { 43, 45, 40, 41 },         { 37, 39, 52, 49 },                 { 42 },     { 44 } } } },
    };
}

} // namespace

const LegacyFactoryNoteTable& legacyFactoryNoteTable()
{
    // A local static is initialised once even if several threads make the first call together.
    // That call allocates the whole map; later ones return the same object, so the reference stays
    // valid until the program ends.
    static const LegacyFactoryNoteTable table = buildTable();
    return table;
}
