#pragma once

#include "bridge/McpProjectState.h"

namespace ostrel
{

/** The one path by which the bridge changes the live project: apply through the product,
    re-export, compare content revisions, and put the previous project back when anything
    went wrong.

    Thread: message only. The callbacks run synchronously.
*/
class McpApplyEngine
{
public:
    McpApplyEngine (const McpBridgeConfig& config, McpProjectState& projectState, const juce::String& instanceId);

    /** True when the instance accepts changes; else the reason (never empty) is written. */
    bool checkWritable (juce::String& reason) const;

    struct Outcome
    {
        bool ok = false;
        juce::String errorCode;
        juce::String errorMessage;
        McpProjectSnapshot applied;   // the live snapshot after a successful apply
    };

    /** Applies the candidate and verifies it by content revision; restores `previous` on failure. */
    Outcome applyCandidate (const McpProjectSnapshot& candidate, const McpProjectSnapshot& previous);

    /** Re-applies an earlier project (one the bridge exported), keeping the live values of
        every volatile key. */
    Outcome restoreSnapshot (const juce::var& project);

private:
    enum class Source { outside, exportedEarlier };

    juce::Result applyProject (const juce::var& project, Source source) const;
    Outcome applyAndVerify (const McpProjectSnapshot& candidate, Source source, const McpProjectSnapshot& previous);
    bool restorePrevious (const McpProjectSnapshot& previous);
    static Outcome failure (const juce::String& code, const juce::String& message);

    const McpBridgeConfig& config;
    McpProjectState& projectState;
    const juce::String& instanceId;
};

} // namespace ostrel
