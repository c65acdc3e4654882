#pragma once

#include "bridge/McpApplyEngine.h"
#include "bridge/McpIdLedger.h"
#include "bridge/McpResponseBuilder.h"
#include "bridge/McpUndoStack.h"

#include <functional>

namespace ostrel
{

/** What the request handlers share: the product's callbacks, the live project, the apply
    machinery, the undo stack, the ledgers and the response builder, all owned by the
    bridge engine, plus the hook that republishes the presence file after a change.
*/
struct McpOperationContext
{
    const McpBridgeConfig& config;
    McpProjectState& projectState;
    McpApplyEngine& applyEngine;
    McpUndoStack& undoStack;
    McpBridgeLedgers& ledgers;
    const McpResponseBuilder& responses;
    std::function<void()> publishPresence;
    std::function<void (const juce::String&)> setLastError;

    void notifyProjectChanged (const juce::String& changeId) const
    {
        if (config.onProjectChanged)
            config.onProjectChanged (changeId);
    }

    void republishPresence() const
    {
        if (publishPresence)
            publishPresence();
    }
};

} // namespace ostrel
