#pragma once

#include <functional>
#include <thread>

#include <juce_events/juce_events.h>

#include "DisplayEvents.h"

namespace juce
{
// JUCE's Linux message loop step (juce_events/native/juce_linux_Messaging.cpp); modal loops
// are off, so it has no public name.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Runs the message loop (posted messages, timers, registered file descriptors, display
    events read and not yet handled) on the calling thread, which must be the message
    thread, until done() is true. Gives up after timeoutMs as a safety net only; the
    condition decides the test. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) > 0)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true) && ! DisplayEvents::handOver())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Dispatches what is queued now, and what that posts in turn, without waiting: at most
    maximumMessages messages. Display events the program has already read count as queued
    (DisplayEvents). */
inline void pumpPendingMessages (int maximumMessages = 1000)
{
    for (int i = 0; i < maximumMessages; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true) && ! DisplayEvents::handOver())
            return;
}
