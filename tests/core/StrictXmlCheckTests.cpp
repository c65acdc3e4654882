/*
 * Pins down which XML texts StrictXmlCheck::check takes and which it fails. A small helper turns a
 * std::string into the byte range the check wants and hands back its juce::Result, which the tests
 * then look at. Texts that should pass come from a hand-written table, from stored state files and
 * from JUCE's own writer filled with random values; texts that should fail come from a table
 * grouped by kind of defect. The last test adds a vocabulary and a node limit to the default
 * limits. The tests share nothing but those constant limits, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/StrictXmlCheck.h"

namespace
{
    // The first number is the nesting depth, the second the text length in bytes (1 << 20 is
    // 1,048,576). The node limit and the vocabulary are left out and keep their defaults, under
    // which names and node counts are free.
    constexpr StrictXmlCheck::Limits limits { 32, 1u << 20 };

    // Passes the end as data plus size, so the length comes from the string and not from a
    // terminator. An empty text becomes a range whose two ends are equal.
    juce::Result checked (const std::string& text, StrictXmlCheck::Limits withLimits = limits)
    {
        return StrictXmlCheck::check (text.data(), text.data() + text.size(), withLimits);
    }

    // Opens all elements before closing any, so exactly `depth` of them are open at once, the root
    // included: nested (2) gives <a><a></a></a>.
    std::string nested (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    }
}

TEST (StrictXmlCheck, TakesWhatJucesWriterAndAStrictReaderAgreeOn)
{
    struct Case { const char* name; std::string text; };
    // Several of these sit right at an edge that the refusing table crosses. A reference of seven
    // digits, &#0000065;, is taken while eight digits are refused; &#x10FFFF; is taken while
    // &#x110000; is not; 32 nested elements are taken and 33 are not. When a limit moves, both
    // tables have to move with it.
    const Case cases[] = {
        { "a state as JUCE writes it",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadroState selectedSection=\"A &amp; B &lt;1&gt; &quot;x&quot; &apos;\">"
          "<KadroAPVTS><PARAM id=\"humanize\" value=\"0.3\"/></KadroAPVTS>"
          "<LivePattern jsonPayload=\"{&#13;&#10;  &quot;name&quot;: &quot;Caf&#233; &#12472;&#1;&quot;}\"/></KadroState>" },
        { "blanks, comments, single quotes, spaced '='",
          " \n<?xml version='1.0' standalone=\"yes\"?>\n<!-- a note -->\n<R\n  a = 'x'\n\tb=\"y\"\n>\n <C/>\n</R >\n<!-- after -->\n" },
        { "no declaration", "<R/>" },
        { "lower-case encoding", "<?xml version=\"1.1\" encoding=\"utf-8\"?><R/>" },
        { "text, CDATA, '>' in values and text", "<R a=\"x > y\">t &#x1F941; &#65;<![CDATA[ <?pi?> & ]] ]]>more > less</R>" },
        { "UTF-8 as it is", "<R a=\"Caf\xc3\xa9\">\xe3\x82\xb8\xf0\x9f\xa5\x81</R>" },
        { "references at their limits", "<R a=\"&#x10FFFF;&#0000065;&#xAbC;&#9;\"/>" },
        { "lone surrogate halves as JUCE writes them", "<R a=\"&#55296;&#xDFFF;\"/>" },
        { "names JUCE reads", "<a:b _c.d-e=\"1\" c.d-e=\"2\"><_x/></a:b>" },
        { "nested as deep as allowed", nested (limits.maxDepth) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = checked (c.text);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Passing the check is only half of it: JUCE must also be able to parse the same text. The
        // size given to fromUTF8 is in bytes, not characters, which matters for the cases that
        // hold raw UTF-8.
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())), nullptr);
    }
}

TEST (StrictXmlCheck, RefusesWhatJucesParserMisreads)
{
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        // entities: JUCE reads an unknown one on to its ';', over whatever lies between
        { "entity over a closing tag, then an instruction", "<e y=\"\">&</;<?" "?>K" },
        { "entity over '<' in text", "<R>&a<b/>;</R>" },
        { "entity over '<' in a value", "<R a=\"&a<b;\"/>" },
        { "entity over '>'", "<R>&a>;</R>" },
        { "entity over a quote", "<R a=\"&a\" b=\";\"/>" },
        { "unterminated entity in text", "<R>&amp</R>" },
        { "unterminated entity in a value", "<R a=\"&\"/>" },
        { "entity at the end", "<R>&" },
        { "unknown named entity", "<R>&nbsp;</R>" },
        { "upper-case entity", "<R>&AMP;</R>" },
        { "reference to 0", "<R>&#0;</R>" },
        { "reference above U+10FFFF", "<R>&#x110000;</R>" },
        { "reference without digits", "<R>&#;&#x;</R>" },
        { "reference with a letter", "<R>&#12a;</R>" },
        { "reference without ';'", "<R>&#65</R>" },
        { "reference of eight digits", "<R>&#00000065;</R>" },
        { "reference with 'X'", "<R>&#X41;</R>" },
        // processing instructions and declarations
        { "instruction inside an element", "<R><?p?>x</R>" },
        { "empty instruction", "<R><?" "?></R>" },
        { "nested instructions", "<R><?a <?b?> ?>x</R>" },
        { "instruction before the element", "<?p?><R/>" },
        { "instruction after the element", "<R/><?p?>" },
        { "instruction inside a tag", "<R <?p?> a=\"1\"/>" },
        { "xml-stylesheet", "<?xml-stylesheet href=\"x\"?><R/>" },
        { "declaration twice", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><R/>" },
        { "declaration after a comment", "<!-- x --><?xml version=\"1.0\"?><R/>" },
        { "declaration without version", "<?xml encoding=\"UTF-8\"?><R/>" },
        { "another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R/>" },
        { "version 2", "<?xml version=\"2.0\"?><R/>" },
        { "DOCTYPE", "<!DOCTYPE R><R/>" },
        { "DOCTYPE with entities", "<!DOCTYPE R [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><R a=\"&b;\"/>" },
        { "DOCTYPE inside", "<R><!DOCTYPE R></R>" },
        { "CDATA outside an element", "<![CDATA[x]]><R/>" },
        // structure
        { "closing tag of another element", "<a><b></a></b>" },
        { "element left open", "<a><b></b>" },
        { "closing tag first", "</a><a/>" },
        { "attribute named twice", "<R a=\"1\" b=\"2\" a=\"3\"/>" },
        { "'<' in a value", "<R a=\"<\"/>" },
        { "attributes without a blank between", "<R a=\"1\"b=\"2\"/>" },
        { "value without quotes", "<R a=1/>" },
        { "value left open", "<R a=\"1/>" },
        { "tag left open", "<R a=\"1\"" },
        { "'<' alone", "<R>< x</R>" },
        { "'--' inside a comment", "<R><!-- a -- b --></R>" },
        { "comment ending in '--->'", "<R><!-- a ---></R>" },
        { "comment left open", "<R/><!-- a" },
        { "']]>' in text", "<R>a]]>b</R>" },
        { "control character in a value", "<R a=\"\x01\"/>" },
        { "control character in text", "<R>\x1f</R>" },
        { "text after the element", "<R/>x" },
        { "a second element", "<R/><S/>" },
        { "text before the element", "x<R/>" },
        { "name beyond ASCII", "<R\xc3\xa9/>" },
        { "a blank after '<'", "< R/>" },
        { "nothing", "" },
        { "blanks only", " \n" },
        { "nested one deeper than allowed", nested (limits.maxDepth + 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (checked (c.text).failed());
    }
}

TEST (StrictXmlCheck, RefusesTextLongerThanItsLimit)
{
    // The tag around the value takes 9 bytes, so the text is 109 bytes long. A limit of 109 takes
    // it and 108 refuses it: the limit itself is still allowed.
    const std::string text = "<R a=\"" + std::string (100, 'x') + "\"/>";
    EXPECT_TRUE (checked (text, { 32, text.size() }).wasOk());
    EXPECT_TRUE (checked (text, { 32, text.size() - 1 }).failed());
}

TEST (StrictXmlCheck, TakesEveryStoredStateFixture)
{
    // The search does not go into sub-folders, so a fixture counts only when it lies directly in
    // "state" and ends in .xml. New files there are picked up without a change here.
    for (const auto& file : juce::File (KADRO_TEST_FIXTURES).getChildFile ("state").findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        SCOPED_TRACE (file.getFileName());
        // Loading as a juce::String and converting back gives the check plain UTF-8, without a
        // byte order mark the file may start with. The default limits apply, so a fixture has to
        // stay within 1,048,576 bytes and 32 levels.
        const auto text = file.loadFileAsString().toStdString();
        const auto result = checked (text);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }
}

TEST (StrictXmlCheck, TakesWhateverJucesWriterWrites)
{
    // Values of every kind of character JUCE's strings hold (controls, both ends of each
    // UTF-8 length, lone surrogate halves), in the one-line layout of a host state and in
    // the default layout with its declaration and wrapped attributes.
    juce::Random random (1234);
    // 0 is missing because it would end a juce::String. 0x7ff is the last character of two UTF-8
    // bytes and 0x800 the first of three; 0xffff and 0x10000 are the same border between three and
    // four.
    const juce::juce_wchar edges[] = { 1, 9, 10, 13, 31, 127, 0x80, 0x7ff, 0x800, 0xd800, 0xdbff, 0xdc00, 0xdfff,
                                       0xfffe, 0xffff, 0x10000, 0x10ffff };

    // The generator starts from a fixed seed, so a round that fails will fail again with the same
    // values on the next run.
    for (int round = 0; round < 200; ++round)
    {
        juce::XmlElement root ("KadroState");

        for (int i = 0; i < 8; ++i)
        {
            juce::String value;

            // nextInt (40) gives 0 to 39, which is the number of characters added. A 0 leaves the
            // value empty, so empty attributes are covered too.
            for (int length = random.nextInt (40); --length >= 0;)
            {
                const auto pick = random.nextInt (4);
                // One character in four is an edge, one in four is ASCII from 1 to 127, and half
                // are spread over 1 to 0x10ffff. Adding 1 after nextInt keeps 0 out and still
                // reaches the upper end.
                value += pick == 0 ? edges[random.nextInt ((int) std::size (edges))]
                       : pick == 1 ? (juce::juce_wchar) (1 + random.nextInt (127))
                                   : (juce::juce_wchar) (1 + random.nextInt (0x10ffff));
            }

            root.createNewChildElement ("Child")->setAttribute ("value" + juce::String (i), value);
            // The same value goes on a child and on the root. The root gathers eight attributes,
            // a0 to a7, which gives the default layout something to wrap, while a child has just
            // one.
            root.setAttribute ("a" + juce::String (i), value);
        }

        for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
        {
            const auto text = root.toString (format).toStdString();
            const auto result = checked (text);
            // Stops at the first failure and prints the whole text, since the random value can't
            // be read from the source.
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << text;
        }
    }
}

TEST (StrictXmlCheck, TakesOnlyTheNamesOfItsVocabularyAndNodesUpToItsLimit)
{
    const StrictXmlCheck::Vocabulary vocabulary { { "Root", "Child" }, { "name", "value" } };
    // Limits holds the vocabulary by pointer, so the vocabulary has to be declared first and stay
    // alive as long as these limits are used. The 4 is the number of nodes allowed.
    const StrictXmlCheck::Limits limited { 32, 1u << 20, 4, &vocabulary };

    struct Case { const char* name; std::string text; bool taken; };
    // Elements, comments and CDATA sections share one count, the root and comments outside it
    // included: root, comment, child and CDATA make 4 and pass, while a root with four children
    // makes 5 and fails. Element names match in any case, attribute names only as written. A name
    // must match in full, so "Children" fails although "Child" is known, and element and attribute
    // names are kept apart.
    const Case cases[] = {
        { "names of the vocabulary", "<Root name=\"a\"><Child value=\"1\" name=\"b\"/></Root>", true },
        { "element names in another case", "<ROOT><child></child></ROOT>", true },
        { "as many nodes as allowed", "<Root><!-- a --><Child/><![CDATA[x]]></Root>", true },
        { "an unknown element", "<Root><Other/></Root>", false },
        { "an unknown root", "<Other/>", false },
        { "a known name with more", "<Root><Children/></Root>", false },
        { "an unknown attribute", "<Root name=\"a\" other=\"b\"/>", false },
        { "an attribute name in another case", "<Root Name=\"a\"/>", false },
        { "an element name as an attribute", "<Root Child=\"a\"/>", false },
        { "one element too many", "<Root><Child/><Child/><Child/><Child/></Root>", false },
        { "one comment too many", "<!-- a --><Root><Child/><Child/><!-- b --></Root>", false },
        { "one CDATA section too many", "<Root><![CDATA[a]]><Child/><![CDATA[b]]><![CDATA[c]]></Root>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second call is made only when the expectation fails, to fetch the message. That
        // message is empty when a text was taken that should have been refused.
        EXPECT_EQ (checked (c.text, limited).wasOk(), c.taken) << checked (c.text, limited).getErrorMessage();
    }

    // Without a vocabulary or a node limit, any name and any number are taken.
    EXPECT_TRUE (checked ("<Other z=\"1\"><a/><a/><a/><a/><a/></Other>").wasOk());
}
