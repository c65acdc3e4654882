/*
 * Checks the playable form built from a song: patterns parsed into rows, bit masks and note sets.
 * PreparedSong::build can be given the previous project and its prepared song to reuse; the rule
 * tested is that reuse gives the same result as building from nothing. The engine keeps such a
 * song beside its project, and the last test holds the two together after each kind of edit it
 * makes.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"
#include "core/PreparedSong.h"
#include "core/model/StepRowNotation.h"

namespace
{
    // Makes one section from each inner list and leaves the other section settings at their
    // defaults. An empty list gives a section without patterns, a case the tests below use.
    SongMode::SectionedProject projectOf (std::vector<std::vector<Kadro::PatternData>> chains)
    {
        SongMode::SectionedProject project;

        for (auto& chain : chains)
        {
            SongMode::Section section;
            section.sequence = std::move (chain);
            project.sections.push_back (std::move (section));
        }

        return project;
    }

    // Rebuilds the song without a previous one and compares. The section counts are asserted first
    // because the loop indexes both lists; the assert leaves this helper, not the calling test.
    void expectSameAsFreshBuild (const PreparedSong& song, const SongMode::SectionedProject& project)
    {
        const auto fresh = PreparedSong::build (project);
        ASSERT_EQ (song.sections.size(), fresh->sections.size());
        EXPECT_EQ (song.sectionLengths, fresh->sectionLengths);

        for (size_t s = 0; s < fresh->sections.size(); ++s)
        {
            SCOPED_TRACE (s);
            EXPECT_EQ (song.sections[s], fresh->sections[s]);
        }
    }
}

TEST (PreparedSong, APatternIsParsedAsTheEditorLoadsIt)
{
    // Row 7 is outside the six, SN is present but silent, and BD gives four chances for eight
    // steps.
    auto pattern = patternWithRows ({ { BD, "x..[xxx]x..." }, { SN, "...." }, { 7, "xxxx" } });
    pattern.probabilities[BD] = { 50, 100, 100, 25 };
    pattern.note_layers[SN] = { 38, 40, 200 };
    pattern.note_mappings[SN] = 37;    // the layer wins
    pattern.note_mappings[BD] = 35;
    pattern.note_mappings[9] = 60;     // no such row

    const auto prepared = PreparedPattern::from (pattern);

    EXPECT_EQ (prepared.rows[BD], stepRowFromPattern (pattern, BD));
    EXPECT_EQ (prepared.rows[SN], stepRowFromPattern (pattern, SN));
    // The masks have one bit per row, BD lowest. SN counts as present with its four empty steps,
    // but BD alone has hits, so the next mask is 0b01.
    EXPECT_EQ (prepared.presentRows, 0b11) << "rows outside the six have nothing to play";
    EXPECT_EQ (prepared.rowsWithHits, 0b01);

    EXPECT_TRUE (prepared.namesNotes);
    // BD is named by its mapping and SN by its layer. The mapping for row 9 leaves no bit.
    EXPECT_EQ (prepared.rowsWithNotes, 0b11);
    EXPECT_EQ (prepared.namedNotes[SN].count(), 2u) << "38 and 40; 200 is no MIDI note";
    EXPECT_TRUE (prepared.namedNotes[SN].test (40));
    EXPECT_FALSE (prepared.namedNotes[SN].test (37));
    EXPECT_EQ (prepared.namedNotes[BD].count(), 1u);
    EXPECT_TRUE (prepared.namedNotes[BD].test (35));

    EXPECT_FALSE (PreparedPattern::from (patternWithRows ({ { BD, "x..." } })).namesNotes);
}

TEST (PreparedSong, ReusingThePreviousSongGivesWhatAFreshBuildGives)
{
    const auto a = patternWithRows ({ { BD, "x...x...x...x..." } });
    const auto b = patternWithRows ({ { SN, "....x.......x..." } });
    auto c = patternWithRows ({ { CH, "xxxxxxxxxxxxxxxx" } });
    c.repeatCount = 3;

    const auto before = projectOf ({ { a, b }, { c } });
    const auto previous = PreparedSong::build (before);

    auto edited = b;
    edited.instruments[SN] = "x...............";
    auto layered = a;
    layered.note_layers[BD] = { 35 };

    // Each case differs from the old song in one respect. Putting a pattern in front shifts the
    // others, so reuse by position alone would give wrong rows; the added sections include a
    // repeated pattern and an empty chain.
    const std::vector<std::pair<const char*, SongMode::SectionedProject>> cases {
        { "one step edited", projectOf ({ { a, edited }, { c } }) },
        { "a pattern put in front", projectOf ({ { c, a, b }, { c } }) },
        { "notes named", projectOf ({ { layered, b }, { c } }) },
        { "a section removed", projectOf ({ { c } }) },
        { "sections added", projectOf ({ { a, b }, { c }, { b, b }, {} }) },
        { "nothing changed", before },
    };

    for (const auto& [name, after] : cases)
    {
        SCOPED_TRACE (name);
        // The old project and the song built from it go in together, since one tells what the
        // other was made from.
        expectSameAsFreshBuild (*PreparedSong::build (after, &before, previous.get()), after);
    }
}

TEST (PreparedSong, TheEnginesSnapshotAlwaysMatchesItsProject)
{
    EngineHarness h;
    auto& engine = *h.engine;
    const auto check = [&engine] (const char* step)
    {
        SCOPED_TRACE (step);
        // Project and song arrive in the same callback, so the pair compared belongs together.
        engine.readSong ([&] (const SongMode::SectionedProject& project, const PreparedSong& song)
        {
            expectSameAsFreshBuild (song, project);
        });
    };

    check ("new engine");
    engine.setProject (projectOf ({ { patternWithRows ({ { BD, "x..." } }) }, {} }));
    check ("set");
    engine.setActiveSectionChain ({ patternWithRows ({ { SN, "..x." } }), patternWithRows ({ { BD, "xx.." } }) });
    check ("chain replaced");
    engine.setActiveSectionSettings (3, 0.5f, 0.0f, 0.0f);
    check ("settings");
    // Selecting a section changes which one is active; the snapshot must match afterwards too,
    // with both sections still there.
    ASSERT_TRUE (engine.selectSection (1));
    check ("section selected");
    EXPECT_EQ (engine.getSectionCount(), 2);
}
