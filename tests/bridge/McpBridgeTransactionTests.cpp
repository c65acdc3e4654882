/*
 * Follows a change made in steps: prepare_set stores a candidate without touching the product,
 * commit applies it, finalize closes the transaction, and rollback or abort_transaction takes it
 * back. One transaction can be active at a time, and while it is, set_json and undo are refused.
 * Each stage runs under a lease of 30000 ms; once that ends, the bridge's timer clears up by
 * itself, so the tests steer the harness clock with care. Used ids are remembered after a
 * transaction ends, so a repeated step is answered again or refused but never applied twice.
 */
#include "bridge/BridgeHarness.h"

namespace ostrel::testing
{

namespace
{
    juce::String phaseOf (BridgeHarness& h)
    {
        return h.status()["phase"].toString();
    }
}

TEST (McpBridgeTransactions, PrepareCommitFinalize)
{
    BridgeHarness h;
    const auto prepared = h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1");

    expectOk (prepared);
    EXPECT_FALSE ((bool) prepared["contentChanged"]);
    EXPECT_EQ (prepared["changeId"].toString(), "c1");
    // Until commit, the answer shows the live project with its 1 step and not the candidate with
    // 4.
    EXPECT_EQ ((int) prepared["project"]["steps"], 1);
    EXPECT_EQ (h.product.applyCount, 0);

    auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "PREPARED");
    EXPECT_EQ (status["transactionId"].toString(), "t1");
    EXPECT_EQ (status["changeId"].toString(), "c1");
    EXPECT_EQ ((juce::int64) status["leaseUntilMs"], h.nowMs + 30000);
    EXPECT_EQ ((juce::int64) status["currentRevision"], 1);
    // The revision that commit will produce, announced in advance.
    EXPECT_EQ ((juce::int64) status["nextRevision"], 2);
    EXPECT_EQ ((int) status["nextJson"]["steps"], 4);
    EXPECT_EQ ((int) status["currentJson"]["steps"], 1);

    // Nothing else may change the project meanwhile.
    expectError (h.setJson (FakeBridgeProduct::makeProject (5)), "TRANSACTION_BUSY", "Another MCP transaction is active");
    expectError (h.undo(), "TRANSACTION_BUSY", "Another MCP transaction is active");
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (5), "t2", "c2"), "TRANSACTION_BUSY", "Another MCP transaction is active");
    // Another transaction's id gives TRANSACTION_BUSY; the right one with a wrong change id gives
    // CHANGE_ID_MISMATCH.
    expectError (h.transactionStep ("commit", "t2"), "TRANSACTION_BUSY", "Another MCP transaction is active");
    expectError (h.transactionStep ("commit", "t1", "other"), "CHANGE_ID_MISMATCH", "changeId does not match the transaction");
    expectError (h.transactionStep ("finalize", "t1"), "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first");

    // Moves the clock without running the timer, so that the lease after commit can be told from
    // the one after prepare.
    h.nowMs += 10000;
    const auto committed = h.transactionStep ("commit", "t1");
    expectOk (committed);
    EXPECT_TRUE ((bool) committed["contentChanged"]);
    EXPECT_EQ (committed["changeId"].toString(), "c1");
    EXPECT_EQ ((int) h.product.project["steps"], 4);
    EXPECT_EQ (h.product.changedIds, juce::StringArray { "c1" });
    EXPECT_EQ (h.product.applyCount, 1);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (h.get().getFolders().getPresenceFile())["revision"], 2);
    // Commit starts a new lease: prepared at T and committed at T + 10000, it ends at T + 40000
    // and not at T + 30000.
    EXPECT_EQ ((juce::int64) h.status()["leaseUntilMs"], h.nowMs + 30000);

    // A second commit replays the first without applying again.
    const auto again = h.transactionStep ("commit", "t1", "c1");
    expectOk (again);
    EXPECT_TRUE ((bool) again["contentChanged"]);
    EXPECT_EQ (mcpJsonText (again["project"]), mcpJsonText (committed["project"]));
    EXPECT_EQ (h.product.applyCount, 1);

    const auto finalized = h.transactionStep ("finalize", "t1");
    expectOk (finalized);
    // The project was changed by commit; finalize only closes the transaction, so it reports no
    // change.
    EXPECT_FALSE ((bool) finalized["contentChanged"]);
    EXPECT_EQ (phaseOf (h), "IDLE");
    EXPECT_EQ (h.engine().getUndoStack().size(), 1u);

    // Replays of a finalized transaction.
    expectOk (h.transactionStep ("finalize", "t1"));
    const auto commitReplay = h.transactionStep ("commit", "t1");
    expectOk (commitReplay);
    EXPECT_TRUE ((bool) commitReplay["contentChanged"]);
    // A replay is still compared with the recorded change id.
    expectError (h.transactionStep ("commit", "t1", "wrong"), "CHANGE_ID_MISMATCH", "changeId does not match the transaction");
    // The id stays used after finalize, even with a new project and a new change id.
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (6), "t1", "c9"), "DUPLICATE_TRANSACTION", "transactionId has already been used");

    // The finalized change is undone like a set_json.
    expectOk (h.undo());
    EXPECT_EQ ((int) h.product.project["steps"], 1);
}

