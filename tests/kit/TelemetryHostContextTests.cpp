#include <gtest/gtest.h>

#include "kit/services/TelemetryHostContext.h"

TEST (TelemetryHostContext, CleansTheHostsReportedName)
{
    struct Case { const char* reported; const char* stored; };
    const Case cases[] = {
        { "Ardour",                     "Ardour" },
        { "  Bitwig Studio 5.1 ",       "Bitwig Studio 5.1" },
        { "..Studio One!!",             "Studio One" },
        { "(beta) Host+",               "beta) Host+" },
        { "Host/Path",                  "" },
        { "C:\\Hosts\\Host",            "" },
        { "Line\nBreak",                "" },
        { "Tab\tName",                  "" },
        { "uNkNoWn",                    "" },
        { "  unknown  ",                "" },
        { "",                           "" },
        { "Ümlaut Host™",               "mlaut Host" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reported);
        EXPECT_EQ (ostrel::TelemetryHostContext::sanitiseHostName (juce::String::fromUTF8 (c.reported)), juce::String (c.stored));
    }

    const auto longName = juce::String::repeatedString ("a", 100);
    EXPECT_EQ (ostrel::TelemetryHostContext::sanitiseHostName (longName).length(), 64);
}

TEST (TelemetryHostContext, NoHostObjectStoresAnEmptyName)
{
    ostrel::TelemetryHostContext context;
    context.setIHostApplication (nullptr);
    EXPECT_TRUE (context.getHostName().isEmpty());
}
