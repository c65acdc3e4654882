/*
 * Runs UpdateChecker against a local HTTP server and checks the status, the reported values and
 * the cache section left in the settings store. Tests that touch the store create KitTestFolder
 * first, because the helpers and the checker share the settings of OSTREL/Kadro. A typical pass
 * prepares the cache, builds a checker with configFor, calls start(), waits with waitForCheck,
 * then compares the results and the number of requests the server saw. Settings such as clock are
 * changed before start(), so that they apply to that check.
 */
#include <gtest/gtest.h>

#include "data/KitTestFolder.h"
#include "kit/platform/HttpRequest.h"
#include "kit/services/UpdateChecker.h"
#include "kit/settings/SettingsStore.h"
#include "support/LocalHttpServer.h"
#include "support/MessagePump.h"

using ostrel::UpdateChecker;

namespace
{
    const juce::Identifier updates ("updates");

    // 1.3.8 is the running version that feed and cache answers are measured against: 1.4.0 counts
    // as newer, v1.3.8 as the same.
    UpdateChecker::Config configFor (const juce::String& feedUrl)
    {
        return { "kadro", "Kadro", "1.3.8", feedUrl, "OSTREL/Kadro" };
    }

    // JUCE delivers change messages on the message thread and merges pending ones, so the count
    // can be lower than the number of state changes.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++changes; }
        int changes = 0;
    };

    /** Waits until the check has finished and its last change message arrived. */
    void waitForCheck (UpdateChecker& checker)
    {
        // Returns true at once if no thread is running, so it also fits a start() that launched
        // none. A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE (checker.waitForThreadToExit (15000));
        // The condition never holds, so the pump runs for its whole 50 ms. Queued change messages
        // reach listeners only while messages are dispatched.
        pumpMessagesUntil ([] { return false; }, 50);
    }

    // Builds a new store on each call, so tests see what was saved and not what the checker holds.
    // A missing section gives a void var, for which hasProperty is false.
    juce::var cacheOf()
    {
        return ostrel::SettingsStore ("OSTREL/Kadro").getSection (updates);
    }

    void writeCache (juce::Time checkedAt, const juce::String& latest, const juce::String& download)
    {
        auto* cache = new juce::DynamicObject();
        cache->setProperty ("last_checked_utc", checkedAt.toISO8601 (true));
        cache->setProperty ("latest_version", latest);
        cache->setProperty ("download_url", download);
        cache->setProperty ("release_notes_url", "");
        // True even when the cached version is 1.3.8. The "nothing newer" row still expects idle,
        // so the stored flag alone must not produce an offer.
        cache->setProperty ("update_available", true);
        ASSERT_TRUE (ostrel::SettingsStore ("OSTREL/Kadro").replaceSection (updates, juce::var (cache)));
    }

    // Months count from 0 here, so 11 is December. A fixed time keeps the cache ages exact,
    // whatever the real clock says.
    const juce::Time now (2026, 11, 16, 12, 0, 0, 0, true);
}

