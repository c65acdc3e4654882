/*
 * Takes a song through its portable JSON form and back into an engine, checking what the project
 * replaces and what belongs to the user's setup. The path has two steps: preparePortableProject
 * checks the JSON without an engine, then installPortableProject puts the result in along with a
 * routing read beforehand. Kit, octave, variants and row channels must survive, while patterns,
 * sections and the playback mode come from the project. A project that fails the first step must
 * leave the engine untouched even if the second is still called.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/PortableProjectApply.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

namespace
{
// The exact text portableProjectToJson writes, so an apply followed by an export can be compared byte for byte.
juce::String canonicalPortableText()
{
    SongMode::SectionedProject song;

    SongMode::Section intro;
    intro.name = "Intro";
    intro.speedIndex = 1;
    intro.humanize = 0.2f;
    intro.sequence = { patternWithRows ({ { BD, "x...x...x...x..." } }, "Kick In", {}) };

    // A bracketed group is one step, so the SN row has 16 steps. It mixes accents, ghosts, a
    // ratchet of unequal hits and a plain one, which must all come back in the same spelling.
    auto groove = patternWithRows ({ { BD, "x.x.....x.x....." }, { SN, "....a..g.[gx]..a..3" }, { CH, "x.x.x.x.x.x.x.x." } }, "Groove", {});
    groove.repeatCount = 2;
    // CH has its hits on the even steps, and the chances below 100 sit on the silent odd ones. The
    // round trip must keep them although they affect no hit.
    groove.probabilities[CH] = { 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 0 };

    SongMode::Section verse;
    verse.name = "Verse";
    verse.repeatCount = 3;
    verse.chaos = 0.4f;
    verse.sequence = { groove, patternWithRows ({ { SN, "....x...xxxx3333" } }, "Fill", {}) };

    song.sections = { intro, verse };
    // Verse is active, so after an apply its first pattern, Groove, is the live one.
    song.activeSectionIndex = 1;
    song.sectionPlaybackMode = SongMode::SectionedProject::advanceSections;
    return SafeJson::toJsonText (portableProjectToJson (song), true);
}

juce::var parsed (const juce::String& text)
{
    // A failed parse is recorded but does not stop the test, which goes on with whatever value
    // came out.
    juce::var value;
    EXPECT_TRUE (SafeJson::parse (text, value).wasOk());
    return value;
}

/** The processor's apply, without its parameters and its own state. */
juce::Result apply (PatternEngine& engine, const juce::var& project)
{
    // The check comes before anything touches the engine, so a refusal returns with the engine as
    // it was.
    const auto prepared = preparePortableProject (project);
    if (prepared.result.failed())
        return prepared.result;

    // The routing is read before the fill and the note overrides are cleared, so it holds what the
    // user had set up.
    const auto routing = EngineRouting::of (engine);
    engine.setChaoticFill (false);
    engine.clearNoteOverrides();
    installPortableProject (engine, prepared, routing);
    return juce::Result::ok();
}
} // namespace

TEST (PortableProjectApply, ApplyThenExportGivesTheSameText)
{
    EngineHarness h;
    const auto text = canonicalPortableText();

    ASSERT_TRUE (apply (*h.engine, parsed (text)).wasOk());
    EXPECT_EQ (SafeJson::toJsonText (portableProjectToJson (h.engine->getProject()), true), text);
}

TEST (PortableProjectApply, KitAndOutputRoutingSurviveTheProject)
{
    EngineHarness h;
    auto& engine = *h.engine;

    ASSERT_TRUE (engine.activateProfile ("tr8s"));
    engine.setOctaveOffset (-2);
    engine.setRowChannel (SN, 7);
    const auto kitDefaults = engine.getVariantSelection();
    // Picks the last candidate note as the user's own choice. If that were the kit's default, the
    // variant comparison below would pass without proving anything, hence the check that follows.
    engine.selectRowNote (BD, engine.getRowCandidateNotes().at (BD).back());
    ASSERT_NE (engine.getVariantSelection(), kitDefaults) << "the test needs a selection of its own";
    engine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." } }));
    ASSERT_TRUE (engine.setChaoticFill (true));

    const auto routingBefore = EngineRouting::of (engine);
    const auto revisionBefore = engine.getRevision();

    ASSERT_TRUE (apply (engine, parsed (canonicalPortableText())).wasOk());

    const auto routingAfter = EngineRouting::of (engine);
    EXPECT_EQ (routingAfter.kitId, "tr8s");
    EXPECT_EQ (routingAfter.octaveOffset, -2);
    EXPECT_EQ (routingAfter.variants, routingBefore.variants);
    EXPECT_EQ (routingAfter.rowChannels, routingBefore.rowChannels);
    EXPECT_EQ (routingAfter.rowChannels.at (SN), 7);

    EXPECT_FALSE (engine.isChaoticFillOn());
    EXPECT_TRUE (engine.getClockDivisions().empty());
    EXPECT_GT (engine.getRevision(), revisionBefore);

    // The active section's first pattern is live, its chances included.
    const auto live = engine.getLivePattern();
    EXPECT_EQ (live.name, "Groove");
    EXPECT_EQ (live.repeatCount, 2);
    EXPECT_EQ (live.instruments.at (SN), "....a..g.[gx]..a..3");
    // Step 15 of CH was written with chance 0; a lost list of chances would leave it at 100.
    EXPECT_EQ (live.probabilities.at (CH).back(), 0);

    EXPECT_EQ (engine.getActiveSectionIndex(), 1);
    EXPECT_EQ (engine.getSectionPlaybackMode(), 1);
}

TEST (PortableProjectApply, ARefusedProjectChangesNothing)
{
    EngineHarness h;
    auto& engine = *h.engine;

    const auto projectBefore = engine.getProject();
    const auto revisionBefore = engine.getRevision();

    auto project = parsed (canonicalPortableText());
    // Even an empty note_mappings object in one pattern is enough for the whole project to be
    // refused.
    project["sections"][0]["sequence"][0].getDynamicObject()->setProperty ("note_mappings", new juce::DynamicObject());

    const auto prepared = preparePortableProject (project);
    EXPECT_EQ (prepared.result.getErrorMessage(), "Portable Kadro projects cannot change output routing");

    // Installing a failed preparation must do nothing. The unchanged revision shows there was not
    // even a change that was undone again.
    installPortableProject (engine, prepared, EngineRouting::of (engine));
    EXPECT_EQ (engine.getProject(), projectBefore);
    EXPECT_EQ (engine.getRevision(), revisionBefore);
}

TEST (PortableProjectApply, PreparedProjectKeepsTheActiveSectionInRange)
{
    auto project = parsed (canonicalPortableText());
    // Overrides the canonical text's index 1 and its advancing mode, so the values expected below
    // cannot be left over from it.
    project.getDynamicObject()->setProperty ("activeSectionIndex", 0);
    project.getDynamicObject()->setProperty ("sectionPlaybackMode", "loopSection");

    const auto prepared = preparePortableProject (project);
    ASSERT_TRUE (prepared.result.wasOk());
    EXPECT_EQ (prepared.activeSectionIndex, 0);
    EXPECT_EQ (prepared.activeSection().name, "Intro");
    EXPECT_EQ (prepared.activeSection().speedIndex, 1);
    // The value has been through decimal text, so it is compared with a float's tolerance.
    EXPECT_FLOAT_EQ (prepared.activeSection().humanize, 0.2f);
    EXPECT_EQ (prepared.project.sectionPlaybackMode, 0);
}
