#pragma once

#include "bridge/McpOperationContext.h"

#include <deque>
#include <optional>

namespace ostrel
{

/** Leased transactions: "prepare_set" stores a candidate, "commit" applies it, "finalize"
    makes it permanent (and undoable), "rollback" / "abort_transaction" takes it back.
    At most one is active. Replays of a step answer with the earlier outcome.

    The bridge's timer drops finalized transactions when they expire and rolls back an
    active one whose lease ran out.

    Thread: message only.
*/
class McpTransactions
{
public:
    static constexpr juce::int64 leaseMs = 30000;
    static constexpr juce::int64 recoveryRetryMs = 1000;
    static constexpr juce::int64 recoveryGiveUpMs = 10000;   // after the lease ran out

    explicit McpTransactions (const McpOperationContext& context);

    bool isActive() const noexcept                     { return active.has_value(); }
    const McpTransaction* getActive() const noexcept   { return active ? &*active : nullptr; }

    juce::var handlePrepareSet (const McpBridgeRequest& request, juce::int64 nowMs);
    juce::var handleCommit (const McpBridgeRequest& request, juce::int64 nowMs);
    juce::var handleFinalize (const McpBridgeRequest& request, juce::int64 nowMs);
    juce::var handleRollback (const McpBridgeRequest& request);
    juce::var handleGetTransactionStatus (const McpBridgeRequest& request) const;

    /** Timer duty: finalized transactions whose time is up become merely completed. */
    void expireFinalizedTransactions (juce::int64 nowMs);

    /** Timer duty: an active transaction whose lease ran out is rolled back. A committed one
        whose restore keeps failing is retried every recoveryRetryMs; once recoveryGiveUpMs
        have passed since the lease ran out it ends as completed, not rolled back: the
        committed project stays (lastRecoveryError says why) and the project from before the
        transaction becomes the newest undo step. */
    void recoverExpiredTransaction (juce::int64 nowMs);

    const McpFinalizedTransaction* findFinalizedTransaction (const juce::String& transactionId) const;

    const juce::String& getLastRecoveryTransactionId() const noexcept   { return lastRecoveryTransactionId; }
    const juce::String& getLastRecoveryError() const noexcept           { return lastRecoveryError; }

private:
    juce::var error (const McpBridgeRequest& request, const char* code, const char* message) const;
    juce::var readOnlyError (const McpBridgeRequest& request, const juce::String& reason) const;
    void endAsRolledBack (const juce::String& transactionId);
    void retryOrGiveUpRecovery (juce::int64 nowMs, const juce::String& sentence);
    /** The undo step of a transaction that changed the content: back to its `current`. */
    void pushUndoStep (const McpTransaction& transaction);
    void removeFinalized (const juce::String& transactionId);
    juce::var statusPayload() const;

    const McpOperationContext& context;
    std::optional<McpTransaction> active;
    std::deque<McpFinalizedTransaction> finalized;   // oldest first
    juce::String lastRecoveryTransactionId;
    juce::String lastRecoveryError;
};

} // namespace ostrel