TEST (UpdateChecker, ComparesVersionNumbers)
{
    struct Case { const char* a; const char* b; int result; };
    // Parts compare as numbers, so 1.3.10 beats 1.3.9, and missing parts count as zero, so 1.4
    // equals 1.4.0. Outer spaces and a single leading v or V are ignored.
    const Case cases[] = {
        { "1.4",           "1.4.0",   0 },
        { "V2",            "1.9.9",   1 },
        { "v1.3.8",        "1.3.8",   0 },
        { " 1.3.10 ",      "1.3.9",   1 },
        { "1.3.8",         "1.4",    -1 },
        { "1.4.0-beta",    "1.3.8",   0 },   // does not parse: never an update
        { "1..4",          "1.3",     0 },
        { "1.4.",          "1.3",     0 },
        { "v",             "1.3",     0 },
        { "",              "1.3",     0 },
        { "vv1.4",         "1.3",     0 },
        { "999999999.0",   "1.3.8",   1 },   // nine digits still parse
        { "1.3000000000",  "1.3.8",   0 },   // ten digits refused
        { "1.300000000000000000000000000000", "1.3.8", 0 },
        { "+1.4",          "1.3",     0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (ostrel::compareVersions (c.a, c.b), c.result);
        // Swapping the arguments flips the sign: 1.3.8 against 1.4 gives -1, so 1.4 against 1.3.8
        // must give 1. Text that does not parse gives 0 from either side.
        EXPECT_EQ (ostrel::compareVersions (c.b, c.a), ostrel::parseVersion (c.a) ? -c.result : 0);
    }
}

TEST (UpdateChecker, TakesOnlyGoodAnswersFromTheFeed)
{
    KitTestFolder folder;
    // The bodies are JSON inside JSON. The raw string keeps the backslashes, so the server's own
    // parse turns each body into the text the checker receives.
    LocalHttpServer server (R"({
        "/newer":      { "body": "{\"latest_version\": \"1.4.0\", \"download_url\": \"https://example.org/kadro-1.4.0.zip\", \"release_notes_url\": \"https://example.org/notes\"}" },
        "/same":       { "body": "{\"latest_version\": \"v1.3.8\", \"download_url\": \"https://example.org/kadro.zip\"}" },
        "/noaddress":  { "body": "{\"latest_version\": \"1.4\", \"download_url\": \"\"}" },
        "/shell":      { "body": "{\"latest_version\": \"1.4.0\", \"download_url\": \"https://example.org/$(touch /tmp/kadro-pwned)\"}" },
        "/plainhttp":  { "body": "{\"latest_version\": \"1.4.0\", \"download_url\": \"http://example.org/kadro.zip\"}" },
        "/file":       { "body": "{\"latest_version\": \"1.4.0\", \"download_url\": \"file:///usr/bin/xterm\"}" },
        "/hugepart":   { "body": "{\"latest_version\": \"1.300000000000000000000000000000\", \"download_url\": \"https://example.org/x\"}" },
        "/notfound":   { "status": 404, "body": "{\"latest_version\": \"0.1\"}" },
        "/error":      { "status": 500, "body": "{\"latest_version\": \"0.1\"}" },
        "/moved":      { "status": 302, "redirect": "/newer", "body": "{}" },
        "/text":       { "body": "<html>maintenance</html>" },
        "/array":      { "body": "[1, 2]" },
        "/huge":       { "body_size": 5000000 }
    })");
    ASSERT_TRUE (server.isRunning());

    struct Case { const char* path; UpdateChecker::Status status; const char* latest; const char* download; bool cached; };
    // A refused address is blanked while the version is kept, so /plainhttp names 1.4.0 and still
    // ends as upToDate. /hugepart keeps its address because only the version fails to parse. The
    // failing rows report nothing and leave no cache, even where the body of a 404 or 500 holds a
    // well-formed version.
    const Case cases[] = {
        { "/newer",     UpdateChecker::updateAvailable, "1.4.0",  "https://example.org/kadro-1.4.0.zip", true },
        { "/same",      UpdateChecker::upToDate,        "v1.3.8", "https://example.org/kadro.zip",       true },
        { "/noaddress", UpdateChecker::upToDate,        "1.4",    "",                                    true },
        { "/shell",     UpdateChecker::upToDate,        "1.4.0",  "",                                    true },
        { "/plainhttp", UpdateChecker::upToDate,        "1.4.0",  "",                                    true },
        { "/file",      UpdateChecker::upToDate,        "1.4.0",  "",                                    true },
        { "/hugepart",  UpdateChecker::upToDate,        "1.300000000000000000000000000000", "https://example.org/x", true },
        { "/notfound",  UpdateChecker::idle,            "",       "",                                    false },
        { "/error",     UpdateChecker::idle,            "",       "",                                    false },
        { "/moved",     UpdateChecker::idle,            "",       "",                                    false },
        { "/text",      UpdateChecker::idle,            "",       "",                                    false },
        { "/array",     UpdateChecker::idle,            "",       "",                                    false },
        { "/huge",      UpdateChecker::idle,            "",       "",                                    false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Empties the section left by the previous row. Otherwise an old last_checked_utc would
        // make the rows that must not cache anything fail.
        ostrel::SettingsStore ("OSTREL/Kadro").replaceSection (updates, juce::var (new juce::DynamicObject()));

        UpdateChecker checker (configFor (server.baseUrl() + c.path));
        ChangeCounter listener;
        checker.addChangeListener (&listener);
        checker.start();
        // With no cached offer, start() itself has to show checking; no messages have been pumped
        // yet.
        EXPECT_EQ (checker.getStatus(), UpdateChecker::checking);

        waitForCheck (checker);
        // The listener is declared after the checker and so destroyed before it; the broadcaster
        // must drop its pointer first.
        checker.removeChangeListener (&listener);

        EXPECT_EQ (checker.getStatus(), c.status);
        EXPECT_EQ (checker.isUpdateAvailable(), c.status == UpdateChecker::updateAvailable);
        EXPECT_EQ (checker.getLatestVersion(), juce::String (c.latest));
        EXPECT_EQ (checker.getDownloadUrl(), juce::String (c.download));
        EXPECT_GE (listener.changes, 1);

        const auto cache = cacheOf();
        EXPECT_EQ (cache.hasProperty ("last_checked_utc"), c.cached);
        if (c.cached)
        {
            EXPECT_EQ (cache["latest_version"].toString(), juce::String (c.latest));
            EXPECT_EQ (cache["download_url"].toString(), juce::String (c.download));
            EXPECT_EQ ((bool) cache["update_available"], c.status == UpdateChecker::updateAvailable);
        }
    }

    EXPECT_FALSE (juce::File ("/tmp/kadro-pwned").exists());
    // One request for each of the 13 rows. Following /moved to /newer would make 14, and so would
    // a retry after an error.
    EXPECT_EQ (server.requests().size(), (int) std::size (cases));   // the redirect was not followed
}

TEST (UpdateChecker, UsesTheCacheForADay)
{
    KitTestFolder folder;
    LocalHttpServer server (R"({ "/feed": { "body": "{\"latest_version\": \"1.3.8\", \"download_url\": \"https://example.org/k.zip\"}" },
                                 "/down": { "status": 503, "body": "{}" } })");
    ASSERT_TRUE (server.isRunning());

    struct Case
    {
        const char* name;
        double hoursAgo;            // negative: a time ahead of now
        const char* cachedLatest;
        const char* cachedDownload;
        const char* path;
        bool asks;
        // Expected status right after start(), and once the check has ended.
        UpdateChecker::Status before, after;
    };
    // 23 and 25 hours lie on either side of the one-day limit. An old offer stays visible while
    // the feed is asked and survives a failed answer. A check time in the future does not count as
    // fresh, and a cached address is examined again before it is offered.
    const Case cases[] = {
        { "fresh, nothing newer",      1.0,  "1.3.8", "https://example.org/k.zip",  "/feed", false, UpdateChecker::idle,            UpdateChecker::idle },
        { "fresh offer",               23.0, "1.4.0", "https://example.org/k.zip",  "/feed", false, UpdateChecker::updateAvailable, UpdateChecker::updateAvailable },
        { "old offer, feed says same", 25.0, "1.4.0", "https://example.org/k.zip",  "/feed", true,  UpdateChecker::updateAvailable, UpdateChecker::upToDate },
        { "old offer, feed down",      25.0, "1.4.0", "https://example.org/k.zip",  "/down", true,  UpdateChecker::updateAvailable, UpdateChecker::updateAvailable },
        { "a day ahead",              -24.0, "1.3.8", "https://example.org/k.zip",  "/feed", true,  UpdateChecker::checking,        UpdateChecker::upToDate },
        { "fresh hostile offer",       1.0,  "1.4.0", "https://e.org/`id`",         "/feed", false, UpdateChecker::idle,            UpdateChecker::idle },
    };

    int expectedRequests = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A negative age moves the time forward: now minus -24 hours is a day ahead.
        writeCache (now - juce::RelativeTime::hours (c.hoursAgo), c.cachedLatest, c.cachedDownload);

        UpdateChecker checker (configFor (server.baseUrl() + c.path));
        // The test server is itself a local feed, which by default is asked even when the cache is
        // fresh, as the next test shows.
        checker.alwaysAskLocalFeeds = false;
        checker.clock = [] { return now; };
        checker.start();
        EXPECT_EQ (checker.getStatus(), c.before);

        waitForCheck (checker);
        EXPECT_EQ (checker.getStatus(), c.after);

        // The server keeps the requests of earlier rows, so the expectation is a running total: 0,
        // 0, 1, 2, 3, 3.
        expectedRequests += c.asks ? 1 : 0;
        EXPECT_EQ (server.requests().size(), expectedRequests);
    }
}

