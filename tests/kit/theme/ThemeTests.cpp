/*
 * Checks the palette tables and the process-wide theme chosen from them. The first two tests only
 * read constant data and need no fixture; the others change the current theme and rely on
 * ThemeTest to reset it before and after. They follow a choice of family and mode through
 * setCurrent to a variant row, then to the accent, the substituted roles and the listeners. Rows
 * come in pairs, with the dark variant of a family on the even row and the light one after it.
 */
#include "ThemeTestSupport.h"

#include "kit/theme/Theme.h"

namespace
{

using namespace ostrel::theme;

// The colours are data: every one is compared with an independent copy of the tables.
TEST (ThemePalettes, MatchTheTablesColourForColour)
{
    // Each data line is a variant id followed by one hex colour per role, separated by single
    // spaces, in the order of the variants table.
    const auto lines = juce::StringArray::fromLines (juce::File (KADRO_TEST_FIXTURES "/theme/palettes.txt").loadFileAsString());
    int row = 0;

    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;

        const auto tokens = juce::StringArray::fromTokens (line, " ", {});
        ASSERT_EQ (tokens.size(), 1 + numRoles) << line;
        // Guards the index below: a surplus line in the fixture ends the test instead of reading
        // past the table.
        ASSERT_LT (row, numVariants);

        const auto& variant = variants()[(size_t) row];
        EXPECT_EQ (juce::String (variant.id), tokens[0]);
        EXPECT_EQ (variant.isDark, row % 2 == 0 ? 1 : 0) << variant.id;

        // The fixture holds no alpha, so 0xff is put in front of each value; a palette colour that
        // is not opaque fails as well.
        for (int role = 0; role < numRoles; ++role)
            EXPECT_EQ (variant.palette.get (role).getARGB(), 0xff000000u | (juce::uint32) tokens[1 + role].getHexValue32())
                << variant.id << " role " << role;

        ++row;
    }

    // A missing file loads as an empty string and would skip the whole loop, so this count is what
    // makes that case fail.
    EXPECT_EQ (row, numVariants);
}

TEST (ThemePalettes, FamiliesNamesAndModes)
{
    const char* familyIds[] = { "catppuccin", "dracula", "everforest", "gruvbox", "retro",
                                "rose-pine", "solarized", "tokyo-night", "cupertino", "redmond" };

    for (int family = 0; family < numFamilies; ++family)
    {
        EXPECT_STREQ (families()[(size_t) family].id, familyIds[family]);
        EXPECT_EQ (familyFromId (familyIds[family]), family);
    }

    // The accented letter takes two bytes in UTF-8, so the text has to go through fromUTF8. The
    // space after \xa9 also ends the hex escape.
    EXPECT_EQ (displayNameOf (families()[5]), juce::String::fromUTF8 ("Ros\xc3\xa9 Pine"));
    EXPECT_EQ (displayNameOf (variants()[11]), juce::String::fromUTF8 ("Ros\xc3\xa9 Pine Dawn"));
    EXPECT_STREQ (variants()[14].id, "tokyo-night-night");

    // Unknown and empty ids fall back to family 0. Matching is case-sensitive: "Dracula" gives 0,
    // although "dracula" is family 1.
    const struct { const char* text; int family; } ids[] = { { "nord", 0 }, { "", 0 }, { "Dracula", 0 }, { "redmond", 9 } };
    for (const auto& c : ids)
        EXPECT_EQ (familyFromId (c.text), c.family) << c.text;

    // "Light" is the telling row: it falls back to dark because of its capital letter, while
    // "Dark" would give dark either way.
    const struct { const char* text; int mode; } modes[] = {
        { "dark", ThemeMode::dark }, { "light", ThemeMode::light }, { "system", ThemeMode::system }, { "Dark", ThemeMode::dark }, { "Light", ThemeMode::dark }, { "", ThemeMode::dark }, { "auto", ThemeMode::dark },
    };
    for (const auto& c : modes)
        EXPECT_EQ (modeFromText (c.text), c.mode) << c.text;

    EXPECT_EQ (modeToText (ThemeMode::light), "light");
    EXPECT_EQ (modeToText (ThemeMode::system), "system");
    // 7 is no mode, and a value out of range is written as the same default that unknown text is
    // read as.
    EXPECT_EQ (modeToText (7), "dark");
}

TEST_F (ThemeTest, StartsAsDarkCatppuccinMochaWithAMauveAccent)
{
    // SetUp has already run resetTheme, so these are the values that reset leaves behind.
    const auto& t = current();
    EXPECT_EQ (t.variant, 0);
    EXPECT_TRUE (t.isDark);
    EXPECT_EQ (t.base, juce::Colour (0xff1e1e2e));
    EXPECT_EQ (t.accent, t.mauve);
    EXPECT_TRUE (isCatppuccinMocha());
    EXPECT_FALSE (isNativeFamily());
}

