/*
 * Checks support requests in two layers: first the pure functions that build the payload and
 * interpret an answer, then the client itself over real HTTP against a local server. The client
 * works on a thread of its own and delivers its completion on the message thread, so the tests
 * have to pump messages for an answer to arrive. One client carries one request at a time. A
 * request ends in one completion, unless it is cancelled or its client is destroyed, which is
 * silent.
 */
#include <gtest/gtest.h>

#include "kit/platform/HttpRequest.h"
#include "kit/services/SupportRequestClient.h"
#include "support/LocalHttpServer.h"
#include "support/MessagePump.h"

#include <optional>

using ostrel::SupportRequest;
using ostrel::SupportRequestClient;
using ostrel::SupportResponse;

namespace
{
    // The stray blanks and capitals are deliberate, so the payload test can see trimming and
    // lower-casing. The values are the same on every call, which lets a test rebuild the expected
    // body later.
    SupportRequest sampleRequest()
    {
        SupportRequest r;
        r.replyEmail = "  user@example.org ";
        r.message = "\n The kick stops after bar 4. ";
        r.productId = " KADRO ";
        r.productName = " Kadro ";
        r.version = "1.3.8 ";
        r.platform = "Linux";
        r.pluginFormat = "VST3";
        r.daw = " Ardour ";
        r.dawVersion = "";
        r.projectJson = " {\"sections\": []} ";
        return r;
    }

    /** Sends through client and pumps messages until the completion ran. */
    std::optional<SupportResponse> sendAndWait (SupportRequestClient& client, const SupportRequest& request)
    {
        std::optional<SupportResponse> received;
        const bool started = client.send (request, [&received] (const SupportResponse& r)
        {
            // Callers may touch their user interface in the completion, which JUCE allows on the
            // message thread alone.
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            received = r;
        });
        EXPECT_TRUE (started);
        // If the limit passes first, the returned optional is empty, which the callers catch with
        // an ASSERT.
        pumpMessagesUntil ([&] { return received.has_value(); }, 20000);
        return received;
    }
}

