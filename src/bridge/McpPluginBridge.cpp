/*
 * Runs the file exchange between the engine and its clients from one timer. A tick finishes
 * start-up if needed, lets the engine do its timed duties, checks folder ownership, answers
 * request files and finally renews presence. A request file is removed once its response is
 * written. After a failed write it stays, and two maps keyed by its file name hold the retry time
 * and the id to answer under, while the response cache supplies the answer if it was stored there.
 * Ticks run under tickLock so that retire can wait for one.
 */
#include "bridge/McpPluginBridge.h"
#include "bridge/McpBridgeClock.h"
#include "bridge/McpCanonicalJson.h"
#include "bridge/McpBridgeFiles.h"
#include "bridge/McpIds.h"
#include "bridge/McpRequestParser.h"
#include "kit/platform/AtomicFile.h"

namespace ostrel
{

McpPluginBridge::McpPluginBridge (Config config)
    : engine (std::move (config), makeRandomMcpUuid(),
              [this] { publishPresence(); },
              [this] (const juce::String& message) { setLastError (message); }),
      folders (engine.getConfig().rootPath, engine.getInstanceId())
{
    // Ids come from a strong random source, so this loop practically never turns twice.
    for (int attempt = 0; attempt < 8 && McpBridgeFiles::existsAtAll (folders.getInstanceFolder()); ++attempt)
        drawNewInstanceId();

    // The message manager is only looked up, not created. On another thread, or without a message
    // manager, start-up is left to the first tick.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        const auto failure = initialise();

        if (failure.isEmpty())
            initialised = true;
        else
        {
            setLastError (failure);
            nextInitAttemptMs = McpBridgeClock::monotonicMs() + startupRetryMs;
        }
    }

    // Started last, so a tick cannot meet a half-built bridge.
    startTimer (timerIntervalMs);
}

McpPluginBridge::~McpPluginBridge()
{
    stopTimer();

    // A folder that was already there when start-up found it is left alone.
    if (ownsInstanceFolder)
        folders.removeInstanceFolder (engine.getInstanceId());
}

void McpPluginBridge::drawNewInstanceId()
{
    // Engine and folders must change together: the folder paths are derived from the id.
    engine.setInstanceId (makeRandomMcpUuid());
    folders.setInstanceId (engine.getInstanceId());
}

juce::String McpPluginBridge::getLastError() const
{
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    return lastError;
}

void McpPluginBridge::setLastError (const juce::String& message)
{
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    lastError = message;
}

void McpPluginBridge::clearLastError()
{
    setLastError ({});
}

juce::String McpPluginBridge::initialise()
{
    const auto& config = engine.getConfig();

    if (! config.exportJson)    return "Missing MCP exportJson callback";
    if (! config.validateJson)  return "Missing MCP validateJson callback";
    if (! config.applyJson)     return "Missing MCP applyJson callback";
    if (! config.describe)      return "Missing MCP describe callback";

    // Never adopt a folder someone else made under our name: take a fresh id instead.
    if (! ownsInstanceFolder)
        for (int attempt = 0; attempt < 8 && McpBridgeFiles::existsAtAll (folders.getInstanceFolder()); ++attempt)
            drawNewInstanceId();

    const bool existedBefore = McpBridgeFiles::existsAtAll (folders.getInstanceFolder());
    const auto folderFailure = folders.create();

    // Recorded before a failure is returned: a folder made by a start-up that fails later is then
    // used again at the next try, without drawing a new id, and is removed on destruction.
    if (! existedBefore && McpBridgeFiles::isRealDirectory (folders.getInstanceFolder()))
        ownsInstanceFolder = true;

    if (folderFailure.isNotEmpty())
        return folderFailure;

    const auto refreshed = engine.getProjectState().refreshRevision();

    if (refreshed.failed())
        return refreshed.getErrorMessage();

    publishPresence();

    // publishPresence returns nothing; it leaves its failure in lastError and clears it on
    // success, so the text read here is its result.
    if (auto failure = getLastError(); failure.isNotEmpty())
        return failure;

    if (! McpBridgeFiles::isRegularFile (folders.getPresenceFile()))
        return "Could not publish MCP instance presence";

    return {};
}

void McpPluginBridge::retire()
{
    // The timer is stopped first, then the lock waits for a running tick. The flag turns away a
    // tick that was already on its way but had not yet taken the lock.
    stopTimer();

    const juce::ScopedLock sl (tickLock);
    retired = true;
}

bool McpPluginBridge::isRetired() const
{
    const juce::ScopedLock sl (tickLock);
    return retired;
}