TEST_F (ThemeTest, SetCurrentClampsTheFamilyAndFollowsTheSystemOnlyInSystemMode)
{
    // Family 12 is held to 9, so dark gives row 18; family -1 becomes 0, so light gives row 1 in
    // spite of the dark desktop. Only the two system rows change with systemIsDark: 6 when it is
    // true, 7 when it is false.
    const struct { ThemeChoice choice; bool systemIsDark; int variant; } cases[] = {
        { { 12, ThemeMode::dark }, false, 18 },  { { -1, ThemeMode::light }, true, 1 },   { { 3, ThemeMode::system }, true, 6 },
        { { 3, ThemeMode::system }, false, 7 },  { { 4, ThemeMode::dark }, false, 8 },    { { 4, ThemeMode::light }, true, 9 },
    };

    for (const auto& c : cases)
    {
        setCurrent (c.choice, c.systemIsDark);
        EXPECT_EQ (current().variant, c.variant) << c.choice.family << "/" << c.choice.mode;
        EXPECT_EQ (current().family, juce::jlimit (0, 9, c.choice.family));
        // The mode is kept as asked for, so system stays system and is not replaced by the dark or
        // light it resolved to.
        EXPECT_EQ (current().mode, c.choice.mode);
        EXPECT_EQ (current().isDark, c.variant % 2 == 0);
        EXPECT_EQ (current().base, variants()[(size_t) c.variant].palette.base);
    }
}

struct CountingListener : public Listener
{
    int calls = 0;
    std::function<void()> onCall;
    // Counts before running onCall, so a listener that removes itself in there has still recorded
    // the call.
    void themeChanged() override   { ++calls; if (onCall) onCall(); }
};

TEST_F (ThemeTest, ListenersHearRealChangesOnlyAndMayLeaveWhileCalled)
{
    CountingListener a, b, c;
    addListener (&a);
    addListener (&a);   // added once
    addListener (&b);
    addListener (&c);
    b.onCall = [&] { removeListener (&b); };

    // "system" while the desktop is dark is the same row as "dark": no change, mode kept.
    EXPECT_FALSE (setCurrent ({ 0, ThemeMode::system }, true));
    EXPECT_EQ (current().mode, ThemeMode::system);
    EXPECT_EQ (a.calls, 0);

    // One call for a, although it was added twice.
    EXPECT_TRUE (setCurrent ({ 1, ThemeMode::dark }, false));
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.calls, 1);   // b leaving did not make the list skip c

    EXPECT_TRUE (setCurrent ({ 1, ThemeMode::light }, false));
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.calls, 2);

    // The listener list outlives this test while a and c live on its stack, so both must be taken
    // out here; b has already left. The checks above are EXPECT and not ASSERT, so a failure still
    // reaches these lines.
    removeListener (&a);
    removeListener (&c);
}

// Accent, role substitution and highlight per family, with the product's accent role teal.
TEST_F (ThemeTest, AccentRolesAndHighlightsFollowTheFamily)
{
    // teal, sky and lavender hold the role each one turns into for that row; accentRole and
    // highlightRole name the roles the two derived colours are read from.
    const struct { int row; int teal, sky, lavender; int accentRole; int highlightRole; } cases[] = {
        { 0, teal, sky, lavender, teal, lavender },      // catppuccin
        { 2, sky, sky, lavender, sky, lavender },        // dracula
        { 3, sky, sky, lavender, sky, lavender },        // alucard
        { 4, teal, blue, blue, teal, blue },             // everforest
        { 7, teal, blue, blue, teal, blue },             // gruvbox light
        { 8, blue, sky, lavender, mauve, lavender },     // retro: accent always mauve
        { 10, sky, sky, mauve, sky, mauve },             // rose pine
        { 13, teal, teal, blue, teal, blue },            // solarized light
        { 14, teal, sky, lavender, teal, lavender },     // tokyo night
        { 16, mauve, mauve, mauve, mauve, mauve },       // cupertino
        { 19, mauve, mauve, mauve, mauve, mauve },       // redmond light
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (variants()[(size_t) c.row].id);
        useVariant (c.row, teal);
        EXPECT_EQ (remapColourRole (teal), c.teal);
        EXPECT_EQ (remapColourRole (sky), c.sky);
        EXPECT_EQ (remapColourRole (lavender), c.lavender);
        // Red stands for a role that no family here replaces.
        EXPECT_EQ (remapColourRole (red), red);
        // The accent normally follows the substitution of teal, as in row 10 where both are sky.
        // Row 8 departs from it: teal turns into blue, yet the accent is mauve.
        EXPECT_EQ (current().accent, current().get (c.accentRole));
        EXPECT_EQ (highlightColour(), current().get (c.highlightRole));
        EXPECT_EQ (isNativeFamily(), c.row >= 16);
    }

    // The loop compares the theme with its own fields, so two accents are also checked against
    // fixed colours.
    useVariant (10, teal);
    EXPECT_EQ (current().accent, juce::Colour (0xff9ccfd8));
    useVariant (8, teal);
    EXPECT_EQ (current().accent, juce::Colour (0xffe6d6ae));
}

} // namespace
