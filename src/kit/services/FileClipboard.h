#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Puts one existing file on the system clipboard as a file, so that a host or a file
    manager can paste it. Here that is the X11 CLIPBOARD selection, offered by our own
    selection owner (kit/platform/X11SelectionOwner): JUCE's clipboard carries text only.

    Thread: message thread; completions run there later.
*/
struct FileClipboard
{
    struct Result
    {
        bool ok = false;          // the file is on offer and our window owns the clipboard
        juce::String method;      // "X11 CLIPBOARD" once publishing was tried, "validation" before
        juce::String message;     // empty on success, else the reason as a sentence
    };

    /** Offers file, which must be a regular file of at least one byte. The completion
        (may be empty) is always called later through the message queue, also when the
        file is refused at once; one line "MIDI file clipboard [<method>]: <outcome>" goes
        to JUCE's logger. source is not needed by the X11 owner and may be null. */
    static void copyFile (const juce::File& file, juce::Component* source, std::function<void (Result)> onComplete);
};

/** The status-line text: "<kind> MIDI file copied to clipboard." or "Could not copy <kind>
    MIDI file. <message> Use Save to Disk." */
juce::String describeClipboardResult (const FileClipboard::Result& result, const juce::String& kind);

} // namespace ostrel
