#include "core/ProcessorBridge.h"

#include "bridge/McpPluginBridge.h"
#include "core/KadroAudioProcessor.h"
#include "data/PortableProjectValidation.h"
#include "data/SectionsJson.h"

namespace ProcessorBridge
{

ostrel::McpBridgeConfig makeConfig (KadroAudioProcessor& processor)
{
    auto* p = &processor;
    ostrel::McpBridgeConfig config;

    // The host may call the state methods on its own thread meanwhile (see hostCallLock).
    config.exportJson = [p]
    {
        const juce::ScopedLock sl (p->hostCallLock);
        return portableProjectToJson (p->patternEngine.getProject());
    };
    config.validateJson = [p] (const juce::var& project)
    {
        return p->validatePortableProject (project);
    };
    config.applyJson = [p] (const juce::var& project)
    {
        const juce::ScopedLock sl (p->hostCallLock);
        return p->applyPortableProject (project);
    };
    config.describe = [p]
    {
        const juce::ScopedLock sl (p->hostCallLock);
        return p->makeMcpDescription();
    };
    config.onProjectChanged = [p] (const juce::String& changeId)
    {
        p->noteMcpChange (changeId);
    };
    config.handleProductResource = [p] (const juce::String& operation, const juce::var& payload,
                                        ostrel::McpProductResourceResponse& response)
    {
        const juce::ScopedLock sl (p->hostCallLock);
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

//==============================================================================
// The processor's bridge methods

juce::String KadroAudioProcessor::getMcpInstanceId() const
{
    return bridge != nullptr ? bridge->getInstanceId() : juce::String();
}

ostrel::McpBridgeDescription KadroAudioProcessor::makeMcpDescription()
{
    refreshMcpProfileState();

    ostrel::McpBridgeDescription description;
    description.product = "Kadro";
    description.pluginVersion = "1.3.8";
    description.sectionCount = patternEngine.getSectionCount();
    description.activeSectionName = patternEngine.getSectionName (patternEngine.getActiveSectionIndex());
    description.writable = true;
    return description;
}

void KadroAudioProcessor::stampMcpChange() noexcept
{
    // The counter passes 0 every 49.7 days, and 0 means "no change".
    const auto now = juce::Time::getMillisecondCounter();
    lastMcpChangeMs.store (now != 0 ? now : 1u, std::memory_order_relaxed);
}

void KadroAudioProcessor::noteMcpChange (const juce::String&)
{
    stampMcpChange();
}

void KadroAudioProcessor::markMcpChange (bool notifyHost)
{
    kitChangeCounter.fetch_add (1);
    stampMcpChange();

    if (notifyHost)
        tellHostStateChanged();
}

void KadroAudioProcessor::refreshMcpProfileState()
{
    bool editedChanged = false, playbackChanged = false;
    const bool editedReloaded = patternEngine.reloadProfiles (&editedChanged, true);
    const bool playbackReloaded = playbackEngine.reloadProfiles (&playbackChanged, true);

    if (! editedReloaded && ! playbackReloaded)
        return;

    kitChangeCounter.fetch_add (1);
    stampMcpChange();

    if (editedChanged || playbackChanged)
        tellHostStateChanged();
}
