/*
 * Runs the telemetry client against a local server and checks when it sends a heartbeat, what the
 * heartbeat holds and what is stored afterwards. A request starts a run on a background thread;
 * the test waits for its end, then compares the server's request list with the stored "telemetry"
 * section. Consent, identity and the dates of past heartbeats live in that section, so they carry
 * over from run to run. Host name and clock come from the harness, which lets a test move to
 * another host or day between runs.
 */
#include <gtest/gtest.h>

#include "data/KitTestFolder.h"
#include "kit/platform/HttpRequest.h"
#include "kit/services/TelemetryClient.h"
#include "kit/settings/SettingsStore.h"
#include "support/LocalHttpServer.h"

using ostrel::TelemetryClient;

namespace
{
    // JUCE counts months from 0, so 11 is December and the stored dates read 2026-12-14 and
    // 2026-12-15. The hour is local time.
    const juce::Time monday (2026, 11, 14, 10, 30, 0, 0, true);
    const juce::Time tuesday = monday + juce::RelativeTime::days (1);

    /** A client against a local server, with a settable host name and clock. */
    struct Harness
    {
        explicit Harness (const juce::String& endpoint, int initialDelayMs = 0)
            : client (makeConfig (endpoint, initialDelayMs))
        {
            // Set before a run can start. The tests change now between runs, while no thread is
            // reading it.
            client.clock = [this] { return now; };
        }

        TelemetryClient::Config makeConfig (const juce::String& endpoint, int initialDelayMs)
        {
            TelemetryClient::Config c;
            c.productId = "kadro";
            c.productName = "Kadro";
            c.version = "1.3.8";
            c.endpointUrl = endpoint;
            c.settingsFolder = "OSTREL/Kadro";
            c.pluginFormat = "vst3";
            // The lock is needed because the client may ask for the name from its own thread while
            // the test changes it.
            c.dawName = [this] { const juce::ScopedLock sl (hostLock); return host; };
            c.consentVersion = "2026-07-10";
            c.welcomeVersion = "2026-08-26";
            c.initialDelayMs = initialDelayMs;
            c.timeoutMs = 10000;
            return c;
        }

        void setHost (const juce::String& name)   { const juce::ScopedLock sl (hostLock); host = name; }

        /** Waits until the run started last has ended. */
        void finishRun()
        {
            // Returns at once when no thread is running, so it also fits after a call that started
            // nothing.
            ASSERT_TRUE (client.waitForThreadToExit (15000));
            // The flag must be down when the thread has ended, or later requests would be taken
            // for duplicates and dropped.
            EXPECT_FALSE (client.isSendInFlight());
        }

        KitTestFolder folder;
        juce::CriticalSection hostLock;
        juce::String host { "Bitwig Studio" };
        juce::Time now = monday;
        // Declared last, so it is built after the host name, lock and clock its callbacks use, and
        // destroyed before them, which stops its thread first.
        TelemetryClient client;
    };

    juce::var section()
    {
        // Opens a new store on each call, so the tests see what was saved and not what the client
        // holds in memory.
        return ostrel::SettingsStore ("OSTREL/Kadro").getSection ("telemetry");
    }

    juce::StringArray keysOf (const juce::var& object)
    {
        // Keeps the insertion order, and stays empty if the value is no object.
        juce::StringArray keys;
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());
        return keys;
    }
}

TEST (TelemetryClient, SendsNothingWithoutConsentOrConfiguration)
{
    LocalHttpServer server (R"({ "/hb": { "status": 204 } })");
    ASSERT_TRUE (server.isRunning());

    {
        Harness h (server.baseUrl() + "/hb");
        EXPECT_FALSE (h.client.isEnabled());
        h.client.requestSend();
        h.finishRun();
        h.client.forceSend();
        h.finishRun();
    }

    // consent given, but one piece of the configuration missing: nothing starts
    const int calls = ostrel::HttpRequest::getCallCount();
    for (int missing = 0; missing < 4; ++missing)
    {
        SCOPED_TRACE (missing);
        Harness h (server.baseUrl() + "/hb");
        // Starts from the complete configuration and blanks one field per pass: product id,
        // version, endpoint, then settings folder.
        auto config = h.makeConfig (server.baseUrl() + "/hb", 0);
        (missing == 0 ? config.productId : missing == 1 ? config.version : missing == 2 ? config.endpointUrl : config.settingsFolder) = {};

        TelemetryClient client (config);
        // Consent is given through the complete client, which has the settings folder that one of
        // the reduced configurations lacks.
        h.client.setConsent (true);
        client.forceSend();
        // An incomplete configuration does not even start a thread, whereas lack of consent is
        // found during a run.
        EXPECT_FALSE (client.isThreadRunning());
        EXPECT_FALSE (client.isSendInFlight());
    }

    EXPECT_EQ (ostrel::HttpRequest::getCallCount(), calls);
    EXPECT_EQ (server.requests().size(), 0);
}

