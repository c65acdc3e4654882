/*
 * Walks the text once, front to back, and stops at the first construct the strict grammar refuses.
 * The reading functions share one cursor, p: each moves it past what it accepted, and a false
 * result travels straight up to read(), which turns the cursor's distance from begin into the
 * reported offset. Open elements sit on a stack of names instead of the call stack, so deep
 * nesting costs no recursion. Names are views into the caller's bytes, which must stay in place
 * until the check returns.
 */
#include "core/StrictXmlCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
    bool isSpace (char c) noexcept        { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isDigit (char c) noexcept        { return c >= '0' && c <= '9'; }
    // Bytes above 127 match none of these ranges, whether char is signed or not, which is what
    // keeps names ASCII.
    bool isNameStart (char c) noexcept    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    bool isNameChar (char c) noexcept     { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    /** Control characters XML does not allow as they are (tab, line feed and carriage
        return are white space). */
    bool isForbiddenControl (char c) noexcept  { return (unsigned char) c < 0x20 && ! isSpace (c); }

    char asciiLower (char c) noexcept     { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

    bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
    {
        // The sizes are compared first because std::equal reads as many characters from b as a
        // has.
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return asciiLower (x) == asciiLower (y); });
    }

    // Gives -1 for a character that is no digit in the chosen base: 'B' is 11 when hex is set and
    // -1 when it is not.
    int digitValue (char c, bool hex) noexcept
    {
        if (isDigit (c))
            return c - '0';

        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    /** One pass over the text as a strict reader takes it; every read... function leaves p
        after what it read, or fails with p where the fault lies. */
    class StrictReader
    {
    public:
        StrictReader (const char* textBegin, const char* textEnd, StrictXmlCheck::Limits limitsToKeep)
            : begin (textBegin), p (textBegin), end (textEnd), limits (limitsToKeep)
        {
        }

        juce::Result read()
        {
            // Text of exactly maxBytes still passes. This failure carries no offset, since nothing
            // has been read yet.
            if ((size_t) (end - begin) > limits.maxBytes)
                return juce::Result::fail ("longer than " + juce::String ((juce::int64) limits.maxBytes) + " bytes");

            if (readDocument())
                return juce::Result::ok();

            return juce::Result::fail ("at byte " + juce::String ((juce::int64) (p - begin)) + ": " + error);
        }

    private:
        const char* const begin;
        const char* p;
        const char* const end;
        const StrictXmlCheck::Limits limits;
        // Points at a string literal handed to fail(), so it owns nothing; read() copies it into
        // the result.
        const char* error = "";
        std::vector<std::string_view> openNames;        // the elements open, outermost first
        std::vector<std::string_view> attributeNames;   // of the tag being read
        int nodes = 0;

        // Returns false so that callers can write "return fail (...)" or "condition || fail
        // (...)". It leaves p alone, because p is the reported position.
        bool fail (const char* message)
        {
            error = message;
            return false;
        }

        /** Counts one element, comment or CDATA section; false past the limit. */
        bool countNode()
        {
            // Counts before comparing: with maxNodes at 2, the third node brings the count to 3
            // and fails.
            return ++nodes <= limits.maxNodes || fail ("too many elements, comments or CDATA sections");
        }

        // Reads limits.vocabulary without a null test, so callers test it first; the same holds
        // for isAttributeName.
        bool isElementName (std::string_view name) const noexcept
        {
            const auto& names = limits.vocabulary->elementNames;
            return std::any_of (names.begin(), names.end(), [name] (std::string_view known) { return equalsIgnoringAsciiCase (name, known); });
        }

        bool isAttributeName (std::string_view name) const noexcept
        {
            const auto& names = limits.vocabulary->attributeNames;
            return std::find (names.begin(), names.end(), name) != names.end();
        }

        bool startsWith (const char* text) const noexcept
        {
            const auto length = std::strlen (text);
            // The remaining length is tested first, so memcmp never reads past end; a token cut
            // off by the end simply does not match.
            return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
        }

        bool at (char c) const noexcept    { return p < end && *p == c; }

        /** Skips white space; true when there was any. */
        bool skipSpace() noexcept
        {
            const auto* start = p;

            while (p < end && isSpace (*p))
                ++p;

            return p != start;
        }

        /** '=' with blanks around it, up to an opening quote. */
        bool readEqualsUpToQuote (const char* fault)
        {
            skipSpace();

            if (! at ('='))
                return fail (fault);

            ++p;
            skipSpace();
            // p stays on the quote, since the caller needs to know which of the two kinds must
            // close the value.
            return at ('"') || at ('\'') || fail (fault);
        }

        // Does not test the first character and may return an empty name. Start tags and
        // attributes test isNameStart beforehand; closing tags compare the result with the open
        // element's name.
        std::string_view readName() noexcept
        {
            const auto* start = p;

            while (p < end && isNameChar (*p))
                ++p;

            return { start, (size_t) (p - start) };
        }

        bool readDocument()
        {
            skipSpace();

            // The one place where "<?" can be accepted. Anywhere else in markup it ends up in
            // readStartTag, which refuses it.
            if (startsWith ("<?xml") && ! readDeclaration())
                return false;

            if (! readCommentsAndSpace())
                return false;

            // Also catches empty text and text of nothing but white space and comments.
            if (! at ('<'))
                return fail ("no element");

            if (! readElement() || ! readCommentsAndSpace())
                return false;

            return p == end || fail ("something after the element");
        }

        // <?xml version="1.0" encoding="UTF-8" standalone="no"?>, the last two optional
        bool readDeclaration()
        {
            p += 5;
            std::string_view value;

            // "<?xml-stylesheet" fails here because no white space follows the first five
            // characters. The message replaces the one readDeclared has set.
            if (! skipSpace() || ! readDeclared ("version", value))
                return fail ("a processing instruction or a malformed XML declaration");

            // The size test comes first so that begin() + 2 is valid and at least one digit
            // follows the dot: "1.0" and "1.10" pass, "1." does not.
            if (value.size() < 3 || value.substr (0, 2) != "1." || ! std::all_of (value.begin() + 2, value.end(), isDigit))
                return fail ("an XML version other than 1.x");

            // Without white space after the version value, both optional parts are skipped and the
            // test for "?>" fails. The parts are tried in this order only, so an encoding after
            // standalone fails there too.
            bool spaced = skipSpace();

            if (spaced && startsWith ("encoding"))
            {
                if (! readDeclared ("encoding", value))
                    return false;

                if (value.size() != 5 || juce::String (value.data(), value.size()).compareIgnoreCase ("UTF-8") != 0)
                    return fail ("an encoding other than UTF-8");

                spaced = skipSpace();
            }

            if (spaced && startsWith ("standalone"))
            {
                if (! readDeclared ("standalone", value))
                    return false;

                if (value != "yes" && value != "no")
                    return fail ("a malformed XML declaration");

                skipSpace();
            }

            if (! startsWith ("?>"))
                return fail ("a malformed XML declaration");

            p += 2;
            return true;
        }

        // name = "value" inside the declaration; values of letters, digits, '.', '_' and '-'
        bool readDeclared (const char* name, std::string_view& value)
        {
            if (! startsWith (name))
                return fail ("a malformed XML declaration");

            p += std::strlen (name);

            if (! readEqualsUpToQuote ("a malformed XML declaration"))
                return false;

            const auto quote = *p++;
            const auto* start = p;

            // isNameChar takes ':', which these values may not hold. An empty value gets through
            // here, but each caller's own test refuses it.
            while (p < end && isNameChar (*p) && *p != ':')
                ++p;

            if (! at (quote))
                return fail ("a malformed XML declaration");

            value = { start, (size_t) (p - start) };
            ++p;
            return true;
        }

        // Stops at the first thing that is neither and still returns true; the caller decides
        // whether that thing may stand there.
        bool readCommentsAndSpace()
        {
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--"))
                    return true;

                if (! readComment())
                    return false;
            }
        }

        // The first "--" must close it, as XML requires; JUCE's parser reads to the first "-->".
        bool readComment()
        {
            if (! countNode())
                return false;

            // Starting after all four characters of "<!--" keeps its own dashes from closing the
            // comment, so "<!-->" counts as still open.
            for (p += 4; p < end; ++p)
            {
                if (*p == '-' && p + 1 < end && p[1] == '-')
                {
                    if (p + 2 < end && p[2] == '>')
                    {
                        p += 3;
                        return true;
                    }

                    return fail ("\"--\" inside a comment");
                }

                if (isForbiddenControl (*p))
                    return fail ("a control character");
            }

            return fail ("a comment left open");
        }

        bool readCData()
        {
            if (! countNode())
                return false;

            for (p += 9; p < end; ++p)
            {
                // Tested at each byte, so "]]]>" closes at its second ']' and the first one is
                // content. '<' and '&' need no care in here.
                if (startsWith ("]]>"))
                {
                    p += 3;
                    return true;
                }

                if (isForbiddenControl (*p))
                    return fail ("a control character");
            }

            return fail ("a CDATA section left open");
        }

        /** The element at p and everything inside it, one tag at a time (no recursion). */
        bool readElement()
        {
            if (! readStartTag())
                return false;

            // readStartTag pushes a name and readEndTag pops it, so the loop ends when the
            // outermost element closes. If that element closes itself with "/>", nothing was
            // pushed and the loop never runs.
            while (! openNames.empty())
            {
                if (! readCharacters ('<'))
                    return false;

                if (p == end)
                    return fail ("an element left open");

                // p is at a '<' here. The start tag comes last as the fallback, and its first test
                // turns away "<?", "<!DOCTYPE" and a stray '<'.
                const bool done = startsWith ("</")        ? readEndTag()
                                : startsWith ("<!--")      ? readComment()
                                : startsWith ("<![CDATA[") ? readCData()
                                                           : readStartTag();
                if (! done)
                    return false;
            }

            return true;
        }

        bool readStartTag()
        {
            if (p + 1 >= end || ! isNameStart (p[1]))
            {
                const auto next = p + 1 < end ? p[1] : '\0';
                return fail (next == '?' ? "a processing instruction"
                           : next == '!' ? "a declaration (DOCTYPE or other)"
                                         : "a '<' that starts no element");
            }

            // Tested before the push: with maxDepth at 2, a third level fails even when written as
            // "<c/>", which would never be pushed.
            if ((int) openNames.size() >= limits.maxDepth)
                return fail ("elements nested too deep");

            if (! countNode())
                return false;

            ++p;
            const auto name = readName();
            // The vector is reused from tag to tag; without clearing, a name used in an earlier
            // tag would count as a repeat.
            attributeNames.clear();

            if (limits.vocabulary != nullptr && ! isElementName (name))
                return fail ("an element name outside the vocabulary");

            for (;;)
            {
                // White space is optional before '>' and "/>" but required before an attribute, so
                // a="1"b="2" fails at the b.
                const bool spaced = skipSpace();

                if (p == end)
                    return fail ("a tag left open");

                if (*p == '>')
                {
                    ++p;
                    openNames.push_back (name);
                    break;
                }

                if (*p == '/')
                {
                    if (! startsWith ("/>"))
                        return fail ("a '/' inside a tag");

                    // The element is already complete, so its name is not pushed and no closing
                    // tag is expected.
                    p += 2;
                    break;
                }

                if (! spaced || ! isNameStart (*p))
                    return fail ("a malformed attribute");

                attributeNames.push_back (readName());

                if (limits.vocabulary != nullptr && ! isAttributeName (attributeNames.back()))
                    return fail ("an attribute name outside the vocabulary");

                if (! readEqualsUpToQuote ("a malformed attribute") || ! readQuotedValue())
                    return false;
            }

            // JUCE keeps both of a repeated name, and its readers disagree on which counts.
            std::sort (attributeNames.begin(), attributeNames.end());

            // Sorting has put equal names side by side, so comparing neighbours is enough. The
            // whole tag has been read by now, so the offset lies just after it.
            if (std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end())
                return fail ("an attribute named twice in a tag");

            return true;
        }

        bool readQuotedValue()
        {
            const auto quote = *p++;

            // Only the same kind of quote stops the value; the other kind is ordinary content.
            if (! readCharacters (quote))
                return false;

            // readCharacters also returns true when the text runs out, so the missing quote has to
            // be noticed here.
            if (p == end)
                return fail ("an attribute value left open");

            ++p;
            return true;
        }

        bool readEndTag()
        {
            p += 2;
            const auto name = readName();

            // back() is valid because readElement calls this only while an element is open. Case
            // counts here even though the vocabulary ignores it: "<Row></row>" fails.
            if (name != openNames.back())
                return fail ("a closing tag of another element");

            skipSpace();

            if (! at ('>'))
                return fail ("a malformed closing tag");

            ++p;
            openNames.pop_back();
            return true;
        }

        /** Text (stop '<') or a quoted value (stop its quote), up to stop or the end. */
        bool readCharacters (char stop)
        {
            const bool inText = stop == '<';

            while (p < end && *p != stop)
            {
                if (*p == '&')
                {
                    if (! readReference())
                        return false;

                    // readReference has already moved p past the ';', so the step at the bottom of
                    // the loop must not run as well.
                    continue;
                }

                // Applies to the raw byte only; the same character written as a reference, such as
                // "&#1;", is accepted.
                if (isForbiddenControl (*p))
                    return fail ("a control character");

                if (! inText && *p == '<')
                    return fail ("a '<' inside an attribute value");

                if (inText && startsWith ("]]>"))
                    return fail ("\"]]>\" in text");

                ++p;
            }

            return true;
        }

        /** A reference at '&', as JUCE reads it to its ';'. */
        bool readReference()
        {
            // Matched with case: "&AMP;" fits none of these, nor "&#", and is refused.
            for (const auto* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (startsWith (entity))
                {
                    p += std::strlen (entity);
                    return true;
                }
            }

            if (! startsWith ("&#"))
                return fail ("an unknown or unterminated entity");

            constexpr int maxDigits = 7;
            // A separate cursor leaves p on the '&' until the reference is accepted, so a failure
            // is reported at its start.
            auto* q = p + 2;
            // Only a lower-case 'x' counts; "&#X41;" ends with no digits read and is refused.
            const bool hex = q < end && *q == 'x';

            if (hex)
                ++q;

            uint32_t code = 0;
            int digits = 0;

            // May take an eighth digit, which pushes digits past maxDigits and gets the reference
            // refused. Eight hexadecimal digits still fit in 32 bits, so code cannot wrap.
            for (; q < end && digits <= maxDigits; ++q, ++digits)
            {
                const auto digit = digitValue (*q, hex);

                if (digit < 0)
                    break;

                // For "&#x41;" code becomes 4, then 4 * 16 + 1 = 65.
                code = code * (hex ? 16u : 10u) + (uint32_t) digit;
            }

            if (digits == 0 || digits > maxDigits || q == end || *q != ';')
                return fail ("a malformed character reference");

            // Surrogate halves are taken: JUCE's JSON parser reads a lone "\ud800" as one, and
            // its XML writer then spells it "&#55296;" in a name.
            if (code == 0 || code > 0x10ffff)
                return fail ("a reference to no character");

            p = q + 1;
            return true;
        }
    };
}

// Each call makes its own reader, so calls share no state. limits is copied, but the vocabulary it
// points to must live until the call returns.
juce::Result StrictXmlCheck::check (const char* begin, const char* end, Limits limits)
{
    return StrictReader (begin, end, limits).read();
}
