#include "core/ProcessorBridge.h"

#include "bridge/McpPluginBridge.h"
#include "core/BridgedProcessor.h"
#include "data/PortableProjectValidation.h"

namespace ProcessorBridge
{

ostrel::McpBridgeConfig makeConfig (BridgedProcessor& processor)
{
    auto* p = &processor;
    ostrel::McpBridgeConfig config;

    // The host may call the state methods on its own thread meanwhile (see getHostCallLock).
    config.exportJson = [p]
    {
        const juce::ScopedLock sl (p->getHostCallLock());
        return p->getPortableProject();
    };
    config.validateJson = [p] (const juce::var& project)
    {
        return p->validatePortableProject (project);
    };
    config.applyJson = [p] (const juce::var& project)
    {
        const juce::ScopedLock sl (p->getHostCallLock());
        return p->applyPortableProject (project);
    };
    config.restoreJson = [p] (const juce::var& project)
    {
        const juce::ScopedLock sl (p->getHostCallLock());
        return p->restorePortableProject (project);
    };
    config.describe = [p]
    {
        const juce::ScopedLock sl (p->getHostCallLock());
        return p->makeMcpDescription();
    };
    config.onProjectChanged = [p] (const juce::String& changeId)
    {
        p->noteMcpChange (changeId);
    };
    config.handleProductResource = [p] (const juce::String& operation, const juce::var& payload,
                                        ostrel::McpProductResourceResponse& response)
    {
        const juce::ScopedLock sl (p->getHostCallLock());
        return p->handleOutputProfileTool (operation, payload, response);
    };
    config.volatileKeys = { "activeSectionIndex" };
    // The section the user is on, unless the incoming or restored project lacks it.
    config.fitVolatileValue = [] (const juce::String& key, const juce::var& liveValue, const juce::var& candidate)
    {
        return key == "activeSectionIndex" ? fitActiveSectionIndex (liveValue, candidate) : liveValue;
    };
    return config;
}

const char* describe (Ending ending) noexcept
{
    switch (ending)
    {
        case Ending::none:                  return "none";
        case Ending::onMessageThread:       return "on-message-thread";
        case Ending::underMessageLock:      return "under-message-lock";
        case Ending::noMessageLoop:         return "no-message-loop";
        case Ending::handedToMessageThread: return "handed-to-message-thread";
    }

    return "none";
}

Ending endBridge (std::unique_ptr<ostrel::McpPluginBridge>& bridge)
{
    if (bridge == nullptr)
        return Ending::none;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
    {
        bridge.reset();
        return Ending::noMessageLoop;
    }

    if (messageManager->isThisTheMessageThread())
    {
        bridge.reset();
        return Ending::onMessageThread;
    }

    if (messageManager->currentThreadHasLockedMessageManager())
    {
        bridge.reset();
        return Ending::underMessageLock;
    }

    bridge->retire();

    // Only the posted call holds it, so it goes on the message thread even if that call
    // runs before this function returns; a refused post is destroyed here, with no loop
    // left to tick it.
    std::shared_ptr<ostrel::McpPluginBridge> retired (std::move (bridge));

    return juce::MessageManager::callAsync ([retired = std::move (retired)] {}) ? Ending::handedToMessageThread
                                                                               : Ending::noMessageLoop;
}

} // namespace ProcessorBridge
