/*
 * Holds the process-wide theme record and switches it between rows of the variant table. A choice
 * of family and mode becomes a row number; if the row differs from the active one, its palette is
 * copied in, the accent is recomputed and the listeners are called, in that order. Family-specific
 * colour rules test the prefix of the active variant's id, so they follow the row and not the
 * stored choice.
 */
#include "kit/theme/Theme.h"

namespace ostrel::theme
{

namespace
{

const ThemeVariant& activeVariant()
{
    return variants()[(size_t) juce::jlimit (0, numVariants - 1, current().variant)];
}

bool activeIdStartsWith (const char* prefix)
{
    return juce::String (activeVariant().id).startsWith (prefix);
}

bool isRetro()                  { return activeIdStartsWith ("retro"); }
bool isDraculaOrAlucard()       { return activeIdStartsWith ("dracula") || activeIdStartsWith ("alucard"); }
bool isRosePine()               { return activeIdStartsWith ("rose-pine"); }
bool isSolarized()              { return activeIdStartsWith ("solarized"); }
bool isGruvboxOrEverforest()    { return activeIdStartsWith ("gruvbox") || activeIdStartsWith ("everforest"); }

void copyRow (ActiveTheme& theme, int row)
{
    const auto& variant = variants()[(size_t) row];
    // Assigns only the palette part, leaving the stored choice, accent role and listeners alone.
    // The accent still has the old palette's colour until it is recomputed.
    static_cast<ThemePalette&> (theme) = variant.palette;
    theme.isDark = variant.isDark != 0;
    theme.variant = row;
}

} // namespace

ActiveTheme& current()
{
    static ActiveTheme theme;
    // Runs once, on first use. It sets the accent directly because refreshAccent calls current(),
    // which must not be re-entered while this static is being initialised.
    [[maybe_unused]] static const bool initialised = []
    {
        copyRow (theme, 0);
        theme.accent = theme.mauve;
        return true;
    }();

    return theme;
}

bool setCurrent (ThemeChoice choice, bool systemIsDark)
{
    auto& theme = current();
    theme.family = juce::jlimit (0, numFamilies - 1, choice.family);
    theme.mode = choice.mode;

    const bool dark = choice.mode == ThemeMode::system ? systemIsDark : choice.mode == ThemeMode::dark;
    // Each family has two neighbouring rows, dark first: family 3 is row 6 when dark and row 7
    // when light.
    const int row = theme.family * 2 + (dark ? 0 : 1);

    if (row == theme.variant)
        return false;

    copyRow (theme, row);
    // Needs the new row in place, as it reads both the active id and the palette; listeners must
    // then find the accent finished.
    refreshAccent();
    theme.listeners.call ([] (Listener& l) { l.themeChanged(); });
    return true;
}

void addListener (Listener* listener)      { current().listeners.add (listener); }
void removeListener (Listener* listener)   { current().listeners.remove (listener); }

void refreshAccent()
{
    auto& theme = current();
    const int role = (isRetro() || isNativeFamily()) ? (int) Role::mauve : remapColourRole (theme.accentRole);
    theme.accent = theme.get (role);
}

int remapColourRole (int role)
{
    if (role != Role::teal && role != Role::sky && role != Role::lavender)
        return role;

    if (isNativeFamily())
        return Role::mauve;

    if (isRetro())
        return role == Role::teal ? (int) Role::blue : role;

    if (isDraculaOrAlucard())
        return role == Role::teal ? (int) Role::sky : role;

    if (isRosePine())
        return role == Role::teal ? (int) Role::sky : role == Role::lavender ? (int) Role::mauve : role;

    if (isSolarized())
        return role == Role::sky ? (int) Role::teal : role == Role::lavender ? (int) Role::blue : role;

    // Teal stays, while sky and lavender both become blue.
    if (isGruvboxOrEverforest())
        return role == Role::teal ? role : (int) Role::blue;

    return role;
}

juce::Colour highlightColour()
{
    const auto& theme = current();

    if (isNativeFamily() || isRosePine())
        return theme.mauve;

    if (isSolarized() || isGruvboxOrEverforest())
        return theme.blue;

    return theme.lavender;
}

bool isNativeFamily()
{
    return activeIdStartsWith ("cupertino") || activeIdStartsWith ("redmond");
}

bool isCatppuccinMocha()
{
    return juce::String (activeVariant().id) == "catppuccin-mocha";
}

} // namespace ostrel::theme
