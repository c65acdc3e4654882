/*
 * Feeds random input straight to McpBridgeEngine, without folders or a harness. The first test
 * damages request texts and sends them through McpRequestParser; the second hands over request
 * objects and carries the clock, the revision and the product's project from step to step. Both
 * put each answer through expectWellFormed and stop soon after a failure. The seeds are fixed, so
 * a failing run can be repeated, but adding or moving a draw changes everything drawn after it.
 */
#include "bridge/BridgeHarness.h"
#include "bridge/McpBridgeEngine.h"
#include "bridge/McpIds.h"
#include "bridge/McpRequestParser.h"

#include <map>

namespace ostrel::testing
{

namespace
{
    const char* const operations[] = { "get_json", "validate_json", "set_json", "undo", "prepare_set", "commit",
                                       "finalize", "rollback", "abort_transaction", "get_transaction_status",
                                       "kadro_list_output_profiles" };

    // Fills in the fields that any of the operations may require, whichever one is asked for, so
    // that a request is not refused merely for lacking one.
    juce::var requestFor (const juce::String& operation, const juce::String& instanceId, juce::int64 nowMs,
                          juce::Random& random, juce::int64 revision)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("format", "ostrel-mcp-request");
        object->setProperty ("version", 1);
        object->setProperty ("requestId", "fuzz");
        object->setProperty ("instanceId", instanceId);
        object->setProperty ("operation", operation);
        object->setProperty ("createdAtMs", nowMs);
        object->setProperty ("expiresAtMs", nowMs + 60000);
        // One request in four names a revision that is one too high, to exercise the mismatch as
        // well.
        object->setProperty ("expectedRevision", random.nextInt (4) == 0 ? revision + 1 : revision);
        // one draw per statement: the order of draws inside one argument list differs between compilers
        const int steps = random.nextInt (4);
        const int activeSection = random.nextInt (3);
        object->setProperty ("project", FakeBridgeProduct::makeProject (steps, activeSection));
        object->setProperty ("payload", juce::var (new juce::DynamicObject()));
        // Small ranges, t0 to t2 and c0 to c39, make ids repeat. The random walk replaces both
        // with its own.
        object->setProperty ("transactionId", "t" + juce::String (random.nextInt (3)));
        object->setProperty ("changeId", "c" + juce::String (random.nextInt (40)));
        return juce::var (object.release());
    }

    /** The content revision's text: what makes a change real (the active section does not). */
    juce::String contentOf (const juce::var& project)
    {
        juce::var canonical;
        // A project that cannot be made canonical gives an empty text, so two such projects
        // compare as equal.
        return canonicalizeJson (project, canonical).wasOk() ? contentRevisionText (canonical, { "activeSectionIndex" }) : juce::String();
    }

    int countOf (const std::map<juce::String, int>& counts, const char* key)
    {
        // Looks up without inserting; an operation that never succeeded counts as 0.
        const auto it = counts.find (key);
        return it == counts.end() ? 0 : it->second;
    }

    void expectWellFormed (const juce::var& response, const juce::String& instanceId)
    {
        // A fatal assertion leaves just this helper, not the test that called it, so the callers
        // look at HasFailure themselves.
        ASSERT_NE (response.getDynamicObject(), nullptr);
        EXPECT_EQ (response["format"].toString(), "ostrel-mcp-response");
        EXPECT_EQ (response["instanceId"].toString(), instanceId);
        EXPECT_TRUE (isValidMcpId (response["requestId"].toString()));
        EXPECT_NE (response["payload"].getDynamicObject(), nullptr);
        // The two must agree: success has an empty error code, and a failure has to name one.
        EXPECT_EQ ((bool) response["ok"], response["errorCode"].toString().isEmpty());
    }
}

// Mangled request texts: whatever arrives, the answer is a well-formed response.
TEST (McpBridgeFuzz, MangledRequestTextsAlwaysGetAnAnswer)
{
    FakeBridgeProduct product;
    McpBridgeEngine engine (product.makeConfig(), makeRandomMcpUuid(), {}, {});
    ASSERT_TRUE (engine.getProjectState().refreshRevision().wasOk());

    juce::Random random (20240611);
    // Characters that JSON gives a meaning to, so that an insertion often leaves a text that is
    // nearly valid and gets further into the parser.
    const juce::String alphabet ("{}[]\":,.-+eE0123456789 truefalsnul\\");
    const juce::int64 nowMs = BridgeHarness::startMs;

    for (int i = 0; i < 3000; ++i)
    {
        const auto operation = operations[random.nextInt ((int) std::size (operations))];
        auto text = mcpJsonText (requestFor (operation, engine.getInstanceId(), nowMs, random, 1)).toStdString();

        // Runs one to six edits. It ends early once an erase has emptied the text, because nextInt
        // needs a range above zero.
        for (int edits = 1 + random.nextInt (6); --edits >= 0 && ! text.empty();)
        {
            const auto at = (size_t) random.nextInt ((int) text.size());

            switch (random.nextInt (3))
            {
                case 0:  text.erase (at, 1 + (size_t) random.nextInt (8)); break;
                case 1:  text.insert (at, 1, (char) alphabet[random.nextInt (alphabet.length())]); break;
                // Any byte value may come out, including zero and bytes that break the UTF-8.
                default: text[at] = (char) random.nextInt (256); break;
            }
        }

        McpBridgeRequest request;
        request.requestId = "fuzz";
        // The size is passed along with the pointer, since a zero byte may now sit in the middle
        // of the text.
        const auto response = engine.answerRequest (McpRequestParser::parseText (text.data(), text.size()),
                                                    "fuzz", nowMs, request);
        expectWellFormed (response, engine.getInstanceId());

        if (::testing::Test::HasFailure())
        {
            ADD_FAILURE() << "input: " << text;
            return;
        }
    }
}

