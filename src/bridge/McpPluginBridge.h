#pragma once

#include "bridge/McpBridgeEngine.h"
#include "bridge/McpInstanceFolder.h"
#include "bridge/McpResponseCache.h"

#include <juce_events/juce_events.h>
#include <map>

namespace ostrel
{

/** Lets an AI assistant find this instance and read and change its project through files.

    The assistant's MCP server reads "presence.json" in the instance's folder, writes one
    request file per request into "requests" and reads the answers from "responses". The
    bridge is product-neutral: everything it knows of the product comes through its Config.

    Every 100 ms the timer retries start-up until it succeeds, runs the transaction leases,
    answers up to 32 requests in file-name order and republishes presence every 5 s. A
    tick starts no further request once it has used tickBudgetMs (the first one always
    runs), so large requests never hold the message thread for long; the rest wait for the
    next tick. Intervals are measured on the monotonic clock, leases and stamps on the
    wall clock. Every answer carries the id it is written under; one that would exceed
    the response limit is answered once with "MESSAGE_TOO_LARGE" instead. Folders that
    are not private to this user are refused (see McpInstanceFolder).
    Destruction removes the instance's own folder and nothing else.

    Thread: message only (constructed anywhere; start-up then waits for the first tick),
    except retire, which any thread may call.
*/
class McpPluginBridge : public juce::Timer
{
public:
    using Config = McpBridgeConfig;
    using Description = McpBridgeDescription;
    using ProductResourceResponse = McpProductResourceResponse;
    using Request = McpBridgeRequest;
    using ProjectSnapshot = McpProjectSnapshot;
    using CachedResponse = McpCachedResponse;
    using UndoEntry = McpUndoEntry;
    using Transaction = McpTransaction;
    using FinalizedTransaction = McpFinalizedTransaction;

    static constexpr int timerIntervalMs = 100;
    static constexpr size_t maxRequestsPerTick = 32;
    static constexpr size_t maxRequestBytes = 4194304;
    static constexpr size_t maxResponseBytes = 8388608;
    static constexpr size_t maxPresenceBytes = 4194304;
    static constexpr juce::int64 presenceIntervalMs = 5000;
    static constexpr juce::int64 presenceLeaseMs = 15000;
    static constexpr juce::int64 startupRetryMs = 1000;
    static constexpr juce::int64 responseRetryMs = 1000;
    static constexpr juce::int64 tickBudgetMs = 50;

    explicit McpPluginBridge (Config config);
    ~McpPluginBridge() override;

    void timerCallback() override;

    /** Stops the ticks from any thread: waits for a tick under way on the message thread,
        and no later tick touches the Config's callbacks. What they reach may then go while
        the bridge itself is deleted later on the message thread, the only place where JUCE
        never calls a timer it is deleting. */
    void retire();
    bool isRetired() const;

    /** The lower-case dashed v4 UUID that names the instance folder. Fixed once start-up has
        succeeded; before that, a folder found already under the id makes the bridge draw a
        new one rather than adopt it.
    */
    const juce::String& getInstanceId() const noexcept        { return engine.getInstanceId(); }
    bool isInitialised() const noexcept                       { return initialised; }
    juce::String getLastError() const;

    const McpInstanceFolder& getFolders() const noexcept      { return folders; }
    const McpBridgeEngine& getEngine() const noexcept         { return engine; }
    const McpResponseCache& getResponseCache() const noexcept { return responseCache; }

private:
    juce::String initialise();
    void processRequestFile (const juce::File& requestFile, juce::int64 nowMs);
    bool writeResponse (const juce::File& requestFile, const juce::String& responseId,
                        const juce::var& response, bool cacheIt, juce::String text = {});
    void publishPresence();
    juce::var makePresence (const Description& description, juce::int64 nowMs) const;
    void drawNewInstanceId();

    void setLastError (const juce::String& message);
    void clearLastError();

    McpBridgeEngine engine;
    McpInstanceFolder folders;
    McpResponseCache responseCache;
    std::map<juce::String, juce::int64> responseRetryAtMs;    // request file name -> next try (monotonic)
    std::map<juce::String, juce::String> pendingResponseIds; // request file name -> id its unwritten answer goes under

    bool initialised = false;
    bool ownsInstanceFolder = false;
    juce::int64 nextInitAttemptMs = 0;   // monotonic
    juce::int64 nextPresenceMs = 0;      // monotonic

    mutable juce::CriticalSection tickLock;   // held by every tick; see retire
    bool retired = false;                     // guarded by tickLock

    mutable juce::SpinLock lastErrorLock;
    juce::String lastError;   // guarded by lastErrorLock

    JUCE_DECLARE_NON_COPYABLE (McpPluginBridge)
};

} // namespace ostrel
