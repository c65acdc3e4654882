#include "core/XmlLongValues.h"

#include <algorithm>
#include <cstring>

namespace
{
    /** A set-aside value's stand-in: a control character no value of ours starts with, and its index. */
    constexpr char markerStart = '\x01';
    constexpr const char* markerText = "\x01kadro-value-";

    bool startsWith (const char* p, const char* end, const char* text) noexcept
    {
        const auto length = std::strlen (text);
        return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
    }

    /** The first character after text, or end when it does not occur. */
    const char* skipPast (const char* p, const char* end, const char* text) noexcept
    {
        const auto length = std::strlen (text);

        for (; p + length <= end; ++p)
            if (std::memcmp (p, text, length) == 0)
                return p + length;

        return end;
    }

    bool matchesIgnoringCase (const char* p, const char* end, const char* lowerText) noexcept
    {
        for (; *lowerText != 0; ++p, ++lowerText)
            if (p >= end || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *p) != (juce::juce_wchar) *lowerText)
                return false;

        return true;
    }

    void appendUtf8 (std::string& out, uint32_t c)
    {
        char bytes[8] {};
        const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor ((juce::juce_wchar) c);
        juce::CharPointer_UTF8 writer (bytes);
        writer.write ((juce::juce_wchar) c);
        out.append (bytes, n);
    }

    /** Whether a value as written reads as text that starts with markerStart: such a value
        is set aside whatever its length, so that every parsed value starting so is a marker. */
    bool readsAsMarkerStart (const char* begin, const char* end) noexcept
    {
        if (begin < end && *begin == markerStart)
            return true;

        if (end - begin < 4 || begin[0] != '&' || begin[1] != '#')
            return false;

        const auto* semicolon = static_cast<const char*> (std::memchr (begin, ';', (size_t) std::min<ptrdiff_t> (end - begin, 16)));
        std::string first;
        return semicolon != nullptr && XmlLongValues::decodeAttributeValue (begin, semicolon + 1, first)
            && first.size() == 1 && first[0] == markerStart;
    }

    /** The index of a marker, or -1 when the value is not exactly one. */
    juce::int64 markerIndexOf (const juce::String& value)
    {
        const auto prefixLength = (int) std::strlen (markerText);

        if (! value.startsWith (markerText) || value.length() == prefixLength
            || ! value.substring (prefixLength).containsOnly ("0123456789") || value.length() > prefixLength + 18)
            return -1;

        return value.substring (prefixLength).getLargeIntValue();
    }

    /** Text elements hold their text as an attribute too; only real attributes held values. */
    void putBack (juce::XmlElement& element, const std::vector<juce::String>& values)
    {
        if (element.isTextElement())
            return;

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto& value = element.getAttributeValue (i);

            if (! value.startsWithChar ((juce::juce_wchar) markerStart))
                continue;

            if (const auto index = markerIndexOf (value); index >= 0 && index < (juce::int64) values.size())
                element.setAttribute (element.getAttributeName (i), values[(size_t) index]);
        }

        for (auto* child : element.getChildIterator())
            putBack (*child, values);
    }
}

bool XmlLongValues::decodeAttributeValue (const char* begin, const char* end, std::string& decoded)
{
    decoded.clear();
    decoded.reserve ((size_t) (end - begin));

    for (auto* p = begin; p < end;)
    {
        const auto* amp = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)));

        if (amp == nullptr)
        {
            decoded.append (p, end);
            break;
        }

        decoded.append (p, amp);
        p = amp + 1;

        struct Named { const char* text; char character; };
        bool named = false;

        for (const auto& entity : { Named { "amp;", '&' }, Named { "quot;", '"' }, Named { "apos;", '\'' },
                                    Named { "lt;", '<' }, Named { "gt;", '>' } })
        {
            if (matchesIgnoringCase (p, end, entity.text))
            {
                decoded += entity.character;
                p += std::strlen (entity.text);
                named = true;
                break;
            }
        }

        if (named)
            continue;

        // character references: plain decimal or hexadecimal, a code point JUCE keeps as it is
        if (p >= end || *p != '#')
            return false;

        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        uint32_t code = 0;
        int digits = 0;

        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

            if (digit < 0 || digits >= 7)
                return false;

            code = code * (hex ? 16u : 10u) + (uint32_t) digit;
        }

        // a surrogate half too: JUCE keeps it as it is, and writes a lone one back that way
        if (p >= end || digits == 0 || code == 0 || code > 0x10ffff)
            return false;

        ++p;   // the ';'
        appendUtf8 (decoded, code);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> XmlLongValues::parse (const char* begin, const char* end)
{
    std::string text;
    std::vector<juce::String> values;
    const char* copiedTo = begin;
    std::string decoded;

    for (auto* p = begin; p < end;)
    {
        if (*p != '<')
        {
            const auto* next = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
            p = next != nullptr ? next : end;
            continue;
        }

        if (startsWith (p, end, "<!--"))       { p = skipPast (p + 4, end, "-->"); continue; }
        if (startsWith (p, end, "<![CDATA["))  { p = skipPast (p + 9, end, "]]>"); continue; }
        if (startsWith (p, end, "<?"))         { p = skipPast (p + 2, end, "?>"); continue; }

        // a tag: quoted values run to their closing quote, the tag to the next '>' outside them
        char lastMark = 0;

        for (++p; p < end && *p != '>';)
        {
            const char c = *p;

            if (c != '"' && c != '\'')
            {
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    lastMark = c;

                ++p;
                continue;
            }

            const auto* valueStart = p + 1;
            const auto* close = static_cast<const char*> (std::memchr (valueStart, c, (size_t) (end - valueStart)));

            if (close == nullptr)
            {
                p = end;
                break;
            }

            // A value that reads as a marker's start could pass for one: it is set aside too,
            // whatever its length, and when it cannot be, the text is refused.
            const bool likeMarker = lastMark == '=' && readsAsMarkerStart (valueStart, close);

            if (lastMark == '=' && (likeMarker || (size_t) (close - valueStart) >= minLength))
            {
                if (decodeAttributeValue (valueStart, close, decoded))
                {
                    text.append (copiedTo, valueStart);
                    text += markerText + std::to_string (values.size());
                    values.push_back (juce::String::fromUTF8 (decoded.data(), (int) decoded.size()));
                    copiedTo = close;
                }
                else if (likeMarker)
                {
                    return {};
                }
            }

            lastMark = c;
            p = close + 1;
        }
    }

    if (values.empty())
        return juce::parseXML (juce::String::fromUTF8 (begin, (int) (end - begin)));

    text.append (copiedTo, end);
    auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));

    if (xml != nullptr)
        putBack (*xml, values);

    return xml;
}
