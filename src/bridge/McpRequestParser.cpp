/*
 * Turns request bytes into a JSON value and that value into a checked request record. Input that
 * cannot be parsed becomes void, which the first check of parseRequest refuses. Checks run from
 * identity through timing and optional fields to the needs of each operation, and the last group
 * relies on what the earlier ones stored. Fields are stored along the way, so after a refusal the
 * record still holds what the error response echoes.
 */
#include "bridge/McpRequestParser.h"
#include "bridge/McpIds.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"

namespace ostrel
{

namespace
{
    McpRequestParser::Outcome refuse (const char* code, const char* message)
    {
        return { false, code, message };
    }

    bool isOneOf (const juce::String& operation, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            if (operation == name)
                return true;

        return false;
    }
}

juce::var McpRequestParser::parseText (const void* data, size_t sizeInBytes)
{
    // The upper bound protects the cast to int below, since fromUTF8 takes an int byte count. The
    // encoding is checked first because fromUTF8 expects well-formed input.
    if (sizeInBytes == 0 || sizeInBytes > (size_t) std::numeric_limits<int>::max()
        || ! isWellFormedUtf8 (data, sizeInBytes))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) sizeInBytes);

    SafeJson::ParseLimits limits;
    limits.maxDepth = maxDepth;
    limits.maxMembersPerObject = maxMembersPerObject;

    juce::var parsed;

    if (SafeJson::parse (text, parsed, limits).failed())
        return {};

    return parsed;
}

