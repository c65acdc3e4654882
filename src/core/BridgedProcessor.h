#pragma once

#include <juce_core/juce_core.h>

#include "bridge/McpBridgeConfig.h"

/** What the assistant bridge asks of the processor it serves (see ProcessorBridge::makeConfig),
    so the bridge's side never needs the whole processor.

    Thread: message. The host may call the processor's state methods on its own thread
    meanwhile; the bridge holds getHostCallLock() around every call that reads or replaces
    the project or the kits.
*/
class BridgedProcessor
{
public:
    virtual juce::CriticalSection& getHostCallLock() noexcept = 0;

    virtual juce::var getPortableProject() const = 0;
    virtual juce::Result validatePortableProject (const juce::var& project) const = 0;
    virtual juce::Result applyPortableProject (const juce::var& project) = 0;
    virtual juce::Result restorePortableProject (const juce::var& project) = 0;

    virtual ostrel::McpBridgeDescription makeMcpDescription() = 0;
    virtual void noteMcpChange (const juce::String& changeId) = 0;
    virtual juce::Result handleOutputProfileTool (const juce::String& operation, const juce::var& payload,
                                                  ostrel::McpProductResourceResponse& response) = 0;

protected:
    ~BridgedProcessor() = default;   // never deleted through this view
};
