/*
 * Sends project requests through a BridgeHarness, with a fake product behind the bridge, and
 * checks both the answer and what happened to the product: its live project, its apply count and
 * the change ids it was told about. A change passes the id, revision, read-only and validation
 * checks before it is applied; what was applied is then compared with the candidate, and put right
 * if it differs. A successful content change raises the revision and leaves an undo entry, which
 * undo can use while the project still has the content the bridge wrote. Product resource
 * operations take a separate path through a callback in the config.
 */
#include "bridge/BridgeHarness.h"

namespace ostrel::testing
{

namespace
{
    // Reduces a project to text with sorted keys and whole numbers as integers, so that two
    // projects compare equal whatever their key order. A project that cannot be made canonical
    // gives an empty string.
    juce::String canonicalText (const juce::var& project)
    {
        juce::var canonical;
        return canonicalizeJson (project, canonical).wasOk() ? mcpJsonText (canonical) : juce::String();
    }
}

TEST (McpBridgeProjectOperations, GetJsonReturnsTheCanonicalLiveProject)
{
    BridgeHarness h;
    // Stored as a double on purpose: the integer check below then shows that the answer carries
    // the canonical form and not the raw export.
    h.product.project.getDynamicObject()->setProperty ("ratio", 2.0);
    const auto response = h.askOperation ("get_json");

    expectOk (response);
    EXPECT_EQ (response["operation"].toString(), "get_json");
    EXPECT_FALSE ((bool) response["contentChanged"]);
    EXPECT_EQ (response["changeId"].toString(), "");
    EXPECT_TRUE (response["project"]["ratio"].isInt() || response["project"]["ratio"].isInt64());
    // Keys are sorted, so activeSectionIndex has to come first.
    EXPECT_EQ (response["project"].getDynamicObject()->getProperties().getName (0).toString(), "activeSectionIndex");
}

TEST (McpBridgeProjectOperations, ValidateJson)
{
    BridgeHarness h;
    h.product.validator = [] (const juce::var& project)
    {
        return (int) project["steps"] > 16 ? juce::Result::fail ("$.steps: at most 16") : juce::Result::ok();
    };
    h.product.writable = false;   // validation works on a read-only instance too

    auto request = h.makeRequest ("validate_json");
    // The keys are out of order and 3.0 is a double; the answer must hold b before steps, and the
    // integer 3.
    request.getDynamicObject()->setProperty ("project", juce::JSON::parse (R"({"steps": 3.0, "b": 1})"));
    const auto ok = h.ask (request);
    expectOk (ok);
    EXPECT_EQ (mcpJsonText (ok["project"]), mcpJsonText (juce::JSON::parse (R"({"b": 1, "steps": 3})")));
    EXPECT_FALSE ((bool) ok["contentChanged"]);

    auto invalid = h.makeRequest ("validate_json");
    invalid.getDynamicObject()->setProperty ("project", FakeBridgeProduct::makeProject (17));
    expectError (h.ask (invalid), "VALIDATION_FAILED", "$.steps: at most 16");

    auto tooBig = h.makeRequest ("validate_json");
    auto big = FakeBridgeProduct::makeProject (1);
    // The blob alone takes 4190208 bytes, and the project's other keys carry the text over the
    // limit.
    big.getDynamicObject()->setProperty ("blob", juce::String::repeatedString ("x", 4190208));
    tooBig.getDynamicObject()->setProperty ("project", big);
    expectError (h.ask (tooBig), "MESSAGE_TOO_LARGE", "Project exceeds the 4 MB limit");

    // None of the three validations, passed or failed, may reach the product's apply.
    EXPECT_EQ (h.product.applyCount, 0);
}

TEST (McpBridgeProjectOperations, SetJsonAppliesRecordsAndAnnounces)
{
    BridgeHarness h;
    // The second argument is the revision the caller expects, and a new harness stands at 1.
    // Elsewhere 0 is passed where the change should succeed at whatever revision has been reached.
    const auto response = h.setJson (FakeBridgeProduct::makeProject (7), 1, "c1");

    expectOk (response);
    EXPECT_TRUE ((bool) response["contentChanged"]);
    EXPECT_EQ (response["changeId"].toString(), "c1");
    EXPECT_EQ ((juce::int64) response["revision"], 2);
    EXPECT_EQ ((int) response["project"]["steps"], 7);
    EXPECT_EQ ((int) h.product.project["steps"], 7);
    EXPECT_EQ (h.product.changedIds, juce::StringArray { "c1" });
    EXPECT_EQ (h.engine().getUndoStack().size(), 1u);

    // Presence is republished at once with the new revision.
    EXPECT_EQ ((juce::int64) juce::JSON::parse (h.get().getFolders().getPresenceFile())["revision"], 2);

    // The same change id again is refused, whatever the project.
    expectError (h.setJson (FakeBridgeProduct::makeProject (8), 2, "c1"), "DUPLICATE_CHANGE", "changeId has already been used");
}

TEST (McpBridgeProjectOperations, SetJsonWithTheLiveProjectChangesNothing)
{
    BridgeHarness h;
    // The clone is a separate object with equal content, so the bridge has to compare content and
    // not object identity to find that nothing changes.
    const auto response = h.setJson (h.product.project.clone(), 1, "same");

    expectOk (response);
    EXPECT_FALSE ((bool) response["contentChanged"]);
    EXPECT_EQ (h.product.applyCount, 0);
    EXPECT_EQ (h.revision(), 1);
    EXPECT_TRUE (h.engine().getUndoStack().isEmpty());
    EXPECT_TRUE (h.product.changedIds.isEmpty());
    // Even a change that altered nothing uses up its id.
    expectError (h.setJson (h.product.project.clone(), 1, "same"), "DUPLICATE_CHANGE", "changeId has already been used");
}

TEST (McpBridgeProjectOperations, SetJsonRefusals)
{
    BridgeHarness h;
    h.product.validator = [] (const juce::var& project)
    {
        return project["name"].toString().isEmpty() ? juce::Result::fail ("$.name: missing") : juce::Result::ok();
    };

    // The project is valid and the live revision is 1, so the expected revision 5 is the sole
    // ground for refusal.
    expectError (h.setJson (FakeBridgeProduct::makeProject (2), 5), "REVISION_CONFLICT", "Project revision has changed");

    // Without the key, project["name"] is a void var whose text is empty, which the validator
    // above refuses.
    auto nameless = FakeBridgeProduct::makeProject (2);
    nameless.getDynamicObject()->removeProperty ("name");
    expectError (h.setJson (nameless), "VALIDATION_FAILED", "$.name: missing");

    EXPECT_EQ (h.product.applyCount, 0);
    EXPECT_EQ (h.revision(), 1);
}

TEST (McpBridgeProjectOperations, ReadOnlyReasonsBecomeErrorCodes)
{
    struct Case { const char* reason; const char* code; };
    // The reason's leading word, ended by a colon or a space, becomes the error code if it is a
    // capital-letter INSTANCE_ word. Other wording, such as INSTANCE_lower or OTHER_WORD, falls
    // back to INSTANCE_READ_ONLY, while the message keeps the full reason.
    const Case cases[] = {
        { "INSTANCE_LOCKED: the host is rendering", "INSTANCE_LOCKED" },
        { "INSTANCE_BUSY exporting", "INSTANCE_BUSY" },
        { "the project is locked", "INSTANCE_READ_ONLY" },
        { "INSTANCE_lower: no", "INSTANCE_READ_ONLY" },
        { "OTHER_WORD: no", "INSTANCE_READ_ONLY" },
        { "", "INSTANCE_READ_ONLY" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        BridgeHarness h;
        h.product.writable = false;
        h.product.readOnlyReason = c.reason;

        // With an empty reason there is no text to pass on, so the code doubles as the message.
        const auto message = juce::String (c.reason).isEmpty() ? juce::String ("INSTANCE_READ_ONLY") : juce::String (c.reason);
        expectError (h.setJson (FakeBridgeProduct::makeProject (2)), c.code, message);

        // Read-only comes before "nothing to undo".
        expectError (h.undo(), c.code, message);
    }
}

TEST (McpBridgeProjectOperations, ApplyFailuresAreUndone)
{
    struct Case
    {
        const char* label;
        // How many applies in a row the fake product refuses: 1 hits the change itself, 2 hits the
        // restore after it as well.
        int failingApplies;
        // Whether a refused apply leaves the live project damaged, so that the bridge has
        // something to restore.
        bool corrupt;
        // A field the product leaves out while still reporting success; empty when nothing is
        // dropped.
        juce::String droppedField;
        const char* code;
        const char* message;
        // Whether the live project must equal the one from before the change, compared in
        // canonical form.
        bool previousIsBack;
    };

    // Which field is dropped decides whether the restore can work. The earlier project has no
    // "extra", so losing that field does no harm on the way back; it does have "name", so the
    // restored project comes out wrong too and the result is ROLLBACK_FAILED.
    const Case cases[] = {
        { "refused cleanly", 1, false, {}, "APPLY_FAILED", "The fake product refused the project", true },
        { "refused half-way, restored", 1, true, {}, "APPLY_FAILED", "The fake product refused the project", true },
        { "refused half-way, restore refused", 2, true, {}, "ROLLBACK_FAILED",
          "Apply failed and the previous project could not be restored: The fake product refused the project", false },
        { "field silently dropped", 0, false, "extra", "APPLY_MISMATCH", "Applied project differs from the validated candidate", true },
        { "field dropped, restore drops it too", 0, false, "name", "ROLLBACK_FAILED",
          "Applied project differed from the candidate and rollback failed", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BridgeHarness h;
        const auto before = canonicalText (h.product.project);

        auto candidate = FakeBridgeProduct::makeProject (9);
        candidate.getDynamicObject()->setProperty ("extra", true);

        h.product.droppedField = c.droppedField;
        h.product.corruptOnFailedApply = c.corrupt;

        h.product.failingApplies = c.failingApplies;

        const auto response = h.setJson (candidate, 1, "c1");
        expectError (response, c.code, c.message);
        EXPECT_FALSE ((bool) response["contentChanged"]);
        // Compares two booleans, so the cases with a failed rollback must really show a project
        // that differs from the earlier one.
        EXPECT_EQ (canonicalText (h.product.project) == before, c.previousIsBack);
        EXPECT_TRUE (h.engine().getUndoStack().isEmpty());
        EXPECT_TRUE (h.product.changedIds.isEmpty());

        // A failed change does not use up its change id.
        EXPECT_FALSE (h.engine().getLedgers().usedChangeIds.contains ("c1"));
    }
}

TEST (McpBridgeProjectOperations, EarlierProjectsGoBackWithoutTheProductsCheck)
{
    // The live project is one the product's check refuses (its editor let it through); a
    // product whose apply checks, as Kadro's does, still takes it back when the bridge
    // restores it: undo, and the undoing of an apply that came out wrong.
    struct Case { const char* label; juce::String droppedField; const char* code; };
    // The empty code marks the case in which set_json succeeds and undo does the restoring.
    const Case cases[] = {
        { "undo", {}, "" },
        { "field silently dropped", "extra", "APPLY_MISMATCH" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BridgeHarness h;
        h.product.validator = [] (const juce::var& project)
        {
            // The harness starts with a 1-step project, which this refuses, while the 9-step
            // candidate passes.
            return (int) project["steps"] < 2 ? juce::Result::fail ("Too few steps") : juce::Result::ok();
        };
        // Makes the fake product run the validator inside apply as well, so putting the 1-step
        // project back by an ordinary apply would be refused.
        h.product.applyValidates = true;
        const auto before = canonicalText (h.product.project);

        auto candidate = FakeBridgeProduct::makeProject (9);
        candidate.getDynamicObject()->setProperty ("extra", true);
        h.product.droppedField = c.droppedField;
        const auto response = h.setJson (candidate);

        if (c.droppedField.isEmpty())
        {
            expectOk (response);
            expectOk (h.undo());
        }
        else
        {
            expectError (response, c.code, "Applied project differs from the validated candidate");
        }

        EXPECT_EQ (canonicalText (h.product.project), before);
        // One restore in either case: through undo, or through the clean-up after the mismatch.
        EXPECT_EQ (h.product.restoreCount, 1);
    }
}

TEST (McpBridgeProjectOperations, UndoTakesBackTheBridgesOwnChanges)
{
    BridgeHarness h;
    expectError (h.undo(), "NO_UNDO", "No MCP change is available to undo");

    expectOk (h.setJson (FakeBridgeProduct::makeProject (2)));
    EXPECT_EQ (h.revision(), 2);

    // The user picks another section meanwhile: undo keeps that choice.
    h.product.project.getDynamicObject()->setProperty ("activeSectionIndex", 1);
    // Lets the bridge see the new section before undo is asked for. The section index is not
    // content, so the revision stays at 2 and undo finds no conflict.
    h.tick();

    const auto response = h.undo ("u1");
    expectOk (response);
    EXPECT_TRUE ((bool) response["contentChanged"]);
    EXPECT_EQ (response["changeId"].toString(), "u1");
    EXPECT_EQ (h.revision(), 3);   // undo is a new revision, not the old one
    EXPECT_EQ ((int) h.product.project["steps"], 1);
    EXPECT_EQ ((int) h.product.project["activeSectionIndex"], 1);
    // One announcement for the change and one for its undo.
    EXPECT_EQ (h.product.changedIds.size(), 2);

    // An undo leaves no entry of its own, so it cannot be undone in turn.
    expectError (h.undo(), "NO_UNDO", "No MCP change is available to undo");
    // The stack is empty here too, yet the used id is what gets reported: the id is checked before
    // the stack.
    expectError (h.undo ("u1"), "DUPLICATE_CHANGE", "changeId has already been used");
}

TEST (McpBridgeProjectOperations, UndoRefusesAfterAnEditOutsideTheBridge)
{
    BridgeHarness h;
    expectOk (h.setJson (FakeBridgeProduct::makeProject (2)));

    h.product.project = FakeBridgeProduct::makeProject (3);   // edited in the editor
    expectError (h.undo(), "UNDO_CONFLICT", "Project changed after the MCP update");

    // A stale expectedRevision is checked after the conflict test.
    h.product.project = FakeBridgeProduct::makeProject (2);
    h.tick();
    auto request = h.makeRequest ("undo");
    request.getDynamicObject()->setProperty ("expectedRevision", 2);
    request.getDynamicObject()->setProperty ("changeId", "stale");
    expectError (h.ask (request), "REVISION_CONFLICT", "Project revision has changed");
}

TEST (McpBridgeProjectOperations, UndoStackKeepsTenEntries)
{
    BridgeHarness h;

    // Eleven changes, to 2 up to 12 steps, for ten places: the entry that would lead back to 1
    // step drops out.
    for (int steps = 2; steps <= 12; ++steps)
        expectOk (h.setJson (FakeBridgeProduct::makeProject (steps)));

    EXPECT_EQ (h.engine().getUndoStack().size(), 10u);

    for (int i = 0; i < 10; ++i)
        expectOk (h.undo());

    // Ten undos lead from 12 steps back to 2, and no further.
    EXPECT_EQ ((int) h.product.project["steps"], 2);
    expectError (h.undo(), "NO_UNDO", "No MCP change is available to undo");
}

TEST (McpBridgeProjectOperations, UndoStackByteBudget)
{
    McpUndoStack stack;
    McpUndoEntry big;
    // Four such entries come to 16760832 characters and fit; a fifth would make 20951040, so the
    // oldest has to go.
    big.before.json = juce::String::repeatedString ("x", 4190208);

    for (int i = 0; i < 4; ++i)
        stack.push (big);

    EXPECT_EQ (stack.size(), 4u);
    stack.push (big);
    EXPECT_EQ (stack.size(), 4u);

    McpUndoEntry huge;
    // Together with even one big entry this makes 21190208 characters, more than the five that
    // already did not fit, so none of the older ones can stay.
    huge.before.json = juce::String::repeatedString ("y", 17000000);
    stack.push (huge);
    EXPECT_EQ (stack.size(), 1u);   // the newest always stays
}

TEST (McpBridgeProjectOperations, VolatileOnlySetJsonAppliesWithoutUndo)
{
    BridgeHarness h;
    // Same steps, other section: the sole difference is a volatile key.
    const auto response = h.setJson (FakeBridgeProduct::makeProject (1, 1));

    expectOk (response);
    // The live project was written, so contentChanged is true, although the revision stays at 1
    // and there is nothing to undo.
    EXPECT_TRUE ((bool) response["contentChanged"]);
    EXPECT_EQ ((int) h.product.project["activeSectionIndex"], 1);
    EXPECT_EQ (h.revision(), 1);
    EXPECT_TRUE (h.engine().getUndoStack().isEmpty());
}

TEST (McpBridgeProjectOperations, ProductResources)
{
    BridgeHarness h (false);
    auto config = h.product.makeConfig (h.root);
    int calls = 0;
    // The payload's mode picks the kind of answer. The callback has to be in the config before the
    // bridge is built from it below, which is why this test makes the bridge itself.
    config.handleProductResource = [&calls] (const juce::String& operation, const juce::var& payload,
                                             McpProductResourceResponse& response)
    {
        ++calls;
        // Each call must start with an empty response, with nothing left from the call before.
        EXPECT_TRUE (response.payload.isVoid());
        EXPECT_FALSE (response.contentChanged);
        const auto mode = payload["mode"].toString();

        if (mode == "array")       { response.payload = juce::Array<juce::var> { 1 }; return juce::Result::ok(); }
        // The space makes this unusable as an error code, so the bridge answers
        // PRODUCT_RESOURCE_FAILED and keeps the product's message.
        if (mode == "spacecode")   { response.errorCode = "BAD CODE"; return juce::Result::fail ("tool said no"); }
        if (mode == "code")        { auto o = std::make_unique<juce::DynamicObject>(); o->setProperty ("hint", 1);
                                     response.payload = juce::var (o.release());
                                     response.errorCode = "OUTPUT_PROFILE_NOT_FOUND"; return juce::Result::fail ("no such kit"); }

        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("operation", operation);
        response.payload = juce::var (o.release());
        response.contentChanged = true;
        return juce::Result::ok();
    };
    h.bridge = std::make_unique<McpPluginBridge> (config);

    auto tool = [&h] (const char* mode)
    {
        auto request = h.makeRequest ("kadro_list_output_profiles");
        auto payload = std::make_unique<juce::DynamicObject>();
        payload->setProperty ("mode", mode);
        request.getDynamicObject()->setProperty ("payload", juce::var (payload.release()));
        // The same id goes out with each call and is not refused as a duplicate: product tools do
        // not use the change id ledger.
        request.getDynamicObject()->setProperty ("changeId", "tool-change");
        return h.ask (request);
    };

    const auto fine = tool ("ok");
    expectOk (fine);
    EXPECT_TRUE ((bool) fine["contentChanged"]);
    EXPECT_EQ (fine["payload"]["operation"].toString(), "kadro_list_output_profiles");
    // A successful tool answer leaves changeId empty; the error answer below echoes the one from
    // the request.
    EXPECT_EQ (fine["changeId"].toString(), "");

    const auto array = tool ("array");
    expectError (array, "INVALID_PRODUCT_RESOURCE_RESPONSE", "Product resource response payload must be a JSON object");
    EXPECT_EQ (array["changeId"].toString(), "tool-change");

    expectError (tool ("spacecode"), "PRODUCT_RESOURCE_FAILED", "tool said no");

    const auto coded = tool ("code");
    expectError (coded, "OUTPUT_PROFILE_NOT_FOUND", "no such kit");
    // A failing tool may still send a payload, and it reaches the caller beside the error.
    EXPECT_EQ ((int) coded["payload"]["hint"], 1);
    // The array answer counts as a call too, because the payload can be checked only after the
    // product has run.
    EXPECT_EQ (calls, 4);

    // A read-only instance still serves tools: the product decides.
    h.product.writable = false;
    expectOk (tool ("ok"));
}

TEST (McpBridgeProjectOperations, ProductResourcesWithoutCallback)
{
    BridgeHarness h;
    auto request = h.makeRequest ("kadro_get_output_profile");
    // A proper object payload, so that the absent callback is what causes the refusal.
    request.getDynamicObject()->setProperty ("payload", juce::var (new juce::DynamicObject()));
    expectError (h.ask (request), "UNSUPPORTED_OPERATION", "Product resource operations are not supported by this plugin");
}

} // namespace ostrel::testing
