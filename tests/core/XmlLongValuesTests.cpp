/*
 * Compares XmlLongValues::parse with JUCE's own parser on texts whose attribute values are long
 * enough for its special handling. Both parsers read the same bytes and their trees must match.
 * Separate tests call decodeAttributeValue, the decoder for a single value, and cover the one mix
 * of values for which parse returns no tree.
 */
#include <gtest/gtest.h>

#include "core/XmlLongValues.h"

namespace
{
    // Returns the tree under test and hands JUCE's tree back through the reference, so a caller
    // can check both for null before comparing them.
    std::unique_ptr<juce::XmlElement> parsedBoth (const std::string& text, std::unique_ptr<juce::XmlElement>& byJuce)
    {
        byJuce = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        return XmlLongValues::parse (text.data(), text.data() + text.size());
    }

    // Repeats whole pieces until the text has at least three times minLength bytes, so an entity
    // is never cut in half. An empty piece would loop forever.
    std::string longText (const std::string& piece)
    {
        std::string text;
        while (text.size() < 3 * XmlLongValues::minLength)
            text += piece;
        return text;
    }
}

TEST (XmlLongValues, ReadsWhatJucesParserReads)
{
    const auto escaped = longText ("{&quot;name&quot;: &quot;Caf\xc3\xa9 &amp; &lt;Co&gt;&apos;&#10;&#x1F941;&AMP;&quot;}, ");
    const auto plain = longText ("x > y, ");

    struct Case { const char* name; std::string xml; };
    // Apart from plain long values, these hold text that could mislead a search for attributes:
    // one inside a comment, one inside CDATA, a quoted text between tags. The marker cases hold
    // short values which decode to the same text the reader puts in place of a long one, and they
    // must come out unchanged.
    const Case cases[] = {
        { "entities and UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadroState a=\"1\">"
                                "<LivePattern jsonPayload=\"" + escaped + "\"/></KadroState>" },
        { "single quotes, spaces around '='", "<R><C jsonPayload = '" + plain + "' other=\"short\"/></R>" },
        { "comments and CDATA around", "<R><!-- <C jsonPayload=\"no\"/> --><![CDATA[ jsonPayload=\"" + plain + "\" ]]>"
                                       "<C b=\"" + plain + "\">text</C></R>" },
        { "unknown entity left to the parser", "<R><C jsonPayload=\"" + longText ("&nbsp;ab ") + "\"/></R>" },
        { "a lone surrogate half", "<R><C jsonPayload=\"" + longText ("a&#55296;&#xDC00;b ") + "\"/></R>" },
        { "a quoted text outside any attribute", "<R><C>\"" + plain + "\"</C><D x=\"" + plain + "\"/></R>" },
        // short values and text that read as the stand-in of a long value
        { "values that read as markers", "<R a=\"&#1;kadro-value-0\" b='&#x01;kadro-value-1' c=\"&#0000001;kadro-value-2x\">"
                                         "&#1;kadro-value-0<C jsonPayload=\"" + plain + "\"/><D d=\"" + plain + "\"/></R>" },
        { "a marker's start without a long value", "<R a=\"&#1;kadro-value-0\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::XmlElement> byJuce;
        const auto ours = parsedBoth (c.xml, byJuce);
        ASSERT_NE (byJuce, nullptr);
        ASSERT_NE (ours, nullptr);
        // With false the order of the attributes counts too. The written texts are compared as
        // well, so a difference in how the trees print also shows.
        EXPECT_TRUE (ours->isEquivalentTo (byJuce.get(), false));
        EXPECT_EQ (ours->toString(), byJuce->toString());
    }
}

TEST (XmlLongValues, DecodesOnlyWhatItReadsExactly)
{
    std::string decoded;

    struct Case { std::string text; bool readable; std::string expected; };
    // Names match in any case, and a surrogate half becomes three bytes: D800 gives ED A0 80. An
    // unknown name, a 0, missing digits or a missing ';' make the whole value unreadable, as does
    // 12345678, which lies above 0x10FFFF (1114111).
    const Case cases[] = {
        { "a&amp;b&Lt;&GT;&#65;&#x42;", true, "a&b<>AB" },
        { "&#x1f941;", true, "\xf0\x9f\xa5\x81" },
        { "&nbsp;", false, "" },
        { "&#0;", false, "" },
        { "&#xD800;", true, "\xed\xa0\x80" },
        { "&#12345678;", false, "" },
        { "&#;", false, "" },
        { "a&#65", false, "" },
        { "&", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (XmlLongValues::decodeAttributeValue (c.text.data(), c.text.data() + c.text.size(), decoded), c.readable);

        // What `decoded` holds after a refusal is left open. The string is reused from case to
        // case, so it must not be read then.
        if (c.readable)
        {
            EXPECT_EQ (decoded, c.expected);
        }
    }
}

// Needs two things at once: a short value that starts like a marker and has an entity the decoder
// can't read, and a long value elsewhere that calls for a marker. Look-alikes that can be decoded
// are taken in the first test.
TEST (XmlLongValues, RefusesAValueThatReadsAsAMarkerButCannotBeDecoded)
{
    // JUCE would take it as some text starting with the marker's character; unable to set it
    // aside, the reader refuses the text rather than risk a swap.
    const std::string text = "<R a=\"&#1;kadro-value-0&nbsp;\"><C jsonPayload=\"" + longText ("x ") + "\"/></R>";
    EXPECT_EQ (XmlLongValues::parse (text.data(), text.data() + text.size()), nullptr);
}