TEST (UpdateChecker, AsksALocalFeedOnceAndNothingWithoutAnAddress)
{
    KitTestFolder folder;
    LocalHttpServer server (R"({ "/feed": { "body": "{\"latest_version\": \"1.4.0\", \"download_url\": \"https://example.org/k.zip\"}" } })");
    ASSERT_TRUE (server.isRunning());

    // Fresh by the real clock, which this test leaves in place, so only the rule for local feeds
    // can explain the request.
    writeCache (juce::Time::getCurrentTime(), "1.3.8", "");

    UpdateChecker checker (configFor (server.baseUrl() + "/feed"));
    checker.start();
    waitForCheck (checker);
    // A second start() on the same checker must not ask again, so the server still sees one
    // request.
    checker.start();
    waitForCheck (checker);

    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_EQ (server.requests()[0]["headers"]["Accept"].toString(), "application/json");
    EXPECT_TRUE (checker.isUpdateAvailable());

    // Compares the process's call count, because a request to an empty address would never show up
    // at this server.
    const int calls = ostrel::HttpRequest::getCallCount();
    // The first config has no feed address, the second no running version to compare with. Either
    // gap must keep the thread from starting.
    for (const auto& config : { configFor ({}), UpdateChecker::Config { "kadro", "Kadro", "", server.baseUrl() + "/feed", "OSTREL/Kadro" } })
    {
        UpdateChecker idle (config);
        idle.start();
        EXPECT_FALSE (idle.isThreadRunning());
        EXPECT_EQ (idle.getStatus(), UpdateChecker::idle);
    }
    EXPECT_EQ (ostrel::HttpRequest::getCallCount(), calls);
}

TEST (UpdateChecker, StopsAtOnceWhileTheFeedHangs)
{
    KitTestFolder folder;
    LocalHttpServer server (R"({ "/feed": { "hang": true } })");
    ASSERT_TRUE (server.isRunning());
    // Catches the message JUCE logs when stopThread runs out of time and kills the thread.
    CapturingLogger log;

    auto checker = std::make_unique<UpdateChecker> (configFor (server.baseUrl() + "/feed"));
    checker->start();
    // Makes sure the worker is inside the hanging request; without this the checker could be
    // destroyed before it had connected.
    ASSERT_TRUE (server.waitForRequests (1));

    const auto before = juce::Time::getMillisecondCounter();
    checker.reset();
    // Unsigned subtraction stays right even if the millisecond counter wraps between the two
    // readings.
    const auto tookMs = juce::Time::getMillisecondCounter() - before;

    EXPECT_LT (tookMs, 3000u);   // the abort, not the 4 s deadline nor the 5 s stop wait
    EXPECT_FALSE (log.contains ("killing thread"));
    // An aborted check must not record a check time, or the next start could take the cache as
    // fresh.
    EXPECT_FALSE (cacheOf().hasProperty ("last_checked_utc"));
}
