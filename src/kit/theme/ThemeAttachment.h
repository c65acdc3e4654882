#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/settings/SettingsStore.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/Theme.h"

namespace ostrel
{

namespace theme
{
/** Open theme pickers: while above 0 no attachment re-reads the settings file, so a
    previewed theme is not replaced by the stored one. Message thread only. */
int& themePreviewDepth();
}

/** Writes "ui"."theme" and "ui"."themeMode"; the store's result. */
bool saveThemeChoice (SettingsStore& store, theme::ThemeChoice choice);

/** Applies the stored theme choice to the process-wide theme when an editor opens, and
    follows it: changes of settings.json made by another instance, process or sibling
    plug-in (a poll every 250 ms and at every mouse entry into the editor) and the
    desktop's dark-mode switch for "Follow system". It makes JUCE's default look-and-feel
    the kit's (installDefaultLookAndFeel: text in the embedded fonts) and colours it.

    The poll reads the file bounded (1 MiB), non-blocking and only when it is a regular
    file, so a pipe or a huge file at the path cannot stall the message thread; it parses
    only when the text changed.

    Lives as long as the editor it is given. Thread: message thread only.
*/
class ThemeAttachment : private theme::Listener,
                        private juce::Timer,
                        private juce::MouseListener
{
public:
    ThemeAttachment (juce::Component& target, juce::String settingsFolder, juce::File baseDirectory = {});
    ~ThemeAttachment() override;

    /** The stored choice; missing or unknown values read as Catppuccin, dark. */
    static theme::ThemeChoice readThemeSetting (const SettingsStore& store);

    /** Applies the file's choice if its text changed since the last look. */
    void syncFromSettings();

    /** Called on every theme change, after the default look-and-feel got the palette. */
    std::function<void()> onThemeChanged;

    /** How many times the file's text was parsed (tests: an identical rewrite costs none). */
    int getParseCountForTesting() const   { return parseCount; }

    static constexpr int pollIntervalMs = 250;

private:
    juce::Component& target;
    SettingsStore store;
    juce::String lastSettingsText;
    theme::SystemDarkModeWatcher darkMode;
    int parseCount = 0;

    void themeChanged() override;
    void timerCallback() override;
    void mouseEnter (const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE (ThemeAttachment)
};

} // namespace ostrel
