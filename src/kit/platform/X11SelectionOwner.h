#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** Our own X11 selection owner. Its main job: one file on the CLIPBOARD selection, the
    way file managers put copied files there, so that a host or a file manager can paste
    it. JUCE's own clipboard offers text only on Linux.

    It has a private connection to the X server with one unmapped window. While we own the
    selection it answers requests for TARGETS, TIMESTAMP, "text/uri-list" (the encoded
    file:// address and CRLF), "x-special/gnome-copied-files" ("copy", a line feed, the
    address), UTF8_STRING and TEXT (the path) and STRING (the path, when Latin-1 can
    hold it). Requests are read from the connection by the message loop (under VST3,
    the host's run loop), so every answer is given on the message thread; no thread of
    our own is started. Ownership ends when another program takes the selection or the
    plug-in is unloaded; what was offered then stays pasteable only when a clipboard
    manager has taken a copy.

    Errors the server reports about a requestor's window (gone before we answered) are
    swallowed for our own connection only; the host's X error handler sees everything
    else as before.

    Thread: message thread only.
*/
namespace X11SelectionOwner
{
    /** Offers file and takes the CLIPBOARD selection. Succeeds only when the server then
        names our window as the owner; a failure says which step failed. The file is not
        checked here. */
    juce::Result publishFile (const juce::File& file);

    /** True while our window owns CLIPBOARD with a file on offer. */
    bool ownsClipboardFile();

    /** Takes the drag-and-drop selection (XdndSelection) away from whoever holds it. A
        JUCE window whose drag target never answered then hears that its drag is over
        and lets the next drag start. Nothing is offered under it. */
    void takeDragSelection();

    /** Answers whatever requests have already arrived, without waiting for more. The
        message loop does this on its own; tests call it between their own steps. */
    void dispatchPendingRequests();
}

} // namespace ostrel
