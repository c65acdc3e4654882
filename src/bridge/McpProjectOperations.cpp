/*
 * Answers three bridge requests: check a candidate project, replace the live project with one, and
 * take back the newest recorded change. The two writing handlers share a pattern: refuse while a
 * transaction is active, on a used changeId, on a revision mismatch or when writing is not
 * possible, then apply. Bookkeeping comes only after the apply succeeded, so a refusal leaves the
 * undo stack untouched and does not record the changeId. The undo stack, ledgers and live snapshot
 * belong to the shared context, so one handler sees what the other left there.
 */
#include "bridge/McpProjectOperations.h"
#include "bridge/McpInstanceDescription.h"

namespace ostrel
{

namespace
{
    // The size failure is recognised by the text "4 MB" in its message, so the limit messages in
    // McpProjectState must keep those words. "Project exceeds the 4 MB limit" gives
    // MESSAGE_TOO_LARGE even though prepareCandidate reported INVALID_PROJECT; other messages keep
    // the code passed in.
    juce::String candidateErrorCode (const juce::Result& result, const juce::String& code)
    {
        return result.getErrorMessage().contains ("4 MB") ? juce::String ("MESSAGE_TOO_LARGE") : code;
    }

    // A missing callback counts as a failed validation, so without one neither handler accepts a
    // candidate.
    juce::Result validate (const McpBridgeConfig& config, const juce::var& project)
    {
        return config.validateJson ? config.validateJson (project)
                                   : juce::Result::fail ("Missing MCP validateJson callback");
    }
}

McpProjectOperations::McpProjectOperations (const McpOperationContext& contextToUse, const McpTransactions& transactionsToUse)
    : context (contextToUse), transactions (transactionsToUse)
{
}

juce::var McpProjectOperations::handleValidateJson (const McpBridgeRequest& request) const
{
    McpProjectSnapshot snapshot;
    // Snapshots the project as sent. Unlike handleSetJson, this takes no volatile keys from the
    // live project and does not run normalizeJson.
    const auto made = context.projectState.makeSnapshot (request.project, snapshot);

    if (made.failed())
        return context.responses.makeErrorResponse (request, candidateErrorCode (made, "INVALID_PROJECT"), made.getErrorMessage());

    const auto validated = validate (context.config, snapshot.project);

    if (validated.failed())
        return context.responses.makeErrorResponse (request, "VALIDATION_FAILED", validated.getErrorMessage());

    return context.responses.makeSuccess (request, false, {}, snapshot.project);
}

juce::var McpProjectOperations::handleSetJson (const McpBridgeRequest& request)
{
    const auto& responses = context.responses;

    if (transactions.isActive())
        return responses.makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (context.ledgers.usedChangeIds.contains (request.changeId))
        return responses.makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");

    // Compares with the stored live snapshot. Nothing is re-exported at this point, so the
    // revision is as recent as the last refresh.
    if (request.expectedRevision != context.projectState.getLive().revision)
        return responses.makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    juce::String reason;

    if (! context.applyEngine.checkWritable (reason))
        return responses.makeErrorResponse (request, readOnlyErrorCode (reason), reason);

    McpProjectSnapshot candidate;
    juce::String code;
    // Volatile keys that merely repeat a value the live project has already shown are filled from
    // the live project, so sending back an older export does not reset them. A value missing from
    // the history is kept as the caller's own.
    const auto prepared = context.projectState.prepareCandidate (request.project,
                                                                 context.projectState.staleVolatileKeys (request.project),
                                                                 candidate, code);

    if (prepared.failed())
        return responses.makeErrorResponse (request, candidateErrorCode (prepared, code), prepared.getErrorMessage());

    const auto validated = validate (context.config, candidate.project);

    if (validated.failed())
        return responses.makeErrorResponse (request, "VALIDATION_FAILED", validated.getErrorMessage());

    // Has to be a copy: getLive returns a reference to the member that a refresh overwrites, and
    // the undo entry below needs the state from before the apply.
    const auto previous = context.projectState.getLive();

    // The text includes the volatile keys, so equal text means there is nothing at all to apply.
    // The changeId is still used up, but no undo entry or notification follows.
    if (candidate.json == previous.json)
    {
        context.ledgers.usedChangeIds.remember (request.changeId);
        return responses.makeSuccess (request, false, request.changeId, previous.project);
    }

    const auto outcome = context.applyEngine.applyCandidate (candidate, previous);

    if (! outcome.ok)
        return responses.makeErrorResponse (request, outcome.errorCode, outcome.errorMessage);

    // Compares content hashes, not texts, so an apply that left the content as it was adds no undo
    // step.
    if (outcome.applied.contentRevision != previous.contentRevision)
        context.undoStack.push ({ previous, outcome.applied.contentRevision, {} });

    context.ledgers.usedChangeIds.remember (request.changeId);
    context.notifyProjectChanged (request.changeId);
    context.republishPresence();
    return responses.makeSuccess (request, true, request.changeId, outcome.applied.project);
}

juce::var McpProjectOperations::handleUndo (const McpBridgeRequest& request)
{
    const auto& responses = context.responses;

    if (transactions.isActive())
        return responses.makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (context.ledgers.usedChangeIds.contains (request.changeId))
        return responses.makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");

    juce::String reason;

    if (! context.applyEngine.checkWritable (reason))
        return responses.makeErrorResponse (request, readOnlyErrorCode (reason), reason);

    // Must come before the newest() calls below, which need an entry to exist.
    if (context.undoStack.isEmpty())
        return responses.makeErrorResponse (request, "NO_UNDO", "No MCP change is available to undo");

    const auto& live = context.projectState.getLive();

    // Undo is allowed only while the content is still what the recorded change produced. If that
    // change led from hash A to B, undo works at B and is refused once the content is C.
    if (live.contentRevision != context.undoStack.newest().afterContentRevision)
        return responses.makeErrorResponse (request, "UNDO_CONFLICT", "Project changed after the MCP update");

    if (request.expectedRevision != live.revision)
        return responses.makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    // The entry stays on the stack during the restore, so after a failure the same undo can be
    // requested again.
    const auto before = context.undoStack.newest().before.project;
    const auto outcome = context.applyEngine.restoreSnapshot (before);

    if (! outcome.ok)
        return responses.makeErrorResponse (request, outcome.errorCode, outcome.errorMessage);

    // Undoing pushes no entry of its own, so there is no redo; the next undo is checked against
    // the entry underneath.
    context.undoStack.removeNewest();
    context.ledgers.usedChangeIds.remember (request.changeId);
    context.notifyProjectChanged (request.changeId);
    context.republishPresence();
    return responses.makeSuccess (request, true, request.changeId, outcome.applied.project);
}

} // namespace ostrel
