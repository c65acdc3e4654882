#include "kit/platform/WebAddress.h"

namespace ostrel
{

namespace
{
    struct Parts
    {
        bool valid = false;
        bool secure = false;
        juce::String host;    // lower case, brackets removed
    };

    bool isAllowedCharacter (juce::juce_wchar c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;

        // unreserved and reserved characters, less ' and $
        return juce::String ("-._~:/?#[]@!&()*+,;=%").containsChar (c);
    }

    bool hasWellFormedEscapes (const juce::String& text)
    {
        for (int i = 0; i < text.length(); ++i)
            if (text[i] == '%')
                if (juce::CharacterFunctions::getHexDigitValue (text[i + 1]) < 0 || juce::CharacterFunctions::getHexDigitValue (text[i + 2]) < 0)
                    return false;

        return true;
    }

    Parts split (const juce::String& url)
    {
        Parts parts;

        for (auto c : url)
            if (! isAllowedCharacter (c))
                return parts;

        if (! hasWellFormedEscapes (url))
            return parts;

        juce::String rest;
        if (url.startsWithIgnoreCase ("https://"))
        {
            parts.secure = true;
            rest = url.substring (8);
        }
        else if (url.startsWithIgnoreCase ("http://"))
        {
            rest = url.substring (7);
        }
        else
        {
            return parts;
        }

        const int end = rest.indexOfAnyOf ("/?#");
        auto authority = end < 0 ? rest : rest.substring (0, end);

        if (const int at = authority.lastIndexOfChar ('@'); at >= 0)
            authority = authority.substring (at + 1);

        juce::String host, port;
        if (authority.startsWithChar ('['))
        {
            const int close = authority.indexOfChar (']');
            if (close < 0)
                return parts;

            host = authority.substring (1, close);
            const auto after = authority.substring (close + 1);
            if (after.isNotEmpty())
            {
                if (! after.startsWithChar (':'))
                    return parts;
                port = after.substring (1);
            }

            if (host.isEmpty() || ! host.containsOnly ("0123456789abcdefABCDEF:."))
                return parts;
        }
        else
        {
            const int colon = authority.indexOfChar (':');
            host = colon < 0 ? authority : authority.substring (0, colon);
            if (colon >= 0)
                port = authority.substring (colon + 1);

            if (host.isEmpty() || host.containsAnyOf ("[]"))
                return parts;
        }

        if (port.isNotEmpty() && (! port.containsOnly ("0123456789") || port.length() > 5))
            return parts;

        parts.host = host.toLowerCase();
        parts.valid = true;
        return parts;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        return host == "127.0.0.1" || host == "::1" || host == "localhost";
    }
}

bool WebAddress::isAllowed (const juce::String& url)
{
    const auto parts = split (url);
    return parts.valid && (parts.secure || isLoopbackHost (parts.host));
}

bool WebAddress::isLoopback (const juce::String& url)
{
    return isAllowed (url) && isLoopbackHost (split (url).host);
}

juce::String WebAddress::hostOf (const juce::String& url)
{
    return isAllowed (url) ? split (url).host : juce::String();
}

} // namespace ostrel
