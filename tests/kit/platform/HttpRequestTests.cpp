#include <gtest/gtest.h>

#include "kit/platform/HttpRequest.h"
#include "support/LocalHttpServer.h"

using ostrel::HttpRequest;

namespace
{
    HttpRequest get (const juce::String& url, int deadlineMs = 10000)
    {
        HttpRequest r;
        r.url = url;
        r.headers.add ("Accept: application/json");
        r.deadlineMs = deadlineMs;
        return r;
    }
}

TEST (HttpRequest, AnswersStatusesWithoutFollowingRedirects)
{
    LocalHttpServer server (R"({
        "/ok":       { "status": 200, "body": "{\"a\": 1}" },
        "/missing":  { "status": 404, "body": "{\"error\": 1}" },
        "/moved":    { "status": 302, "redirect": "/ok", "body": "" },
        "/elsewhere":{ "status": 301, "redirect": "http://192.0.2.1/feed", "body": "" }
    })");
    ASSERT_TRUE (server.isRunning());

    struct Case { const char* path; int status; bool success; };
    const Case cases[] = {
        { "/ok",        200, true  },
        { "/missing",   404, false },
        { "/moved",     302, false },
        { "/elsewhere", 301, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto response = get (server.baseUrl() + c.path).perform();
        EXPECT_TRUE (response.answered);
        EXPECT_EQ (response.statusCode, c.status);
        EXPECT_EQ (response.isSuccess(), c.success);
    }

    // the redirects were answers: nothing fetched /ok on their behalf
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 4);
    EXPECT_EQ (requests[2]["path"].toString(), "/moved");
    EXPECT_EQ (requests[3]["path"].toString(), "/elsewhere");
    EXPECT_EQ (get (server.baseUrl() + "/ok").perform().body, "{\"a\": 1}");
}

TEST (HttpRequest, PostsTheBodyWithTheGivenHeaders)
{
    LocalHttpServer server (R"({ "/post": { "status": 201, "body": "{}" } })");
    ASSERT_TRUE (server.isRunning());

    HttpRequest r;
    r.method = HttpRequest::Method::post;
    r.url = server.baseUrl() + "/post";
    r.headers = { "Content-Type: application/json", "X-Test: yes" };
    r.body = juce::String::fromUTF8 ("{\"name\": \"Caf\xc3\xa9\"}") + juce::String::repeatedString ("-", 4000);

    const auto response = r.perform();
    EXPECT_EQ (response.statusCode, 201);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (requests[0]["body"].toString(), r.body);
    EXPECT_EQ (requests[0]["headers"]["X-Test"].toString(), "yes");
    EXPECT_EQ (requests[0]["headers"]["Content-Type"].toString(), "application/json");
}

TEST (HttpRequest, BoundsTheAnswerInSizeAndTime)
{
    LocalHttpServer server (R"({
        "/huge":    { "status": 200, "body_size": 10000000 },
        "/edge":    { "status": 200, "body_size": 65536 },
        "/trickle": { "status": 200, "body_size": 1000, "trickle_ms": 200 }
    })");
    ASSERT_TRUE (server.isRunning());

    const auto huge = get (server.baseUrl() + "/huge").perform();
    EXPECT_FALSE (huge.answered);
    EXPECT_TRUE (huge.tooLarge);
    EXPECT_TRUE (huge.body.isEmpty());

    const auto edge = get (server.baseUrl() + "/edge").perform();
    EXPECT_TRUE (edge.isSuccess());
    EXPECT_EQ (edge.body.length(), 65536);

    // 1000 bytes at 5 a second would take 200 s; the deadline ends it
    const auto trickle = get (server.baseUrl() + "/trickle", 1500).perform();
    EXPECT_FALSE (trickle.answered);
    EXPECT_FALSE (trickle.aborted);
    EXPECT_TRUE (trickle.body.isEmpty());
}

TEST (HttpRequest, AbortEndsAHangingRequest)
{
    LocalHttpServer server (R"({ "/hang": { "hang": true } })");
    ASSERT_TRUE (server.isRunning());

    std::atomic<bool> abort { false };
    std::atomic<bool> finished { false };
    ostrel::HttpResponse response;

    std::thread worker ([&]
    {
        response = get (server.baseUrl() + "/hang", 600000).perform (abort);
        finished = true;
    });

    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_FALSE (finished.load());
    abort = true;
    worker.join();

    EXPECT_TRUE (response.aborted);
    EXPECT_FALSE (response.answered);
}

TEST (HttpRequest, RefusesAddressesBeforeTheNetwork)
{
    const char* refused[] = {
        "http://192.0.2.1/feed",            // plain http off this machine
        "ftp://127.0.0.1/feed",
        "file:///etc/passwd",
        "https://",
        "https://host/has space",
        "",
    };

    for (auto* url : refused)
    {
        SCOPED_TRACE (url);
        const int before = HttpRequest::getCallCount();
        const auto response = get (url).perform();
        EXPECT_FALSE (response.answered);
        EXPECT_EQ (response.statusCode, 0);
        EXPECT_EQ (HttpRequest::getCallCount(), before + 1);
    }
}

TEST (HttpRequest, ChecksCertificates)
{
    TestCertificates certificates;
    ASSERT_TRUE (certificates.isValid());

    LocalHttpServer trusted (R"({ "/feed": { "status": 200, "body": "{}" } })", certificates.signedByAuthority());
    LocalHttpServer selfSigned (R"({ "/feed": { "status": 200, "body": "{}" } })", certificates.selfSigned());
    ASSERT_TRUE (trusted.isRunning());
    ASSERT_TRUE (selfSigned.isRunning());

    // the system's authorities know neither
    EXPECT_FALSE (get (trusted.baseUrl() + "/feed").perform().answered);

    HttpRequest::setCertificateAuthorityForTesting (certificates.authority());
    const auto ok = get (trusted.baseUrl() + "/feed").perform();
    const auto refused = get (selfSigned.baseUrl() + "/feed").perform();
    HttpRequest::setCertificateAuthorityForTesting ({});

    EXPECT_TRUE (ok.isSuccess());
    EXPECT_FALSE (refused.answered);
    EXPECT_EQ (selfSigned.requests().size(), 0);
}

// A body that is not UTF-8 (found by the HTTP answer fuzzer: broken sequences before long
// runs of digits) used to become a String holding the broken bytes, through which the JSON
// parser stepped out of line with the guard that respells huge numbers, and overflowed.
TEST (HttpRequest, BodiesThatAreNotUtf8BecomeValidText)
{
    const char reproducer[] = "[\xcc\xcc\xcc'\xcc/00000,004000000000000000000000\xff\xff\xff" "0,0000040000*"
                              "00000000000000\xff\xff\xff\xff\xff" "000000000000000,00400002";
    const char* const cases[] = { reproducer, "{\"message\": \"a\xf0", "\xc3", "caf\xc3\xa9" };

    for (const auto* bytes : cases)
    {
        SCOPED_TRACE (bytes);
        const auto text = HttpRequest::decodeBody (bytes, strlen (bytes));
        const auto* raw = text.toRawUTF8();
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (raw, (int) strlen (raw)));
        EXPECT_EQ (text.length(), juce::String (juce::CharPointer_UTF8 (raw)).length());
    }

    EXPECT_EQ (HttpRequest::decodeBody ("caf\xc3\xa9", 5), juce::String::fromUTF8 ("caf\xc3\xa9"));
    EXPECT_EQ (HttpRequest::decodeBody ("", 0), juce::String());
}
