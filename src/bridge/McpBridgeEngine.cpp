/*
 * Turns a parsed request into a response value and runs the timer's transaction duties.
 * answerRequest checks the envelope and passes a valid request to dispatch. Product resource
 * operations go from there to the product's callback; the others first cause a fresh export of the
 * live project and then go to the project operations or the transactions. These parts work through
 * one shared context, so they see the same undo stack, ledgers and live project.
 */
#include "bridge/McpBridgeEngine.h"
#include "bridge/McpIds.h"
#include "bridge/McpInstanceDescription.h"
#include "bridge/McpRequestParser.h"

namespace ostrel
{

// The context is built from members declared before it, while transactions and projectOperations,
// declared after it, take it in their own initialisers. The order of declaration in the class is
// therefore part of the construction.
McpBridgeEngine::McpBridgeEngine (McpBridgeConfig configToUse, juce::String id,
                                  std::function<void()> publishPresence,
                                  std::function<void (const juce::String&)> setLastError)
    : config (std::move (configToUse)),
      instanceId (std::move (id)),
      context { config, projectState, applyEngine, undoStack, ledgers, responses,
                std::move (publishPresence), std::move (setLastError) }
{
}

McpBridgeDescription McpBridgeEngine::describeInstance() const
{
    return describeMcpInstance (config, instanceId);
}

juce::var McpBridgeEngine::answerRequest (const juce::var& parsed, const juce::String& fileStem,
                                          juce::int64 nowMs, McpBridgeRequest& request)
{
    request.instanceId = instanceId;
    const auto outcome = McpRequestParser::parseRequest (parsed, fileStem, instanceId, nowMs, request);

    if (! outcome.valid)
        return responses.makeResponse (request, false, false, request.changeId, {},
                                       outcome.errorCode, outcome.errorMessage, {});

    return dispatch (request, nowMs);
}

juce::var McpBridgeEngine::dispatch (const McpBridgeRequest& request, juce::int64 nowMs)
{
    // Answered before the refresh, so a project that cannot be exported or is too large does not
    // block product resources.
    if (isProductResourceOperation (request.operation))
        return handleProductResourceRequest (request);

    // The project may have changed in the product since the last request, so it is exported again
    // before an operation reads the live snapshot. An unknown operation also passes through here
    // and reports a failed export before UNSUPPORTED_OPERATION.
    const auto refreshed = projectState.refreshRevision();

    if (refreshed.failed())
        return responses.makeErrorResponse (request,
                                            refreshed.getErrorMessage().contains ("4 MB") ? "MESSAGE_TOO_LARGE" : "EXPORT_FAILED",
                                            refreshed.getErrorMessage());

    const auto& operation = request.operation;

    if (operation == "get_json")
        return responses.makeSuccess (request, false, {}, projectState.getLive().project);

    if (operation == "validate_json")          return projectOperations.handleValidateJson (request);
    if (operation == "set_json")               return projectOperations.handleSetJson (request);
    if (operation == "undo")                   return projectOperations.handleUndo (request);
    // These handlers get the caller's one clock reading, so they judge the request by the same
    // instant as the envelope check did.
    if (operation == "prepare_set")            return transactions.handlePrepareSet (request, nowMs);
    if (operation == "commit")                 return transactions.handleCommit (request, nowMs);
    if (operation == "finalize")               return transactions.handleFinalize (request, nowMs);
    if (operation == "get_transaction_status") return transactions.handleGetTransactionStatus (request);
    if (operation == "rollback" || operation == "abort_transaction")
        return transactions.handleRollback (request);

    return responses.makeErrorResponse (request, "UNSUPPORTED_OPERATION", "Unsupported MCP operation");
}

juce::var McpBridgeEngine::handleProductResourceRequest (const McpBridgeRequest& request)
{
    if (! config.handleProductResource)
        return responses.makeResponse (request, false, false, request.changeId, {}, "UNSUPPORTED_OPERATION",
                                       "Product resource operations are not supported by this plugin", {});

    McpProductResourceResponse product;
    const auto result = config.handleProductResource (request.operation, request.payload, product);

    // Checked before the result: an array or a string as payload gives this error even when the
    // callback failed too, and the callback's own message is then not reported.
    if (! product.payload.isVoid() && product.payload.getDynamicObject() == nullptr)
        return responses.makeResponse (request, false, false, request.changeId, {}, "INVALID_PRODUCT_RESOURCE_RESPONSE",
                                       "Product resource response payload must be a JSON object", {});

    // The product's error code passes through only as a valid id, and an empty message is
    // replaced. contentChanged counts on success alone; a failure reports false in its place.
    if (result.failed())
        return responses.makeResponse (request, false, false, {}, {},
                                       isValidMcpId (product.errorCode) ? product.errorCode : juce::String ("PRODUCT_RESOURCE_FAILED"),
                                       result.getErrorMessage().isNotEmpty() ? result.getErrorMessage()
                                                                             : juce::String ("Product resource operation failed"),
                                       product.payload);

    return responses.makeResponse (request, true, product.contentChanged, {}, {}, {}, {}, product.payload);
}

void McpBridgeEngine::runTimerDuties (juce::int64 nowMs)
{
    transactions.expireFinalizedTransactions (nowMs);
    transactions.recoverExpiredTransaction (nowMs);
}

} // namespace ostrel
