/*
 * Covers the step text of a row in both directions, along with a strict counter for the same
 * notation. The reader is lenient: what it cannot read becomes a rest, short rows are filled up
 * and long rows or groups are cut. The writer gives one canonical spelling, so reading and writing
 * a text can change its letters but settles on a stable form. The counter takes the opposite
 * stance and refuses a text outright when a part of it breaks the form.
 */
#include <gtest/gtest.h>

#include "core/model/StepRowNotation.h"

namespace
{
// count must not exceed the size of the row's velocity array, as the range is copied without a
// check.
std::vector<int> velocities (const StepRow& row, int count)
{
    return { row.velocity.begin(), row.velocity.begin() + count };
}

std::vector<int> subHitsOf (const StepRow& row, int step)
{
    const auto& list = row.subHits[(size_t) step];
    return { list.begin(), list.end() };
}
} // namespace

TEST (StepRowNotation, ReadsEveryToken)
{
    struct Case
    {
        const char* text;
        // For a group this is the first sub-hit: "[gxa]" gives 70, and "[.x]" gives 0 although a
        // hit follows.
        int velocity;              // of step 0
        std::vector<int> subHits;  // of step 0
        const char* writtenBack;   // the first step of the canonical text
    };
    // A digit from 2 to 9 stands for that many hits at 110, so "[xxx]" is written back as "3". A
    // group of one shrinks to its letter. "[.x]" keeps its sub-hits in the row but is written as a
    // rest, because the step velocity of 0 decides. A group left open ends with the text, and an
    // unknown character inside a group takes up a silent sub-hit.
    const Case cases[] = {
        { ".",            0,   {},                  "." },
        { "x",            110, {},                  "x" },
        { "X",            110, {},                  "x" },
        { "g",            70,  {},                  "g" },
        { "G",            70,  {},                  "g" },
        { "a",            127, {},                  "a" },
        { "A",            127, {},                  "a" },
        { "2",            110, { 110, 110 },        "2" },
        { "3",            110, { 110, 110, 110 },   "3" },
        { "9",            110, std::vector<int> (9, 110), "9" },
        { "[xxx]",        110, { 110, 110, 110 },   "3" },
        { "[gxa]",        70,  { 70, 110, 127 },    "[gxa]" },
        { "[GXA]",        70,  { 70, 110, 127 },    "[gxa]" },
        { "[g]",          70,  { 70 },              "g" },
        { "[a.g]",        127, { 127, 0, 70 },      "[a.g]" },
        { "[.x]",         0,   { 0, 110 },          "." },
        { "[]",           0,   {},                  "." },
        { "[xg",          110, { 110, 70 },         "[xg]" },
        { "[x?]",         110, { 110, 0 },          "[x.]" },
        { "0",            0,   {},                  "." },
        { "1",            0,   {},                  "." },
        { "]",            0,   {},                  "." },
        { " ",            0,   {},                  "." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto row = parseStepRow (c.text);
        EXPECT_EQ (row.velocity[0], c.velocity);
        EXPECT_EQ (subHitsOf (row, 0), c.subHits);
        // A single token still yields a full row, which is why fifteen rests follow it in the text
        // compared below.
        EXPECT_EQ (row.length, 16);
        // The notation carries no chances, so reading must leave them at their defaults.
        EXPECT_EQ (row.chance, StepRow {}.chance);
        EXPECT_EQ (encodeStepRow (row), c.writtenBack + juce::String::repeatedString (".", 15));
    }
}

TEST (StepRowNotation, RowsOfOtherLengths)
{
    const auto accents = parseStepRow ("a...a...a...a...");
    EXPECT_EQ (accents.length, 16);
    EXPECT_EQ (velocities (accents, 16), (std::vector<int> { 127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0 }));
    EXPECT_EQ (encodeStepRow (accents), "a...a...a...a...");

    // Short rows are padded with rests to 16.
    const auto shortRow = parseStepRow ("X.g.");
    EXPECT_EQ (shortRow.length, 16);
    EXPECT_EQ (encodeStepRow (shortRow), "x.g.............");
    EXPECT_EQ (parseStepRow ("").length, 16);

    // Rows between 16 and 32 keep their length; a group counts as one step.
    const juce::String twentyFour = juce::String::repeatedString ("x...", 5) + "[ga].2.";
    const auto longRow = parseStepRow (twentyFour);
    EXPECT_EQ (longRow.length, 24);
    // Five times "x..." fills steps 0 to 19, so the group is step 20 and its first letter, g,
    // gives 70. The "2" follows one rest later, at step 22.
    EXPECT_EQ (longRow.velocity[20], 70);
    EXPECT_EQ (subHitsOf (longRow, 22), (std::vector<int> { 110, 110 }));
    EXPECT_EQ (encodeStepRow (longRow), twentyFour);

    // Past 32 steps the text is ignored.
    const auto forty = parseStepRow (juce::String::repeatedString ("x", 32) + juce::String::repeatedString ("a", 8));
    EXPECT_EQ (forty.length, 32);
    // The accents after the first 32 steps would show up here as 127 if they overwrote the last
    // step.
    EXPECT_EQ (forty.velocity[31], 110);
    EXPECT_EQ (encodeStepRow (forty), juce::String::repeatedString ("x", 32));

    // "1" is no token: it reads as a rest between the hits.
    EXPECT_EQ (velocities (parseStepRow ("x1x"), 3), (std::vector<int> { 110, 0, 110 }));

    // A two-byte UTF-8 character is two bytes, so two rests.
    const auto accented = parseStepRow (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9x")));
    EXPECT_EQ (velocities (accented, 3), (std::vector<int> { 0, 0, 110 }));
}

TEST (StepRowNotation, GroupsStopAtNineSubHits)
{
    // Ten letters in a group: the lenient reader keeps nine, and the step after still reads.
    const auto row = parseStepRow ("[xxxxxxxxxx]a");
    EXPECT_EQ (row.velocity[0], 110);
    EXPECT_EQ (subHitsOf (row, 0), std::vector<int> (9, 110));
    // The surplus letter and the bracket have to be consumed with the group. Otherwise they would
    // take steps 1 and 2 as tokens of their own and push the accent back.
    EXPECT_EQ (row.velocity[1], 127);
    EXPECT_EQ (encodeStepRow (row).substring (0, 2), "9a");

    // A huge unclosed group from outside still makes one bounded step.
    const auto huge = parseStepRow ("[" + juce::String::repeatedString ("g", 100000));
    EXPECT_EQ (huge.subHits[0].size(), maxSubHitsPerStep);
    // The open group swallows the rest of the text, so no letter spills into the next step.
    EXPECT_EQ (huge.velocity[1], 0);
}

TEST (StepRowNotation, WriterFoldsVelocitiesOntoFourLevels)
{
    struct Case { int velocity; SubHitList subHits; const char* written; };
    // Up to 0 is a rest, 1 to 99 is g, 100 to 119 is x and 120 upwards is a. A step velocity of 0
    // silences its sub-hits. The digit form needs each sub-hit at exactly 110, so four of those
    // become "4" while two at 100 stay "[xx]". Rests inside a group are kept, even at its end: 90,
    // 0, 120, -3 gives "[g.a.]".
    const Case cases[] = {
        { -5,  {},                    "." },
        { 0,   { 110, 110 },          "." },
        { 1,   {},                    "g" },
        { 99,  {},                    "g" },
        { 100, {},                    "x" },
        { 119, {},                    "x" },
        { 120, {},                    "a" },
        { 127, { 127 },               "a" },
        { 110, { 110, 110, 110, 110 }, "4" },
        { 100, { 100, 100 },          "[xx]" },
        { 90,  { 90, 0, 120, -3 },    "[g.a.]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        StepRow row;
        // One step is enough, and it keeps the expected text free of padding.
        row.length = 1;
        row.velocity[0] = c.velocity;
        row.subHits[0] = c.subHits;
        EXPECT_EQ (encodeStepRow (row), c.written);
    }

    StepRow outOfRange;
    // The writer limits the length itself, to 32 at the top and nothing below zero, so a bad
    // length cannot lead it past the row's arrays.
    outOfRange.length = 99;
    EXPECT_EQ (encodeStepRow (outOfRange).length(), 32);
    outOfRange.length = -1;
    EXPECT_EQ (encodeStepRow (outOfRange), "");
}

TEST (StepRowNotation, StrictCountAcceptsOnlyTheStrictForm)
{
    const juce::String fortyTokens = juce::String::repeatedString ("x.", 20);
    const juce::String fitsExactly = juce::String::repeatedString ("x", 256);

    // -1 means refused, while 0 is the valid count of an empty text, so callers have to tell the
    // two apart.
    struct Case { juce::String text; int steps; };
    // "3[gxa][G]A." counts as five: a digit, two groups, a letter and a rest. Texts such as "x1x",
    // "[]" and "[xg" are readable for the lenient reader yet refused here, so a successful read
    // says nothing about the strict form.
    const Case cases[] = {
        { "",                               0 },
        { "a...a...a...a...",               16 },   // what projects require
        { "X.g.",                           4 },
        { "3[gxa][G]A.",                    5 },
        { "[xxxxxxxxx]",                    1 },    // nine: the largest group
        { fortyTokens,                      40 },   // counted; the reader takes 32 of them
        { fitsExactly,                      256 },
        { fitsExactly + "x",                -1 },   // 257 bytes, whatever they hold
        { "[xxxxxxxxxx]",                   -1 },   // ten in a group
        { "[]",                             -1 },
        { "[xg",                            -1 },
        { "[",                              -1 },
        { "x]",                             -1 },
        { "[x2]",                           -1 },   // digits are no group letters
        { "[[x]]",                          -1 },
        { "x1x",                            -1 },
        { "0",                              -1 },
        { "x x",                            -1 },
        { juce::String (juce::CharPointer_UTF8 ("x\xc3\xa9")), -1 },
    };

    for (const auto& c : cases)
    {
        // Cuts the label, since the longest texts here run to 257 characters.
        SCOPED_TRACE (c.text.substring (0, 40));
        EXPECT_EQ (countRowSteps (c.text), c.steps);
    }
}

TEST (StepRowNotation, RowKeys)
{
    // The position in this list is the row number, so reordering the rows breaks the test.
    const char* keys[] = { "BD", "SN", "D1", "D2", "CH", "OH" };
    for (int row = 0; row < numInstrumentRows; ++row)
        EXPECT_EQ (instrumentRowKey (row), keys[row]);

    EXPECT_EQ (instrumentRowKey (6), "");
    EXPECT_EQ (instrumentRowKey (-1), "");
}
