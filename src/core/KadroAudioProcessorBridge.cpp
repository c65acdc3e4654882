/*
 * Gives the assistant bridge its instance id and description, and records changes for it. Edits
 * reported through markMcpChange and reloads found by refreshMcpProfileState end alike:
 * kitChangeCounter goes up, a new millisecond stamp is stored, and the host is told only when the
 * caller or a changed flag asks for it.
 */
#include "core/KadroAudioProcessor.h"

#include "bridge/McpPluginBridge.h"

// The processor's assistant-bridge methods (message thread).

juce::String KadroAudioProcessor::getMcpInstanceId() const
{
    return bridge != nullptr ? bridge->getInstanceId() : juce::String();
}

ostrel::McpBridgeDescription KadroAudioProcessor::makeMcpDescription()
{
    // Reload first, so the section count and name below are read after profile changes are taken
    // in.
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
    // Both reloads run before their results are tested; joined in one || expression, a true from
    // the first would skip the second engine.
    const bool editedReloaded = patternEngine.reloadProfiles (&editedChanged, true);
    const bool playbackReloaded = playbackEngine.reloadProfiles (&playbackChanged, true);

    if (! editedReloaded && ! playbackReloaded)
        return;

    kitChangeCounter.fetch_add (1);
    stampMcpChange();

    if (editedChanged || playbackChanged)
        tellHostStateChanged();
}
