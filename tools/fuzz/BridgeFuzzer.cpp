// libFuzzer target for assistant bridge requests, answered by a bridge engine over a real
// processor (its export, check, apply and the seven kit tools).
//
// An input is one to four request bodies separated by "\n@@\n". The first byte is a set of
// switches; each one left at 0 makes the harness mend one part of every request that is
// a JSON object, so inputs get past the envelope to the operations rather than spending
// themselves on it:
//   bit 0  the file name: the body's requestId when it is a usable id, else a fixed id
//          written into the body (a request file's name must match its requestId);
//          instanceId set to this instance's;
//   bit 1  createdAtMs now and expiresAtMs a minute later;
//   bit 2  expectedRevision set to the live revision when the request holds one.
// A kit tool's "profileId" of "$created" becomes the id of the kit an earlier request of the
// input created (the tools draw ids at random), and an "expectedRevision" of "$revision" its
// revision as last reported.
// Besides crashes and sanitizer reports it stops when an answer is not a well-formed
// response, or when, after the requests, "get_json" fails or gives a project that does
// not pass the check. Between inputs the project and the kit folder are put back.

#include "FuzzSupport.h"

#include "bridge/McpBridgeClock.h"
#include "bridge/McpBridgeEngine.h"
#include "bridge/McpIds.h"
#include "bridge/McpRequestParser.h"
#include "core/ProcessorBridge.h"
#include "data/DeviceProfileLibrary.h"
#include "data/SectionsJson.h"

namespace
{
using kadrofuzz::require;

constexpr juce::int64 nowMs = 1700000000000;
const juce::String instanceId ("4f0e3a52-8a7c-4c1e-9d2b-6f1a0b7c3d5e");

struct Baseline
{
    juce::var project;
    uint64_t projectChanges = 0;
};

Baseline& baseline()
{
    static Baseline b = []
    {
        auto& p = kadrofuzz::processor();
        ostrel::McpBridgeClock::setForTesting ([] { return nowMs; });
        ostrel::McpBridgeClock::setMonotonicForTesting ([] { return nowMs; });
        return Baseline { portableProjectToJson (p.patternEngine.getProject()), p.projectChangeCounter.load() };
    }();
    return b;
}

void expectWellFormed (const juce::var& response)
{
    require (response.getDynamicObject() != nullptr, "an answer is an object");
    require (response["format"].toString() == "ostrel-mcp-response", "an answer has the response format");
    require (response["instanceId"].toString() == instanceId, "an answer names the instance");
    require ((bool) response["ok"] == response["errorCode"].toString().isEmpty(), "an answer has an error code exactly when it failed");
}

juce::var answer (ostrel::McpBridgeEngine& engine, const juce::MemoryBlock& body, uint8_t switches, int index,
                  juce::StringArray& createdKit)
{
    auto parsed = ostrel::McpRequestParser::parseText (body.getData(), body.getSize());
    (void) engine.getProjectState().refreshRevision();
    juce::String stem = "fuzz-" + juce::String (index);

    if (auto* object = parsed.getDynamicObject())
    {
        if ((switches & 1) == 0)
        {
            const auto id = object->getProperty ("requestId");
            if (id.isString() && ostrel::isValidMcpId (id.toString()))
                stem = id.toString();
            else
                object->setProperty ("requestId", stem);
            object->setProperty ("instanceId", instanceId);
        }
        if ((switches & 2) == 0)
        {
            object->setProperty ("createdAtMs", nowMs);
            object->setProperty ("expiresAtMs", nowMs + 60000);
        }
        if ((switches & 4) == 0 && object->hasProperty ("expectedRevision"))
            object->setProperty ("expectedRevision", engine.getProjectState().getLive().revision);
        // kit ids are drawn at random: "$created" names the kit an earlier request created
        if (auto* payload = object->getProperty ("payload").getDynamicObject())
        {
            if (payload->getProperty ("profileId").toString() == "$created")
                payload->setProperty ("profileId", createdKit[0]);
            if (payload->getProperty ("expectedRevision").toString() == "$revision")
                payload->setProperty ("expectedRevision", createdKit[1]);
        }
    }
    else if (const auto head = kadrofuzz::textOf (body.getData(), std::min<size_t> (body.getSize(), 32)); ostrel::isValidMcpId (head))
    {
        stem = head;
    }

    ostrel::McpBridgeRequest request;
    request.requestId = stem;
    request.instanceId = instanceId;
    const auto response = engine.answerRequest (parsed, stem, nowMs, request);
    expectWellFormed (response);

    // KADRO_FUZZ_VERBOSE=1: what each request got, to see whether seeds reach the operations
    static const bool verbose = std::getenv ("KADRO_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        fprintf (stderr, "  %s: %s %s\n", request.operation.toRawUTF8(), (bool) response["ok"] ? "ok" : "refused",
                 (response["errorMessage"].toString() + " " + juce::JSON::toString (response["payload"], true).substring (0, 200)).toRawUTF8());
    if (const auto created = response["payload"]["profile"]["profileId"].toString(); created.isNotEmpty())
        createdKit = { created, response["payload"]["profile"]["revision"].toString() };
    return response;
}

juce::var getJson (ostrel::McpBridgeEngine& engine)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "ostrel-mcp-request");
    object->setProperty ("version", 1);
    object->setProperty ("requestId", "check");
    object->setProperty ("instanceId", instanceId);
    object->setProperty ("operation", "get_json");
    object->setProperty ("createdAtMs", nowMs);
    object->setProperty ("expiresAtMs", nowMs + 60000);

    ostrel::McpBridgeRequest request;
    request.requestId = "check";
    (void) engine.getProjectState().refreshRevision();
    return engine.answerRequest (juce::var (object), "check", nowMs, request);
}

