#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace ostrel
{

/** What an instance tells the assistant about itself, as the product's `describe`
    callback reports it. The bridge completes the display name and the read-only reason
    (see describeMcpInstance).
*/
struct McpBridgeDescription
{
    juce::String product;
    juce::String pluginVersion;
    juce::String displayName;
    juce::String instanceName;
    juce::String roleId;
    juce::String instrumentId;
    juce::String activeSectionName;
    int sectionCount = 0;          // a negative count is shown as 0
    bool writable = false;
    juce::String readOnlyReason;   // may start with an "INSTANCE_..." word that becomes the error code
};

/** Filled by the product's tool callback. Starts void, empty and false before each call. */
struct McpProductResourceResponse
{
    juce::var payload;             // a JSON object, or void for none
    juce::String errorCode;        // used only when it is a valid bridge id
    bool contentChanged = false;
};

/** Everything the bridge knows of the product: callbacks and a few settings.

    The bridge keeps its own copy. Callbacks run synchronously on the message thread and
    take whatever locks the product needs; the bridge never calls them from elsewhere.
*/
struct McpBridgeConfig
{
    std::function<juce::var()> exportJson;                                         // required
    std::function<juce::Result (const juce::var& project)> validateJson;           // required
    std::function<juce::Result (const juce::var& project)> applyJson;              // required

    /** Puts back a project that exportJson gave earlier (undo, rollback, the undoing of a
        failed apply), volatile values fitted. It was live once, so the product need not
        hold it to the check a project from outside passes: a song the check refuses still
        comes back. Empty: applyJson. */
    std::function<juce::Result (const juce::var& project)> restoreJson;
    std::function<juce::Result (const juce::var& input, juce::var& output)> normalizeJson;
    std::function<McpBridgeDescription()> describe;                                // required
    std::function<void (const juce::String& changeId)> onProjectChanged;
    std::function<juce::Result (const juce::String& operation,
                                const juce::var& payload,
                                McpProductResourceResponse& response)> handleProductResource;
    juce::StringArray volatileKeys;   // top-level keys that are not content

    /** The value a candidate gets for a volatile key taken from the live project (liveValue
        is void when the live project lacks the key): the live value when the candidate can
        hold it, else one of the candidate's own. A void answer removes the key. Empty: the
        live value is taken as it is. Live values are copied into restored projects, which
        may be smaller than the live one, so without this a restore can refuse itself.
    */
    std::function<juce::var (const juce::String& key, const juce::var& liveValue,
                             const juce::var& candidate)> fitVolatileValue;
    juce::File rootPath;              // empty: the per-user default root
};

} // namespace ostrel
