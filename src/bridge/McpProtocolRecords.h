#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** A request after its envelope checks. Filled as far as the checks got when one fails. */
struct McpBridgeRequest
{
    juce::String requestId;
    juce::String instanceId;
    juce::String operation;
    juce::int64 createdAtMs = 0;
    juce::int64 expiresAtMs = 0;
    bool hasExpectedRevision = false;
    juce::int64 expectedRevision = 0;
    juce::var project;               // deep copy, any type
    juce::var payload;               // deep copy
    juce::String transactionId;      // empty when absent
    juce::String changeId;           // empty when absent
};

/** A project in canonical form with its text and content hash. */
struct McpProjectSnapshot
{
    juce::var project;               // canonical object
    juce::String json;               // canonical text, volatile keys included
    juce::String contentRevision;    // 64 lower-case hex digits; empty before the first export
    juce::int64 revision = 0;        // set by whoever stores the snapshot
};

/** A response kept for replays, with its written size for the cache's byte budget. */
struct McpCachedResponse
{
    juce::String requestId;
    juce::var response;              // deep copy
    size_t sizeInBytes = 0;
};

/** One change of the bridge's own that "undo" can take back. */
struct McpUndoEntry
{
    McpProjectSnapshot before;
    juce::String afterContentRevision;
    juce::String transactionId;      // empty for "set_json"
};

/** The one active transaction. */
struct McpTransaction
{
    enum class Phase { prepared, committed };

    juce::String transactionId;
    juce::String changeId;
    McpProjectSnapshot current;      // live at "prepare_set"
    McpProjectSnapshot next;         // the prepared candidate
    McpProjectSnapshot committed;    // empty until "commit"
    juce::int64 leaseUntilMs = 0;
    Phase phase = Phase::prepared;
    juce::StringArray staleKeys;
    juce::int64 nextRecoveryAttemptMs = 0;
};

/** A finalized transaction that "rollback" can still take back until it expires. */
struct McpFinalizedTransaction
{
    juce::String transactionId;
    juce::String changeId;
    McpProjectSnapshot before;
    McpProjectSnapshot after;
    juce::int64 expiresAtMs = 0;
};

} // namespace ostrel
