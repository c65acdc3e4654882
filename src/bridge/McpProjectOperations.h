#pragma once

#include "bridge/McpTransactions.h"

namespace ostrel
{

/** "validate_json", "set_json" and "undo": checking and replacing the live project in one
    step, and taking the bridge's own last change back.

    Thread: message only.
*/
class McpProjectOperations
{
public:
    McpProjectOperations (const McpOperationContext& context, const McpTransactions& transactions);

    juce::var handleValidateJson (const McpBridgeRequest& request) const;
    juce::var handleSetJson (const McpBridgeRequest& request);
    juce::var handleUndo (const McpBridgeRequest& request);

private:
    const McpOperationContext& context;
    const McpTransactions& transactions;
};

} // namespace ostrel