TEST (McpBridgeTransactions, PrepareRefusals)
{
    BridgeHarness h;
    h.product.validator = [] (const juce::var& project)
    {
        return (int) project["steps"] > 16 ? juce::Result::fail ("$.steps: at most 16") : juce::Result::ok();
    };

    // Uses up an id for the next line and raises the revision to 2, which makes the expected
    // revision 1 further down out of date.
    expectOk (h.setJson (FakeBridgeProduct::makeProject (2), 0, "used"));
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (3), "t1", "used"), "DUPLICATE_CHANGE", "changeId has already been used");
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (17), "t1", "c1"), "VALIDATION_FAILED", "$.steps: at most 16");

    // Built by hand because the expected revision has to be a fixed, old one.
    auto stale = h.makeRequest ("prepare_set");
    stale.getDynamicObject()->setProperty ("project", FakeBridgeProduct::makeProject (3));
    stale.getDynamicObject()->setProperty ("expectedRevision", 1);
    stale.getDynamicObject()->setProperty ("transactionId", "t1");
    stale.getDynamicObject()->setProperty ("changeId", "c1");
    expectError (h.ask (stale), "REVISION_CONFLICT", "Project revision has changed");

    h.product.writable = false;
    h.product.readOnlyReason = "INSTANCE_LOCKED: rendering";
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (3), "t1", "c1"), "INSTANCE_LOCKED", "INSTANCE_LOCKED: rendering");
    EXPECT_EQ (phaseOf (h), "IDLE");
    // A refused prepare leaves its change id free, so the caller may correct the request and send
    // it again under the same id.
    EXPECT_FALSE (h.engine().getLedgers().usedChangeIds.contains ("c1"));
}

TEST (McpBridgeTransactions, StepsWithoutATransaction)
{
    BridgeHarness h;
    // Commit says "not prepared", the other steps say "not active", but the code is the same.
    expectError (h.transactionStep ("commit", "t1"), "TRANSACTION_NOT_FOUND", "Transaction is not prepared");
    expectError (h.transactionStep ("finalize", "t1"), "TRANSACTION_NOT_FOUND", "Transaction is not active");
    expectError (h.transactionStep ("rollback", "t1"), "TRANSACTION_NOT_FOUND", "Transaction is not active");
    expectError (h.transactionStep ("abort_transaction", "t1"), "TRANSACTION_NOT_FOUND", "Transaction is not active");

    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["transactionId"].toString(), "");
    // Without a transaction its fields are empty, 0 or void, while currentJson still shows the
    // live project.
    EXPECT_EQ ((juce::int64) status["leaseUntilMs"], 0);
    EXPECT_EQ ((juce::int64) status["nextRevision"], 0);
    EXPECT_TRUE (status["nextJson"].isVoid());
    EXPECT_EQ ((int) status["currentJson"]["steps"], 1);
    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
}

