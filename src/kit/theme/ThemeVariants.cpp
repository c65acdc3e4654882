/*
 * Holds the colour data of the twenty variants and translates between stored settings text and the
 * numbers that index it. Settings text becomes a family index through familyFromId and a mode
 * through modeFromText, and both fall back to 0 on unknown text. Family and darkness then give the
 * variant row; "system" has no row of its own, so a caller has to settle it as dark or light
 * first. The two tables are linked by position alone, so a family that is added or moved has to
 * change in both, together with the counts in the header. Both tables are constant once built.
 */
#include "kit/theme/ThemeVariants.h"

namespace ostrel::theme
{

namespace
{

// Sets the top byte, which juce::Colour reads as alpha, so the table can hold plain six-digit
// values: 0x1E1E2E becomes 0xff1E1E2E. Without the OR the alpha would be 0 and the colour
// invisible. The argument must leave its own top byte at zero, since the OR would hide whatever is
// there.
juce::Colour rgb (juce::uint32 rrggbb) { return juce::Colour (0xff000000u | rrggbb); }

} // namespace

// Rows come in pairs, so family 5 owns rows 10 ("rose-pine-main") and 11 ("rose-pine-dawn"). The
// colours fill ThemePalette by position, from rosewater to crust, in lines of 7, 7, 6 and 6.
// Leaving one out still compiles: every later colour moves up one role and crust becomes JUCE's
// default transparent black. A missing row compiles too and leaves a last row with null names. A
// variant id can't be built from its family id: row 3 is "alucard" but belongs to "dracula".
const std::array<ThemeVariant, numVariants>& variants()
{
    // Every colour is opaque; the values are data, checked against a copy of the tables in the tests.
    static const std::array<ThemeVariant, numVariants> table { {
        { "catppuccin-mocha", "Catppuccin Mocha", 1,
          { rgb (0xF5E0DC), rgb (0xF2CDCD), rgb (0xF5C2E7), rgb (0xCBA6F7), rgb (0xF38BA8), rgb (0xEBA0AC), rgb (0xFAB387),
            rgb (0xF9E2AF), rgb (0xA6E3A1), rgb (0x94E2D5), rgb (0x89DCEB), rgb (0x74C7EC), rgb (0x89B4FA), rgb (0xB4BEFE),
            rgb (0xCDD6F4), rgb (0xBAC2DE), rgb (0xA6ADC8), rgb (0x9399B2), rgb (0x7F849C), rgb (0x6C7086),
            rgb (0x585B70), rgb (0x45475A), rgb (0x313244), rgb (0x1E1E2E), rgb (0x181825), rgb (0x11111B) } },
        { "catppuccin-latte", "Catppuccin Latte", 0,
          { rgb (0xDC8A78), rgb (0xDD7878), rgb (0xEA76CB), rgb (0x8839EF), rgb (0xD20F39), rgb (0xE64553), rgb (0xFE640B),
            rgb (0xDF8E1D), rgb (0x40A02B), rgb (0x179299), rgb (0x04A5E5), rgb (0x209FB5), rgb (0x1E66F5), rgb (0x7287FD),
            rgb (0x4C4F69), rgb (0x5C5F77), rgb (0x6C6F85), rgb (0x7C7F93), rgb (0x8C8FA1), rgb (0x9CA0B0),
            rgb (0xACB0BE), rgb (0xBCC0CC), rgb (0xF6F8FC), rgb (0xEFF1F5), rgb (0xE6E9EF), rgb (0xDCE0E8) } },
        { "dracula", "Dracula", 1,
          { rgb (0xF9D7D3), rgb (0xFBB7B3), rgb (0xFF79C6), rgb (0xBD93F9), rgb (0xFF5555), rgb (0xFF678E), rgb (0xFFB86C),
            rgb (0xF1FA8C), rgb (0x50FA7B), rgb (0x76EFD0), rgb (0x8BE9FD), rgb (0x98D4FC), rgb (0x62B6EE), rgb (0xD6ACFF),
            rgb (0xF8F8F2), rgb (0xDADDE2), rgb (0xBCC2D3), rgb (0x9EA8C3), rgb (0x808DB4), rgb (0x6272A4),
            rgb (0x535D7F), rgb (0x44475A), rgb (0x343746), rgb (0x282A36), rgb (0x21222C), rgb (0x191A21) } },
        { "alucard", "Alucard", 0,
          { rgb (0xDB7464), rgb (0xD56151), rgb (0xA3144D), rgb (0x644AC9), rgb (0xCB3A2A), rgb (0xB7273C), rgb (0xA34D14),
            rgb (0x846E15), rgb (0x14710A), rgb (0x096C65), rgb (0x036A96), rgb (0x047FB4), rgb (0x345AB0), rgb (0x7A64CE),
            rgb (0x1F1F1F), rgb (0x464335), rgb (0x6C664B), rgb (0x7C7760), rgb (0x8C8875), rgb (0x9C9889),
            rgb (0xACA99E), rgb (0xBCBAB3), rgb (0xFEFBED), rgb (0xF7F4E6), rgb (0xE5E3DA), rgb (0xD7D6CB) } },
        { "everforest-dark", "Everforest Dark", 1,
          { rgb (0xD8B4A0), rgb (0xDDA295), rgb (0xD5A7B2), rgb (0xD699B6), rgb (0xE67E80), rgb (0xDE8C9B), rgb (0xE69875),
            rgb (0xDBBC7F), rgb (0xA7C080), rgb (0x83C092), rgb (0x7EB7CF), rgb (0x95B3B4), rgb (0x7FBBB3), rgb (0x99ADDD),
            rgb (0xD3C6AA), rgb (0xC0BCA7), rgb (0xB0B3A4), rgb (0x9DA9A0), rgb (0x859289), rgb (0x7A8478),
            rgb (0x56635F), rgb (0x4F585E), rgb (0x3D484D), rgb (0x2D353B), rgb (0x272E33), rgb (0x232A2E) } },
        { "everforest-light", "Everforest Light", 0,
          { rgb (0xD0694A), rgb (0xC15C5D), rgb (0xB869A4), rgb (0xDF69BA), rgb (0xF85552), rgb (0xE66868), rgb (0xF57D26),
            rgb (0xDFA000), rgb (0x8DA101), rgb (0x35A77C), rgb (0x389EA1), rgb (0x4487AC), rgb (0x3A94C5), rgb (0x7485C1),
            rgb (0x59666E), rgb (0x66757E), rgb (0x708089), rgb (0x829181), rgb (0x939F91), rgb (0xA6B0A0),
            rgb (0xBDC3AF), rgb (0xD9D8C3), rgb (0xFFFCF2), rgb (0xF9F5EB), rgb (0xF0EEE2), rgb (0xEBE9DD) } },
        { "gruvbox-dark", "Gruvbox Dark", 1,
          { rgb (0xE7BCB1), rgb (0xFB9D7E), rgb (0xDDA1A6), rgb (0xD3869B), rgb (0xFB4934), rgb (0xE76868), rgb (0xFE8019),
            rgb (0xFABD2F), rgb (0xB8BB26), rgb (0x8EC07C), rgb (0x89B38A), rgb (0x458588), rgb (0x83A598), rgb (0x8A9ECA),
            rgb (0xEBDBB2), rgb (0xD5C4A1), rgb (0xBDAE93), rgb (0xA89984), rgb (0x928374), rgb (0x7C6F64),
            rgb (0x665C54), rgb (0x504945), rgb (0x3C3836), rgb (0x282828), rgb (0x232425), rgb (0x1D2021) } },
        { "gruvbox-light", "Gruvbox Light", 0,
          { rgb (0xC4604A), rgb (0xBF4352), rgb (0xB16286), rgb (0x8F3F71), rgb (0x9D0006), rgb (0xCC241D), rgb (0xAF3A03),
            rgb (0xB57614), rgb (0x79740E), rgb (0x427B58), rgb (0x579179), rgb (0x458588), rgb (0x076678), rgb (0x535696),
            rgb (0x3C3836), rgb (0x504945), rgb (0x665C54), rgb (0x7C6F64), rgb (0x928374), rgb (0xA89984),
            rgb (0xBDAE93), rgb (0xD5C4A1), rgb (0xF9F7EC), rgb (0xF2F0E5), rgb (0xEDEAE0), rgb (0xE8E4DA) } },
        { "retro-dark", "Retro Dark", 1,
          { rgb (0xF4D6CC), rgb (0xF2B8B0), rgb (0xD6A3AD), rgb (0xE6D6AE), rgb (0xF08A8A), rgb (0xE07A8A), rgb (0xF0A87A),
            rgb (0xE8D48A), rgb (0x9BD48A), rgb (0x6FD6B4), rgb (0xC4ECFA), rgb (0x3F9FB0), rgb (0x5E9AD6), rgb (0x7CC4EC),
            rgb (0xEFE7D3), rgb (0xCDC5AE), rgb (0xA9A28D), rgb (0x7690A8), rgb (0x5F7B94), rgb (0x4A6680),
            rgb (0x334E68), rgb (0x274058), rgb (0x1D3349), rgb (0x14273A), rgb (0x0F1F2F), rgb (0x0A1724) } },
        { "retro-light", "Retro Light", 0,
          { rgb (0xA0604C), rgb (0xD9806E), rgb (0x9C4A5E), rgb (0x1F4F80), rgb (0xC23A3A), rgb (0xA8344E), rgb (0xC2601E),
            rgb (0x9A7400), rgb (0x3D8B2F), rgb (0x0F8577), rgb (0x2F9FDA), rgb (0x1C6F86), rgb (0x2F62A0), rgb (0x4A7FB5),
            rgb (0x15283A), rgb (0x384C60), rgb (0x4C6176), rgb (0x6F6A5F), rgb (0x847E71), rgb (0x9B9483),
            rgb (0xBDB5A1), rgb (0xCFC8B6), rgb (0xF8F4E9), rgb (0xF1EDE2), rgb (0xE9E4D7), rgb (0xDED8C9) } },
        { "rose-pine-main", "Ros\xc3\xa9 Pine", 1,
          { rgb (0xE6D7D5), rgb (0xEBBCBA), rgb (0xE3A8BB), rgb (0xC4A7E7), rgb (0xEB6F92), rgb (0xEB96A6), rgb (0xF4B57B),
            rgb (0xF6C177), rgb (0xB8D497), rgb (0x9BD7B9), rgb (0x9CCFD8), rgb (0x31748F), rgb (0x4F7FA1), rgb (0xB4B7E1),
            rgb (0xE0DEF4), rgb (0xC5C3DB), rgb (0xABA7C3), rgb (0x908CAA), rgb (0x7F7B98), rgb (0x6E6A86),
            rgb (0x524F67), rgb (0x403D52), rgb (0x26233A), rgb (0x191724), rgb (0x16141F), rgb (0x100E15) } },
        { "rose-pine-dawn", "Ros\xc3\xa9 Pine Dawn", 0,
          { rgb (0x6F5956), rgb (0xD7827E), rgb (0xC27A86), rgb (0x907AA9), rgb (0xB4637A), rgb (0xC6727C), rgb (0xE2953E),
            rgb (0xEA9D34), rgb (0x83AD64), rgb (0x53A48F), rgb (0x286983), rgb (0x56949F), rgb (0x3D6D8B), rgb (0x7984A5),
            rgb (0x464261), rgb (0x575279), rgb (0x686482), rgb (0x797593), rgb (0x88849C), rgb (0x9893A5),
            rgb (0xB3AEB9), rgb (0xCECACD), rgb (0xFFFAF4), rgb (0xF9F3ED), rgb (0xF3ECE8), rgb (0xF1E8E1) } },
        { "solarized-dark", "Solarized Dark", 1,
          { rgb (0xDD9A76), rgb (0xE58D82), rgb (0xD33682), rgb (0x6C71C4), rgb (0xDC322F), rgb (0xD83459), rgb (0xCB4B16),
            rgb (0xB58900), rgb (0x859900), rgb (0x2AA198), rgb (0x299AAB), rgb (0x2792BF), rgb (0x268BD2), rgb (0x497ECB),
            rgb (0x93A1A1), rgb (0x839496), rgb (0x74888D), rgb (0x657B83), rgb (0x586E75), rgb (0x446068),
            rgb (0x30525C), rgb (0x1A434E), rgb (0x073642), rgb (0x002B36), rgb (0x00222B), rgb (0x001A20) } },
        { "solarized-light", "Solarized Light", 0,
          { rgb (0xD47246), rgb (0xE16059), rgb (0xD33682), rgb (0x6C71C4), rgb (0xDC322F), rgb (0xD83459), rgb (0xCB4B16),
            rgb (0xB58900), rgb (0x859900), rgb (0x2AA198), rgb (0x299AAB), rgb (0x2792BF), rgb (0x268BD2), rgb (0x497ECB),
            rgb (0x50686F), rgb (0x657B83), rgb (0x74888D), rgb (0x839496), rgb (0x93A1A1), rgb (0xAAB3AE),
            rgb (0xC1C5BB), rgb (0xD7D6C8), rgb (0xFFFCF1), rgb (0xF9F5EA), rgb (0xF4F0E5), rgb (0xEFECE1) } },
        { "tokyo-night-night", "Tokyo Night", 1,
          { rgb (0xE0B4AC), rgb (0xD27584), rgb (0xD988C2), rgb (0xBB9AF7), rgb (0xF7768E), rgb (0xDB4B4B), rgb (0xFF9E64),
            rgb (0xE0AF68), rgb (0x9ECE6A), rgb (0x1ABC9C), rgb (0x2AC3DE), rgb (0x7DCFFF), rgb (0x7AA2F7), rgb (0x9A9EF7),
            rgb (0xC0CAF5), rgb (0xA9B1D6), rgb (0x979FC5), rgb (0x858CB3), rgb (0x737AA2), rgb (0x565F89),
            rgb (0x414868), rgb (0x3B4261), rgb (0x292E42), rgb (0x1A1B26), rgb (0x16161E), rgb (0x0C0E14) } },
        { "tokyo-night-day", "Tokyo Night Day", 0,
          { rgb (0x745E60), rgb (0xBD7C7E), rgb (0xC63FAB), rgb (0x9854F1), rgb (0xF52A65), rgb (0xC64343), rgb (0xB15C00),
            rgb (0x8C6C3E), rgb (0x587539), rgb (0x118C74), rgb (0x007197), rgb (0x188092), rgb (0x2E7DE9), rgb (0x6368ED),
            rgb (0x30509C), rgb (0x5C6389), rgb (0x5C6CA6), rgb (0x727FB2), rgb (0x848CB5), rgb (0x8990B3),
            rgb (0xA8AECB), rgb (0xB6BBD3), rgb (0xE8E9EC), rgb (0xE1E2E5), rgb (0xD2D5DE), rgb (0xCBCFDA) } },
        { "cupertino-dark", "Cupertino Dark", 1,
          { rgb (0xE8C3B0), rgb (0xFF8A80), rgb (0xFF375F), rgb (0x0A84FF), rgb (0xFF453A), rgb (0xFF6961), rgb (0xFF9F0A),
            rgb (0xFFD60A), rgb (0x32D74B), rgb (0x63E6E2), rgb (0x5AC8F5), rgb (0x3A9FD9), rgb (0x5E5CE6), rgb (0xBF5AF2),
            rgb (0xF5F5F7), rgb (0xD1D1D6), rgb (0xAEAEB2), rgb (0x98989D), rgb (0x7C7C80), rgb (0x636366),
            rgb (0x48484A), rgb (0x3A3A3C), rgb (0x2C2C2E), rgb (0x1E1E1E), rgb (0x161616), rgb (0x0E0E0E) } },
        { "cupertino-light", "Cupertino Light", 0,
          { rgb (0xB5715C), rgb (0xD9534F), rgb (0xFF2D55), rgb (0x007AFF), rgb (0xFF3B30), rgb (0xD70015), rgb (0xFF9500),
            rgb (0xFFCC00), rgb (0x28CD41), rgb (0x00C7BE), rgb (0x55BEF0), rgb (0x1C7D9E), rgb (0x5856D6), rgb (0xAF52DE),
            rgb (0x1D1D1F), rgb (0x434346), rgb (0x5C5C61), rgb (0x737378), rgb (0x86868B), rgb (0x9A9AA0),
            rgb (0xB4B4BA), rgb (0xC4C4C9), rgb (0xFCFCFE), rgb (0xF5F5F7), rgb (0xECECEE), rgb (0xE2E2E5) } },
        { "redmond-dark", "Redmond Dark", 1,
          { rgb (0xE8B9A6), rgb (0xF1707B), rgb (0xEE7ACB), rgb (0x60CDFF), rgb (0xFF99A4), rgb (0xE74856), rgb (0xF7630C),
            rgb (0xFCE100), rgb (0x6CCB5F), rgb (0x00B294), rgb (0xA6F0FF), rgb (0x00B7C3), rgb (0x8E8CD8), rgb (0xC78CF0),
            rgb (0xFFFFFF), rgb (0xC5C5C5), rgb (0x9E9E9E), rgb (0x8B8B8B), rgb (0x757575), rgb (0x5D5D5D),
            rgb (0x454545), rgb (0x383838), rgb (0x2D2D2D), rgb (0x202020), rgb (0x1A1A1A), rgb (0x121212) } },
        { "redmond-light", "Redmond Light", 0,
          { rgb (0xA3624F), rgb (0xC2414B), rgb (0xBF0077), rgb (0x005FB8), rgb (0xC42B1C), rgb (0xA4262C), rgb (0xCA5010),
            rgb (0x9D5D00), rgb (0x0F7B0F), rgb (0x008272), rgb (0x0099BC), rgb (0x4A8FD0), rgb (0x7160E8), rgb (0x881798),
            rgb (0x1A1A1A), rgb (0x444444), rgb (0x5A5A5A), rgb (0x6F6F6F), rgb (0x838383), rgb (0x969696),
            rgb (0xB5B5B5), rgb (0xC4C4C4), rgb (0xFAFAFA), rgb (0xF3F3F3), rgb (0xEBEBEB), rgb (0xE1E1E1) } },
    } };
    // The table is a function-local static, built on the first call, so code that runs during
    // static initialisation can use it too. Callers get a reference to the one shared table and
    // may keep pointers into it while the program runs. Don't assume that brightness runs evenly
    // from text to crust: in the light rows surface0 is lighter than base, while surface1 is
    // darker.
    return table;
}

// Gives the families in the order their indexes count. The position of an entry is the family
// number used elsewhere, as in ThemeChoice::family, and twice that number is its dark row in
// variants(). Entry 7, "tokyo-night", therefore goes with rows 14 and 15.
const std::array<ThemeFamily, numFamilies>& families()
{
    // Settings store the id, so changing one makes a saved choice fall back to family 0, while a
    // new display name leaves saved choices intact. In "Ros\xc3\xa9 Pine" the two escapes are the
    // UTF-8 bytes of é. A hex escape takes in every hex digit that follows it, and here the space
    // ends it.
    static const std::array<ThemeFamily, numFamilies> table { {
        { "catppuccin", "Catppuccin" },
        { "dracula", "Dracula" },
        { "everforest", "Everforest" },
        { "gruvbox", "Gruvbox" },
        { "retro", "Retro" },
        { "rose-pine", "Ros\xc3\xa9 Pine" },
        { "solarized", "Solarized" },
        { "tokyo-night", "Tokyo Night" },
        { "cupertino", "Cupertino" },
        { "redmond", "Redmond" },
    } };
    return table;
}
// Compares the text with each family id in table order, case included and without trimming.
// "dracula" gives 1, while "Dracula" gives 0, and so do the variant ids "alucard" and
// "catppuccin-mocha", because only family ids are searched.
int familyFromId (const juce::String& id)
{
    // The comparison is between a juce::String and plain chars, which works here because the ids
    // are ASCII; the display names would need decoding first.
    for (int family = 0; family < numFamilies; ++family)
        if (id == families()[(size_t) family].id)
            return family;

    // 0 is also the index of "catppuccin", so a caller can't tell a match from the fallback by the
    // result alone. In return the result is a valid index into families() for whatever text comes
    // in.
    return 0;
}

// Only the two exact lower-case spellings are tested, so "Light" or "light " gives dark. The
// result is one of the three ThemeMode values, and text written by modeToText reads back as the
// same mode.
int modeFromText (const juce::String& text)
{
    if (text == "light")
        return ThemeMode::light;

    if (text == "system")
        return ThemeMode::system;

    // The word "dark" has no test of its own: it arrives here together with empty and unknown
    // text.
    return ThemeMode::dark;
}

// The inverse of modeFromText for the three valid modes. A number outside them, such as -1 or 7,
// becomes "dark", so the text it returns is one that modeFromText maps to the same mode as the
// word says.
juce::String modeToText (int mode)
{
    return mode == ThemeMode::light ? "light" : mode == ThemeMode::system ? "system" : "dark";
}

// fromUTF8 is needed because the plain juce::String constructor expects ASCII from a char pointer
// and would not turn the two bytes of é into one character. The pointer must not be null, which
// holds for the rows of variants().
juce::String displayNameOf (const ThemeVariant& variant)   { return juce::String::fromUTF8 (variant.displayName); }
// The family name can differ from the names of its variants: family 1 is "Dracula", while its
// light row is "Alucard".
juce::String displayNameOf (const ThemeFamily& family)     { return juce::String::fromUTF8 (family.displayName); }

} // namespace ostrel::theme
