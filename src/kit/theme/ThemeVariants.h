#pragma once

#include "kit/theme/ThemePalette.h"

#include <array>

namespace ostrel::theme
{

/** One row of the fixed variant table: ten families, each dark (even row) and light
    (odd row). Row = family x 2 + (dark ? 0 : 1). */
struct ThemeVariant
{
    const char* id;            // ASCII, e.g. "catppuccin-mocha"
    const char* displayName;   // UTF-8, e.g. "Rosé Pine"
    int isDark;
    ThemePalette palette;
};

/** One of the ten families: the id is what settings store under "ui"."theme". */
struct ThemeFamily
{
    const char* id;
    const char* displayName;   // UTF-8
};

constexpr int numFamilies = 10;
constexpr int numVariants = 20;

/** How the variant is picked: settings store these as "dark", "light" and "system". */
struct ThemeMode
{
    enum : int { dark = 0, light = 1, system = 2 };
};

/** The family and mode a user chose, as they travel together. */
struct ThemeChoice
{
    int family = 0;   // 0..9
    int mode = 0;     // ThemeMode

    bool operator== (const ThemeChoice&) const = default;
};

const std::array<ThemeVariant, numVariants>& variants();
const std::array<ThemeFamily, numFamilies>& families();

/** The family whose id equals the text exactly; 0 for any other text. */
int familyFromId (const juce::String& id);

/** "light" gives light, "system" gives system, anything else (missing, empty, other
    spellings) gives dark. */
int modeFromText (const juce::String& text);

/** "dark", "light" or "system"; anything out of range as "dark". */
juce::String modeToText (int mode);

/** The display name as JUCE text (decoded from UTF-8). */
juce::String displayNameOf (const ThemeVariant&);
juce::String displayNameOf (const ThemeFamily&);

} // namespace ostrel::theme
