/*
 * Turns project objects into canonical snapshots with text and hash, and keeps the latest snapshot
 * of the live project with its revision. Exports and candidates go through the same conversion, so
 * their texts and hashes can be compared directly. refreshRevision alone replaces the live
 * snapshot, and it also feeds the volatile history. staleVolatileKeys reads that history to pick
 * the keys that prepareCandidate then takes from the live project, so both depend on an earlier
 * successful refresh.
 */
#include "bridge/McpProjectState.h"
#include "bridge/McpCanonicalJson.h"

#include <limits>

namespace ostrel
{

McpProjectState::McpProjectState (const McpBridgeConfig& configToUse)
    : config (configToUse)
{
}

// Writes to `snapshot` only after the conversion and the size check succeeded, so a failure leaves
// the caller's object as it was.
juce::Result McpProjectState::snapshotOf (const juce::var& object, McpProjectSnapshot& snapshot,
                                          const char* tooLargeMessage) const
{
    juce::var canonical;
    const auto canonicalised = canonicalizeJson (object, canonical);

    if (canonicalised.failed())
        return canonicalised;

    auto json = mcpJsonText (canonical);

    // Counts UTF-8 bytes, not characters, so text with many non-ASCII characters reaches the limit
    // sooner. Exactly 4190208 bytes still passes.
    if (json.getNumBytesAsUTF8() > (size_t) maxSnapshotBytes)
        return juce::Result::fail (tooLargeMessage);

    snapshot.project = canonical;   // freshly built, so nobody else holds it
    snapshot.json = std::move (json);
    // The hash is built with the list of volatile keys while `json` keeps their values, so a
    // volatile change can alter the text and leave the content revision alone.
    snapshot.contentRevision = sha256HexOfText (contentRevisionText (canonical, config.volatileKeys));
    snapshot.revision = 0;
    return juce::Result::ok();
}

juce::Result McpProjectState::exportSnapshot (McpProjectSnapshot& snapshot) const
{
    if (! config.exportJson)
        return juce::Result::fail ("Missing MCP exportJson callback");

    const auto exported = config.exportJson();

    if (exported.getDynamicObject() == nullptr)
        return juce::Result::fail ("exportJson must return a JSON object");

    return snapshotOf (exported, snapshot, "Exported project exceeds the 4 MB limit");
}

juce::Result McpProjectState::makeSnapshot (const juce::var& project, McpProjectSnapshot& snapshot) const
{
    if (project.getDynamicObject() == nullptr)
        return juce::Result::fail ("Project must be a JSON object");

    return snapshotOf (project, snapshot, "Project exceeds the 4 MB limit");
}

juce::Result McpProjectState::refreshRevision()
{
    McpProjectSnapshot fresh;
    const auto exported = exportSnapshot (fresh);

    if (exported.failed())
        return exported;

    // An empty hash marks that no export has succeeded yet; a real one has 64 digits.
    const bool firstExport = live.contentRevision.isEmpty();
    const bool contentChanged = firstExport || live.contentRevision != fresh.contentRevision;

    // The first export gets revision 1, a re-export with the same hash stays at 1, and a new hash
    // gives 2. The live snapshot is replaced in the unchanged case too, so it picks up new
    // volatile values.
    juce::int64 revision = revisionCounter;

    if (firstExport)
        revision = 1;
    else if (contentChanged)
    {
        // Tested before the addition because signed overflow is undefined, and before `live` is
        // touched so the old state survives the failure.
        if (revisionCounter == std::numeric_limits<juce::int64>::max())
            return juce::Result::fail ("MCP project revision is exhausted");

        revision = revisionCounter + 1;
    }

    fresh.revision = revision;
    live = std::move (fresh);
    revisionCounter = revision;
    // Must follow the assignment to `live`, because the values are read from there.
    recordVolatileValues (contentChanged);
    return juce::Result::ok();
}

void McpProjectState::recordVolatileValues (bool contentChanged)
{
    // After a content change the history restarts and then receives the current values, so it
    // covers just the present content.
    if (contentChanged)
        volatileHistory.clear();

    const auto* object = live.project.getDynamicObject();

    if (object == nullptr)
        return;

    for (const auto& key : config.volatileKeys)
    {
        if (key.isEmpty())
            continue;

        const juce::Identifier name (key);

        if (! object->hasProperty (name))
            continue;

        // Stored as JSON text so that objects and arrays compare by their written form.
        // staleVolatileKeys has to produce its text with the same function.
        const auto text = mcpJsonText (object->getProperty (name));
        auto list = volatileHistory[name];

        if (list.isArray() && list.getArray()->contains (text))
            continue;

        // Builds a separate array instead of editing `list`, since a copied array var still shares
        // its storage with the one in the history.
        juce::Array<juce::var> values;

        if (const auto* existing = list.getArray())
            values = *existing;

        // Makes room before adding: with 64 values stored, the oldest goes and the new one becomes
        // the 64th. A dropped value no longer counts as stale.
        while (values.size() >= maxHistoryPerKey)
            values.remove (0);

        values.add (text);
        volatileHistory.set (name, juce::var (std::move (values)));
    }
}

juce::StringArray McpProjectState::staleVolatileKeys (const juce::var& candidate) const
{
    return ostrel::staleVolatileKeys (candidate, config.volatileKeys, volatileHistory);
}

juce::StringArray staleVolatileKeys (const juce::var& candidate,
                                     const juce::StringArray& keys,
                                     const juce::NamedValueSet& history)
{
    juce::StringArray stale;
    const auto* object = candidate.getDynamicObject();

    if (object == nullptr)
        return stale;

    for (const auto& key : keys)
    {
        if (key.isEmpty() || ! object->hasProperty (key))
            continue;

        const auto* seen = history.getVarPointer (key);

        // The current live value is in the history as well, so a candidate that repeats it is
        // listed too.
        if (seen != nullptr && seen->isArray()
            && seen->getArray()->contains (mcpJsonText (object->getProperty (key))))
            stale.add (key);
    }

    return stale;
}

juce::Result McpProjectState::prepareCandidate (const juce::var& project,
                                                const juce::StringArray& keysFromLive,
                                                McpProjectSnapshot& candidate,
                                                juce::String& errorCode) const
{
    auto working = project;

    if (! keysFromLive.isEmpty() && project.getDynamicObject() != nullptr)
    {
        // Assigning a var shares the object, so without this clone the edits below would change
        // the caller's project.
        working = project.clone();
        auto* copy = working.getDynamicObject();
        const auto* liveObject = live.project.getDynamicObject();

        for (const auto& key : keysFromLive)
        {
            if (key.isEmpty())
                continue;

            // Before the first successful refresh there is no live object; a listed key is then
            // removed unless fitVolatileValue supplies a value.
            const bool liveHasKey = liveObject != nullptr && liveObject->hasProperty (key);
            auto value = liveHasKey ? liveObject->getProperty (key).clone() : juce::var();
            bool keep = liveHasKey;

            // A live value that the candidate cannot hold would make its own check refuse it.
            if (config.fitVolatileValue)
            {
                // Called even when the live project lacks the key, with a void value. It sees
                // `working` with the earlier keys of the list already replaced, and a void result
                // removes the key from the candidate.
                value = config.fitVolatileValue (key, value, working);
                keep = ! value.isVoid();
            }

            if (keep)
                copy->setProperty (key, value);
            else
                copy->removeProperty (key);
        }
    }

    // Runs after the live values went in, so the callback sees the complete mix and its output is
    // what gets snapshotted.
    if (config.normalizeJson)
    {
        juce::var normalised;
        const auto result = config.normalizeJson (working, normalised);

        if (result.failed())
        {
            errorCode = "VALIDATION_FAILED";
            return result;
        }

        working = normalised;
    }

    // Set on the success path as well, so `errorCode` has meaning only when the returned result
    // failed.
    errorCode = "INVALID_PROJECT";
    return makeSnapshot (working, candidate);
}

} // namespace ostrel