TEST (McpBridgeTransactions, CommitConflictsAndExpiry)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));

    h.product.project = FakeBridgeProduct::makeProject (9);   // the user edits
    // Commit compares the live project with the one seen at prepare, so that it does not overwrite
    // what the user did in between.
    expectError (h.transactionStep ("commit", "t1"), "TRANSACTION_CONFLICT", "Project changed after prepare_set");

    // Puts the project back, so that the lease alone can decide the rest of the test.
    h.product.project = FakeBridgeProduct::makeProject (1);
    h.nowMs += 30000;
    // The request is read before the timer's recovery runs again in this harness tick.
    auto commit = h.makeRequest ("commit");
    commit.getDynamicObject()->setProperty ("transactionId", "t1");
    // The request is placed in the folder while the clock is already past the lease. One timer
    // call then finds both, which shows the order: recovery first, requests after it.
    h.writeRequestText (commit["requestId"].toString() + ".json", mcpJsonText (commit));
    h.get().timerCallback();
    // The lease ran out: the timer rolled it back before reading the request.
    expectError (h.readResponse (commit["requestId"].toString()), "DUPLICATE_TRANSACTION", "transactionId has already completed");
}

TEST (McpBridgeTransactions, AbandonedPreparedTransactionIsRolledBackByTheTimer)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));

    // The last millisecond inside the lease. One more makes exactly 30000, and at that point the
    // lease has ended.
    h.advance (29999);
    EXPECT_EQ (phaseOf (h), "PREPARED");

    h.advance (1);
    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
    // Nothing had been applied yet, so dropping a prepared transaction needs no apply.
    EXPECT_EQ (h.product.applyCount, 0);

    expectError (h.transactionStep ("commit", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectError (h.transactionStep ("finalize", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    // The transaction was rolled back, so asking for a rollback again succeeds as a replay, while
    // commit and finalize can no longer be granted.
    expectOk (h.transactionStep ("rollback", "t1"));
    expectError (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c2"), "DUPLICATE_TRANSACTION", "transactionId has already been used");
}

TEST (McpBridgeTransactions, AbandonedCommittedTransactionIsRestored)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));
    EXPECT_EQ ((int) h.product.project["steps"], 4);
    const auto presenceFile = h.get().getFolders().getPresenceFile();

    h.advance (30000);
    EXPECT_EQ ((int) h.product.project["steps"], 1);
    // The product is told twice under the same id: once for the commit, once for the restore.
    EXPECT_EQ (h.product.changedIds, (juce::StringArray { "c1", "c1" }));
    // 1 at the start, 2 after commit, 3 after the restore: going back counts as a new revision.
    EXPECT_EQ ((juce::int64) juce::JSON::parse (presenceFile)["revision"], 3);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (presenceFile)["updatedAtMs"], h.nowMs);

    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    expectOk (h.transactionStep ("rollback", "t1"));
}

TEST (McpBridgeTransactions, AbandonedCommitOfAnEditedProjectIsOnlyCompleted)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));

    h.product.project = FakeBridgeProduct::makeProject (9);   // the user edits
    h.advance (30000);

    // The user's edit wins over the automatic restore: putting the old project back would lose it.
    EXPECT_EQ ((int) h.product.project["steps"], 9);
    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "Committed project changed independently; automatic rollback was skipped");
    // This transaction ended as completed and not as rolled back, so a rollback is refused here,
    // where it succeeds after a real restore.
    expectError (h.transactionStep ("rollback", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
}

TEST (McpBridgeTransactions, FailedAutomaticRestoreIsRetriedEverySecond)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));

    // Set after commit, so the one refusal falls on the automatic restore.
    h.product.failingApplies = 1;
    h.advance (30000);

    auto status = h.status();
    // The transaction stays open after the failure; otherwise there would be nothing left to
    // retry.
    EXPECT_EQ (status["phase"].toString(), "COMMITTED");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "The fake product refused the project");
    EXPECT_EQ (h.get().getLastError(), "");   // a later successful write cleared it
    const auto appliesAfterFailure = h.product.applyCount;

    // Half the waiting time: the timer runs, but must not try again yet.
    h.advance (500);
    EXPECT_EQ (h.product.applyCount, appliesAfterFailure);

    // Now 1000 ms have passed since the failed attempt, so the restore is tried again and works,
    // which also clears the recorded error.
    h.advance (500);
    EXPECT_EQ ((int) h.product.project["steps"], 1);
    status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
}

