#include <gtest/gtest.h>

#include "kit/platform/Utf8Text.h"

#include <string>

TEST (Utf8Text, WellFormedMeansShortestFormsOfScalarValues)
{
    struct Case { const char* what; std::string bytes; bool wellFormed; };
    const Case cases[] = {
        { "empty",                       "",                     true },
        { "ASCII",                       "kick 1",               true },
        { "U+0080 and U+07FF",           "\xc2\x80\xdf\xbf",     true },
        { "U+0800 and U+D7FF",           "\xe0\xa0\x80\xed\x9f\xbf", true },
        { "U+E000 and U+FFFF",           "\xee\x80\x80\xef\xbf\xbf", true },
        { "U+10000 and U+10FFFF",        "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true },
        { "overlong 2-byte m",           "\xc1\xad",             false },
        { "overlong 2-byte NUL",         "\xc0\x80",             false },
        { "overlong 3-byte",             "\xe0\x80\xaf",         false },
        { "overlong 4-byte",             "\xf0\x80\x80\xaf",     false },
        { "surrogate half",              "\xed\xa0\x80",         false },
        { "above U+10FFFF",              "\xf4\x90\x80\x80",     false },
        { "F5 lead",                     "\xf5\x80\x80\x80",     false },
        { "lone continuation",           "a\x80",                false },
        { "cut short at the end",        "ab\xe2\x82",           false },
        { "continuation missing",        "\xe2\x28\xa1",         false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

TEST (Utf8Text, APrefixIsCutBetweenCharacters)
{
    const auto text = juce::String::fromUTF8 ("a\xc3\xa9\xe3\x81\x82\xf0\x9f\x8e\xb5");   // 1, 2, 3 and 4 bytes

    struct Case { size_t maxBytes; const char* expected; };
    const Case cases[] = {
        { 0,  "" },
        { 1,  "a" },
        { 2,  "a" },                                        // never half of the 2-byte letter
        { 3,  "a\xc3\xa9" },
        { 5,  "a\xc3\xa9" },
        { 6,  "a\xc3\xa9\xe3\x81\x82" },
        { 9,  "a\xc3\xa9\xe3\x81\x82" },
        { 10, "a\xc3\xa9\xe3\x81\x82\xf0\x9f\x8e\xb5" },
        { 99, "a\xc3\xa9\xe3\x81\x82\xf0\x9f\x8e\xb5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxBytes);
        const auto prefix = utf8Prefix (text, c.maxBytes);
        EXPECT_EQ (prefix, juce::String::fromUTF8 (c.expected));
        EXPECT_TRUE (isWellFormedUtf8 (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8()));
    }
}
