#pragma once

#include <memory>

#include "bridge/McpBridgeConfig.h"

class BridgedProcessor;
namespace ostrel { class McpPluginBridge; }

/** The processor's side of the assistant bridge: which of its methods the bridge calls
    (those of BridgedProcessor), under which lock.

    The bridge keeps a copy of this configuration for its whole life; every callback holds
    a pointer to the processor, so the processor ends the bridge before anything the
    callbacks reach (see endBridge).

    Thread: message.
*/
namespace ProcessorBridge
{
    ostrel::McpBridgeConfig makeConfig (BridgedProcessor& processor);

    /** How a bridge was ended, for the release trace. */
    enum class Ending
    {
        none,                 // there was no bridge
        onMessageThread,      // deleted on the message thread, where its timer runs
        underMessageLock,     // deleted on a thread holding the message manager's lock
        noMessageLoop,        // deleted where no message loop runs that could tick it
        handedToMessageThread // retired here, deleted later by a call posted to the message thread
    };

    const char* describe (Ending ending) noexcept;

    /** Ends the bridge now, without ever waiting for the message thread to come round.

        JUCE's VST3 wrapper on Linux deletes the processor on the host's thread holding the
        message manager's lock: the message thread is then parked between two messages, so no
        tick is under way and the bridge is deleted right there. A posted deletion could not
        run until the lock is let go, so waiting for one would always run to its limit.
        On any other thread a tick may be running: the bridge is retired (which waits for
        that tick alone, one that is running, not parked) and its deletion is posted to the
        message thread, which owns it from then on. */
    Ending endBridge (std::unique_ptr<ostrel::McpPluginBridge>& bridge);
}