TEST (McpBridgeTransactions, AutomaticRestoreThatKeepsFailingIsGivenUp)
{
    // Retried every second while the give-up time lasts, then closed as completed (not
    // rolled back), so that the assistant can change the project again. The project from
    // before it is kept as the newest undo step.
    struct Case { const char* name; bool exportFails; const char* sentence; };
    const Case cases[] = {
        { "the product refuses the earlier project", false, "The fake product refused the project" },
        { "the project cannot be read", true, "exportJson must return a JSON object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        // 1000 refusals are far more than the retries can use up, so the product never recovers by
        // itself during the loop.
        h.product.failingApplies = c.exportFails ? 0 : 1000;
        h.product.exportNonObject = c.exportFails;

        h.advance (McpTransactions::leaseMs);
        const auto* transactions = &h.engine().getTransactions();
        // The step above ended the lease and already made the first attempt.
        int attempts = 1;

        while (transactions->isActive())
        {
            // Stops a bridge that never gives up from keeping the test in this loop for ever.
            ASSERT_LT (h.nowMs, BridgeHarness::startMs + 2 * McpTransactions::leaseMs) << "never given up";
            h.advance (McpTransactions::recoveryRetryMs);
            ++attempts;
        }

        // The first attempt when the lease ends, then one for each retry interval within the
        // give-up time.
        EXPECT_EQ (attempts, 1 + McpTransactions::recoveryGiveUpMs / McpTransactions::recoveryRetryMs);
        // Both faults are switched off before the checks, since undo below needs a product that
        // can be read and accepts a project.
        h.product.failingApplies = 0;
        h.product.exportNonObject = false;
        EXPECT_EQ ((int) h.product.project["steps"], 4);   // the committed project stays

        const auto status = h.status();
        EXPECT_EQ (status["phase"].toString(), "IDLE");
        EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
        EXPECT_EQ (status["lastRecoveryError"].toString(),
                   juce::String ("Automatic rollback failed; the transaction was closed without it: ") + c.sentence);
        expectError (h.transactionStep ("rollback", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");

        const auto undone = h.undo();
        expectOk (undone);
        // Undo does by request what the automatic restore could not: the 4 committed steps go back
        // to 1.
        EXPECT_EQ ((int) undone["project"]["steps"], 1);
        EXPECT_EQ ((int) h.product.project["steps"], 1);
        EXPECT_TRUE (h.engine().getUndoStack().isEmpty());

        // With the transaction closed, neither way of changing the project is blocked any more.
        expectOk (h.setJson (FakeBridgeProduct::makeProject (6)));
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (7), "t2", "c2"));
    }
}

TEST (McpBridgeTransactions, CommitFailureKeepsThePreparedTransaction)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));

    h.product.failingApplies = 1;
    expectError (h.transactionStep ("commit", "t1"), "APPLY_FAILED", "The fake product refused the project");
    // A failed commit falls back to the prepared state, so the caller can repeat the step without
    // preparing again.
    EXPECT_EQ (phaseOf (h), "PREPARED");

    expectOk (h.transactionStep ("commit", "t1"));
    EXPECT_EQ ((int) h.product.project["steps"], 4);
}

