#pragma once

#include "bridge/McpProjectOperations.h"

namespace ostrel
{

/** Everything of the bridge except its files and its timer: the live project, the
    envelope checks, the dispatch of operations, the ledgers, the undo stack and the
    transactions. It answers a parsed request value with a response value, so it can be
    driven directly without any folder.

    Thread: message only. Not copyable: its parts hold references to each other.
*/
class McpBridgeEngine
{
public:
    /** `publishPresence` is called after every change the engine applies; `setLastError`
        receives the failures of the timer's automatic recovery.
    */
    McpBridgeEngine (McpBridgeConfig config, juce::String instanceId,
                     std::function<void()> publishPresence,
                     std::function<void (const juce::String&)> setLastError);

    const McpBridgeConfig& getConfig() const noexcept       { return config; }
    const juce::String& getInstanceId() const noexcept      { return instanceId; }
    void setInstanceId (const juce::String& newId)          { instanceId = newId; }

    McpProjectState& getProjectState() noexcept             { return projectState; }
    const McpProjectState& getProjectState() const noexcept { return projectState; }
    const McpUndoStack& getUndoStack() const noexcept       { return undoStack; }
    const McpBridgeLedgers& getLedgers() const noexcept     { return ledgers; }
    const McpTransactions& getTransactions() const noexcept { return transactions; }
    const McpResponseBuilder& getResponses() const noexcept { return responses; }

    McpBridgeDescription describeInstance() const;

    /** Checks a parsed request (void for text that was not JSON) and answers it.
        `request.requestId` must hold the id to answer under when the body's is unusable;
        on return it holds the id the response carries.
    */
    juce::var answerRequest (const juce::var& parsed, const juce::String& fileStem,
                             juce::int64 nowMs, McpBridgeRequest& request);

    /** Answers a request that passed its checks. */
    juce::var dispatch (const McpBridgeRequest& request, juce::int64 nowMs);

    /** Timer duties before requests are read: expire finalized transactions, then recover
        an expired active one.
    */
    void runTimerDuties (juce::int64 nowMs);

private:
    juce::var handleProductResourceRequest (const McpBridgeRequest& request);

    McpBridgeConfig config;
    juce::String instanceId;
    McpProjectState projectState { config };
    McpBridgeLedgers ledgers;
    McpUndoStack undoStack;
    McpResponseBuilder responses { instanceId, projectState };
    McpApplyEngine applyEngine { config, projectState, instanceId };
    McpOperationContext context;
    McpTransactions transactions { context };
    McpProjectOperations projectOperations { context, transactions };

    JUCE_DECLARE_NON_COPYABLE (McpBridgeEngine)
};

} // namespace ostrel
