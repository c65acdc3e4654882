#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** Opens a web page or a folder with the desktop's own handler ("xdg-open").

    The program is started directly with the address as its one argument, never through
    a shell: JUCE's URL::launchInDefaultBrowser and File::revealToUser hand the text to
    /bin/sh, so an address from a feed could run commands. The handler runs detached
    (its own session, reaped at once), so no zombie is left in the host.

    Thread: message thread (a fork from the host's process; returns in milliseconds).
*/
struct Launcher
{
    /** Refuses anything WebAddress does not allow. True when the handler was started. */
    static bool openUrlInBrowser (const juce::String& url);

    /** Refuses anything but an existing folder given by an absolute path without control
        characters. True when the handler was started. */
    static bool openFolder (const juce::File& folder);

    /** The same rule for an existing regular file (a document shipped with the plug-in). */
    static bool openDocument (const juce::File& file);
};

} // namespace ostrel
