#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/DrumNoteTables.h"
#include "overlays/OverlayLook.h"

/** Texts and colours every part of the kit editor shares: a row's colour, its default
    name, the status line's colour. Thread: message only. */
namespace KitRowStyle
{
    inline constexpr int numRows = 6;

    inline juce::Colour statusColour (bool isError)
    {
        using OverlayLook::Role;
        return OverlayLook::ensureContrast (OverlayLook::get (isError ? Role::red : Role::green), OverlayLook::get (Role::surface0), 4.5f);
    }

    /** Peach, blue, mauve, mauve, teal, yellow for rows 0..5 (row clamped), readable on the panel. */
    inline juce::Colour rowColour (int row)
    {
        using OverlayLook::Role;
        static constexpr Role roles[numRows] { Role::peach, Role::blue, Role::mauve, Role::mauve, Role::teal, Role::yellow };
        return OverlayLook::ensureContrast (OverlayLook::get (roles[juce::jlimit (0, numRows - 1, row)]), OverlayLook::get (Role::mantle), 3.0f);
    }

    inline juce::String instrumentRowName (int row)
    {
        return InstrumentRowNames.at (juce::jlimit (0, numRows - 1, row));
    }

    inline bool isSharedRow (int row)   { return row == 2 || row == 3; }

    /** The value of a note field: trimmed, digits only, at most 127; else -1. */
    inline int parseNoteText (const juce::String& text)
    {
        const auto t = text.trim().trimCharactersAtStart ("0");
        if (text.trim().isEmpty() || ! text.trim().containsOnly ("0123456789") || t.length() > 3)
            return -1;
        const auto value = t.getIntValue();   // "" (all zeros) is 0
        return value <= 127 ? value : -1;
    }
}
