#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace ostrel::theme
{

/** Whether the desktop is in dark mode, read from a cache.

    On X11 without an XSETTINGS daemon, each juce::Desktop::isDarkModeActive() call starts
    a gsettings process and waits for it: far too slow for paint code or a 250 ms poll.
    The first call reads it once; while any SystemDarkModeWatcher exists the cache
    follows the desktop's change notifications.

    Thread: message thread only.
*/
bool systemIsDark();

/** Replaces the desktop's answer (tests); nothing restores the real one. Watchers are
    told as for a real change. */
void setSystemIsDarkForTesting (std::optional<bool> isDark);

/** Keeps the cache current and tells its owner when the setting changes. Owners (the
    theme attachments) hold one each. Thread: message thread only. */
class SystemDarkModeWatcher : private juce::DarkModeSettingListener
{
public:
    explicit SystemDarkModeWatcher (std::function<void()> onChange);
    ~SystemDarkModeWatcher() override;

private:
    std::function<void()> onChange;

    void darkModeSettingChanged() override;

    friend void setSystemIsDarkForTesting (std::optional<bool>);

    JUCE_DECLARE_NON_COPYABLE (SystemDarkModeWatcher)
};

} // namespace ostrel::theme
