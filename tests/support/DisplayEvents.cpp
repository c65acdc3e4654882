#include "DisplayEvents.h"

// JUCE's own X declarations (the X headers define Bool, None and more as macros)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// how a host drives JUCE's handler of a file descriptor (JUCE's VST3 wrapper does so)
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "MessagePump.h"

bool DisplayEvents::handOver()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xFlush (display);
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return false;
        connection = x->xConnectionNumber (display);
    }

    // JUCE's handler of the connection takes every event Xlib holds, in order
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}

bool DisplayEvents::takeFocus (juce::ComponentPeer& window, int timeoutMs)
{
    // Once the server says the window has the focus, its FocusIn has been read (events come
    // before the answer), and handing over what Xlib holds handles it.
    return pumpMessagesUntil ([&]
    {
        if (! window.isFocused())
        {
            window.grabFocus();
            return false;
        }

        handOver();
        return true;
    }, timeoutMs);
}