std::vector<juce::MemoryBlock> splitRequests (const uint8_t* data, size_t size)
{
    static const char separator[] = "\n@@\n";
    std::vector<juce::MemoryBlock> parts;
    size_t start = 0;

    for (size_t i = 0; i + 4 <= size && parts.size() < 3; ++i)
    {
        if (memcmp (data + i, separator, 4) == 0)
        {
            parts.emplace_back (data + start, i - start);
            start = i + 4;
            i += 3;
        }
    }

    parts.emplace_back (data + start, size - start);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    auto& p = kadrofuzz::processor();
    auto& base = baseline();

    // A fresh engine per input: ledgers, undo and transactions start empty, as in a new instance.
    ostrel::McpBridgeEngine engine (ProcessorBridge::makeConfig (p), instanceId, [] {}, [] (const juce::String&) {});

    const auto switches = data[0];
    const auto requests = splitRequests (data + 1, size - 1);
    bool usedKitTools = false;
    juce::StringArray createdKit { "", "" };

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto response = answer (engine, requests[i], switches, (int) i, createdKit);
        usedKitTools = usedKitTools || response["operation"].toString().startsWith ("kadro_")
                       || kadrofuzz::textOf (requests[i].getData(), requests[i].getSize()).contains ("kadro_");
    }

    const auto check = getJson (engine);
    expectWellFormed (check);
    require ((bool) check["ok"], "get_json succeeds after any request");
    require (p.validatePortableProject (check["project"]).wasOk(), "get_json gives a project that passes the check");

    // Put back what the requests changed.
    if (usedKitTools)
    {
        for (const auto& f : DeviceProfileLibrary::profilesFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
        p.refreshMcpProfileState();
        if (p.patternEngine.getActiveProfileId() != "gm_standard")
            p.applyDeviceProfile ("gm_standard", false, false);
    }

    if (p.projectChangeCounter.load() != base.projectChanges)
    {
        require (p.applyPortableProject (base.project).wasOk(), "the baseline applies");
        base.projectChanges = p.projectChangeCounter.load();
    }

    return 0;
}
