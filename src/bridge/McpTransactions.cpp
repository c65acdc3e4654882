/*
 * Moves one project change at a time through prepare, commit and finalize, and takes it back on
 * request or when its lease runs out. The change lives in `active` until it is finalized, rolled
 * back or closed by recovery; finalized ones wait in `finalized` so that replays can still be
 * answered. The handlers look there first, then in the ledgers of used ids, and only then at
 * `active`. Conflict checks compare content revisions of the live project with the snapshots held
 * by the transaction, so a change made by others is not overwritten.
 */
#include "bridge/McpTransactions.h"
#include "bridge/McpInstanceDescription.h"

#include <limits>

namespace ostrel
{

McpTransactions::McpTransactions (const McpOperationContext& contextToUse)
    : context (contextToUse)
{
}

juce::var McpTransactions::error (const McpBridgeRequest& request, const char* code, const char* message) const
{
    return context.responses.makeErrorResponse (request, code, message);
}

// The error code is derived from the reason, so callers pass on just the text that checkWritable
// gave them.
juce::var McpTransactions::readOnlyError (const McpBridgeRequest& request, const juce::String& reason) const
{
    return context.responses.makeErrorResponse (request, readOnlyErrorCode (reason), reason);
}

// The returned pointer refers into `finalized` and must not be used after an entry is erased, for
// example by removeFinalized or expireFinalizedTransactions.
const McpFinalizedTransaction* McpTransactions::findFinalizedTransaction (const juce::String& transactionId) const
{
    for (const auto& entry : finalized)
        if (entry.transactionId == transactionId)
            return &entry;

    return nullptr;
}

// Stopping at the first match is enough, because handlePrepareSet refuses an id that is still in
// `finalized`. An unknown id is ignored.
void McpTransactions::removeFinalized (const juce::String& transactionId)
{
    for (auto it = finalized.begin(); it != finalized.end(); ++it)
    {
        if (it->transactionId == transactionId)
        {
            finalized.erase (it);
            return;
        }
    }
}

// Writes the id to both ledgers: the completed one blocks its reuse, the rolled-back one lets a
// repeated rollback succeed. References to the active transaction are dangling afterwards.
void McpTransactions::endAsRolledBack (const juce::String& transactionId)
{
    context.ledgers.completedTransactions.remember (transactionId);
    context.ledgers.rolledBackTransactions.remember (transactionId);
    active.reset();
}

// Needs an active transaction whose lease has run out. With a lease that ended at 100000, a
// failure at 105000 schedules the next attempt for 106000, while a failure at 110000 or later
// closes the transaction.
void McpTransactions::retryOrGiveUpRecovery (juce::int64 nowMs, const juce::String& sentence)
{
    auto& transaction = *active;

    if (nowMs < transaction.leaseUntilMs + recoveryGiveUpMs)
    {
        transaction.nextRecoveryAttemptMs = nowMs + recoveryRetryMs;
        return;
    }

    // A restore that keeps failing would hold the transaction, and with it every set_json and
    // prepare_set, for good. The project from before it stays the newest undo step, as after
    // a finalize, so it is not lost: "undo" tries it again.
    lastRecoveryTransactionId = transaction.transactionId;
    // Replaces the plain error that recoverExpiredTransaction may have stored just before this
    // call.
    lastRecoveryError = "Automatic rollback failed; the transaction was closed without it: " + sentence;
    // Has to come before the reset, since `transaction` refers to the content of `active`. The id
    // then goes to the completed ledger only, so a later rollback request is refused as a
    // duplicate and not reported as done.
    pushUndoStep (transaction);
    context.ledgers.completedTransactions.remember (transaction.transactionId);
    active.reset();
}

void McpTransactions::pushUndoStep (const McpTransaction& transaction)
{
    // A commit that left the content as it was adds no step, so undo never lands on an empty
    // change. The id is stored so that handleRollback can remove the step again.
    if (transaction.current.contentRevision != transaction.committed.contentRevision)
        context.undoStack.push ({ transaction.current, transaction.committed.contentRevision, transaction.transactionId });
}

// Checks and stores a candidate without touching the live project. State changes only after the
// last check has passed, so a refused request can be sent again with the same transactionId and
// changeId.
juce::var McpTransactions::handlePrepareSet (const McpBridgeRequest& request, juce::int64 nowMs)
{
    // This also refuses a repeated prepare_set for the transaction that is already active.
    if (active)
        return error (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    // Both places are needed: a finalized id enters the completed ledger only when its entry
    // expires or is rolled back.
    if (findFinalizedTransaction (request.transactionId) != nullptr
        || context.ledgers.completedTransactions.contains (request.transactionId))
        return error (request, "DUPLICATE_TRANSACTION", "transactionId has already been used");

    if (context.ledgers.usedChangeIds.contains (request.changeId))
        return error (request, "DUPLICATE_CHANGE", "changeId has already been used");

    const auto& live = context.projectState.getLive();

    if (request.expectedRevision != live.revision)
        return error (request, "REVISION_CONFLICT", "Project revision has changed");

    juce::String reason;

    if (! context.applyEngine.checkWritable (reason))
        return readOnlyError (request, reason);

    // The keys are kept in the transaction as well, because handleCommit prepares the project
    // again and must use the same set.
    const auto staleKeys = context.projectState.staleVolatileKeys (request.project);
    McpProjectSnapshot candidate;
    juce::String code;
    const auto prepared = context.projectState.prepareCandidate (request.project, staleKeys, candidate, code);

    // Size failures are recognised by the text "4 MB" in the message, so rewording that message
    // would change the error code sent to the client.
    if (prepared.failed())
        return context.responses.makeErrorResponse (request,
                                                    prepared.getErrorMessage().contains ("4 MB") ? juce::String ("MESSAGE_TOO_LARGE") : code,
                                                    prepared.getErrorMessage());

    // Without a callback the request fails, so a project is never stored unvalidated.
    const auto validated = context.config.validateJson ? context.config.validateJson (candidate.project)
                                                       : juce::Result::fail ("Missing MCP validateJson callback");

    if (validated.failed())
        return context.responses.makeErrorResponse (request, "VALIDATION_FAILED", validated.getErrorMessage());

    McpTransaction transaction;
    transaction.transactionId = request.transactionId;
    transaction.changeId = request.changeId;
    // The copy of the live project serves three later uses: the conflict check in handleCommit,
    // the undo step and the restore on rollback.
    transaction.current = live;
    transaction.next = candidate;
    transaction.next.revision = live.revision;

    // Only changed content gets a new number: from live revision 41 a real change is announced as
    // 42, an identical project stays at 41. At the largest int64 the number stays put, as adding
    // one would overflow.
    if (candidate.contentRevision != live.contentRevision && live.revision < std::numeric_limits<juce::int64>::max())
        transaction.next.revision = live.revision + 1;

    transaction.leaseUntilMs = nowMs + leaseMs;
    transaction.phase = McpTransaction::Phase::prepared;
    transaction.staleKeys = staleKeys;
    // Zero lets the first recovery attempt run as soon as the lease has ended.
    transaction.nextRecoveryAttemptMs = 0;
    active = std::move (transaction);

    // From here on the changeId is used up, even if the transaction is later rolled back or
    // expires.
    context.ledgers.usedChangeIds.remember (request.changeId);
    return context.responses.makeSuccess (request, false, request.changeId, live.project);
}

// Applies the prepared candidate once. A repeated commit is answered from the finalized entry or
// from the committed snapshot, without applying anything again.
juce::var McpTransactions::handleCommit (const McpBridgeRequest& request, juce::int64 nowMs)
{
    if (const auto* entry = findFinalizedTransaction (request.transactionId))
    {
        // The changeId is optional here, but one that is given has to match.
        if (request.changeId.isNotEmpty() && request.changeId != entry->changeId)
            return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

        // Whether the project changed is worked out again from the two snapshots, which gives a
        // replay the same flag as the first answer.
        return context.responses.makeSuccess (request, entry->before.contentRevision != entry->after.contentRevision,
                                              entry->changeId, entry->after.project);
    }

    if (context.ledgers.completedTransactions.contains (request.transactionId))
        return error (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! active)
        return error (request, "TRANSACTION_NOT_FOUND", "Transaction is not prepared");

    auto& transaction = *active;

    if (transaction.transactionId != request.transactionId)
        return error (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (request.changeId.isNotEmpty() && request.changeId != transaction.changeId)
        return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    // Stands before the lease check, so a client that missed the first answer still gets it after
    // the lease has ended, as long as recovery has not closed the transaction.
    if (transaction.phase == McpTransaction::Phase::committed)
        return context.responses.makeSuccess (request, transaction.current.contentRevision != transaction.committed.contentRevision,
                                              transaction.changeId, transaction.committed.project);

    // The lease is over at exactly leaseUntilMs, the same limit recoverExpiredTransaction uses.
    // The transaction is left in place here for the timer to clear.
    if (nowMs >= transaction.leaseUntilMs)
        return error (request, "TRANSACTION_EXPIRED", "Transaction has expired");

    const auto& live = context.projectState.getLive();

    // Stricter than the later steps: the revision number has to match too, not just the content.
    if (live.contentRevision != transaction.current.contentRevision || live.revision != transaction.current.revision)
        return error (request, "TRANSACTION_CONFLICT", "Project changed after prepare_set");

    juce::String reason;

    if (! context.applyEngine.checkWritable (reason))
        return readOnlyError (request, reason);

    McpProjectSnapshot candidate;
    juce::String code;
    // Prepares the stored project once more with the keys recorded at prepare_set, and applies
    // that result instead of `transaction.next`. validateJson is not called again.
    const auto prepared = context.projectState.prepareCandidate (transaction.next.project, transaction.staleKeys, candidate, code);

    if (prepared.failed())
        return context.responses.makeErrorResponse (request,
                                                    prepared.getErrorMessage().contains ("4 MB") ? juce::String ("MESSAGE_TOO_LARGE") : code,
                                                    prepared.getErrorMessage());

    // Identical text means there is nothing to apply or announce. Storing the live project as
    // committed makes both content revisions equal, which later tells finalize and rollback that
    // no undo step or restore is needed.
    if (candidate.json == live.json)
    {
        transaction.committed = live;
        transaction.phase = McpTransaction::Phase::committed;
        transaction.leaseUntilMs = nowMs + leaseMs;
        return context.responses.makeSuccess (request, false, transaction.changeId, live.project);
    }

    // `live` is a reference into projectState, so the state before the change is copied before
    // applying.
    const auto previous = live;
    const auto outcome = context.applyEngine.applyCandidate (candidate, previous);

    // The phase is still prepared at this point, so the client can commit again or roll back until
    // the lease ends.
    if (! outcome.ok)
        return context.responses.makeErrorResponse (request, outcome.errorCode, outcome.errorMessage);

    // Keeps what was really applied, not the candidate, because finalize, rollback and recovery
    // compare the live project with this snapshot.
    transaction.committed = outcome.applied;
    transaction.phase = McpTransaction::Phase::committed;
    // The commit starts a fresh lease: committing at 10000 leaves until 40000 to finalize.
    transaction.leaseUntilMs = nowMs + leaseMs;

    const auto changeId = transaction.changeId;
    context.notifyProjectChanged (changeId);
    context.republishPresence();
    return context.responses.makeSuccess (request, true, changeId, outcome.applied.project);
}

// Leaves the project alone and only does the bookkeeping: the change becomes an undo step and
// moves from `active` to `finalized`, which frees the slot for the next prepare_set.
juce::var McpTransactions::handleFinalize (const McpBridgeRequest& request, juce::int64 nowMs)
{
    if (const auto* entry = findFinalizedTransaction (request.transactionId))
    {
        if (request.changeId.isNotEmpty() && request.changeId != entry->changeId)
            return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

        return context.responses.makeSuccess (request, false, entry->changeId, entry->after.project);
    }

    if (context.ledgers.completedTransactions.contains (request.transactionId))
        return error (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! active)
        return error (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");

    auto& transaction = *active;

    if (transaction.transactionId != request.transactionId)
        return error (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (request.changeId.isNotEmpty() && request.changeId != transaction.changeId)
        return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    if (transaction.phase == McpTransaction::Phase::prepared)
        return error (request, "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first");

    if (nowMs >= transaction.leaseUntilMs)
        return error (request, "TRANSACTION_EXPIRED", "Transaction has expired");

    // Compares content only, so a new revision number with the same content does not block the
    // finalize.
    if (context.projectState.getLive().contentRevision != transaction.committed.contentRevision)
        return error (request, "TRANSACTION_CONFLICT", "Project changed after commit");

    pushUndoStep (transaction);

    McpFinalizedTransaction entry;
    entry.transactionId = transaction.transactionId;
    entry.changeId = transaction.changeId;
    entry.before = transaction.current;
    entry.after = transaction.committed;
    // Gives replays and a late rollback a full lease from now: a lease until 40000 finalized at
    // 25000 expires at 55000. The maximum keeps the entry from ending before the lease already
    // granted.
    entry.expiresAtMs = juce::jmax (transaction.leaseUntilMs, nowMs + leaseMs);

    // Copied because the reset below destroys the transaction while the answer still needs the id.
    const auto changeId = transaction.changeId;
    finalized.push_back (std::move (entry));
    active.reset();

    return context.responses.makeSuccess (request, false, changeId, context.projectState.getLive().project);
}

// Handles finalized, committed and merely prepared transactions. It takes no time and checks no
// lease, so a client can still roll back after the lease has ended, until the timer closes the
// transaction.
juce::var McpTransactions::handleRollback (const McpBridgeRequest& request)
{
    const auto& transactionId = request.transactionId;

    if (const auto* entry = findFinalizedTransaction (transactionId))
    {
        if (request.changeId.isNotEmpty() && request.changeId != entry->changeId)
            return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

        if (context.projectState.getLive().contentRevision != entry->after.contentRevision)
            return error (request, "ROLLBACK_CONFLICT", "Project changed after finalize");

        // Copied because removeFinalized destroys the entry before the answer is built.
        const auto changeId = entry->changeId;

        if (entry->before.contentRevision != entry->after.contentRevision)
        {
            // The restore comes before all bookkeeping. If it fails, the entry, its undo step and
            // the ledgers are unchanged and the rollback can be requested again.
            const auto outcome = context.applyEngine.restoreSnapshot (entry->before.project);

            if (! outcome.ok)
                return context.responses.makeErrorResponse (request, outcome.errorCode, outcome.errorMessage);

            context.notifyProjectChanged (changeId);
            // The change is already taken back, so its undo step must go as well.
            context.undoStack.removeTransaction (transactionId);
            removeFinalized (transactionId);
            context.ledgers.completedTransactions.remember (transactionId);
            context.ledgers.rolledBackTransactions.remember (transactionId);
            context.republishPresence();
            return context.responses.makeSuccess (request, true, changeId, outcome.applied.project);
        }

        removeFinalized (transactionId);
        context.ledgers.completedTransactions.remember (transactionId);
        context.ledgers.rolledBackTransactions.remember (transactionId);
        return context.responses.makeSuccess (request, false, changeId, context.projectState.getLive().project);
    }

    // Has to precede the completed check: rolled-back ids are in both ledgers, and the other order
    // would answer a repeated rollback with DUPLICATE_TRANSACTION.
    if (context.ledgers.rolledBackTransactions.contains (transactionId))
        return context.responses.makeSuccess (request, false, request.changeId, context.projectState.getLive().project);

    // Reached by ids that ended without a rollback, such as an expired finalized entry or a
    // recovery that was skipped or given up.
    if (context.ledgers.completedTransactions.contains (transactionId))
        return error (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");

    if (! active)
        return error (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");

    auto& transaction = *active;

    if (transaction.transactionId != transactionId)
        return error (request, "TRANSACTION_BUSY", "Another MCP transaction is active");

    if (request.changeId.isNotEmpty() && request.changeId != transaction.changeId)
        return error (request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");

    const auto changeId = transaction.changeId;

    if (transaction.phase == McpTransaction::Phase::committed)
    {
        // Restoring over content that differs from the commit would lose somebody else's change.
        if (context.projectState.getLive().contentRevision != transaction.committed.contentRevision)
            return error (request, "ROLLBACK_CONFLICT", "Project changed after commit");

        if (transaction.current.contentRevision == transaction.committed.contentRevision)
        {
            endAsRolledBack (transactionId);
            return context.responses.makeSuccess (request, false, changeId, context.projectState.getLive().project);
        }

        const auto outcome = context.applyEngine.restoreSnapshot (transaction.current.project);

        if (! outcome.ok)
            return context.responses.makeErrorResponse (request, outcome.errorCode, outcome.errorMessage);

        context.notifyProjectChanged (changeId);
        endAsRolledBack (transactionId);
        context.republishPresence();
        return context.responses.makeSuccess (request, true, changeId, outcome.applied.project);
    }

    // A prepared transaction never reached the project, so forgetting it is enough.
    endAsRolledBack (transactionId);
    return context.responses.makeSuccess (request, false, changeId, context.projectState.getLive().project);
}

// With no active transaction the texts are empty, the numbers zero and `nextJson` void, while the
// live project is reported regardless. Both projects are cloned, so the payload shares no objects
// with the bridge's state.
juce::var McpTransactions::statusPayload() const
{
    const auto& live = context.projectState.getLive();
    auto status = std::make_unique<juce::DynamicObject>();

    status->setProperty ("phase", ! active ? "IDLE" : active->phase == McpTransaction::Phase::prepared ? "PREPARED" : "COMMITTED");
    status->setProperty ("transactionId", active ? active->transactionId : juce::String());
    status->setProperty ("changeId", active ? active->changeId : juce::String());
    status->setProperty ("leaseUntilMs", active ? active->leaseUntilMs : (juce::int64) 0);
    status->setProperty ("currentRevision", live.revision);
    status->setProperty ("currentContentRevision", live.contentRevision);
    status->setProperty ("currentJson", live.project.clone());
    status->setProperty ("nextRevision", active ? active->next.revision : (juce::int64) 0);
    status->setProperty ("nextContentRevision", active ? active->next.contentRevision : juce::String());
    status->setProperty ("nextJson", active ? active->next.project.clone() : juce::var());
    status->setProperty ("lastRecoveryTransactionId", lastRecoveryTransactionId);
    status->setProperty ("lastRecoveryError", lastRecoveryError);
    // The var takes over the reference-counted object, so the unique_ptr has to let go of it.
    return juce::var (status.release());
}

juce::var McpTransactions::handleGetTransactionStatus (const McpBridgeRequest& request) const
{
    return context.responses.makeResponse (request, true, false, {}, {}, {}, {}, statusPayload());
}

// After expiry the id is known only as completed, so a replayed commit, finalize or rollback is
// refused as a duplicate. The undo step stays.
void McpTransactions::expireFinalizedTransactions (juce::int64 nowMs)
{
    for (auto it = finalized.begin(); it != finalized.end();)
    {
        if (it->expiresAtMs <= nowMs)
        {
            // Must run before the erase, which destroys the id it reads.
            context.ledgers.completedTransactions.remember (it->transactionId);
            it = finalized.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

// Does nothing until the lease is over. A prepared transaction is simply dropped; a committed one
// is restored if the live project still holds its content. Each call makes at most one attempt.
void McpTransactions::recoverExpiredTransaction (juce::int64 nowMs)
{
    if (! active || nowMs < active->leaseUntilMs)
        return;

    auto& transaction = *active;
    const auto transactionId = transaction.transactionId;

    if (transaction.phase == McpTransaction::Phase::prepared)
    {
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError.clear();
        endAsRolledBack (transactionId);
        return;
    }

    // Spaces out the attempts after a failure, however often the timer fires.
    if (nowMs < transaction.nextRecoveryAttemptMs)
        return;

    // The check below relies on the live revision, so if the refresh fails the restore is put off.
    const auto refreshed = context.projectState.refreshRevision();

    if (refreshed.failed())
    {
        if (context.setLastError)
            context.setLastError (refreshed.getErrorMessage());

        retryOrGiveUpRecovery (nowMs, refreshed.getErrorMessage());
        return;
    }

    // The project has moved on since the commit, and restoring would discard that work. The id is
    // recorded as completed but not as rolled back.
    if (context.projectState.getLive().contentRevision != transaction.committed.contentRevision)
    {
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = "Committed project changed independently; automatic rollback was skipped";
        context.ledgers.completedTransactions.remember (transactionId);
        active.reset();
        return;
    }

    if (transaction.current.contentRevision == transaction.committed.contentRevision)
    {
        lastRecoveryTransactionId = transactionId;
        lastRecoveryError.clear();
        endAsRolledBack (transactionId);
        return;
    }

    const auto outcome = context.applyEngine.restoreSnapshot (transaction.current.project);

    if (! outcome.ok)
    {
        if (context.setLastError)
            context.setLastError ("Automatic MCP rollback failed: " + outcome.errorMessage);

        lastRecoveryTransactionId = transactionId;
        lastRecoveryError = outcome.errorMessage;
        // Comes last because giving up overwrites the error stored above with a longer one and
        // resets `active`.
        retryOrGiveUpRecovery (nowMs, outcome.errorMessage);
        return;
    }

    const auto changeId = transaction.changeId;
    context.notifyProjectChanged (changeId);
    lastRecoveryTransactionId = transactionId;
    lastRecoveryError.clear();
    endAsRolledBack (transactionId);
    // Runs after `active` is cleared, so isActive is already false by then.
    context.republishPresence();
}

} // namespace ostrel
