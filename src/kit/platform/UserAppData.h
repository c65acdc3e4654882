#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** A file or folder under the user's application-data folder (~/.config here, as JUCE
    puts it), named by a relative path such as "OSTREL/Kadro".

    The path is split at every "/" and "\"; empty pieces are skipped, so leading, trailing
    or doubled separators and backslashes give the same result, and the empty text gives
    the application-data folder itself. "." and ".." pieces are skipped too, and a piece
    starting with "~" is taken as a plain name, so the result always stays inside the
    folder. Nothing is created on disk.

    Thread: any.
*/
juce::File userAppDataFile (const juce::String& relativePath);

/** Makes folder and its missing parents, each new one private to this user (0700), as the
    other per-user folders are: settings hold the installation id, and projects and kits are
    the user's own. An existing real folder of this user at the path loses its group and
    other permissions too (older versions made it 0755); a link there, or a folder of
    another user, is used as it is. On failure the message is the system's reason. */
juce::Result makePrivateFolder (const juce::File& folder);

/** Makes userAppDataFile resolve under base instead of the real folder, so tests never
    touch a home folder. An empty File restores the real folder. */
void setUserAppDataBaseForTesting (const juce::File& base);

} // namespace ostrel