McpRequestParser::Outcome McpRequestParser::parseRequest (const juce::var& value, const juce::String& fileStem,
                                                          const juce::String& instanceId, juce::int64 nowMs,
                                                          McpBridgeRequest& request)
{
    const auto* object = value.getDynamicObject();

    if (object == nullptr)
        return refuse ("INVALID_REQUEST", "Request is not a JSON object");

    // A missing property reads as void, so the isString tests here and below also refuse absent
    // keys.
    const auto& format = object->getProperty ("format");

    if (! format.isString() || format.toString() != "ostrel-mcp-request")
        return refuse ("UNSUPPORTED_FORMAT", "Unsupported MCP request format");

    const auto version = SafeJson::getInteger (object->getProperty ("version"));

    if (! version.has_value() || *version != 1)
        return refuse ("UNSUPPORTED_VERSION", "Unsupported MCP request version");

    const auto& requestId = object->getProperty ("requestId");

    if (! requestId.isString() || ! isValidMcpId (requestId.toString()))
        return refuse ("INVALID_REQUEST", "Request ID is invalid");

    // Stored before the filename comparison, so a mismatch is answered under the body's ID and not
    // under the file's stem.
    request.requestId = requestId.toString();

    if (request.requestId != fileStem)
        return refuse ("INVALID_REQUEST", "Request filename must match requestId");

    const auto& target = object->getProperty ("instanceId");

    if (! target.isString() || target.toString() != instanceId)
        return refuse ("WRONG_INSTANCE", "Request targets a different plugin instance");

    request.instanceId = target.toString();

    const auto& operation = object->getProperty ("operation");

    if (! operation.isString() || ! isMcpOperation (operation.toString()))
        return refuse ("UNSUPPORTED_OPERATION", "Unsupported MCP operation");

    request.operation = operation.toString();

    const auto createdAt = SafeJson::getInteger (object->getProperty ("createdAtMs"));
    const auto expiresAt = SafeJson::getInteger (object->getProperty ("expiresAtMs"));

    // Requires 1 <= createdAt < expiresAt; equal times are refused because such a request would
    // never be valid.
    if (! createdAt.has_value() || ! expiresAt.has_value() || *createdAt < 1 || *createdAt >= *expiresAt)
        return refuse ("INVALID_REQUEST", "Request timestamps are invalid");

    // Stored before the clock is consulted, so early or expired requests keep their times. With
    // nowMs at 10000, a creation time of 15000 is still accepted and 15001 is refused.
    request.createdAtMs = *createdAt;
    request.expiresAtMs = *expiresAt;

    // Written as a difference so a creation time near the int64 limit cannot overflow.
    if (*createdAt - nowMs > 5000)
        return refuse ("INVALID_REQUEST", "Request creation time is in the future");

    // The expiry time itself is already too late: with expiresAt 10000, a request read at 9999
    // passes and one read at 10000 does not.
    if (nowMs >= *expiresAt)
        return refuse ("REQUEST_EXPIRED", "Request has expired");

    // Optional fields are checked whenever present, even if the operation has no use for them. The
    // lower bound fits McpProjectState, whose first export gets revision 1.
    if (object->hasProperty ("expectedRevision"))
    {
        const auto expected = SafeJson::getInteger (object->getProperty ("expectedRevision"));

        if (! expected.has_value() || *expected < 1)
            return refuse ("INVALID_REQUEST", "expectedRevision is invalid");

        // A separate flag records presence, so the operation checks need not read a meaning into
        // the default 0.
        request.hasExpectedRevision = true;
        request.expectedRevision = *expected;
    }

    // Any JSON type is accepted here; operations that need an object test for it further down. The
    // clone keeps the record independent of the parsed tree.
    if (object->hasProperty ("project"))
        request.project = object->getProperty ("project").clone();

    if (object->hasProperty ("payload"))
    {
        request.payload = object->getProperty ("payload").clone();

        // A payload that is present must be an object, so an explicit null is refused while
        // leaving the key out is fine.
        if (request.payload.getDynamicObject() == nullptr)
            return refuse ("INVALID_REQUEST", "payload must be a JSON object");
    }

    // When the key is absent the string stays empty, and the operation checks below read that as
    // missing. changeId works the same way.
    if (object->hasProperty ("transactionId"))
    {
        const auto& transactionId = object->getProperty ("transactionId");

        if (! transactionId.isString() || ! isValidMcpId (transactionId.toString()))
            return refuse ("INVALID_REQUEST", "transactionId is invalid");

        request.transactionId = transactionId.toString();
    }

    if (object->hasProperty ("changeId"))
    {
        const auto& changeId = object->getProperty ("changeId");

        if (! changeId.isString() || ! isValidMcpId (changeId.toString()))
            return refuse ("INVALID_REQUEST", "changeId is invalid");

        request.changeId = changeId.toString();
    }

    const auto& op = request.operation;

    // From here on each operation's needs are checked. "set_json" needs project, expectedRevision
    // and changeId; "prepare_set" needs those and transactionId; "undo" needs expectedRevision and
    // changeId. McpProjectOperations reads these fields without testing for them again, so an
    // operation added there needs its entry in these lists.
    if (isOneOf (op, { "validate_json", "set_json", "prepare_set" }) && request.project.getDynamicObject() == nullptr)
        return refuse ("INVALID_REQUEST", "This operation requires a project object");

    if (isOneOf (op, { "set_json", "undo", "prepare_set" }) && ! request.hasExpectedRevision)
        return refuse ("INVALID_REQUEST", "This operation requires expectedRevision");

    if (isOneOf (op, { "prepare_set", "commit", "finalize", "rollback", "abort_transaction" }) && request.transactionId.isEmpty())
        return refuse ("INVALID_REQUEST", "This operation requires transactionId");

    if (isOneOf (op, { "set_json", "undo", "prepare_set" }) && request.changeId.isEmpty())
        return refuse ("INVALID_REQUEST", "This operation requires changeId");

    // A payload of the wrong type was refused earlier, so what this catches is a missing one.
    if (isProductResourceOperation (op) && request.payload.getDynamicObject() == nullptr)
        return refuse ("INVALID_REQUEST", "This operation requires a payload object");

    return { true, {}, {} };
}

} // namespace ostrel