TEST (McpBridgeTransactions, RollbackOfEachPhase)
{
    {
        SCOPED_TRACE ("prepared");
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        const auto response = h.transactionStep ("abort_transaction", "t1");
        expectOk (response);
        // Nothing had been applied, so taking the transaction back changes nothing either.
        EXPECT_FALSE ((bool) response["contentChanged"]);
        EXPECT_EQ (response["changeId"].toString(), "c1");
        expectError (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c2"), "DUPLICATE_TRANSACTION", "transactionId has already been used");

        // abort_transaction and rollback share one record: what one ended, the other can replay.
        const auto replay = h.transactionStep ("rollback", "t1");
        expectOk (replay);
        EXPECT_FALSE ((bool) replay["contentChanged"]);
    }
    {
        SCOPED_TRACE ("committed");
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        const auto response = h.transactionStep ("rollback", "t1");
        expectOk (response);
        EXPECT_TRUE ((bool) response["contentChanged"]);
        EXPECT_EQ ((int) h.product.project["steps"], 1);
        EXPECT_EQ ((int) response["project"]["steps"], 1);
        EXPECT_EQ (phaseOf (h), "IDLE");
        // Taking back a committed change leaves no undo entry, so undo cannot bring up a change
        // that is already gone.
        EXPECT_TRUE (h.engine().getUndoStack().isEmpty());
    }
    {
        SCOPED_TRACE ("committed, then edited");
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        h.product.project = FakeBridgeProduct::makeProject (9);
        // Refused, so the edit to 9 steps is not overwritten; the transaction stays committed and
        // the caller can decide.
        expectError (h.transactionStep ("rollback", "t1"), "ROLLBACK_CONFLICT", "Project changed after commit");
        EXPECT_EQ (phaseOf (h), "COMMITTED");
    }
    {
        SCOPED_TRACE ("committed, restore fails");
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        // Refuses one apply, which is the restore. The transaction remains committed, so the
        // second rollback can succeed.
        h.product.failingApplies = 1;
        expectError (h.transactionStep ("rollback", "t1"), "APPLY_FAILED", "The fake product refused the project");
        EXPECT_EQ (phaseOf (h), "COMMITTED");
        expectOk (h.transactionStep ("rollback", "t1"));
    }
    {
        SCOPED_TRACE ("finalized");
        BridgeHarness h;
        // Gives the undo stack an entry from before the transaction and makes 2 steps the state to
        // which a rollback must return.
        expectOk (h.setJson (FakeBridgeProduct::makeProject (2)));
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        expectOk (h.transactionStep ("finalize", "t1"));
        // One entry from set_json, one from the finalized transaction.
        EXPECT_EQ (h.engine().getUndoStack().size(), 2u);

        expectError (h.transactionStep ("rollback", "t1", "other"), "CHANGE_ID_MISMATCH", "changeId does not match the transaction");
        // A finalized transaction can still be taken back while its record lasts; this also
        // removes its own undo entry.
        const auto response = h.transactionStep ("rollback", "t1");
        expectOk (response);
        EXPECT_TRUE ((bool) response["contentChanged"]);
        EXPECT_EQ ((int) h.product.project["steps"], 2);
        EXPECT_EQ (h.engine().getUndoStack().size(), 1u);   // the set_json entry stays

        const auto replay = h.transactionStep ("rollback", "t1");
        expectOk (replay);
        // The replay confirms the earlier rollback and applies nothing, so no change is reported.
        EXPECT_FALSE ((bool) replay["contentChanged"]);
    }
    {
        SCOPED_TRACE ("finalized, then edited");
        BridgeHarness h;
        expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
        expectOk (h.transactionStep ("commit", "t1"));
        expectOk (h.transactionStep ("finalize", "t1"));
        h.product.project = FakeBridgeProduct::makeProject (9);
        // Same code as for a committed transaction, but the message names finalize as the point
        // after which the project changed.
        expectError (h.transactionStep ("rollback", "t1"), "ROLLBACK_CONFLICT", "Project changed after finalize");
    }
}

TEST (McpBridgeTransactions, FinalizedTransactionsExpire)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));
    // Two thirds of the commit lease are used up, so the checks below can tell whether finalize
    // starts a new period.
    h.nowMs += 20000;
    expectOk (h.transactionStep ("finalize", "t1"));

    // 49999 ms after commit but 29999 after finalize: the replay still works, so the period counts
    // from finalize.
    h.advance (29999);
    expectOk (h.transactionStep ("finalize", "t1"));

    // Now 31999 ms after finalize, but only 2000 after the last replay. The refusals show that a
    // replay does not extend the period.
    h.advance (2000);
    expectError (h.transactionStep ("commit", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectError (h.transactionStep ("rollback", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");

    // Only "undo" can take it back now.
    expectOk (h.undo());
    EXPECT_EQ ((int) h.product.project["steps"], 1);
}

TEST (McpBridgeTransactions, FinalizeChecks)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));

    // Finalize would confirm a project that is no longer there, so it compares the live project
    // with the committed one first.
    h.product.project = FakeBridgeProduct::makeProject (9);
    expectError (h.transactionStep ("finalize", "t1"), "TRANSACTION_CONFLICT", "Project changed after commit");
    // The project is still the edited one, yet the id errors are what come back here and below:
    // ids are checked before content.
    expectError (h.transactionStep ("finalize", "t1", "other"), "CHANGE_ID_MISMATCH", "changeId does not match the transaction");
    expectError (h.transactionStep ("finalize", "t2"), "TRANSACTION_BUSY", "Another MCP transaction is active");
}

