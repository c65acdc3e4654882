/*
 * Pins down how a sectioned project is brought into range, how its active section is looked up and
 * when two projects count as equal. The helpers build small projects whose untouched fields keep
 * their defaults, so a test states just the values it cares about. The sanitizing calls change
 * their argument in place and the tests read the same object afterwards. The comparison tests
 * start from a shared project, edit a copy and compare the two.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/model/SongMode.h"

namespace
{
// Leaves the other fields at their defaults, so two sections made here differ by name alone until
// a test changes more.
SongMode::Section sectionNamed (const juce::String& name)
{
    SongMode::Section section;
    section.name = name;
    return section;
}

// Stores the active index as given, without a range check, because tests pass values such as 5 or
// -2 on purpose.
SongMode::SectionedProject projectWith (std::vector<SongMode::Section> sections, int active = 0)
{
    SongMode::SectionedProject project;
    project.sections = std::move (sections);
    project.activeSectionIndex = active;
    return project;
}

// The map goes from row number to step text. An empty map gives a pattern without rows, a state
// the comparison treats in its own way.
Kadro::PatternData chainPattern (std::map<int, juce::String> rows)
{
    Kadro::PatternData pattern;
    pattern.name = "A";
    pattern.instruments = std::move (rows);
    return pattern;
}
} // namespace

TEST (SongMode, SanitizeGivesAnEmptyProjectOneDefaultSection)
{
    SongMode::SectionedProject project;
    // 7 is still past the end once one section has been added, so the 0 expected below shows that
    // the index is corrected along with the list.
    project.activeSectionIndex = 7;
    sanitizeProject (project);

    ASSERT_EQ (project.sections.size(), 1u);
    EXPECT_EQ (project.sections[0].name, "Section 1");
    EXPECT_EQ (project.sections[0].speedIndex, 2);
    EXPECT_EQ (project.sections[0].repeatCount, 1);
    EXPECT_TRUE (project.sections[0].sequence.empty());
    EXPECT_EQ (project.activeSectionIndex, 0);
}

TEST (SongMode, SanitizeClampsEverySection)
{
    auto first = sectionNamed (" Init ");
    // The values lie on both sides of the ranges: repeats run from 1 to 8, speed from 0 to 4 and
    // feel from 0 to 1. The chaos of 0.25 is already in range and has to come through unchanged.
    first.repeatCount = 0;
    first.speedIndex = -3;
    first.humanize = 1.5f;
    first.drift = -0.2f;
    first.chaos = 0.25f;
    // Patterns in the chain carry their own repeat counts, held to the same 1 to 8: 12 becomes 8
    // and -4 becomes 1.
    first.sequence = { chainPattern ({}), chainPattern ({}) };
    first.sequence[0].repeatCount = 12;
    first.sequence[1].repeatCount = -4;

    auto second = sectionNamed ("Init");
    second.repeatCount = 12;
    second.speedIndex = 9;

    auto project = projectWith ({ first, second }, 5);
    sanitizeProject (project);

    const auto& a = project.sections[0];
    // The blanks around "Init" do not hide it: the first section still gets its numbered name.
    EXPECT_EQ (a.name, "Section 1");
    EXPECT_EQ (a.repeatCount, 1);
    EXPECT_EQ (a.speedIndex, 0);
    EXPECT_EQ (a.humanize, 1.0f);
    EXPECT_EQ (a.drift, 0.0f);
    EXPECT_EQ (a.chaos, 0.25f);
    EXPECT_EQ (a.sequence[0].repeatCount, 8);
    EXPECT_EQ (a.sequence[1].repeatCount, 1);

    const auto& b = project.sections[1];
    EXPECT_EQ (b.name, "Init");   // only the first section is renamed
    EXPECT_EQ (b.repeatCount, 8);
    EXPECT_EQ (b.speedIndex, 4);
    EXPECT_EQ (project.activeSectionIndex, 1);

    // The braces copy both sections, so this project starts from the same unsanitized values even
    // though the first one has been corrected. An index below zero goes to the first section, one
    // past the end to the last.
    auto negative = projectWith ({ first, second }, -2);
    sanitizeProject (negative);
    EXPECT_EQ (negative.activeSectionIndex, 0);
}

TEST (SongMode, SanitizeTakesFeelThatIsNotFiniteAsZero)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    auto section = sectionNamed ("Verse");
    section.humanize = nan;
    // Infinity is not treated like a merely large number: 1.5 is clamped to 1, but infinity
    // becomes 0. NaN needs its own check because comparisons with it are false, which can carry it
    // through a plain clamp.
    section.drift = inf;
    section.chaos = -inf;
    sanitizeSection (section, 3);

    EXPECT_EQ (section.humanize, 0.0f);
    EXPECT_EQ (section.drift, 0.0f);
    EXPECT_EQ (section.chaos, 0.0f);
}

TEST (SongMode, ActiveSection)
{
    const SongMode::SectionedProject empty;
    // With no sections there is nothing to point at, so callers must be ready for a null pointer
    // and an index of -1.
    EXPECT_EQ (activeSectionOf (empty), nullptr);
    EXPECT_EQ (activeSectionIndexOf (empty), -1);

    auto project = projectWith ({ sectionNamed ("A"), sectionNamed ("B"), sectionNamed ("C") });
    struct Case { int stored; int index; };
    // A stored index out of range reads as the nearest section. With three sections, -5 gives 0
    // and 99 gives 2.
    for (const auto c : { Case { -5, 0 }, Case { 0, 0 }, Case { 2, 2 }, Case { 99, 2 } })
    {
        SCOPED_TRACE (c.stored);
        project.activeSectionIndex = c.stored;
        EXPECT_EQ (activeSectionIndexOf (project), c.index);
        // Compares addresses: the result points into the project's own list, so it must not be
        // kept across a change that moves the sections.
        EXPECT_EQ (activeSectionOf (project), &project.sections[(size_t) c.index]);
    }
}

TEST (SongMode, ProjectsMatchIgnoresWhatTheUserCannotSee)
{
    auto section = sectionNamed ("Verse");
    section.sequence = { chainPattern ({ { BD, "x..." } }) };
    section.sequence[0].probabilities[BD] = { 50, 100, 100, 100 };
    // The second section is active, so that a stored 9, read as the last of two sections, still
    // matches.
    const auto saved = projectWith ({ section, sectionNamed ("Chorus") }, 1);

    struct Case { const char* label; std::function<void (SongMode::SectionedProject&)> change; bool matches; };
    // Some rows look equal but are not. Speed 7 is clamped to 4, which still differs from the
    // default 2; the blank after "Chorus" counts; and "X..." differs from "x..." because row text
    // is compared as written, although both letters read as the same hit.
    const Case cases[] = {
        { "unchanged",                 [] (auto&) {},                                                   true },
        { "humanize 50.1 vs 50.4 %",   [] (auto& p) { p.sections[0].humanize = 0.504f; },               true },
        { "category, tags, routing",   [] (auto& p) { auto& q = p.sections[0].sequence[0];
                                                      q.section = "User"; q.tags = { "t" };
                                                      q.clock_divisions[BD] = 3; q.note_layers[BD] = { 36 };
                                                      q.note_mappings[BD] = 36; },                       true },
        { "speed 7 vs 4 after clamp",  [] (auto& p) { p.sections[1].speedIndex = 7; },                  false },
        { "active index past the end", [] (auto& p) { p.activeSectionIndex = 9; },                      true },
        { "mode 5 reads as loop",      [] (auto& p) { p.sectionPlaybackMode = 5; },                     true },
        { "advance mode",              [] (auto& p) { p.sectionPlaybackMode = 1; },                     false },
        { "active index",              [] (auto& p) { p.activeSectionIndex = 0; },                      false },
        { "section name",              [] (auto& p) { p.sections[1].name = "Chorus "; },                false },
        { "section repeats",           [] (auto& p) { p.sections[1].repeatCount = 2; },                 false },
        { "humanize 52 %",             [] (auto& p) { p.sections[0].humanize = 0.52f; },                false },
        { "chaos",                     [] (auto& p) { p.sections[1].chaos = 0.01f; },                   false },
        { "extra section",             [] (auto& p) { p.sections.push_back (sectionNamed ("Out")); },   false },
        { "chain length",              [] (auto& p) { p.sections[1].sequence.push_back (chainPattern ({})); }, false },
        { "pattern name",              [] (auto& p) { p.sections[0].sequence[0].name = "B"; },          false },
        { "pattern repeats",           [] (auto& p) { p.sections[0].sequence[0].repeatCount = 3; },     false },
        { "row text case",             [] (auto& p) { p.sections[0].sequence[0].instruments[BD] = "X..."; }, false },
        { "extra row",                 [] (auto& p) { p.sections[0].sequence[0].instruments[SN] = "...."; }, false },
        { "chance list",               [] (auto& p) { p.sections[0].sequence[0].probabilities[BD][0] = 55; }, false },
        { "chances dropped",           [] (auto& p) { p.sections[0].sequence[0].probabilities.clear(); }, false },
    };

    // Feel is compared in whole percent. 0.501 and 0.504 both round to 50 and match, while 0.52
    // gives 52 and does not. The other cases inherit 0.501, so their own edit is the sole
    // difference.
    auto baseline = saved;
    baseline.sections[0].humanize = 0.501f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto edited = baseline;
        c.change (edited);
        EXPECT_EQ (projectsMatch (baseline, edited), c.matches);
        // The swapped call catches a comparison that walks one side's rows or sections and misses
        // extras on the other.
        EXPECT_EQ (projectsMatch (edited, baseline), c.matches);
    }
}

TEST (SongMode, ProjectsMatchTreatsNoRowsAsSixteenKickRests)
{
    auto withoutRows = sectionNamed ("S");
    withoutRows.sequence = { chainPattern ({}) };

    auto withRestRow = withoutRows;
    withRestRow.sequence[0].instruments[BD] = "................";

    EXPECT_TRUE (projectsMatch (projectWith ({ withoutRows }), projectWith ({ withRestRow })));

    auto withSnareRests = withoutRows;
    // The allowance covers the kick row alone: sixteen rests on the snare row are a real
    // difference.
    withSnareRests.sequence[0].instruments[SN] = "................";
    EXPECT_FALSE (projectsMatch (projectWith ({ withoutRows }), projectWith ({ withSnareRests })));

    // Entries of no row are left out before the comparison.
    auto withStrayRow = withRestRow;
    withStrayRow.sequence[0].instruments[9] = "x";
    EXPECT_TRUE (projectsMatch (projectWith ({ withRestRow }), projectWith ({ withStrayRow })));
}

TEST (SongMode, ProjectsMatchSurvivesFeelThatIsNotFinite)
{
    auto a = projectWith ({ sectionNamed ("S") });
    auto b = a;
    a.sections[0].humanize = std::numeric_limits<float>::quiet_NaN();
    // NaN does not even equal itself, so a direct comparison would report a change here. It is
    // read as 0, which is what the untouched section holds.
    EXPECT_TRUE (projectsMatch (a, b));
    b.sections[0].humanize = 0.3f;
    EXPECT_FALSE (projectsMatch (a, b));
}
