#pragma once

#include <juce_core/juce_core.h>

#include "kit/platform/GaveUpWaits.h"

#include <atomic>

namespace ostrel
{

/** Stops a service thread without ever killing it.

    Sets the thread's exit flag and abort (which ends a running HttpRequest within
    100 ms), then waits up to waitMs. Owners pick waitMs longer than their requests'
    deadline, so the wait ends long before it runs out. Should the thread still run
    after it, this keeps waiting instead of calling juce::Thread::stopThread, which kills
    a late thread and leaves its locks and the object it runs on in pieces.

    Thread: the owner's (never the thread being stopped).
*/
inline void stopThreadWithoutKilling (juce::Thread& thread, std::atomic<bool>& abort, int waitMs)
{
    thread.signalThreadShouldExit();
    thread.notify();
    abort.store (true);

    if (! thread.waitForThreadToExit (waitMs))
    {
        jassertfalse;   // a service thread outlived its own deadline
        GaveUpWaits::note();
        thread.waitForThreadToExit (-1);
    }
}

} // namespace ostrel