TEST (McpBridgeTransactions, ExpiredLeaseRefusesStepsBeforeTheTimerRuns)
{
    BridgeHarness h;
    expectOk (h.prepareSet (FakeBridgeProduct::makeProject (4), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));

    // The request is answered within one tick; drive the engine straight so the timer's
    // recovery does not run first.
    McpBridgeRequest request;
    request.requestId = "direct";
    request.operation = "finalize";
    request.transactionId = "t1";
    // The harness hands out a const engine, and dispatch changes its state.
    auto& engine = const_cast<McpBridgeEngine&> (h.engine());
    // The time goes in as an argument, so the harness clock and timer stay where they are. Exactly
    // 30000 ms after commit already counts as expired.
    const auto response = engine.dispatch (request, h.nowMs + 30000);
    expectError (response, "TRANSACTION_EXPIRED", "Transaction has expired");
}

TEST (McpBridgeTransactions, IdenticalProjectCommitsWithoutChange)
{
    BridgeHarness h;
    expectOk (h.prepareSet (h.product.project.clone(), "t1", "c1"));

    const auto committed = h.transactionStep ("commit", "t1");
    expectOk (committed);
    // Commit succeeds without calling the product, because the candidate equals the live project.
    EXPECT_FALSE ((bool) committed["contentChanged"]);
    EXPECT_EQ (h.product.applyCount, 0);

    expectOk (h.transactionStep ("finalize", "t1"));
    // There is nothing to take back, so finalize adds no undo entry, and the rollback below
    // succeeds without a change.
    EXPECT_TRUE (h.engine().getUndoStack().isEmpty());

    const auto rolledBack = h.transactionStep ("rollback", "t1");
    expectOk (rolledBack);
    EXPECT_FALSE ((bool) rolledBack["contentChanged"]);
}

TEST (McpBridgeTransactions, ReplayAfterTheResponseCacheForgotIsStillRefused)
{
    BridgeHarness h;
    expectOk (h.setJson (FakeBridgeProduct::makeProject (2), 0, "c1"));

    // Push the answer out of the cache with 256 later requests.
    for (int i = 0; i < 256; ++i)
        h.writeRequestText ("fill-" + juce::String (i).paddedLeft ('0', 3) + ".json",
                            mcpJsonText (h.makeRequest ("get_transaction_status", "fill-" + juce::String (i).paddedLeft ('0', 3))));

    // One tick need not answer all the waiting files; nine are enough for the 256 requests.
    for (int i = 0; i < 9; ++i)
        h.tick();

    EXPECT_EQ (h.get().getResponseCache().size(), 256u);
    EXPECT_EQ (h.get().getResponseCache().find ("req-1"), nullptr);
    // The cached answer is gone, but the ledger of change ids is separate and still holds c1,
    // since the status requests did not push it out. Without that second record the change would
    // be applied again.
    expectError (h.setJson (FakeBridgeProduct::makeProject (3), 0, "c1"), "DUPLICATE_CHANGE", "changeId has already been used");
}

} // namespace ostrel::testing