void McpPluginBridge::timerCallback()
{
    const juce::ScopedLock sl (tickLock);

    if (retired)
        return;

    // Two clocks: the wall time goes to the engine, while back-offs and the budget use the
    // monotonic one, which a change of the system time cannot shift.
    const auto nowMs = McpBridgeClock::nowMs();
    const auto tickStartMs = McpBridgeClock::monotonicMs();

    if (! initialised)
    {
        if (tickStartMs < nextInitAttemptMs)
            return;

        const auto failure = initialise();

        if (failure.isNotEmpty())
        {
            setLastError (failure);
            nextInitAttemptMs = tickStartMs + startupRetryMs;
            return;
        }

        initialised = true;
        clearLastError();
    }

    engine.runTimerDuties (nowMs);

    // Someone else's folder is never read from or written to.
    if (const auto unsafe = folders.checkOwnership(); unsafe.isNotEmpty())
    {
        // Leaving here also skips presence, which would be a write into the refused folder.
        setLastError (unsafe);
        return;
    }

    if (folders.isReadyForRequests())
    {
        // Requests whose answer could not be written wait out their back-off without
        // taking any of the tick's places; those taken back by their writer are forgotten.
        for (auto it = responseRetryAtMs.begin(); it != responseRetryAtMs.end();)
        {
            if (it->second > tickStartMs)
            {
                ++it;
                continue;
            }

            // By hand: getChildFile would read a leading "~" of a name as the home folder.
            if (! McpBridgeFiles::existsAtAll (juce::File (folders.getRequestsFolder().getFullPathName() + "/" + it->first)))
                pendingResponseIds.erase (it->first);

            // The time has passed, so the name may be listed again; a pending id stays as long as
            // the file does, for processRequestFile to answer under.
            it = responseRetryAtMs.erase (it);
        }

        const auto isWaiting = [this] (const juce::String& name) { return responseRetryAtMs.count (name) > 0; };
        bool first = true;

        for (const auto& requestFile : folders.nextRequestFiles (maxRequestsPerTick, isWaiting))
        {
            // The budget is checked between requests only: one begun at 49 ms runs to its end, and
            // the next waits for a later tick.
            if (! first && McpBridgeClock::monotonicMs() - tickStartMs >= tickBudgetMs)
                break;

            first = false;
            processRequestFile (requestFile, McpBridgeClock::nowMs());
        }
    }

    if (McpBridgeClock::monotonicMs() >= nextPresenceMs)
        publishPresence();
}

bool McpPluginBridge::writeResponse (const juce::File& requestFile, const juce::String& responseId,
                                     const juce::var& response, bool cacheIt, juce::String text)
{
    const auto responseFile = folders.getResponsesFolder().getChildFile (responseId + ".json");

    if (text.isEmpty())
        text = mcpJsonText (response);

    const auto written = McpBridgeFiles::publishJsonText (responseFile, text, maxResponseBytes);

    // Cached even when the write failed, so the retry sends this answer again and does not run the
    // request a second time.
    if (cacheIt)
        responseCache.add (responseId, response, text.getNumBytesAsUTF8());

    if (written.failed())
    {
        // The retry answers from the cache under the same id, whatever the file is named.
        setLastError (written.getErrorMessage());
        responseRetryAtMs[requestFile.getFileName()] = McpBridgeClock::monotonicMs() + responseRetryMs;
        pendingResponseIds[requestFile.getFileName()] = responseId;
        return false;
    }

    // The request goes only after its response is in place. Should a validly named one remain, a
    // later tick finds the response file or the cached answer and does not run it again.
    McpBridgeFiles::removeEntry (requestFile);
    responseRetryAtMs.erase (requestFile.getFileName());
    pendingResponseIds.erase (requestFile.getFileName());
    clearLastError();
    return true;
}

