/*
 * Drives the bridge through its folders: a request text is written to the requests folder, one
 * tick handles it, and the response is read back by id. The tests mostly start from a valid
 * request and alter what is under test, then compare the error code and message exactly. Refusals
 * come first, then values just inside the limits, then the naming of an answer whose request has
 * an unusable id. In the loops each case gets its own harness, because they all write the same
 * file name.
 */
#include "bridge/BridgeHarness.h"
#include "bridge/McpIds.h"

namespace ostrel::testing
{

namespace
{
    // The var refers to a shared DynamicObject, so the edit lands in the object the caller holds.
    // The request must hold an object, as the pointer is used unchecked.
    void setField (juce::var& request, const char* key, const juce::var& value)
    {
        request.getDynamicObject()->setProperty (key, value);
    }

    // Takes the key out altogether, which is a different input from a key whose value is null.
    void removeField (juce::var& request, const char* key)
    {
        request.getDynamicObject()->removeProperty (key);
    }

    // Arrays inside one another, with nothing in the innermost: nested (2) is "[[]]". The object
    // around them adds one more level to the total.
    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }
}

// Each case edits a valid "get_json" request written as requests/r1.json.
TEST (McpBridgeEnvelope, EveryCheckAnswersWithItsCodeAndMessage)
{
    // The edit also gets the harness, so that time cases can be set relative to its clock instead
    // of to fixed numbers.
    struct Case
    {
        const char* label;
        std::function<void (juce::var&, BridgeHarness&)> edit;
        const char* code;
        const char* message;
    };

    // Where a row could fail two checks, the expected message also fixes their order. With
    // createdAtMs equal to expiresAtMs the request lies 60000 ms ahead as well, yet the answer
    // must be about the timestamps, not about the future. Rows for a missing field supply the
    // other required ones: undo gets a changeId so that expectedRevision is the one thing lacking.
    // The rows with 1.0 or a double need the decimal form to survive in the written text.
    const Case cases[] = {
        { "format in capitals", [] (auto& r, auto&) { setField (r, "format", "OSTREL-MCP-REQUEST"); }, "UNSUPPORTED_FORMAT", "Unsupported MCP request format" },
        { "format missing", [] (auto& r, auto&) { removeField (r, "format"); }, "UNSUPPORTED_FORMAT", "Unsupported MCP request format" },
        { "version 1.0", [] (auto& r, auto&) { setField (r, "version", 1.0); }, "UNSUPPORTED_VERSION", "Unsupported MCP request version" },
        { "version as text", [] (auto& r, auto&) { setField (r, "version", "1"); }, "UNSUPPORTED_VERSION", "Unsupported MCP request version" },
        { "version 2", [] (auto& r, auto&) { setField (r, "version", 2); }, "UNSUPPORTED_VERSION", "Unsupported MCP request version" },
        { "requestId of 129 characters", [] (auto& r, auto&) { setField (r, "requestId", juce::String::repeatedString ("a", 129)); }, "INVALID_REQUEST", "Request ID is invalid" },
        { "requestId starting with a dot", [] (auto& r, auto&) { setField (r, "requestId", ".r1"); }, "INVALID_REQUEST", "Request ID is invalid" },
        { "requestId a number", [] (auto& r, auto&) { setField (r, "requestId", 1); }, "INVALID_REQUEST", "Request ID is invalid" },
        { "requestId differs from the file", [] (auto& r, auto&) { setField (r, "requestId", "r2"); }, "INVALID_REQUEST", "Request filename must match requestId" },
        { "another instance", [] (auto& r, auto&) { setField (r, "instanceId", makeRandomMcpUuid()); }, "WRONG_INSTANCE", "Request targets a different plugin instance" },
        { "unknown operation", [] (auto& r, auto&) { setField (r, "operation", "delete_everything"); }, "UNSUPPORTED_OPERATION", "Unsupported MCP operation" },
        { "operation not a string", [] (auto& r, auto&) { setField (r, "operation", 3); }, "UNSUPPORTED_OPERATION", "Unsupported MCP operation" },
        { "createdAtMs missing", [] (auto& r, auto&) { removeField (r, "createdAtMs"); }, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "createdAtMs 0", [] (auto& r, auto&) { setField (r, "createdAtMs", 0); }, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "createdAtMs equal to expiresAtMs", [] (auto& r, auto& h) { setField (r, "createdAtMs", h.nowMs + 60000); }, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "expiresAtMs a decimal", [] (auto& r, auto& h) { setField (r, "expiresAtMs", (double) (h.nowMs + 60000)); }, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created 5001 ms ahead", [] (auto& r, auto& h) { setField (r, "createdAtMs", h.nowMs + 5001); }, "INVALID_REQUEST", "Request creation time is in the future" },
        { "expires now", [] (auto& r, auto& h) { setField (r, "createdAtMs", h.nowMs - 10); setField (r, "expiresAtMs", h.nowMs); }, "REQUEST_EXPIRED", "Request has expired" },
        { "expectedRevision 0", [] (auto& r, auto&) { setField (r, "expectedRevision", 0); }, "INVALID_REQUEST", "expectedRevision is invalid" },
        { "expectedRevision 1.0", [] (auto& r, auto&) { setField (r, "expectedRevision", 1.0); }, "INVALID_REQUEST", "expectedRevision is invalid" },
        { "payload an array", [] (auto& r, auto&) { setField (r, "payload", juce::Array<juce::var>()); }, "INVALID_REQUEST", "payload must be a JSON object" },
        { "transactionId with a space", [] (auto& r, auto&) { setField (r, "transactionId", "t 1"); }, "INVALID_REQUEST", "transactionId is invalid" },
        { "changeId empty", [] (auto& r, auto&) { setField (r, "changeId", ""); }, "INVALID_REQUEST", "changeId is invalid" },
        { "validate_json without project", [] (auto& r, auto&) { setField (r, "operation", "validate_json"); }, "INVALID_REQUEST", "This operation requires a project object" },
        { "set_json with a project array", [] (auto& r, auto&) { setField (r, "operation", "set_json"); setField (r, "project", juce::Array<juce::var>()); }, "INVALID_REQUEST", "This operation requires a project object" },
        { "undo without expectedRevision", [] (auto& r, auto&) { setField (r, "operation", "undo"); setField (r, "changeId", "c1"); }, "INVALID_REQUEST", "This operation requires expectedRevision" },
        { "commit without transactionId", [] (auto& r, auto&) { setField (r, "operation", "commit"); }, "INVALID_REQUEST", "This operation requires transactionId" },
        { "set_json without changeId", [] (auto& r, auto&) { setField (r, "operation", "set_json"); setField (r, "project", FakeBridgeProduct::makeProject (2)); setField (r, "expectedRevision", 1); }, "INVALID_REQUEST", "This operation requires changeId" },
        { "tool without payload", [] (auto& r, auto&) { setField (r, "operation", "kadro_list_output_profiles"); }, "INVALID_REQUEST", "This operation requires a payload object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new harness starts with empty folders and its clock at startMs, so a response from the
        // case before cannot be mistaken for this one's.
        BridgeHarness h;
        auto request = h.makeRequest ("get_json", "r1");
        c.edit (request, h);
        // The file stays r1.json even when the edit changed requestId, and the response is looked
        // up under r1 in each case.
        h.writeRequestText ("r1.json", mcpJsonText (request));
        h.tick();

        const auto response = h.readResponse ("r1");
        expectError (response, c.code, c.message);
        // A refused request is used up like an accepted one: its file must be gone after the tick.
        EXPECT_FALSE (h.requests().getChildFile ("r1.json").exists());

        // Even a refused request carries the live revision and this instance's id.
        EXPECT_EQ ((juce::int64) response["revision"], 1);
        EXPECT_EQ (response["contentRevision"].toString(), h.contentRevision());
        EXPECT_EQ (response["instanceId"].toString(), h.get().getInstanceId());
        EXPECT_EQ (response["format"].toString(), "ostrel-mcp-response");
        // Void covers both a missing project and a null one, whereas payload must be present as an
        // object even in a refusal.
        EXPECT_TRUE (response["project"].isVoid());
        EXPECT_TRUE (response["payload"].getDynamicObject() != nullptr);
    }
}

// Text that does not parse and valid JSON of another type get the same answer. No id can be read
// from them, so the response is found by the file's name.
TEST (McpBridgeEnvelope, TextThatIsNotARequestObject)
{
    struct Case { const char* label; juce::String text; };

    // The last row is one level too deep: 64 arrays inside one object make 65.
    const Case cases[] = {
        { "not JSON", "hello" },
        { "an array", "[1, 2]" },
        { "a string", "\"get_json\"" },
        { "truncated", "{\"format\": \"ostrel-mcp-request\"" },
        { "nesting of 65", "{\"a\": " + nested (64) + "}" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BridgeHarness h;
        h.writeRequestText ("r1.json", c.text);
        h.tick();
        expectError (h.readResponse ("r1"), "INVALID_REQUEST", "Request is not a JSON object");
    }
}

TEST (McpBridgeEnvelope, InvalidUtf8BytesAreNotAnObject)
{
    // bytes that are no UTF-8 at all, and an overlong "m" JUCE's own check lets through
    for (const std::string bytes : { "{\"format\": \"\xff\xfe\"}", "{\"format\": \"\xc1\xad\"}" })
    {
        BridgeHarness h;
        // The bytes go to the file as they are, because a juce::String in between could not be
        // relied on to keep a malformed sequence.
        h.requests().getChildFile ("r1.json").replaceWithData (bytes.data(), bytes.size());
        h.tick();
        expectError (h.readResponse ("r1"), "INVALID_REQUEST", "Request is not a JSON object");
    }
}

TEST (McpBridgeEnvelope, TooManyMembersInOneObjectIsNotAnObject)
{
    BridgeHarness h;
    auto request = h.makeRequest ("get_json", "r1");

    // The seven fields of makeRequest plus 300 distinct keys make 307 members. Unknown keys alone
    // are no reason to refuse a request, so it is the number that counts here.
    for (int i = 0; i < 300; ++i)
        request.getDynamicObject()->setProperty ("extra" + juce::String (i), i);

    h.writeRequestText ("r1.json", mcpJsonText (request));
    h.tick();
    expectError (h.readResponse ("r1"), "INVALID_REQUEST", "Request is not a JSON object");
}

TEST (McpBridgeEnvelope, AcceptedEdges)
{
    // One harness serves all four requests, as makeRequest gives each a new id and so its own
    // response file.
    BridgeHarness h;

    auto aheadRequest = h.makeRequest ("get_json");
    // 4999 ms ahead is accepted, while 5001 is refused in the table of cases; the time is still
    // well before expiresAtMs.
    aheadRequest.getDynamicObject()->setProperty ("createdAtMs", h.nowMs + 4999);
    expectOk (h.ask (aheadRequest));

    // 64 levels deep in total is still a request.
    auto deep = h.makeRequest ("get_json");
    const auto deepId = deep["requestId"].toString();
    // Drops the closing brace, adds a member as raw text and closes the object again. The object
    // and 63 arrays make 64 levels.
    auto text = mcpJsonText (deep).trimEnd().dropLastCharacters (1) + ", \"extra\": " + nested (63) + "}";
    h.writeRequestText (deepId + ".json", text);
    h.tick();
    expectOk (h.readResponse (deepId));

    // "commit" needs no changeId to pass the envelope.
    auto commit = h.makeRequest ("commit");
    commit.getDynamicObject()->setProperty ("transactionId", "t1");
    // This error is about the transaction's state, so getting it shows that the envelope was
    // accepted.
    expectError (h.ask (commit), "TRANSACTION_NOT_FOUND", "Transaction is not prepared");

    // Unknown keys are ignored.
    auto extra = h.makeRequest ("get_json");
    extra.getDynamicObject()->setProperty ("futureKey", "whatever");
    expectOk (h.ask (extra));
}

TEST (McpBridgeEnvelope, IntegersBeyond64BitsAreNotIntegers)
{
    BridgeHarness h;
    auto request = h.makeRequest ("get_json", "r1");
    // The number is 2^64 + 1. Cut to 64 bits it would become 1, the live revision of a new bridge,
    // and pass unnoticed, so the parser has to refuse it rather than wrap it. It is spliced in as
    // text because a var has no integer that wide.
    auto text = mcpJsonText (request).trimEnd().dropLastCharacters (1) + ", \"expectedRevision\": 18446744073709551617}";
    h.writeRequestText ("r1.json", text);
    h.tick();
    expectError (h.readResponse ("r1"), "INVALID_REQUEST", "expectedRevision is invalid");
}

TEST (McpBridgeEnvelope, InvalidRequestIdIsAnsweredUnderTheFileName)
{
    BridgeHarness h;
    auto request = h.makeRequest ("get_json", ".hidden");
    // The id is both malformed and different from the file name; the message shows that its form
    // is checked first. The answer then takes r7 from the file name, for its own name and for its
    // requestId field.
    h.writeRequestText ("r7.json", mcpJsonText (request));
    h.tick();

    const auto response = h.readResponse ("r7");
    expectError (response, "INVALID_REQUEST", "Request ID is invalid");
    EXPECT_EQ (response["requestId"].toString(), "r7");
}

} // namespace ostrel::testing
