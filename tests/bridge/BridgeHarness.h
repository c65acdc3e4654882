#pragma once

#include "bridge/McpBridgeClock.h"
#include "bridge/McpCanonicalJson.h"
#include "bridge/McpIds.h"
#include "bridge/McpPluginBridge.h"
#include "kit/platform/UserAppData.h"
#include "support/bridge/FakeBridgeProduct.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace ostrel::testing
{

/** A bridge over the fake product (or over the product that makeConfig describes) in a
    temporary root, with a clock the test moves. The per-user base also points into the
    temporary folder, so nothing touches home.
*/
class BridgeHarness
{
public:
    static constexpr juce::int64 startMs = 1700000000000;

    /** Makes the bridge's configuration for a root; empty: the fake product's. */
    using ConfigMaker = std::function<McpBridgeConfig (const juce::File& root)>;

    explicit BridgeHarness (bool startBridge = true)
        // A random name: tests run in parallel processes, and a shared name would let one
        // test's clean-up remove another's folder.
        : base (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kadro-bridge-test-" + makeRandomMcpUuid()))
    {
        base.createDirectory();
        root = base.getChildFile ("instances");
        setUserAppDataBaseForTesting (base.getChildFile ("home"));
        McpBridgeClock::setForTesting ([this] { return nowMs + wallShiftMs; });
        McpBridgeClock::setMonotonicForTesting ([this] { return nowMs; });

        if (startBridge)
            start();
    }

    ~BridgeHarness()
    {
        bridge.reset();
        McpBridgeClock::setForTesting ({});
        McpBridgeClock::setMonotonicForTesting ({});
        setUserAppDataBaseForTesting ({});
        base.deleteRecursively();
    }

    void start()
    {
        bridge = std::make_unique<McpPluginBridge> (makeConfig ? makeConfig (root) : product.makeConfig (root));
        ASSERT_TRUE (bridge->isInitialised()) << bridge->getLastError();
    }

    McpPluginBridge& get()                      { return *bridge; }
    const McpBridgeEngine& engine() const       { return bridge->getEngine(); }
    juce::File requests() const                 { return bridge->getFolders().getRequestsFolder(); }
    juce::File responses() const                { return bridge->getFolders().getResponsesFolder(); }
    juce::int64 revision() const                { return engine().getProjectState().getLive().revision; }
    size_t getResponseCacheSize() const         { return bridge->getResponseCache().size(); }
    juce::String contentRevision() const        { return engine().getProjectState().getLive().contentRevision; }

    void tick()                                 { bridge->timerCallback(); }
    void advance (juce::int64 ms)               { nowMs += ms; tick(); }

    /** A well-formed request to this instance, valid for a minute. */
    juce::var makeRequest (const juce::String& operation, const juce::String& requestId = {})
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("format", "ostrel-mcp-request");
        object->setProperty ("version", 1);
        object->setProperty ("requestId", requestId.isNotEmpty() ? requestId : nextRequestId());
        object->setProperty ("instanceId", bridge->getInstanceId());
        object->setProperty ("operation", operation);
        object->setProperty ("createdAtMs", nowMs);
        object->setProperty ("expiresAtMs", nowMs + 60000);
        return juce::var (object.release());
    }

    juce::String nextRequestId()                { return "req-" + juce::String (++requestCounter); }
    juce::String nextChangeId()                 { return "change-" + juce::String (++changeCounter); }

    /** Writes the text as requests/<fileName>, without ticking. */
    void writeRequestText (const juce::String& fileName, const juce::String& text)
    {
        // By hand: getChildFile reads a leading "~" as the home folder.
        juce::File (requests().getFullPathName() + "/" + fileName).replaceWithText (text, false, false, nullptr);
    }

    juce::var readResponse (const juce::String& id) const
    {
        return juce::JSON::parse (responses().getChildFile (id + ".json"));
    }

    /** Writes the request under its own id, ticks once, returns the response. */
    juce::var ask (const juce::var& request)
    {
        const auto id = request["requestId"].toString();
        writeRequestText (id + ".json", mcpJsonText (request));
        tick();
        return readResponse (id);
    }

    juce::var askOperation (const juce::String& operation) { return ask (makeRequest (operation)); }

    /** Requests with the common fields of each operation filled in. */
    juce::var setJson (const juce::var& project, juce::int64 expectedRevision = 0, const juce::String& changeId = {})
    {
        auto request = makeRequest ("set_json");
        request.getDynamicObject()->setProperty ("project", project);
        request.getDynamicObject()->setProperty ("expectedRevision", expectedRevision > 0 ? expectedRevision : revision());
        request.getDynamicObject()->setProperty ("changeId", changeId.isNotEmpty() ? changeId : nextChangeId());
        return ask (request);
    }

    juce::var undo (const juce::String& changeId = {})
    {
        auto request = makeRequest ("undo");
        request.getDynamicObject()->setProperty ("expectedRevision", revision());
        request.getDynamicObject()->setProperty ("changeId", changeId.isNotEmpty() ? changeId : nextChangeId());
        return ask (request);
    }

    juce::var transactionStep (const juce::String& operation, const juce::String& transactionId,
                               const juce::String& changeId = {})
    {
        auto request = makeRequest (operation);
        request.getDynamicObject()->setProperty ("transactionId", transactionId);

        if (changeId.isNotEmpty())
            request.getDynamicObject()->setProperty ("changeId", changeId);

        return ask (request);
    }

    juce::var prepareSet (const juce::var& project, const juce::String& transactionId, const juce::String& changeId)
    {
        auto request = makeRequest ("prepare_set");
        request.getDynamicObject()->setProperty ("project", project);
        request.getDynamicObject()->setProperty ("expectedRevision", revision());
        request.getDynamicObject()->setProperty ("transactionId", transactionId);
        request.getDynamicObject()->setProperty ("changeId", changeId);
        return ask (request);
    }

    juce::var status()                          { return askOperation ("get_transaction_status")["payload"]; }

    juce::int64 nowMs = startMs;     // time passing: both clocks move with it
    juce::int64 wallShiftMs = 0;     // someone setting the system clock: only the wall clock moves
    juce::File base, root;
    FakeBridgeProduct product;
    ConfigMaker makeConfig;          // set before start()
    std::unique_ptr<McpPluginBridge> bridge;

private:
    int requestCounter = 0;
    int changeCounter = 0;
};

/** Expects a failed response with exactly this code and message. */
inline void expectError (const juce::var& response, const juce::String& code, const juce::String& message)
{
    EXPECT_FALSE ((bool) response["ok"]) << mcpJsonText (response);
    EXPECT_EQ (response["errorCode"].toString(), code) << mcpJsonText (response);
    EXPECT_EQ (response["errorMessage"].toString(), message) << mcpJsonText (response);
}

inline void expectOk (const juce::var& response)
{
    EXPECT_TRUE ((bool) response["ok"]) << mcpJsonText (response);
    EXPECT_EQ (response["errorCode"].toString(), "");
}

} // namespace ostrel::testing
