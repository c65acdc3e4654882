#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace ostrel::theme
{

/** Colour roles by id, named and ordered as the Catppuccin roles. Other code names
    palette colours by these ids. */
enum Role : int
{
    rosewater, flamingo, pink, mauve, red, maroon, peach, yellow, green, teal, sky, sapphire, blue, lavender,
    text, subtext1, subtext0, overlay2, overlay1, overlay0, surface2, surface1, surface0, base, mantle, crust
};

constexpr int numRoles = 26;

/** The 26 colours of one theme variant. Copying is cheap (104 bytes). */
struct ThemePalette
{
    juce::Colour rosewater, flamingo, pink, mauve, red, maroon, peach, yellow, green, teal, sky, sapphire, blue,
                 lavender, text, subtext1, subtext0, overlay2, overlay1, overlay0, surface2, surface1, surface0,
                 base, mantle, crust;

    /** Role id to member: every access by id goes through this table. */
    static constexpr std::array<juce::Colour ThemePalette::*, numRoles> roleMembers {
        &ThemePalette::rosewater, &ThemePalette::flamingo, &ThemePalette::pink, &ThemePalette::mauve,
        &ThemePalette::red, &ThemePalette::maroon, &ThemePalette::peach, &ThemePalette::yellow,
        &ThemePalette::green, &ThemePalette::teal, &ThemePalette::sky, &ThemePalette::sapphire,
        &ThemePalette::blue, &ThemePalette::lavender, &ThemePalette::text, &ThemePalette::subtext1,
        &ThemePalette::subtext0, &ThemePalette::overlay2, &ThemePalette::overlay1, &ThemePalette::overlay0,
        &ThemePalette::surface2, &ThemePalette::surface1, &ThemePalette::surface0, &ThemePalette::base,
        &ThemePalette::mantle, &ThemePalette::crust
    };

    /** The colour of a role id; an id outside 0..25 gives the text colour. */
    juce::Colour get (int roleId) const noexcept
    {
        return this->*roleMembers[(size_t) (roleId >= 0 && roleId < numRoles ? roleId : (int) Role::text)];
    }

    juce::Colour& get (int roleId) noexcept
    {
        return this->*roleMembers[(size_t) (roleId >= 0 && roleId < numRoles ? roleId : (int) Role::text)];
    }
};

} // namespace ostrel::theme
