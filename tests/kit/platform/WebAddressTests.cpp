#include <gtest/gtest.h>

#include "kit/platform/WebAddress.h"

using ostrel::WebAddress;

TEST (WebAddress, AllowsOnlyWellFormedHttpsOrLoopback)
{
    struct Case { const char* url; bool allowed; bool loopback; const char* host; };
    const Case cases[] = {
        { "https://example.org/download/kadro-1.4.0.zip", true,  false, "example.org" },
        { "HTTPS://Example.ORG:8443/a?b=c&d=e#top",       true,  false, "example.org" },
        { "https://example.org",                          true,  false, "example.org" },
        { "https://user@example.org/x",                   true,  false, "example.org" },
        { "https://example.org/a%20b",                    true,  false, "example.org" },
        { "http://127.0.0.1:8080/feed",                   true,  true,  "127.0.0.1" },
        { "http://localhost/feed",                        true,  true,  "localhost" },
        { "http://[::1]:9/feed",                          true,  true,  "::1" },
        { "https://127.0.0.1/feed",                       true,  true,  "127.0.0.1" },
        { "http://example.org/feed",                      false, false, "" },
        { "http://127.0.0.1.example.org/",                false, false, "" },
        { "https://example.org/$(touch /tmp/x)",          false, false, "" },
        { "https://example.org/`id`",                     false, false, "" },
        { "https://example.org/a'b",                      false, false, "" },
        { "https://example.org/a\"b",                     false, false, "" },
        { "https://example.org/a b",                      false, false, "" },
        { "https://example.org/a\\b",                     false, false, "" },
        { "https://example.org/a\nb",                     false, false, "" },
        { "https://example.org/a%2",                      false, false, "" },
        { "https://example.org/a%zz",                     false, false, "" },
        { "https://example.org:80a/",                     false, false, "" },
        { "https:///path",                                false, false, "" },
        { "https://",                                     false, false, "" },
        { "file:///etc/passwd",                           false, false, "" },
        { "javascript:alert(1)",                          false, false, "" },
        { "/usr/bin/xterm",                               false, false, "" },
        { "-e https://example.org",                       false, false, "" },
        { "",                                             false, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (WebAddress::isAllowed (c.url), c.allowed);
        EXPECT_EQ (WebAddress::isLoopback (c.url), c.loopback);
        EXPECT_EQ (WebAddress::hostOf (c.url), juce::String (c.host));
    }

    EXPECT_FALSE (WebAddress::isAllowed (juce::String::fromUTF8 ("https://example.org/caf\xc3\xa9")));
}
