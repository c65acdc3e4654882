/*
 * Pins the constant tables that tie drum rows to MIDI notes, names, text keys and clock divisions,
 * along with the speed table. The expected values are written out here in full, so an edit to a
 * table must be repeated in these tests. Where two tables describe the same thing, such as clock
 * division labels and their indices, the tests also check that they agree.
 */
#include <gtest/gtest.h>

#include "core/model/DrumNoteTables.h"
#include "core/SpeedTable.h"

namespace
{
// Takes any map, as its parameter is a plain const auto&. The keys come out in the map's own
// iteration order, which is what the row order test compares.
std::vector<int> keysOf (const auto& map)
{
    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back (entry.first);
    return keys;
}

std::vector<int> notesOf (const std::vector<NoteCandidate>& candidates)
{
    std::vector<int> notes;
    for (const auto& c : candidates)
        notes.push_back (c.note);
    return notes;
}
} // namespace

TEST (DrumNoteTables, PerRowMapsIterateInRowOrderAndKnowNoOtherRow)
{
    const std::vector<int> rowOrder { BD, SN, D1, D2, CH, OH };
    EXPECT_EQ (keysOf (GmNoteCandidates), rowOrder);
    EXPECT_EQ (keysOf (DefaultRowNotes), rowOrder);
    EXPECT_EQ (keysOf (InstrumentRowNames), rowOrder);

    // Tries the numbers just outside 0 to 5 on both sides, and one far off. find is used because
    // at would throw for a missing row.
    for (const int outside : { -1, 6, 7, 100 })
    {
        SCOPED_TRACE (outside);
        EXPECT_EQ (GmNoteCandidates.find (outside), GmNoteCandidates.end());
        EXPECT_EQ (DefaultRowNotes.find (outside), DefaultRowNotes.end());
        EXPECT_EQ (InstrumentRowNames.find (outside), InstrumentRowNames.end());
    }
}

TEST (DrumNoteTables, GeneralMidiCandidatesHaveTheirFirstEntryAsOnlyDefault)
{
    struct Case { int row; std::vector<int> notes; const char* firstLabel; };
    // The order of the notes matters: the first is the row's default. A note may appear in more
    // than one row, as 39 does for SN and D2 and 48 for D1 and D2.
    const Case cases[] = {
        { BD, { 36, 35 },                 "Kick Drum" },
        { SN, { 38, 40, 39 },             "Snare" },
        { D1, { 43, 41, 45, 47, 48, 50 }, "Drum 1" },
        { D2, { 37, 39, 51, 49, 69, 48 }, "Drum 2" },
        { CH, { 42, 82 },                 "Closed Hi-Hat" },
        { OH, { 46, 44 },                 "Open Hi-Hat" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstLabel);
        const auto& list = GmNoteCandidates.at (c.row);
        EXPECT_EQ (notesOf (list), c.notes);
        EXPECT_EQ (list.front().label, c.firstLabel);

        // Exactly the first entry may carry the default flag, so a list with two defaults or none
        // fails.
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ (list[i].isDefault, i == 0) << "entry " << i;
    }

    EXPECT_EQ (GmNoteCandidates.at (D2)[2].label, "Ride Cymbal 1");
    EXPECT_EQ (GmNoteCandidates.at (OH)[1].label, "Pedal HH");
}

TEST (DrumNoteTables, DefaultNotesAndNames)
{
    // Spelled with plain numbers, so a change to the value of a row constant shows up here as
    // well. D2 is row 3 with note 47, while its candidate list starts with 37.
    EXPECT_EQ (DefaultRowNotes, (std::map<int, int> { { 0, 36 }, { 1, 38 }, { 2, 43 }, { 3, 47 }, { 4, 42 }, { 5, 46 } }));
    // D2's fallback note differs from its General MIDI default variant on purpose.
    EXPECT_NE (DefaultRowNotes.at (D2), GmNoteCandidates.at (D2).front().note);

    EXPECT_EQ (InstrumentRowNames.at (BD), "Kick Drum");
    EXPECT_EQ (InstrumentRowNames.at (D2), "Drum 2");
    EXPECT_EQ (InstrumentRowNames.at (OH), "Open Hi-Hat");
}

