/*
 * Changes the live project in one fixed sequence: hand a project to the product, export again to
 * learn the live content revision, and compare that with the one wanted. Both public ways in,
 * applyCandidate and restoreSnapshot, end in applyAndVerify; they differ in the product callback
 * they prefer and in where the previous snapshot comes from. When the previous project is not
 * already live after a failure, restorePrevious tries to bring it back. Its answer decides between
 * an ordinary error code and ROLLBACK_FAILED, which means the previous project is not known to be
 * live.
 */
#include "bridge/McpApplyEngine.h"
#include "bridge/McpInstanceDescription.h"

namespace ostrel
{

McpApplyEngine::McpApplyEngine (const McpBridgeConfig& configToUse, McpProjectState& state, const juce::String& id)
    : config (configToUse), projectState (state), instanceId (id)
{
}

McpApplyEngine::Outcome McpApplyEngine::failure (const juce::String& code, const juce::String& message)
{
    Outcome outcome;
    outcome.errorCode = code;
    outcome.errorMessage = message;
    return outcome;
}

bool McpApplyEngine::checkWritable (juce::String& reason) const
{
    const auto description = describeMcpInstance (config, instanceId);

    if (description.writable)
        return true;

    reason = description.readOnlyReason;
    return false;
}

juce::Result McpApplyEngine::applyProject (const juce::var& project, Source source) const
{
    if (source == Source::exportedEarlier && config.restoreJson)
        return config.restoreJson (project);

    return config.applyJson ? config.applyJson (project) : juce::Result::fail ("Missing MCP applyJson callback");
}

bool McpApplyEngine::restorePrevious (const McpProjectSnapshot& previous)
{
    // The product's own result is not enough: a rollback counts only when the fresh export gives
    // the previous content revision again.
    const auto applied = applyProject (previous.project, Source::exportedEarlier);
    const auto refreshed = projectState.refreshRevision();

    return applied.wasOk() && refreshed.wasOk()
           && projectState.getLive().contentRevision == previous.contentRevision;
}

McpApplyEngine::Outcome McpApplyEngine::applyCandidate (const McpProjectSnapshot& candidate,
                                                         const McpProjectSnapshot& previous)
{
    return applyAndVerify (candidate, Source::outside, previous);
}

McpApplyEngine::Outcome McpApplyEngine::applyAndVerify (const McpProjectSnapshot& candidate, Source source,
                                                         const McpProjectSnapshot& previous)
{
    const auto applied = applyProject (candidate.project, source);
    // Refreshed before the result is looked at, because a failed apply may still have changed the
    // project, and the branch below needs the live revision to tell.
    const auto refreshed = projectState.refreshRevision();

    if (applied.failed())
    {
        // A product that refused without changing anything still exports the previous revision, so
        // no second apply is needed.
        const bool alreadyBack = refreshed.wasOk()
                                 && projectState.getLive().contentRevision == previous.contentRevision;

        if (alreadyBack || restorePrevious (previous))
            return failure ("APPLY_FAILED", applied.getErrorMessage().isNotEmpty() ? applied.getErrorMessage()
                                                                                    : juce::String ("Could not apply project"));

        return failure ("ROLLBACK_FAILED", "Apply failed and the previous project could not be restored: "
                                               + (applied.getErrorMessage().isNotEmpty() ? applied.getErrorMessage()
                                                                                         : juce::String ("Unknown apply error")));
    }

    if (refreshed.failed())
    {
        if (restorePrevious (previous))
            return failure ("EXPORT_FAILED", refreshed.getErrorMessage());

        return failure ("ROLLBACK_FAILED", "Project applied, but its state could not be verified or restored");
    }

    // The product may report success and yet hold something else, such as a value it clamped, so
    // only equal content revisions count as applied.
    if (projectState.getLive().contentRevision != candidate.contentRevision)
    {
        if (restorePrevious (previous))
            return failure ("APPLY_MISMATCH", "Applied project differs from the validated candidate");

        return failure ("ROLLBACK_FAILED", "Applied project differed from the candidate and rollback failed");
    }

    Outcome outcome;
    outcome.ok = true;
    outcome.applied = projectState.getLive();
    return outcome;
}

McpApplyEngine::Outcome McpApplyEngine::restoreSnapshot (const juce::var& project)
{
    McpProjectSnapshot candidate;
    juce::String code;
    const auto prepared = projectState.prepareCandidate (project, projectState.getVolatileKeys(), candidate, code);

    // The code is picked by the wording of the message: one that contains "4 MB" becomes
    // MESSAGE_TOO_LARGE, whatever code was written. McpBridgeEngine::dispatch tests for the same
    // words, so a change to that text changes the protocol's answers.
    if (prepared.failed())
        return failure (prepared.getErrorMessage().contains ("4 MB") ? juce::String ("MESSAGE_TOO_LARGE") : code,
                        prepared.getErrorMessage());

    // Held as a separate snapshot, because the refresh inside applyAndVerify moves the live one on
    // and a rollback needs the state from before.
    const auto previous = projectState.getLive();
    return applyAndVerify (candidate, Source::exportedEarlier, previous);
}

} // namespace ostrel
