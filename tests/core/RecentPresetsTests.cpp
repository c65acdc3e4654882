/*
 * Checks the recent presets list, which holds library indexes newest first, and how it stays
 * attached to the right patterns. The first tests drive the list alone through remember and remap.
 * The later ones run two processors over one user pattern file: a save, rename or delete reloads
 * the engine's library, and the indexes held by the processor, recent and selected, are carried
 * over to the new positions.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/KadroAudioProcessor.h"
#include "core/RecentPresets.h"

namespace
{
    std::vector<int> listOf (const RecentPresets& recent)
    {
        // Takes begin and end from two separate calls, so list() has to expose the same storage
        // each time.
        return { recent.list().begin(), recent.list().end() };
    }

    // Indexes are given oldest first, so the last one ends up at the front of the list.
    RecentPresets rememberAll (std::initializer_list<int> indexes)
    {
        RecentPresets recent;
        for (const int index : indexes)
            recent.remember (index);
        return recent;
    }
}

TEST (RecentPresets, RememberPutsNewestFirstWithoutRepeatsAndKeepsTen)
{
    struct Case { const char* label; std::initializer_list<int> remembered; std::vector<int> expected; };
    const Case cases[] {
        { "newest first",                  { 3, 7, 1 },                              { 1, 7, 3 } },
        { "a repeat moves to the front",   { 3, 7, 3 },                              { 3, 7 } },
        { "the same twice is one entry",   { 5, 5 },                                 { 5 } },
        { "negative indexes are ignored",  { 4, -1, -2 },                            { 4 } },
        { "the oldest beyond ten drop",    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2 } },
        { "a repeat at ten drops nothing", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0 },      { 0, 9, 8, 7, 6, 5, 4, 3, 2, 1 } },
    };

    // In the twelve-index case, 0 and 1 are the oldest and fall off. In the repeat case, 0 moves
    // from the back to the front of a full list, so the length stays ten and 1 becomes the last
    // entry.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (listOf (rememberAll (c.remembered)), c.expected);
    }
}

TEST (RecentPresets, RemapFollowsMovedIndexesAndDropsGoneOnes)
{
    auto recent = rememberAll ({ 1, 4, 2, 9 });              // 9, 2, 4, 1

    // 4 is gone, 2 moved to 1 (where 1 also lands: one entry), 9 lies beyond the table
    recent.remap ({ 0, 1, 1, 3, -1 });
    EXPECT_EQ (listOf (recent), (std::vector<int> { 1 }));

    auto empty = rememberAll ({ 3 });
    empty.remap ({});
    EXPECT_TRUE (empty.empty());
}

namespace
{
    /** Two plug-in instances of one user: both share the per-user pattern file. */
    struct TwoInstances
    {
        // Declared first so that it exists before either processor is built and is removed after
        // both are gone.
        KitTestFolder folder;
        KadroAudioProcessor first, second;
    };

    int userIndexOf (const PatternEngine& engine, const juce::String& name)
    {
        // The probe has no rows while the saved patterns do, so the match does not depend on the
        // steps.
        return engine.findLibraryPatternIndex (patternWithRows ({}, name, "User"));
    }
}

TEST (RecentPresets, IndexesFollowTheirPatternsWhenTheUserFileChanges)
{
    TwoInstances t;
    auto& engine = t.first.patternEngine;
    // Read before any user pattern is saved. User patterns follow the built-in ones, so Xylo, Yard
    // and Zulu take this value plus 0, 1 and 2.
    const int builtinCount = engine.getLibrarySize();

    for (const auto* name : { "Xylo", "Yard", "Zulu" })
        ASSERT_GE (engine.saveUserPattern (patternWithRows ({ { BD, "x...x...x...x..." } }, name, "User")), 0);

    const int yard = userIndexOf (engine, "Yard"), zulu = userIndexOf (engine, "Zulu");
    ASSERT_EQ (zulu, builtinCount + 2);

    t.first.recentPresets.remember (yard);
    t.first.recentPresets.remember (3);
    t.first.recentPresets.remember (zulu);
    t.first.selectedPatternIndex = zulu;

    // The other instance removes the first user pattern from the shared file; ours still
    // holds the old list until its next reload, which our own save causes.
    t.second.patternEngine.reloadPatternLibrary();
    ASSERT_TRUE (t.second.patternEngine.deleteUserPattern ("Xylo", "User"));
    EXPECT_EQ (listOf (t.first.recentPresets), (std::vector<int> { zulu, 3, yard })) << "no reload yet";

    ASSERT_GE (engine.saveUserPattern (patternWithRows ({ { SN, "....x.......x..." } }, "Wave", "User")), 0);

    // An index without a pattern yields a default PatternData, so a stale index shows up as a
    // wrong name instead of a read from an empty optional. The checks go by name because positions
    // may shift when Xylo leaves and Wave arrives.
    const auto nameAt = [&engine] (int index) { return engine.getLibraryPattern (index).value_or (Kadro::PatternData {}).name; };
    ASSERT_EQ (t.first.recentPresets.size(), 3);
    EXPECT_EQ (nameAt (t.first.recentPresets.list()[0]), "Zulu");
    EXPECT_EQ (t.first.recentPresets.list()[1], 3) << "built-in patterns never move";
    EXPECT_EQ (nameAt (t.first.recentPresets.list()[2]), "Yard");
    EXPECT_EQ (nameAt (t.first.selectedPatternIndex), "Zulu");

    // A renamed pattern is followed to its new name; a deleted one drops out.
    ASSERT_GE (engine.renameUserPattern ("zulu", "user", "Zenith", "User"), 0);
    EXPECT_EQ (nameAt (t.first.recentPresets.list()[0]), "Zenith");
    EXPECT_EQ (nameAt (t.first.selectedPatternIndex), "Zenith");

    // Deleting Yard removes its entry and closes the gap, leaving Zenith and 3 in their order.
    ASSERT_TRUE (engine.deleteUserPattern ("Yard", "User"));
    EXPECT_EQ (t.first.recentPresets.size(), 2);
    EXPECT_EQ (nameAt (t.first.recentPresets.list()[0]), "Zenith");

    ASSERT_TRUE (engine.deleteUserPattern ("Zenith", "User"));
    EXPECT_EQ (listOf (t.first.recentPresets), (std::vector<int> { 3 }));
    EXPECT_EQ (t.first.selectedPatternIndex, -1) << "the chosen pattern is gone";
}

TEST (RecentPresets, AFailedRenameKeepsTheEntry)
{
    TwoInstances t;
    auto& engine = t.first.patternEngine;
    const int index = engine.saveUserPattern (patternWithRows ({ { BD, "x..............." } }, "Solo", "User"));
    ASSERT_GE (index, 0);
    t.first.recentPresets.remember (index);

    // Both failures, an unknown source name and a new name of blanks, return -1 and must leave the
    // remembered index as it was.
    EXPECT_EQ (engine.renameUserPattern ("Missing", "User", "Other", "User"), -1);
    EXPECT_EQ (engine.renameUserPattern ("Solo", "User", "  ", "User"), -1);
    EXPECT_EQ (listOf (t.first.recentPresets), (std::vector<int> { index }));
}
