#pragma once

#include <memory>

#include "bridge/McpBridgeConfig.h"

class KadroAudioProcessor;
namespace ostrel { class McpPluginBridge; }

/** The processor's side of the assistant bridge: which of its methods the bridge calls.

    The bridge keeps a copy of this configuration for its whole life; every callback holds
    a pointer to the processor, so the processor ends the bridge before anything the
    callbacks reach (see endBridgeOnMessageThread).

    Thread: message.
*/
namespace ProcessorBridge
{
    ostrel::McpBridgeConfig makeConfig (KadroAudioProcessor& processor);

    /** Deletes the bridge on the message thread, where its timer runs.

        A Linux host creates and deletes the plug-in on its own thread while JUCE's message
        thread runs the timers, and stopping a timer from another thread does not wait for
        a callback that is under way. So the deletion is posted to the message thread and
        awaited, for at most waitMs; when the message thread does not answer (no loop
        running), no callback can be running either and the bridge is deleted here. */
    void endBridgeOnMessageThread (std::unique_ptr<ostrel::McpPluginBridge>& bridge, int waitMs = 5000);
}