TEST (SupportRequestClient, BuildsThePayload)
{
    const auto payload = juce::JSON::parse (ostrel::buildSupportPayload (sampleRequest()));

    juce::StringArray keys;
    for (const auto& p : payload.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    // Fixes the order as well as the set, as a JUCE object lists its properties in insertion
    // order. The empty dawVersion leaves no daw_version key behind.
    EXPECT_EQ (keys, juce::StringArray ({ "schema", "reply_email", "message", "product", "product_name", "version",
                                          "platform", "format", "daw", "project_json" }));
    EXPECT_EQ (payload["reply_email"].toString(), "user@example.org");
    EXPECT_EQ (payload["message"].toString(), "The kick stops after bar 4.");
    EXPECT_EQ (payload["product"].toString(), "kadro");
    EXPECT_EQ (payload["product_name"].toString(), "Kadro");
    EXPECT_EQ (payload["platform"].toString(), "linux");
    EXPECT_EQ (payload["format"].toString(), "vst3");
    EXPECT_EQ (payload["daw"].toString(), "Ardour");
    // The project travels as a string inside the JSON, not as a nested object, and keeps its outer
    // blanks.
    EXPECT_EQ (payload["project_json"].toString(), " {\"sections\": []} ");   // untouched

    auto bare = sampleRequest();
    // Blanks alone count as empty after trimming, so the key is left out instead of being sent
    // with an empty value.
    bare.daw = "  ";
    bare.projectJson = {};
    bare.dawVersion = ostrel::hostApplicationVersion();
    const auto barePayload = juce::JSON::parse (ostrel::buildSupportPayload (bare));
    EXPECT_FALSE (barePayload.hasProperty ("daw"));
    EXPECT_FALSE (barePayload.hasProperty ("daw_version"));
    EXPECT_FALSE (barePayload.hasProperty ("project_json"));
    EXPECT_EQ (ostrel::supportPlatformName(), "linux");
}

TEST (SupportRequestClient, TurnsAnswersIntoSentences)
{
    const juce::String sent = "Message sent.";
    const juce::String notSent = "The support request could not be sent.";
    const juce::String tooMany = "Too many support requests. Please wait a minute and try again.";
    const juce::String unavailable = "OSTREL support is temporarily unavailable. Please try again.";

    struct Case { int status; const char* body; bool ok; juce::String message; const char* requestId; };
    // Success needs both a success status and a JSON true: the string "true" or a 404 with ok set
    // does not count. A message from the server replaces the built-in sentence after trimming,
    // with its line break turned into a space. If it is blank, the built-in sentence stays. The
    // request id is kept even when the request failed.
    const Case cases[] = {
        { 201, R"({"ok": true, "requestId": "  abc  "})",            true,  sent,        "abc" },
        { 200, R"({"ok": false})",                                  false, notSent,     "" },
        { 200, R"({"requestId": "x1"})",                            false, notSent,     "x1" },
        { 200, R"({"ok": "true"})",                                 false, notSent,     "" },
        { 200, "not json",                                          false, notSent,     "" },
        { 404, R"({"ok": true})",                                   false, notSent,     "" },
        { 429, "{}",                                                false, tooMany,     "" },
        { 503, "",                                                  false, unavailable, "" },
        { 429, R"({"message": " Slow down, please. "})",            false, "Slow down, please.", "" },
        { 503, R"({"message": "Down for\nmaintenance"})",           false, "Down for maintenance", "" },
        { 200, R"({"ok": true, "message": "   "})",                 true,  sent,        "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.status) + " " + c.body);
        const auto r = ostrel::interpretSupportAnswer (c.status, c.body);
        EXPECT_EQ (r.ok, c.ok);
        EXPECT_EQ (r.statusCode, c.status);
        EXPECT_EQ (r.message, c.message);
        EXPECT_EQ (r.requestId, juce::String (c.requestId));
    }

    const auto longMessage = ostrel::interpretSupportAnswer (500, "{\"message\": \"" + juce::String::repeatedString ("a", 1000) + "\"}");
    // A long server text is cut from 1000 to 300 characters.
    EXPECT_EQ (longMessage.message.length(), 300);
}

TEST (SupportRequestClient, PostsTheRequestAndCompletesOnce)
{
    // Maps each path to the answer the server gives. The three clients below use one path each.
    LocalHttpServer server (R"({
        "/api/plugin-support": { "status": 201, "body": "{\"ok\": true, \"requestId\": \" r-42 \"}" },
        "/moved":              { "status": 307, "redirect": "http://192.0.2.1/steal", "body": "" },
        "/huge":               { "status": 200, "body_size": 3000000 }
    })");
    ASSERT_TRUE (server.isRunning());

    SupportRequestClient client (server.baseUrl() + "/api/plugin-support", 10000);
    const auto response = sendAndWait (client, sampleRequest());
    ASSERT_TRUE (response.has_value());
    EXPECT_TRUE (response->ok);
    EXPECT_EQ (response->statusCode, 201);
    EXPECT_EQ (response->message, "Message sent.");
    EXPECT_EQ (response->requestId, "r-42");

    const auto request = server.requests()[0];
    EXPECT_EQ (request["headers"]["Accept"].toString(), "application/json");
    EXPECT_EQ (request["headers"]["Content-Type"].toString(), "application/json");
    EXPECT_EQ (request["headers"]["X-Ostrel-Client"].toString(), "plugin-support/1");
    // The body on the wire is the text of the payload builder, character for character.
    EXPECT_EQ (request["body"].toString(), ostrel::buildSupportPayload (sampleRequest()));

    SupportRequestClient redirected (server.baseUrl() + "/moved", 10000);
    const auto moved = sendAndWait (redirected, sampleRequest());
    ASSERT_TRUE (moved.has_value());
    EXPECT_FALSE (moved->ok);
    // The 307 itself comes back as the answer. Following it would send the user's message on to
    // another host.
    EXPECT_EQ (moved->statusCode, 307);
    // One request per client so far, so the failed one was not repeated.
    EXPECT_EQ (server.requests().size(), 2);

    SupportRequestClient huge (server.baseUrl() + "/huge", 10000);
    const auto tooLarge = sendAndWait (huge, sampleRequest());
    ASSERT_TRUE (tooLarge.has_value());
    EXPECT_FALSE (tooLarge->ok);
    // An oversized answer is given up and reported like a lost connection, despite its status 200.
    EXPECT_EQ (tooLarge->message, SupportRequestClient::couldNotReachMessage);
}

TEST (SupportRequestClient, CouldNotReachWithoutAServer)
{
    // a port that was just free: nothing listens
    juce::StreamingSocket probe;
    // Port 0 lets the system pick a free port, which is then released again.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const int port = probe.getBoundPort();
    probe.close();

    // The counter covers the whole process, so the test compares against its value at the start.
    const int calls = ostrel::HttpRequest::getCallCount();
    for (const auto& endpoint : { "http://127.0.0.1:" + juce::String (port) + "/api/plugin-support", juce::String() })
    {
        SCOPED_TRACE (endpoint);
        SupportRequestClient client (endpoint, 10000);
        // Even the empty address is accepted by send and fails through the completion, so callers
        // have one path for errors.
        const auto response = sendAndWait (client, sampleRequest());
        ASSERT_TRUE (response.has_value());
        EXPECT_FALSE (response->ok);
        // 0 means that no HTTP answer arrived.
        EXPECT_EQ (response->statusCode, 0);
        EXPECT_EQ (response->message, SupportRequestClient::couldNotReachMessage);
    }
    EXPECT_EQ (ostrel::HttpRequest::getCallCount(), calls + 1);   // the empty address never reached the network layer
}

TEST (SupportRequestClient, OneRequestAtATimeAndCancelIsSilent)
{
    LocalHttpServer server (R"({ "/slow": { "hang": true } })");
    ASSERT_TRUE (server.isRunning());
    // Created before the client, so it is listening when the client's thread is stopped. JUCE logs
    // a "killing thread" line if a thread does not end in time and has to be killed.
    CapturingLogger log;

    int completions = 0;
    auto client = std::make_unique<SupportRequestClient> (server.baseUrl() + "/slow", 10000);
    // A request without a completion is refused and does not occupy the client, as the next line
    // shows.
    EXPECT_FALSE (client->send (sampleRequest(), nullptr));
    EXPECT_TRUE (client->send (sampleRequest(), [&] (const SupportResponse&) { ++completions; }));
    EXPECT_FALSE (client->send (sampleRequest(), [&] (const SupportResponse&) { ++completions; }));
    // Makes sure that the cancel hits a request the server already holds, not one still waiting to
    // go out.
    ASSERT_TRUE (server.waitForRequests (1));

    client->cancel();
    ASSERT_TRUE (client->waitForThreadToExit (3000));
    // The condition stays false, so this pumps for the full time and gives a wrongly posted
    // completion the chance to run.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (completions, 0);

    // a new request after a cancel goes out again; destroying the client while it hangs is quick
    EXPECT_TRUE (client->send (sampleRequest(), [&] (const SupportResponse&) { ++completions; }));
    ASSERT_TRUE (server.waitForRequests (2));

    const auto before = juce::Time::getMillisecondCounter();
    client.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    // The client is gone by now, so a completion still in the queue would show up here.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (completions, 0);
    EXPECT_FALSE (log.contains ("killing thread"));
}