void McpPluginBridge::processRequestFile (const juce::File& requestFile, juce::int64 nowMs)
{
    (void) engine.getProjectState().refreshRevision();

    const auto fileName = requestFile.getFileName();
    const auto stem = fileName.dropLastCharacters (5);   // the listing only hands out "*.json"
    const bool stemIsValid = isValidMcpId (stem);
    const auto pending = pendingResponseIds.find (fileName);
    // An id already chosen for this file wins. Otherwise "req-7.json" is answered as "req-7",
    // while "my req.json" has a space in its stem and gets a random id.
    const auto fallbackId = pending != pendingResponseIds.end() ? pending->second
                          : stemIsValid ? stem : makeRandomMcpUuid();

    Request request;
    // Filled in before parsing, so errors found without reading the body still name an id and this
    // instance.
    request.requestId = fallbackId;
    request.instanceId = engine.getInstanceId();

    if (McpBridgeFiles::isSymbolicLink (requestFile))
    {
        // Not cached: a retry finds the link again and builds the same refusal.
        const auto response = engine.getResponses().makeErrorResponse (request, "INVALID_REQUEST",
                                                                       "Request files cannot be symbolic links");
        writeResponse (requestFile, fallbackId, response, false);
        return;
    }

    // An answer is already there under this name, so the request counts as done and is dropped
    // without running.
    if (stemIsValid && McpBridgeFiles::isRegularFile (folders.getResponsesFolder().getChildFile (stem + ".json")))
    {
        McpBridgeFiles::removeEntry (requestFile);
        pendingResponseIds.erase (fileName);
        return;
    }

    // Serves both retries after a failed write and a request repeated under an id still in the
    // cache; neither reaches the engine.
    if (const auto* cached = responseCache.find (fallbackId))
    {
        writeResponse (requestFile, fallbackId, *cached, false);
        return;
    }

    // Read from the open descriptor: no link is followed, a pipe cannot block, and no more
    // than the limit plus one byte is ever read.
    const auto read = SafeFile::readFileBounded (requestFile, maxRequestBytes);
    juce::var response;

    if (read.missing)
    {
        pendingResponseIds.erase (fileName);
        return;   // taken back by its writer between listing and reading
    }

    if (read.tooLarge)
        response = engine.getResponses().makeErrorResponse (request, "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
    else if (read.result.failed() || read.data.getSize() == 0)
        response = engine.getResponses().makeErrorResponse (request, "INVALID_REQUEST", "Request file is empty");
    else
        response = engine.answerRequest (McpRequestParser::parseText (read.data.getData(), read.data.getSize()),
                                         stem, nowMs, request);

    // A valid file name always gets its own answer, whatever the body claims, so a request
    // can never overwrite another's response or cache entry. Only an unusable name is
    // answered under the body's id, and only when nothing is there yet.
    auto responseId = fallbackId;

    if (! stemIsValid && request.requestId != fallbackId
        && responseCache.find (request.requestId) == nullptr
        && ! McpBridgeFiles::existsAtAll (folders.getResponsesFolder().getChildFile (request.requestId + ".json")))
        responseId = request.requestId;

    // The answer carries the id it is written under, so a client can match the two.
    const auto stampWithId = [&responseId] (juce::var& answer)
    {
        if (auto* object = answer.getDynamicObject())
            object->setProperty ("requestId", responseId);
    };

    // Stamped before it is turned into text, so the size measured next is that of the text
    // written.
    stampWithId (response);
    auto text = mcpJsonText (response);

    // An answer too large to write would be retried for ever: it is answered once with the
    // size error instead, keeping what the request did.
    if ((size_t) text.getNumBytesAsUTF8() > maxResponseBytes)
    {
        // The old answer's contentChanged and changeId are read before it is replaced; 8388608 /
        // 1048576 puts "8 MB" in the message.
        response = engine.getResponses().makeResponse (request, false, (bool) response["contentChanged"],
                                                       response["changeId"].toString(), {}, "MESSAGE_TOO_LARGE",
                                                       "MCP JSON output exceeds the "
                                                           + juce::String ((juce::int64) (maxResponseBytes / 1048576))
                                                           + " MB limit", {});
        // The new answer is built from the request, whose id may differ from responseId.
        stampWithId (response);
        text = mcpJsonText (response);
    }

    writeResponse (requestFile, responseId, response, true, text);
}

juce::var McpPluginBridge::makePresence (const Description& description, juce::int64 nowMs) const
{
    const auto& live = engine.getProjectState().getLive();
    auto presence = std::make_unique<juce::DynamicObject>();

    presence->setProperty ("format", "ostrel-mcp-instance");
    presence->setProperty ("version", 1);
    presence->setProperty ("instanceId", engine.getInstanceId());
    presence->setProperty ("product", description.product);
    presence->setProperty ("pluginVersion", description.pluginVersion);
    presence->setProperty ("displayName", description.displayName);
    presence->setProperty ("instanceName", description.instanceName);
    presence->setProperty ("roleId", description.roleId);
    presence->setProperty ("instrumentId", description.instrumentId);
    presence->setProperty ("activeSectionName", description.activeSectionName);
    presence->setProperty ("sectionCount", juce::jmax (0, description.sectionCount));
    presence->setProperty ("writable", description.writable);
    presence->setProperty ("readOnlyReason", description.writable ? juce::String() : description.readOnlyReason);
    presence->setProperty ("revision", live.revision);
    presence->setProperty ("contentRevision", live.contentRevision);
    presence->setProperty ("updatedAtMs", nowMs);
    // The lease covers three intervals of 5000 ms, so one missed publication does not let it run
    // out.
    presence->setProperty ("leaseUntilMs", nowMs + presenceLeaseMs);
    // The var takes over the reference-counted object, so the unique_ptr has to let go of it.
    return juce::var (presence.release());
}

void McpPluginBridge::publishPresence()
{
    const auto refreshed = engine.getProjectState().refreshRevision();

    // nextPresenceMs is left alone here, so an overdue presence is tried again at the next tick.
    if (refreshed.failed())
    {
        setLastError (refreshed.getErrorMessage());
        return;
    }

    const auto description = engine.describeInstance();
    const auto nowMs = McpBridgeClock::nowMs();   // the stamps and the lease are wall times
    const auto written = McpBridgeFiles::publishJsonFile (folders.getPresenceFile(), makePresence (description, nowMs),
                                                          maxPresenceBytes);

    // Success clears an older error. A failed write also moves the due time, so it is tried again
    // after 5 s and not at once.
    setLastError (written.failed() ? written.getErrorMessage() : juce::String());
    nextPresenceMs = McpBridgeClock::monotonicMs() + presenceIntervalMs;
}

} // namespace ostrel
