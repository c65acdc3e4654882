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

/** Makes userAppDataFile resolve under base instead of the real folder, so tests never
    touch a home folder. An empty File restores the real folder. */
void setUserAppDataBaseForTesting (const juce::File& base);

} // namespace ostrel
