#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** Fresh folders for MIDI files that are handed to other programs (dragged out or put on
    the clipboard), which need the file on disk before it is offered.

    Each export gets "<cache>/Ostrel MIDI Exports/<product>/<32 hex digits>", where
    <cache> is $XDG_CACHE_HOME (when absolute) or ~/.cache: a folder of this user, not
    the shared temporary folder, where another local user could make the folder first
    and read or swap the files before the host imports them. Every level we make is
    mode 0700 and checked to be a real folder of this user, not a link.

    Thread: message thread (any thread would do: nothing is shared).
*/

/** Makes a new export folder for productName (made a legal file name). An empty File
    when the name leaves nothing, or a level cannot be made or is not a private folder
    of this user; the caller reports that the MIDI file could not be made. */
juce::File createMidiExportFolder (const juce::String& productName);

/** Removes productName's export folders last changed more than maxAge before now. Only
    folders named like ours are looked at; inside them only regular files are deleted,
    and nothing is followed through a link, so a folder holding anything else stays.
    A host may still be importing a recently dropped file, hence the generous default.
    Returns how many folders were removed. */
int removeStaleMidiExportFolders (const juce::String& productName,
                                  juce::Time now = juce::Time::getCurrentTime(),
                                  juce::RelativeTime maxAge = juce::RelativeTime::days (7));

/** "<cache>/Ostrel MIDI Exports": the folder holding every product's exports. */
juce::File midiExportRoot();

/** Makes the cache folder base instead of the real one, so tests touch nothing of the
    machine. An empty File restores the real folder. */
void setMidiExportCacheForTesting (const juce::File& base);

} // namespace ostrel