// Random sequences of valid operations, with time jumping past leases: the revision never
// goes down, the undo stack stays bounded, and a reported change is what the product holds.
TEST (McpBridgeFuzz, RandomOperationSequencesKeepTheInvariants)
{
    FakeBridgeProduct product;
    McpBridgeEngine engine (product.makeConfig(), makeRandomMcpUuid(), {}, {});
    ASSERT_TRUE (engine.getProjectState().refreshRevision().wasOk());

    juce::Random random (77);
    // The engine is told the time with each call, so leases run out without the test having to
    // wait.
    juce::int64 nowMs = BridgeHarness::startMs;
    juce::int64 lastRevision = engine.getProjectState().getLive().revision;
    juce::String transactionInProgress ("t0");
    std::map<juce::String, int> successes;

    // Every so often a burst of valid steps, one of each kind, so that the walk reaches every
    // operation by construction, whatever state the random steps left behind.
    const char* const script[] = { "set_json", "undo", "prepare_set", "commit", "finalize", "prepare_set", "commit", "rollback" };
    // Counted apart from the random steps; otherwise the bursts would hide an operation that the
    // walk never gets to succeed.
    std::map<juce::String, int> scriptedSuccesses;

    const auto runScript = [&] (int burst)
    {
        nowMs += 31000;   // past every lease the random steps left
        // Clears a failure that the walk may have left armed, as every scripted step has to
        // succeed.
        product.failingApplies = 0;
        // Runs after the clock has moved and before the first request, so that a leftover
        // transaction is dealt with before set_json.
        engine.runTimerDuties (nowMs);
        const auto transactionId = "s" + juce::String (burst);

        for (int k = 0; k < (int) std::size (script); ++k)
        {
            const juce::String operation (script[k]);
            auto body = requestFor (operation, engine.getInstanceId(), nowMs, random, engine.getProjectState().getLive().revision);
            // Replaces the revision from requestFor, which is wrong on purpose in one case out of
            // four.
            body.getDynamicObject()->setProperty ("expectedRevision", engine.getProjectState().getLive().revision);
            // a project that differs from the one held, so that the change is real
            auto project = FakeBridgeProduct::makeProject (1 + (burst + k) % 3, 0);
            // Neighbouring step counts differ, so if the first choice is what the product holds,
            // the second is not. For burst 0 and k 2 it tries 3 steps, then 1.
            if (contentOf (project) == contentOf (product.project))
                project = FakeBridgeProduct::makeProject (1 + (burst + k + 1) % 3, 0);

            body.getDynamicObject()->setProperty ("project", project);
            // Steps 0 to 4 use one id and 5 to 7 another: in burst 0, "s0a" is prepared, committed
            // and finalized, while "s0b" is prepared, committed and rolled back.
            body.getDynamicObject()->setProperty ("transactionId", transactionId + (k < 5 ? "a" : "b"));

            // Steps that bring a new change get an id of their own, such as "s3-0"; the later ones
            // find their transaction by transactionId alone.
            if (operation == "set_json" || operation == "undo" || operation == "prepare_set")
                body.getDynamicObject()->setProperty ("changeId", "s" + juce::String (burst) + "-" + juce::String (k));
            else
                body.getDynamicObject()->removeProperty ("changeId");

            McpBridgeRequest request;
            request.requestId = "fuzz";
            const auto response = engine.answerRequest (body, "fuzz", nowMs, request);
            expectWellFormed (response, engine.getInstanceId());
            EXPECT_TRUE ((bool) response["ok"]) << "scripted " << operation << ": " << mcpJsonText (response);

            if ((bool) response["ok"])
                ++scriptedSuccesses[operation];

            nowMs += 10;
        }
    };

    for (int i = 0; i < 4000; ++i)
    {
        if (i % 200 == 0)
        {
            runScript (i / 200);
            // The burst made changes of its own, so the comparison goes on from the revision it
            // ended with.
            lastRevision = engine.getProjectState().getLive().revision;

            if (::testing::Test::HasFailure())
                return;
        }

        // One step in forty jumps past the leases; the others take 0 to 199 ms.
        nowMs += random.nextInt (40) == 0 ? 31000 : random.nextInt (200);
        // Set again at each step, so an armed failure that was not used up does not carry over
        // into the next.
        product.failingApplies = random.nextInt (25) == 0 ? 1 + random.nextInt (2) : 0;
        product.corruptOnFailedApply = random.nextBool();

        if (random.nextInt (60) == 0)   // the user edits meanwhile
        {
            const int steps = random.nextInt (4);
            const int activeSection = random.nextInt (3);
            // Written straight into the product, without a request, so the engine is not told of
            // the edit. It may also leave the content as it was, or alter just the active section.
            product.project = FakeBridgeProduct::makeProject (steps, activeSection);
        }

        engine.runTimerDuties (nowMs);

        // Often the natural next step of the transaction in hand, otherwise anything.
        const char* operation = operations[random.nextInt ((int) std::size (operations))];

        // A plain draw would hit the one fitting operation with a chance of 1 in 11, and whole
        // transactions would be rare. A third of the steps are therefore chosen from the active
        // transaction's phase.
        if (random.nextInt (3) == 0)
        {
            const auto* active = engine.getTransactions().getActive();
            operation = active == nullptr ? "prepare_set"
                      : active->phase == McpTransaction::Phase::prepared ? "commit"
                      : random.nextBool() ? "finalize" : "rollback";
        }

        auto body = requestFor (operation, engine.getInstanceId(), nowMs, random, engine.getProjectState().getLive().revision);

        // Mostly fresh ids and the transaction in progress, sometimes a replay of an old one.
        if (juce::String (operation) == "prepare_set")
            transactionInProgress = "t" + juce::String (i);

        // The name moves on with each prepare_set, even a refused one, and one request in five
        // picks from t0 to t<i>. Some requests thus name a finished transaction or one that never
        // existed.
        body.getDynamicObject()->setProperty ("transactionId", random.nextInt (5) == 0 ? "t" + juce::String (random.nextInt (i + 1))
                                                                                        : transactionInProgress);
        // "c" and the step number is new at each step; one in ten draws an earlier number instead.
        // The bursts' ids begin with "s" and cannot clash with these.
        body.getDynamicObject()->setProperty ("changeId", "c" + juce::String (random.nextInt (10) == 0 ? random.nextInt (i + 1) : i));

        // These steps work with or without a changeId, so a quarter of them keep it.
        if (juce::StringArray { "commit", "finalize", "rollback", "abort_transaction" }.contains (operation) && random.nextInt (4) != 0)
            body.getDynamicObject()->removeProperty ("changeId");

        McpBridgeRequest request;
        request.requestId = "fuzz";
        const auto response = engine.answerRequest (body, "fuzz", nowMs, request);
        expectWellFormed (response, engine.getInstanceId());

        if ((bool) response["ok"])
            ++successes[operation];

        const auto revision = engine.getProjectState().getLive().revision;
        // Equal is allowed, as reads and refused requests need not change the revision.
        EXPECT_GE (revision, lastRevision);
        lastRevision = revision;
        EXPECT_LE (engine.getUndoStack().size(), McpUndoStack::maxEntries);

        // A change reported as made is exactly what the product now holds.
        if ((bool) response["ok"] && (bool) response["contentChanged"] && juce::String (operation) != "kadro_list_output_profiles")
        {
            juce::var canonical;
            ASSERT_TRUE (canonicalizeJson (product.project, canonical).wasOk());
            // The hash is worked out afresh from the product's own project, not from the engine's
            // record, so a change that was reported but not applied shows up here.
            EXPECT_EQ (response["contentRevision"].toString(),
                       sha256HexOfText (contentRevisionText (canonical, { "activeSectionIndex" })));
        }

        if (::testing::Test::HasFailure())
        {
            // With the fixed seed, the step number is enough to find the same point again.
            ADD_FAILURE() << "step " << i << ": " << mcpJsonText (response);
            return;
        }
    }

    // The scripted bursts reach every kind of step; the random walk must reach them too.
    for (const auto* operation : { "set_json", "undo", "prepare_set", "commit", "finalize", "rollback" })
    {
        SCOPED_TRACE (operation);
        // 4000 steps with a burst every 200 make 20 bursts, so each operation has to succeed in
        // every one; those scripted twice reach 40.
        EXPECT_GE (countOf (scriptedSuccesses, operation), 20);
        EXPECT_GT (countOf (successes, operation), 0);
    }
}

} // namespace ostrel::testing