TEST (TelemetryClient, SendsOneHeartbeatPerDayPerFormatAndHost)
{
    LocalHttpServer server (R"({ "/hb": { "status": 204 } })");
    ASSERT_TRUE (server.isRunning());
    Harness h (server.baseUrl() + "/hb");

    h.client.setConsent (true);
    ASSERT_TRUE (h.client.isEnabled());
    // The identity exists as soon as consent is given, before a heartbeat was sent.
    const auto installId = section()["install_id"].toString();
    EXPECT_EQ (installId.length(), 36);
    EXPECT_EQ (installId.removeCharacters ("-").length(), 32);
    EXPECT_TRUE (installId.removeCharacters ("-").containsOnly ("0123456789abcdef"));
    // 32 hex digits plus four dashes give the 36 characters. The dashes stand at 8, 13, 18 and 23,
    // the usual 8-4-4-4-12 grouping.
    EXPECT_EQ (installId.substring (8, 9) + installId.substring (13, 14) + installId.substring (18, 19) + installId.substring (23, 24), "----");
    EXPECT_EQ (installId, installId.toLowerCase());

    struct Step { const char* name; const char* host; juce::Time day; bool force; int requestsAfter; };
    // The counts add up, so each row depends on the ones before it. Bitwig Studio and Ardour have
    // separate entries for Monday, giving 1 and 2. Forcing ignores the entry and sends twice more,
    // giving 4. Tuesday sends again. A blank host is stored as "Unknown", so the last row finds
    // today's entry and stays at 6.
    const Step steps[] = {
        { "first of the day",          "Bitwig Studio", monday,  false, 1 },
        { "same host, same day",       "Bitwig Studio", monday,  false, 1 },
        { "another host",              "Ardour",        monday,  false, 2 },
        { "editor opening (forced)",   "Bitwig Studio", monday,  true,  3 },
        { "forced again",              "Bitwig Studio", monday,  true,  4 },
        { "next day",                  "Bitwig Studio", tuesday, false, 5 },
        { "empty host name",           "  ",            tuesday, false, 6 },
        { "Unknown after an empty",    "Unknown",       tuesday, false, 6 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        h.setHost (s.host);
        h.now = s.day;
        s.force ? h.client.forceSend() : h.client.requestSend();
        h.finishRun();
        EXPECT_EQ (server.requests().size(), s.requestsAfter);
    }

    const auto stored = section();
    EXPECT_EQ (stored["last_ping_date"].toString(), "2026-12-15");
    EXPECT_EQ (stored["last_ping_dates_by_host"]["vst3:Bitwig Studio"].toString(), "2026-12-15");
    // Ardour keeps its Monday date: a heartbeat from one host leaves the entries of the others
    // alone.
    EXPECT_EQ (stored["last_ping_dates_by_host"]["vst3:Ardour"].toString(), "2026-12-14");
    EXPECT_EQ (stored["last_ping_dates_by_host"]["vst3:Unknown"].toString(), "2026-12-15");
    EXPECT_EQ (keysOf (stored), juce::StringArray ({ "schema", "install_id", "first_seen_at_utc", "telemetry_enabled", "consent_version",
                                                     "internal_build", "welcome_version", "last_ping_date", "last_ping_dates_by_host" }));

    const auto request = server.requests()[0];
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["headers"]["Accept"].toString(), "application/json");
    EXPECT_EQ (request["headers"]["Content-Type"].toString(), "application/json");

    const auto payload = juce::JSON::parse (request["body"].toString());
    EXPECT_EQ (keysOf (payload), juce::StringArray ({ "schema", "product", "version", "install_id", "first_seen_at", "platform",
                                                      "os_major_version", "arch", "format", "daw", "consent_version",
                                                      "internal_build", "event_type", "event_at" }));
    EXPECT_EQ ((int) payload["schema"], 1);
    EXPECT_EQ (payload["product"].toString(), "kadro");
    EXPECT_EQ (payload["version"].toString(), "1.3.8");
    EXPECT_EQ (payload["install_id"].toString(), installId);
    EXPECT_EQ (payload["first_seen_at"].toString(), stored["first_seen_at_utc"].toString());
    EXPECT_EQ (payload["platform"].toString(), "linux");
    // The Linux system name carries no number to take a major version from.
    EXPECT_EQ (payload["os_major_version"].toString(), "Unknown");
    EXPECT_TRUE (payload["arch"].toString() == "x64" || payload["arch"].toString() == "arm64");
    EXPECT_EQ (payload["format"].toString(), "vst3");
    EXPECT_EQ (payload["daw"].toString(), "Bitwig Studio");
    EXPECT_EQ (payload["consent_version"].toString(), "2026-07-10");
    // Checks the type first, because a cast to bool would also accept a number or text.
    EXPECT_TRUE (payload["internal_build"].isBool());
    EXPECT_FALSE ((bool) payload["internal_build"]);
    EXPECT_EQ (payload["event_type"].toString(), "daily_heartbeat");
    // The time comes from the injected clock, not from the system's.
    EXPECT_EQ (payload["event_at"].toString(), monday.toISO8601 (true));
    EXPECT_TRUE (request["body"].toString().contains ("\n"));   // multi-line layout
}

