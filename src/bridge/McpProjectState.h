#pragma once

#include "bridge/McpBridgeConfig.h"
#include "bridge/McpProtocolRecords.h"

namespace ostrel
{

/** The live project as the bridge last saw it: its snapshot, the revision counter and
    the history of values the volatile keys have shown since the last content change.

    Every read of the product's project goes through here (exportJson), and so does every
    candidate project before it is validated or applied. The revision never goes down.

    Thread: message only. Copying a snapshot copies the project reference, not its tree.
*/
class McpProjectState
{
public:
    static constexpr int maxSnapshotBytes = 4190208;   // 4 MiB minus 4096, "4 MB" in messages
    static constexpr int maxHistoryPerKey = 64;

    explicit McpProjectState (const McpBridgeConfig& config);

    const McpProjectSnapshot& getLive() const noexcept          { return live; }
    juce::int64 getRevisionCounter() const noexcept             { return revisionCounter; }

    /** Re-exports the live project; the revision goes up by one when its content changed.
        On failure the live snapshot stays as it was and the sentence comes back.
    */
    juce::Result refreshRevision();

    /** Fills a snapshot from exportJson, without touching the live one. */
    juce::Result exportSnapshot (McpProjectSnapshot& snapshot) const;

    /** Fills a snapshot of a candidate project (revision left at 0). */
    juce::Result makeSnapshot (const juce::var& project, McpProjectSnapshot& snapshot) const;

    /** Takes the listed keys from the live project (as far as the candidate can hold their
        values, see McpBridgeConfig::fitVolatileValue), normalises, and snapshots the result.
        `errorCode` is "VALIDATION_FAILED" for a normalisation failure, else "INVALID_PROJECT".
    */
    juce::Result prepareCandidate (const juce::var& project,
                                   const juce::StringArray& keysFromLive,
                                   McpProjectSnapshot& candidate,
                                   juce::String& errorCode) const;

    /** The candidate's volatile keys whose values the live project has shown since the last
        content change: values the assistant can only have copied from an earlier export.
    */
    juce::StringArray staleVolatileKeys (const juce::var& candidate) const;

    const juce::StringArray& getVolatileKeys() const noexcept   { return config.volatileKeys; }

private:
    juce::Result snapshotOf (const juce::var& object, McpProjectSnapshot& snapshot,
                             const char* tooLargeMessage) const;
    void recordVolatileValues (bool contentChanged);

    const McpBridgeConfig& config;
    McpProjectSnapshot live;
    juce::int64 revisionCounter = 0;
    juce::NamedValueSet volatileHistory;   // key -> array of JSON texts, oldest first
};

/** The keys, in order, that the candidate has at its top level and whose history holds
    the JSON text of the candidate's value.
*/
juce::StringArray staleVolatileKeys (const juce::var& candidate,
                                     const juce::StringArray& keys,
                                     const juce::NamedValueSet& history);

} // namespace ostrel
