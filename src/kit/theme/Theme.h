#pragma once

#include "kit/theme/ThemeVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::theme
{

/** Told on the message thread, synchronously, whenever the active variant changes. */
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void themeChanged() = 0;
};

/** The one theme of the process, shared by every plug-in instance in it: a change made
    in one editor repaints them all. The palette colours are read directly
    (theme::current().surface0) by paint code.

    Thread: message thread only, except that first creation is thread-safe.
*/
struct ActiveTheme : public ThemePalette
{
    bool isDark = true;
    int family = 0;        // 0..9, the last choice given to setCurrent
    int mode = 0;          // ThemeMode, the last choice given to setCurrent
    int variant = 0;       // 0..19, the active row
    int accentRole = Role::mauve;   // where the accent is taken from; owners may change it, then refreshAccent()
    juce::Colour accent;
    juce::ListenerList<Listener> listeners;
};

/** The record, made on first use as row 0 (dark Catppuccin Mocha). */
ActiveTheme& current();

/** Stores the choice (family clamped to 0..9) and picks the variant: dark when the mode
    is dark, or system while systemIsDark. Returns true and tells every listener when
    the variant changed; otherwise changes only the stored choice. */
bool setCurrent (ThemeChoice choice, bool systemIsDark);

/** Adds once; removal is safe while the listeners are being called. */
void addListener (Listener*);
void removeListener (Listener*);

/** Recomputes current().accent from current().accentRole. */
void refreshAccent();

/** The active family's substitute for a role: only teal, sky and lavender change. */
int remapColourRole (int role);

/** The active family's colour for highlighted cells and labels. */
juce::Colour highlightColour();

/** The native families (Cupertino, Redmond), tested on the active variant's id. */
bool isNativeFamily();

bool isCatppuccinMocha();

} // namespace ostrel::theme