TEST (DrumNoteTables, ClockDivisionsTranslateBothWays)
{
    ASSERT_EQ (ClockDivisionLabels.size(), 7u);
    for (size_t i = 0; i < ClockDivisionLabels.size(); ++i)
    {
        // A label's stored index must equal its place in the list, and looking the label up must
        // lead back to that index. "1/16T", for example, sits at place 6 and maps to 6.
        const auto& [index, label] = ClockDivisionLabels[i];
        EXPECT_EQ (index, (int) i);
        EXPECT_EQ (ClockDivisionIndex.at (label), index) << label;
    }

    EXPECT_EQ (ClockDivisionIndex.at ("1/16T"), 6);
    EXPECT_EQ (ClockDivisionIndex.at ("1/16"), 2);
    EXPECT_EQ (ClockDivisionIndex.at ("1/8T"), 5);
    EXPECT_EQ (ClockDivisionIndex.size(), 7u);
    // Lookup is exact: a lower-case 't' or an empty label finds nothing.
    for (const char* unknown : { "1/3", "1/16t", "", "1/64" })
        EXPECT_EQ (ClockDivisionIndex.find (unknown), ClockDivisionIndex.end()) << unknown;
}

TEST (DrumNoteTables, InstrumentKeysAndAliasNotes)
{
    struct Case { const char* key; int row; int note; };   // note -1: no entry
    // The six row names carry no note of their own. Of the eleven aliases, nine name a note and
    // two, HT and AC, have only a row.
    const Case cases[] = {
        { "BD", 0, -1 }, { "SN", 1, -1 }, { "D1", 2, -1 }, { "D2", 3, -1 }, { "CH", 4, -1 }, { "OH", 5, -1 },
        { "CL", 1, 39 }, { "HC", 1, 39 },
        { "LT", 2, 41 }, { "MT", 2, 47 }, { "LC", 2, 41 },
        { "HT", 3, -1 }, { "CY", 3, 49 }, { "RS", 3, 37 }, { "CB", 3, 51 }, { "AC", 3, -1 },
        { "SH", 4, 82 },
    };

    // Together with the loop, the two sizes leave no room for entries unknown to this test: 17
    // keys with a row, 9 of them with a note. A new alias has to be added to the cases, and the 9
    // raised if it has a note.
    EXPECT_EQ (InstrumentKeyRows.size(), std::size (cases));
    EXPECT_EQ (InstrumentKeyNotes.size(), 9u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (InstrumentKeyRows.at (c.key), c.row);
        const auto note = InstrumentKeyNotes.find (c.key);
        if (c.note < 0)
            EXPECT_EQ (note, InstrumentKeyNotes.end());
        else
            EXPECT_EQ (note->second, c.note);
    }

    // Keys are case-sensitive.
    EXPECT_EQ (InstrumentKeyRows.find ("bd"), InstrumentKeyRows.end());
    EXPECT_EQ (InstrumentKeyRows.find ("XX"), InstrumentKeyRows.end());
}

TEST (DrumNoteTables, SpeedTableMultipliersAndLabels)
{
    struct Case { float multiplier; const char* label; };
    // The multipliers are relative to 1/16, so half the rate is 0.5 and a triplet is 1.5 times its
    // plain value: 1/8T is 0.5 * 1.5 = 0.75. These are exact as floats, so they can be compared
    // without a tolerance.
    const Case cases[] = { { 0.5f, "1/8" }, { 0.75f, "1/8T" }, { 1.0f, "1/16" }, { 1.5f, "1/16T" }, { 2.0f, "1/32" } };

    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ (SpeedTable.size(), std::size (cases));
    for (size_t i = 0; i < SpeedTable.size(); ++i)
    {
        SCOPED_TRACE (cases[i].label);
        EXPECT_EQ (SpeedTable[i].multiplier, cases[i].multiplier);
        EXPECT_STREQ (SpeedTable[i].label, cases[i].label);
    }
    EXPECT_STREQ (SpeedTable[defaultSpeedIndex].label, "1/16");
}
