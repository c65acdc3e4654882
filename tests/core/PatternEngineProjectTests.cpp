/*
 * Tests how the engine stores a project of sections and when its revision number moves. Section
 * names, settings and pattern chains are cleaned up on the way in, so what is read back can differ
 * from what was passed. Replacing the project or the active chain moves the revision even for
 * equal content, while selecting a section or setting its feel moves it only when something
 * changes. Editing or loading the live pattern does not touch it. A separate callback reports
 * changes in section names or count.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"

namespace
{
    // The default speed index of 2 matters: a later test passes 2 again and expects no change.
    SongMode::Section namedSection (const juce::String& name, int speedIndex = 2)
    {
        SongMode::Section section;
        section.name = name;
        section.speedIndex = speedIndex;
        section.sequence.push_back (patternWithRows ({ { BD, "x...x...x...x..." } }, "Four", "Tests"));
        return section;
    }

    // The active index is stored unchecked, so a test can hand the engine one that is out of
    // range.
    SongMode::SectionedProject projectOf (std::vector<SongMode::Section> sections, int active = 0)
    {
        SongMode::SectionedProject project;
        project.sections = std::move (sections);
        project.activeSectionIndex = active;
        return project;
    }
}

TEST (PatternEngineProject, StartsWithOneInitSectionAtRevisionOne)
{
    EngineHarness h;
    auto& engine = *h.engine;

    EXPECT_EQ (engine.getRevision(), 1u);
    EXPECT_EQ (engine.getSectionCount(), 1);
    EXPECT_EQ (engine.getActiveSectionIndex(), 0);
    EXPECT_EQ (engine.getSectionName (0), "Section 1");
    EXPECT_EQ (engine.getSectionPlaybackMode(), 0);

    const auto chain = engine.getActiveSectionChain();
    ASSERT_EQ (chain.size(), 1u);
    EXPECT_EQ (chain[0].name, "Init");
    EXPECT_EQ (chain[0].section, "Basic Patterns");

    const auto live = engine.getLivePattern();
    EXPECT_EQ (live.name, "Init");
    EXPECT_TRUE (live.instruments.empty());
    // There is still an "Init" pattern to read, but having one to read does not count as having a
    // live pattern.
    EXPECT_FALSE (engine.hasLivePattern());
}

TEST (PatternEngineProject, SelectSectionMovesTheRevisionOnlyOnAChange)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.setProject (projectOf ({ namedSection ("A"), namedSection ("B"), namedSection ("C") }, 2));
    const auto before = engine.getRevision();

    // Section 2 is already active, so the call succeeds without moving the revision.
    EXPECT_TRUE (engine.selectSection (2));
    EXPECT_EQ (engine.getRevision(), before);

    // With three sections the valid indices are 0 to 2; a refused selection must leave the
    // revision alone.
    EXPECT_FALSE (engine.selectSection (3));
    EXPECT_FALSE (engine.selectSection (-1));
    EXPECT_EQ (engine.getRevision(), before);

    EXPECT_TRUE (engine.selectSection (0));
    EXPECT_EQ (engine.getRevision(), before + 1);
    EXPECT_EQ (engine.getActiveSectionIndex(), 0);
}

TEST (PatternEngineProject, SetProjectReportsNameAndCountChangesOnly)
{
    EngineHarness h;
    auto& engine = *h.engine;
    int calls = 0;
    int countSeenInCallback = 0;
    // The callback calls back into the engine, which works only if the engine notifies after
    // storing the project and releasing its lock.
    engine.setOnSectionsChanged ([&]
    {
        ++calls;
        countSeenInCallback = engine.getSectionCount();   // the lock is released by now
    });

    engine.setProject (projectOf ({ namedSection ("A"), namedSection ("B") }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (countSeenInCallback, 2);

    const auto before = engine.getRevision();
    // Only the speed differs from the stored project, which is enough for the revision but not for
    // the callback.
    engine.setProject (projectOf ({ namedSection ("A", 4), namedSection ("B") }));
    EXPECT_EQ (calls, 1) << "a speed change is no name change";
    EXPECT_EQ (engine.getRevision(), before + 1);

    engine.setProject (projectOf ({ namedSection ("A", 4), namedSection ("Chorus") }));
    EXPECT_EQ (calls, 2);

    // The new section repeats an existing name, so it is the count that triggers the callback.
    engine.setProject (projectOf ({ namedSection ("A", 4), namedSection ("Chorus"), namedSection ("Chorus") }));
    EXPECT_EQ (calls, 3);
    // Three projects were stored since the revision was noted, and each moved it by one, whether
    // or not the callback ran.
    EXPECT_EQ (engine.getRevision(), before + 3);
}

TEST (PatternEngineProject, StoredProjectsAreCleanedUp)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // An empty project is not kept as such: one default section takes its place, so there is
    // always a section 0 to be active.
    engine.setProject ({});
    EXPECT_EQ (engine.getSectionCount(), 1);
    EXPECT_EQ (engine.getSectionName (0), "Section 1");

    // Each value here is out of range or untidy. The active index 7 becomes 1, the last section.
    // The first name is trimmed to "Init" and then replaced by "Section 1", while the second
    // section may keep "Init".
    auto wild = projectOf ({ namedSection (" Init "), namedSection ("Init", 9) }, 7);
    wild.sections[1].humanize = 1.5f;
    wild.sections[1].repeatCount = 12;
    wild.sections[1].sequence[0].repeatCount = 0;
    engine.setProject (wild);

    EXPECT_EQ (engine.getActiveSectionIndex(), 1);
    EXPECT_EQ (engine.getSectionName (0), "Section 1");
    EXPECT_EQ (engine.getSectionName (1), "Init");
    EXPECT_EQ (engine.getSectionName (2), "");

    // Starting from -1 shows that the call really filled in the values, since no valid setting is
    // negative.
    int speed = -1;
    float humanize = -1, drift = -1, chaos = -1;
    ASSERT_TRUE (engine.getSectionSettings (1, speed, humanize, drift, chaos));
    EXPECT_EQ (speed, 4);
    EXPECT_EQ (humanize, 1.0f);
    EXPECT_FALSE (engine.getSectionSettings (2, speed, humanize, drift, chaos));

    const auto active = engine.getActiveSection();
    // Repeat counts are held between 1 and 8, for sections and patterns alike: 12 becomes 8 and 0
    // becomes 1.
    EXPECT_EQ (active.repeatCount, 8);
    EXPECT_EQ (active.sequence[0].repeatCount, 1);
}

TEST (PatternEngineProject, SectionNameOfAStoredInitFirstSection)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // The clean-up renames a first "Init" section, but a one-section project's index 1 has no name.
    engine.setProject (projectOf ({ namedSection ("Verse") }));
    EXPECT_EQ (engine.getSectionName (0), "Verse");
    // Index 1 is just past the end and -1 before the start; both give an empty name, not a made-up
    // one.
    EXPECT_EQ (engine.getSectionName (1), "");
    EXPECT_EQ (engine.getSectionName (-1), "");
}

TEST (PatternEngineProject, ActiveSectionSettingsQuickPathMovesTheRevisionOnlyOnChange)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.setProject (projectOf ({ namedSection ("Verse"), namedSection ("Chorus") }, 1));

    const auto before = engine.getRevision();
    // These match what the helper built: speed 2 and the section's initial feel values.
    engine.setActiveSectionSettings (2, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (engine.getRevision(), before) << "values already stored";

    // Values are limited before storing: speed 7 becomes 4, drift 2 becomes 1 and chaos -1 becomes
    // 0.
    engine.setActiveSectionSettings (7, 0.25f, 2.0f, -1.0f);
    EXPECT_EQ (engine.getRevision(), before + 1);

    int speed = 0;
    float humanize = 0, drift = 0, chaos = 0;
    ASSERT_TRUE (engine.getSectionSettings (1, speed, humanize, drift, chaos));
    EXPECT_EQ (speed, 4);
    EXPECT_EQ (humanize, 0.25f);
    EXPECT_EQ (drift, 1.0f);
    EXPECT_EQ (chaos, 0.0f);

    ASSERT_TRUE (engine.getSectionSettings (0, speed, humanize, drift, chaos));
    EXPECT_EQ (speed, 2) << "only the active section changes";

    // The same settings, written as their limited values, count as no change, so the revision
    // stays where the earlier call left it.
    engine.setActiveSectionSettings (4, 0.25f, 1.0f, 0.0f);
    EXPECT_EQ (engine.getRevision(), before + 1);
}

TEST (PatternEngineProject, ActiveSectionChainAlwaysMovesTheRevision)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto chain = engine.getActiveSectionChain();
    const auto before = engine.getRevision();
    // The chain goes back unaltered and the revision still moves, because this path does not
    // compare contents first.
    engine.setActiveSectionChain (chain);
    EXPECT_EQ (engine.getRevision(), before + 1);

    chain.push_back (patternWithRows ({ { SN, "....x.......x..." } }, "Back", "Tests"));
    // The two counts lie just outside the range of 1 to 8, one on each side, and come back as 1
    // and 8.
    chain[0].repeatCount = 0;
    chain[1].repeatCount = 9;
    engine.setActiveSectionChain (chain);
    EXPECT_EQ (engine.getRevision(), before + 2);

    const auto stored = engine.getActiveSectionChain();
    ASSERT_EQ (stored.size(), 2u);
    EXPECT_EQ (stored[0].repeatCount, 1);
    EXPECT_EQ (stored[1].repeatCount, 8);
    EXPECT_EQ (engine.getActiveSectionPatternCount(), 2);
    EXPECT_EQ (engine.getSectionPatternCount (0), 2);
    // A section that does not exist has zero patterns; asking is not an error.
    EXPECT_EQ (engine.getSectionPatternCount (1), 0);

    Kadro::PatternData pattern;
    // Success is the return value and the pattern comes back through the argument, so the result
    // has to be checked before the pattern is used.
    ASSERT_TRUE (engine.getActiveSectionPattern (1, pattern));
    EXPECT_EQ (pattern.name, "Back");
    EXPECT_EQ (pattern.repeatCount, 8);
    EXPECT_TRUE (engine.getSectionPattern (0, 0, pattern));
    // The chain holds two patterns, so index 2 is the first one past its end.
    EXPECT_FALSE (engine.getSectionPattern (0, 2, pattern));
    EXPECT_FALSE (engine.getSectionPattern (-1, 0, pattern));
    EXPECT_FALSE (engine.getActiveSectionPattern (-1, pattern));
}

TEST (PatternEngineProject, StepEditsAndLoadsLeaveTheRevisionAlone)
{
    EngineHarness h;
    auto& engine = *h.engine;
    // The revision follows the stored project, so code that watches it will not notice the
    // live-pattern edits below.
    const auto before = engine.getRevision();

    engine.loadPattern (patternWithRows ({ { BD, "x..............." } }));
    engine.setStepVelocity (SN, 2, 110);
    engine.adjustStepHits (BD, 0, 1);
    engine.setStepChance (BD, 0, 50);
    engine.setChaoticFill (true);
    engine.setChaoticFill (false);

    EXPECT_EQ (engine.getRevision(), before);
}
