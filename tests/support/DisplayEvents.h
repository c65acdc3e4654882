#pragma once

namespace juce
{
    class ComponentPeer;
}

/** The X display's events as the window tests' message loops see them.

    JUCE handles the display's events when its connection has something to read. But Xlib
    reads the connection whenever a call waits for an answer (JUCE asks the server whether a
    window has the focus, where the pointer is, ...), and the events it reads then wait in
    its queue, unseen, until the server next writes: on a loaded machine seconds later, or
    never while the window is idle. A FocusIn handled that late gives the keyboard focus
    back to the editor after a test has focused a text field and typed into it.

    The test pumps hand those events over: when no message is pending and Xlib holds events,
    they run JUCE's handler of the display's connection, as a host that drives JUCE's file
    descriptors does, and it takes all that wait, in order.

    Without a display (a program that never opened one) every function does nothing.
    Thread: message only.
*/
namespace DisplayEvents
{
    /** Sends what the program has buffered for the display and, if Xlib holds events JUCE
        has not handled, has JUCE handle them now. Returns whether there were any. */
    bool handOver();

    /** Gives the window the display's keyboard focus, as a click on a host's window does,
        and pumps the message loop until JUCE has handled the server's answer (so no focus
        change of the display arrives later). Returns false if that did not happen within
        timeoutMs, a bound that only a stuck display reaches. */
    bool takeFocus (juce::ComponentPeer& window, int timeoutMs = 20000);
}