TEST (TelemetryClient, AFailedHeartbeatStoresNothingAndIsTriedAgain)
{
    // The answers for /hb are given in turn, one per request. The redirect leads to a path that
    // would answer 200, so following it would look like a success.
    LocalHttpServer server (R"({ "/hb": [ { "status": 500 }, { "status": 302, "redirect": "/ok" }, { "status": 200 } ], "/ok": { "status": 200 } })");
    ASSERT_TRUE (server.isRunning());
    Harness h (server.baseUrl() + "/hb");
    h.client.setConsent (true);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Not forced, so the second and third attempts go out solely because the failure before
        // them left no date.
        h.client.requestSend();
        h.finishRun();
        EXPECT_EQ (section()["last_ping_date"].toString(), "");
    }

    h.client.requestSend();
    h.finishRun();
    EXPECT_EQ (section()["last_ping_date"].toString(), "2026-12-14");
    EXPECT_EQ (server.requests().size(), 3);   // the redirect was not followed
}

TEST (TelemetryClient, KeepsConsentAndIdentity)
{
    LocalHttpServer server (R"({ "/hb": { "status": 200 } })");
    ASSERT_TRUE (server.isRunning());
    Harness h (server.baseUrl() + "/hb");

    EXPECT_TRUE (h.client.shouldShowWelcome());
    h.client.markWelcomeSeen();
    EXPECT_FALSE (h.client.shouldShowWelcome());

    h.client.setConsent (true);
    const auto id = section()["install_id"].toString();
    // Withdrawing consent clears the switch but keeps the identity, so a later consent continues
    // with the same id.
    h.client.setConsent (false);
    EXPECT_FALSE (h.client.isEnabled());
    EXPECT_EQ (section()["install_id"].toString(), id);
    EXPECT_FALSE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (section()["consent_version"].toString(), "2026-07-10");
    EXPECT_EQ (section()["welcome_version"].toString(), "2026-08-26");

    // consent given for an older wording does not count
    auto state = h.client.loadState();
    state.telemetryEnabled = true;
    state.consentVersion = "2026-01-01";
    ASSERT_TRUE (h.client.saveState (state));
    EXPECT_FALSE (h.client.isEnabled());
    // Forcing skips the once-a-day rule but not the consent check.
    h.client.forceSend();
    h.finishRun();
    EXPECT_EQ (server.requests().size(), 0);

    // consent stored without an identity: one is made and saved before the heartbeat
    state.consentVersion = "2026-07-10";
    // telemetryEnabled is still true from above, so with the current version the consent counts
    // again and the identity alone is missing.
    state.installId = {};
    state.firstSeenAtUtc = {};
    ASSERT_TRUE (h.client.saveState (state));
    h.client.forceSend();
    h.finishRun();
    ASSERT_EQ (server.requests().size(), 1);

    const auto payload = juce::JSON::parse (server.requests()[0]["body"].toString());
    EXPECT_NE (section()["install_id"].toString(), "");
    EXPECT_NE (section()["install_id"].toString(), id);
    // The new id must be stored as well as sent, or the next heartbeat would look like another
    // installation.
    EXPECT_EQ (payload["install_id"].toString(), section()["install_id"].toString());
    EXPECT_EQ (payload["first_seen_at"].toString(), section()["first_seen_at_utc"].toString());
    EXPECT_EQ (payload["first_seen_at"].toString(), monday.toISO8601 (true));
}

