/*
 * Covers the pattern library as the engine presents it: built-in patterns first, user patterns
 * after them, addressed by one running index. Loading an entry copies it into the live pattern and
 * makes it the baseline for later comparison. Saving, renaming and deleting go through a user file
 * that the harness places in a test folder, and a second engine shows that each instance keeps its
 * own copy until it reloads. The last test reloads and loads while another thread renders.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "data/PatternLibrary.h"
#include "data/UserPatternFile.h"

TEST (PatternEngineLibrary, StartsWithTheBuiltInPatternsAndTheInitSection)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto builtin = loadBuiltinPatterns();

    // Later index checks rest on this count: built-ins take 0 to 203, so the first user pattern
    // gets 204.
    ASSERT_EQ (builtin.size(), 204u);
    EXPECT_EQ (engine.getLibrarySize(), 204) << "no user file in the test folder";
    EXPECT_FALSE (engine.isUserPattern (0));

    const auto categories = engine.getPatternCategories();
    EXPECT_EQ (categories.size(), 20);
    EXPECT_EQ (categories[0], "Ambient and Cinematic");
    EXPECT_EQ (categories[categories.size() - 1], "Tribal and World");

    // The library does not change what a new engine holds.
    const auto live = engine.getLivePattern();
    EXPECT_EQ (live.name, "Init");
    EXPECT_EQ (live.section, "Basic Patterns");
    EXPECT_TRUE (live.instruments.empty());
    EXPECT_EQ (engine.getSectionCount(), 1);
    EXPECT_EQ (engine.getSectionName (0), "Section 1");
}

TEST (PatternEngineLibrary, LoadLibraryPatternInstallsItWhole)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto builtin = loadBuiltinPatterns();

    // The first entry, one from the middle and the last one, to catch errors at either end.
    for (const int index : { 0, 5, 203 })
    {
        SCOPED_TRACE (index);
        engine.setStepVelocity (BD, 1, 127);   // an edit that the load replaces
        engine.loadLibraryPattern (index);

        const auto& source = builtin[(size_t) index];
        const auto live = engine.getLivePattern();
        EXPECT_EQ (live.name, source.name);
        EXPECT_EQ (live.section, source.section);
        EXPECT_EQ (live.instruments, source.instruments);
        EXPECT_EQ (engine.getReferencePattern().instruments, source.instruments) << "its own baseline";
        EXPECT_EQ (engine.findLibraryPatternIndex (live), index);
    }

    const auto before = engine.getLivePattern();
    engine.loadLibraryPattern (-1);
    // The size is one past the last valid index, so this is the nearest miss at the upper end.
    engine.loadLibraryPattern (engine.getLibrarySize());
    EXPECT_EQ (engine.getLivePattern(), before) << "an index outside the library changes nothing";
}

TEST (PatternEngineLibrary, UserPatternsJoinTheTail)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto file = userPatternsFile();
    // Has to come before the first save. A failed assertion leaves the test before anything is
    // written outside the test folder.
    ASSERT_TRUE (file.isAChildOf (h.userFolder.base)) << "never the real user file";

    // The blanks around name and category are deliberate: the saved entry must come back as
    // "Groove" and "user".
    const auto groove = patternWithRows ({ { BD, "x..x..x..x..x..." } }, " Groove ", "user ");
    const int saved = engine.saveUserPattern (groove);
    EXPECT_EQ (saved, 204);
    EXPECT_TRUE (engine.isUserPattern (saved));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (engine.getPatternCategories().contains ("user"));

    engine.loadLibraryPattern (saved);
    EXPECT_EQ (engine.getLivePattern().name, "Groove");
    EXPECT_EQ (engine.getLivePattern().instruments, groove.instruments);

    // An unnamed pattern loaded with the user pattern's index takes its name and category.
    engine.loadPatternPair (patternWithRows ({ { SN, "....x......." } }, "", ""), std::nullopt, saved);
    EXPECT_EQ (engine.getLivePattern().name, "Groove");
    EXPECT_EQ (engine.getLivePattern().section, "user");

    // A name made only of blanks is refused with -1 and adds nothing, so the library size below is
    // still 205.
    EXPECT_EQ (engine.saveUserPattern (patternWithRows ({}, "  ", "User")), -1);
    // The lookup ignores case, so "groove" and "USER" find the saved entry. It keeps index 204
    // under its new name.
    EXPECT_EQ (engine.renameUserPattern ("groove", "USER", "Shuffle", "User"), 204);
    EXPECT_EQ (engine.getLibrarySize(), 205);
    EXPECT_EQ (engine.findLibraryPatternIndex (patternWithRows ({}, "Shuffle", "User")), 204);

    // Another instance sees the change at its next reload.
    PatternEngine other;
    // This engine read the user file when it was constructed, after the rename.
    EXPECT_EQ (other.getLibrarySize(), 205);

    EXPECT_TRUE (engine.deleteUserPattern ("shuffle", "user"));
    // The first call already removed the entry, so a repeated delete reports false.
    EXPECT_FALSE (engine.deleteUserPattern ("shuffle", "user"));
    EXPECT_EQ (engine.getLibrarySize(), 204);
    EXPECT_FALSE (engine.isUserPattern (204));

    // The delete reached the file and the first engine, but this instance still holds its old list
    // until it reloads.
    EXPECT_EQ (other.getLibrarySize(), 205);
    other.reloadPatternLibrary();
    EXPECT_EQ (other.getLibrarySize(), 204);
}

TEST (PatternEngineLibrary, ReloadingWhileTheAudioThreadRendersIsSafe)
{
    // The library lives on the message thread; the audio thread renders under the lock.
    // A load with a fallback name and a reload interleave with rendering without a race
    // (a ThreadSanitizer build reports any).
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadLibraryPattern (0);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        NoteEventList events (8192);
        double beat = 0.0;
        while (! stop.load())
        {
            events.clear();
            // A quarter beat at 120 BPM lasts 0.125 s, which is 6000 samples at 48 kHz, so block
            // length and beat advance match.
            engine.renderBlock (beat + 0.25, beat, 0.0f, 0.0f, 0.0f, 48000.0, 120.0, 6000, 0, events);
            beat += 0.25;
        }
    });

    const auto unnamed = patternWithRows ({ { BD, "x...x...x...x..." } }, "", "");
    for (int i = 0; i < 20; ++i)
    {
        engine.reloadPatternLibrary();
        // The index supplies the missing name and category, so this call reads the library that
        // was just reloaded.
        engine.loadPatternPair (unnamed, std::nullopt, i);
        engine.loadLibraryPattern (i);
    }

    stop = true;
    audio.join();
    // The loop ends with i at 19, and its last call loads that library entry, so its name must be
    // the one left over.
    EXPECT_EQ (engine.getLivePattern().name, loadBuiltinPatterns()[19].name);
}