TEST (TelemetryClient, RequestsDuringTheInitialDelayAreDroppedButAForceIsKept)
{
    LocalHttpServer server (R"({ "/hb": { "status": 200 } })");
    ASSERT_TRUE (server.isRunning());
    // The delay leaves time for the calls below to land while the first run is still waiting.
    Harness h (server.baseUrl() + "/hb", 3000);
    h.client.setConsent (true);

    auto state = h.client.loadState();
    auto* dates = new juce::DynamicObject();
    dates->setProperty ("vst3:Bitwig Studio", "2026-12-14");
    // The var takes shared ownership of the object, so it needs no delete.
    state.lastPingDatesByHost = juce::var (dates);
    ASSERT_TRUE (h.client.saveState (state));

    h.client.requestSend();     // today's heartbeat went out already: this run alone would send nothing
    ASSERT_TRUE (h.client.isSendInFlight());
    h.client.requestSend();     // dropped
    h.client.forceSend();       // no second run, but the waiting run now sends
    h.finishRun();

    // One request shows both rules: without the force the waiting run would have sent none, and a
    // second run would have made it two.
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (TelemetryClient, CountsPlayedSamplesOnceADay)
{
    LocalHttpServer server (R"({ "/hb": { "status": 200 } })");
    ASSERT_TRUE (server.isRunning());
    // finishRun waits 15 seconds and this delay is ten minutes, so the test fails if a usage
    // heartbeat sits it out.
    Harness h (server.baseUrl() + "/hb", 600000);   // a usage heartbeat skips this delay

    // Without a sample rate there is no threshold, so nothing is counted.
    h.client.prepareToPlay (0.0);
    h.client.countPlayedSamples (512, true);
    EXPECT_EQ (h.client.getPlayedSampleCount(), 0);

    // Five seconds at 48000 samples per second.
    h.client.prepareToPlay (48000.0);   // threshold 240000
    h.client.countPlayedSamples (1000000, false);
    h.client.countPlayedSamples (-5, true);
    h.client.countPlayedSamples (239999, true);
    // The block marked false and the negative count added nothing, which leaves the count one
    // sample short of the threshold.
    EXPECT_EQ (h.client.getPlayedSampleCount(), 239999);
    h.client.checkUsageTrigger();
    EXPECT_FALSE (h.client.isThreadRunning());

    // crossing without consent spends the day's trigger
    h.client.countPlayedSamples (1, true);
    h.client.checkUsageTrigger();
    // Reaching the threshold is enough, it need not be passed. The check then starts the count
    // again from 0.
    EXPECT_EQ (h.client.getPlayedSampleCount(), 0);
    h.finishRun();
    EXPECT_EQ (server.requests().size(), 0);

    h.client.setConsent (true);
    h.client.countPlayedSamples (240000, true);
    h.client.checkUsageTrigger();
    h.finishRun();
    EXPECT_EQ (server.requests().size(), 0);   // same day

    // A new day allows one new trigger, and with consent in place it sends.
    h.now = tuesday;
    h.client.countPlayedSamples (240000, true);
    h.client.checkUsageTrigger();
    h.finishRun();
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (TelemetryClient, ARequestAsARunEndsIsNeverLost)
{
    LocalHttpServer server (R"({ "/hb": { "status": 200 } })");
    ASSERT_TRUE (server.isRunning());
    Harness h (server.baseUrl() + "/hb");

    // without consent each run ends at once: requests keep landing as runs finish
    for (int i = 0; i < 3000; ++i)
        h.client.requestSend();

    // A request that lands just as a run ends must either be seen by that run or start a new one.
    // If the in-flight flag stayed up in that gap, it would show here.
    h.finishRun();

    h.client.setConsent (true);
    h.client.requestSend();
    h.finishRun();
    // The requests made without consent sent nothing, so this is the first one.
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (TelemetryClient, StopsAtOnceWhileTheServerHangs)
{
    LocalHttpServer server (R"({ "/hb": { "hang": true } })");
    ASSERT_TRUE (server.isRunning());
    CapturingLogger log;

    auto h = std::make_unique<Harness> (server.baseUrl() + "/hb");
    h->client.setConsent (true);
    h->client.forceSend();
    // The request must be open at the server, otherwise the destructor would have nothing to
    // interrupt.
    ASSERT_TRUE (server.waitForRequests (1));

    const auto before = juce::Time::getMillisecondCounter();
    h.reset();
    // Well below the 10-second timeout, so the destructor has to break the connection off instead
    // of waiting for it to run out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    EXPECT_FALSE (log.contains ("killing thread"));
}

TEST (TelemetryClient, NamesTheOperatingSystemsMajorVersion)
{
    struct Case { const char* name; const char* major; };
    // The major version is the number before the first dot, as in "8.1" giving 8. A name without a
    // number is "Unknown", and so is one whose number has a leading zero or five digits.
    const Case cases[] = {
        { "Windows 11",      "11" },
        { "Windows 8.1",     "8" },
        { "Windows Vista",   "Unknown" },
        { "Mac OSX 14.2",    "14" },
        { "iOS 17",          "17" },
        { "Windows 012",     "Unknown" },
        { "Windows 12345",   "Unknown" },
        { "Linux",           "Unknown" },
        { "",                "Unknown" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TelemetryClient::osMajorVersion (c.name), juce::String (c.major));
    }
}
