#include "kit/platform/SafeJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace SafeJson
{
namespace
{
using CharPointer = juce::String::CharPointerType;

// Names a place in the text the way JUCE's parser does: "line:column: error: message".
juce::Result failAt (CharPointer start, CharPointer location, const juce::String& message)
{
    int line = 1, column = 1;

    for (auto i = start; i < location && ! i.isEmpty(); ++i)
    {
        ++column;

        if (*i == '\n')
        {
            column = 1;
            ++line;
        }
    }

    return juce::Result::fail (juce::String (line) + ":" + juce::String (column) + ": error: " + message);
}

constexpr auto twoToThe63 = 9223372036854775808.0;

bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

/** Where a number starting at a digit ends, as JUCE reads it, and whether its parser
    would overflow a signed integer on the way (an undefined result, seen as a small
    wrong number): more integer digits than int64 holds, or an exponent too long
    for an int. */
struct NumberToken
{
    CharPointer end;
    bool overflowsJuce = false;
};

NumberToken scanNumber (CharPointer p)
{
    static const std::string int64Max = "9223372036854775807";

    NumberToken token { p };
    std::string significantDigits;    // of the integer part, collected up to one too many

    while (isDigit (*p))
    {
        const auto c = (char) p.getAndAdvance();

        if ((c != '0' || ! significantDigits.empty()) && significantDigits.size() <= int64Max.size())
            significantDigits.push_back (c);
    }

    token.overflowsJuce = significantDigits.size() > int64Max.size()
                           || (significantDigits.size() == int64Max.size() && significantDigits > int64Max);

    if (*p != '.' && *p != 'e' && *p != 'E')
    {
        token.end = p;
        return token;
    }

    // JUCE re-reads the whole number as a double: digits with one point, then an
    // exponent only when digits follow the "e" and its sign.
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            ++p;
    }

    if (*p == 'e' || *p == 'E')
    {
        auto q = p;
        ++q;

        if (*q == '+' || *q == '-')
            ++q;

        if (isDigit (*q))
        {
            int exponentDigits = 0;

            while (isDigit (*q))
            {
                if (exponentDigits > 0 || *q != '0')
                    ++exponentDigits;

                ++q;
            }

            if (exponentDigits > 6)
                token.overflowsJuce = true;

            p = q;
        }
    }

    token.end = p;
    return token;
}

/** The number in [start, end) respelled so JUCE reads it without overflowing: the
    nearest double in full precision with a point and an exponent, so it stays a double
    and ends where the number did, and an exponent JUCE takes as infinity for what no
    double holds. */
std::string doubleSpellingOf (CharPointer start, CharPointer end)
{
    const std::string digits (start.getAddress(), end.getAddress());
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    const auto value = strtod_l (digits.c_str(), nullptr, cLocale);

    if (std::isinf (value))
        return "1e999";

    // Always with an exponent: a spelling without one would take an "e" that follows the
    // number in the text ("1e-99999999e5") as its own and read on into that exponent.
    // In the C locale, on this thread only: a host's locale may spell the point as a comma.
    char buffer[40] = {};
    const auto previousLocale = uselocale (cLocale);
    std::snprintf (buffer, sizeof (buffer), "%.17e", value);
    uselocale (previousLocale);
    return buffer;
}

/** Walks the first JSON value of the text the way JUCE's parser will, refusing what it
    would recurse on too deeply or misread, and respelling the numbers it would overflow
    on. Stops where JUCE stops: after the outermost container closes. */
struct PreScan
{
    juce::Result result = juce::Result::ok();
    std::string respelledText;     // set only when a number or a character had to be respelled
    bool wasRespelled = false;
    const char* copiedUpTo = nullptr;

    // Puts spelling in place of the text from `from` to `to`.
    void respell (CharPointer from, CharPointer to, const std::string& spelling)
    {
        respelledText.append (copiedUpTo, (size_t) (from.getAddress() - copiedUpTo));
        respelledText += spelling;
        copiedUpTo = to.getAddress();
        wasRespelled = true;
    }
};

// The UTF-16 unit of a "\uXXXX" escape starting at p (at its backslash), or -1.
int escapedUnitAt (CharPointer p)
{
    if (p.getAndAdvance() != '\\' || p.getAndAdvance() != 'u')
        return -1;

    int unit = 0;

    for (int i = 0; i < 4; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (digit < 0)
            return -1;

        unit = unit * 16 + digit;
    }

    return unit;
}

// Skips a string whose opening quote has been read; false when the text ends inside it.
// JUCE reads the two escapes of a surrogate pair ("\ud83e\udd41", as every JSON writer
// spells an emoji) as two lone surrogates, so the pair is respelled as its one character.
bool skipString (CharPointer& p, juce::juce_wchar quote, PreScan& scan)
{
    for (;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == 0)       return false;
        if (c == quote)   return true;

        if (c != '\\')
            continue;

        const auto high = escapedUnitAt (here);
        const auto low = high >= 0xd800 && high < 0xdc00 ? escapedUnitAt (here + 6) : -1;

        if (low >= 0xdc00 && low < 0xe000)
        {
            const auto character = (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
            const auto end = here + 12;
            scan.respell (here, end, juce::String::charToString (character).toStdString());
            p = end;
        }
        else if (p.getAndAdvance() == 0)
        {
            return false;
        }
    }
}

PreScan preScan (const juce::String& text, const ParseLimits& limits)
{
    PreScan scan;
    const auto start = text.getCharPointer();
    auto p = start.findEndOfWhitespace();

    if (*p != '{' && *p != '[')
        return scan;   // JUCE answers alone: empty text, or its own error

    constexpr int notAnObject = -1;
    std::vector<int> memberCounts;      // one per open container
    memberCounts.reserve ((size_t) juce::jlimit (0, 256, limits.maxDepth));
    std::unordered_set<std::string_view> keys;    // as spelled: distinct spellings bound distinct keys
    std::string_view lastString;

    scan.copiedUpTo = start.getAddress();

    for (;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        if (c == '"' || c == '\'')
        {
            if (! skipString (p, c, scan))
                break;

            lastString = { here.getAddress(), (size_t) (p.getAddress() - here.getAddress()) };
        }
        else if (c == '[' || c == '{')
        {
            if ((int) memberCounts.size() >= limits.maxDepth)
            {
                scan.result = failAt (start, here, "Nested deeper than " + juce::String (limits.maxDepth) + " levels");
                return scan;
            }

            memberCounts.push_back (c == '{' ? 0 : notAnObject);
        }
        else if (c == ']' || c == '}')
        {
            if (! memberCounts.empty())
                memberCounts.pop_back();

            if (memberCounts.empty())
                break;    // JUCE ignores what follows the outermost value
        }
        else if (c == ':')
        {
            if (limits.maxMembersPerObject > 0 && ! memberCounts.empty() && memberCounts.back() != notAnObject
                 && ++memberCounts.back() > limits.maxMembersPerObject)
            {
                scan.result = failAt (start, here, "More than " + juce::String (limits.maxMembersPerObject) + " members in an object");
                return scan;
            }

            // JUCE keeps every key in its global name pool, each new one costing the pool's size.
            if (limits.maxDistinctKeys > 0 && keys.insert (lastString).second && (int) keys.size() > limits.maxDistinctKeys)
            {
                scan.result = failAt (start, here, "More than " + juce::String (limits.maxDistinctKeys) + " distinct keys");
                return scan;
            }
        }
        else if (c == '-' || isDigit (c))
        {
            auto numberStart = here;

            if (c == '-')
            {
                numberStart = p.findEndOfWhitespace();

                if (! isDigit (*numberStart))
                {
                    scan.result = failAt (start, here, "Syntax error in number");
                    return scan;
                }
            }

            const auto token = scanNumber (numberStart);
            p = token.end;

            if (token.overflowsJuce)
                scan.respell (numberStart, token.end, doubleSpellingOf (numberStart, token.end));
        }
    }

    if (scan.wasRespelled)
        scan.respelledText.append (scan.copiedUpTo);

    return scan;
}

//==============================================================================
void writeEscapedChar (juce::OutputStream& out, unsigned short value)
{
    out << "\\u" << juce::String::toHexString ((int) value).paddedLeft ('0', 4);
}

// JUCE's escaping, except that BEL (and every other control character) becomes \u00XX.
void writeString (juce::OutputStream& out, CharPointer t)
{
    for (;;)
    {
        const auto c = t.getAndAdvance();

        switch (c)
        {
            case 0:     return;
            case '\"':  out << "\\\""; break;
            case '\\':  out << "\\\\"; break;
            case '\b':  out << "\\b";  break;
            case '\f':  out << "\\f";  break;
            case '\t':  out << "\\t";  break;
            case '\r':  out << "\\r";  break;
            case '\n':  out << "\\n";  break;

            default:
                if (c >= 32 && c < 127)
                {
                    out << (char) c;
                }
                else if (juce::CharPointer_UTF16::getBytesRequiredFor (c) > 2)
                {
                    juce::CharPointer_UTF16::CharType chars[2];
                    juce::CharPointer_UTF16 utf16 (chars);
                    utf16.write (c);

                    for (auto unit : chars)
                        writeEscapedChar (out, (unsigned short) unit);
                }
                else
                {
                    writeEscapedChar (out, (unsigned short) c);
                }

                break;
        }
    }
}

constexpr int indentSize = 2;

void writeSpaces (juce::OutputStream& out, int numSpaces)
{
    out.writeRepeatedByte (' ', (size_t) numSpaces);
}

void writeValue (juce::OutputStream& out, const juce::var& v, int indentLevel, bool allOnOneLine);

// The layout of JUCE's array and DynamicObject writers, line for line. JUCE breaks
// the line inside an empty object ("{\r\n}") but not inside an empty array ("[]").
enum class Container { array, object };

template <typename WriteItem>
void writeContainer (juce::OutputStream& out, Container kind, int numItems,
                     int indentLevel, bool allOnOneLine, WriteItem&& writeItem)
{
    out << (kind == Container::array ? '[' : '{');

    if (numItems > 0 || kind == Container::object)
    {
        if (! allOnOneLine)
            out << juce::newLine;

        for (int i = 0; i < numItems; ++i)
        {
            if (! allOnOneLine)
                writeSpaces (out, indentLevel + indentSize);

            writeItem (i);

            if (i < numItems - 1)
            {
                if (allOnOneLine)
                    out << ", ";
                else
                    out << ',' << juce::newLine;
            }
            else if (! allOnOneLine)
            {
                out << juce::newLine;
            }
        }

        if (! allOnOneLine)
            writeSpaces (out, indentLevel);
    }

    out << (kind == Container::array ? ']' : '}');
}

/** A finite, non-zero double with at most 15 significant digits, the fewest that give
    back the same value as 15 do, laid out as JUCE lays its numbers out: plain between
    1e-5 and 1e6 (at least one decimal, "2.0"), else "1.5e7" / "3.0e-8". A plain form
    that would need more than 15 decimal places takes the exponent form instead. The
    writing and reading are those of the C locale, whatever the host set. */
juce::String numberText (double value)
{
    constexpr int maxDigits = 15;
    char buffer[64] = {};

    const auto scientific = [&] (int digits)
    {
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific, digits - 1);
        return std::string (buffer, written.ptr);
    };

    const auto readBack = [] (const std::string& text)
    {
        double read = 0.0;
        std::from_chars (text.data(), text.data() + text.size(), read);
        return read;
    };

    const auto target = readBack (scientific (maxDigits));
    auto text = scientific (maxDigits);

    for (int digits = 1; digits < maxDigits; ++digits)
    {
        if (auto shorter = scientific (digits); readBack (shorter) == target)
        {
            text = std::move (shorter);
            break;
        }
    }

    // "-d.ddde±x": the sign, the digits without the point, and the power of ten of the first digit
    const auto negative = text[0] == '-';
    const auto ePosition = text.find ('e');
    std::string digits;

    for (size_t i = negative ? 1 : 0; i < ePosition; ++i)
        if (text[i] != '.')
            digits += text[i];

    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const auto exponent = std::stoi (text.substr (ePosition + 1));
    const auto magnitude = std::abs (target);   // as written: 999999.9999999999 is 1.0e6
    std::string result (negative ? "-" : "");

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5 || (int) digits.size() - 1 - exponent > maxDigits)
    {
        result += digits.substr (0, 1) + "." + (digits.size() > 1 ? digits.substr (1) : std::string ("0"))
                  + "e" + std::to_string (exponent);
    }
    else if (exponent < 0)
    {
        result += "0." + std::string ((size_t) (-exponent - 1), '0') + digits;
    }
    else
    {
        digits.resize (juce::jmax (digits.size(), (size_t) exponent + 1), '0');
        const auto fraction = digits.substr ((size_t) exponent + 1);
        result += digits.substr (0, (size_t) exponent + 1) + "." + (fraction.empty() ? std::string ("0") : fraction);
    }

    return juce::String (result);
}

void writeValue (juce::OutputStream& out, const juce::var& v, int indentLevel, bool allOnOneLine)
{
    if (v.isString())
    {
        out << '"';
        writeString (out, v.toString().getCharPointer());
        out << '"';
    }
    else if (v.isBool())
    {
        out << (static_cast<bool> (v) ? "true" : "false");
    }
    else if (v.isInt() || v.isInt64())
    {
        out << v.toString();
    }
    else if (v.isDouble())
    {
        const auto d = static_cast<double> (v);
        out << (! std::isfinite (d) ? juce::String ("null") : d == 0.0 ? v.toString() : numberText (d));
    }
    else if (const auto* array = v.getArray())
    {
        writeContainer (out, Container::array, array->size(), indentLevel, allOnOneLine, [&] (int i)
        {
            writeValue (out, array->getReference (i), indentLevel + indentSize, allOnOneLine);
        });
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        writeContainer (out, Container::object, properties.size(), indentLevel, allOnOneLine, [&] (int i)
        {
            out << '"';
            writeString (out, properties.getName (i).toString().getCharPointer());
            out << "\": ";
            writeValue (out, properties.getValueAt (i), indentLevel + indentSize, allOnOneLine);
        });
    }
    else
    {
        // void, and what JSON cannot hold: undefined, methods, binary data, other objects
        out << "null";
    }
}

} // namespace

//==============================================================================
juce::Result parse (const juce::String& text, juce::var& result, ParseLimits limits)
{
    result = juce::var();
    const auto scan = preScan (text, limits);

    if (scan.result.failed())
        return scan.result;

    juce::var parsed;
    const auto parseResult = scan.wasRespelled
                               ? juce::JSON::parse (juce::String::fromUTF8 (scan.respelledText.c_str(), (int) scan.respelledText.size()), parsed)
                               : juce::JSON::parse (text, parsed);

    if (parseResult.wasOk())
        result = std::move (parsed);

    return parseResult;
}

std::optional<juce::int64> getInteger (const juce::var& v)
{
    if (v.isInt())
        return (juce::int64) static_cast<int> (v);

    if (v.isInt64())
        return static_cast<juce::int64> (v);

    return std::nullopt;
}

std::optional<juce::int64> getWholeNumber (const juce::var& v)
{
    if (auto integer = getInteger (v))
        return integer;

    if (! v.isDouble())
        return std::nullopt;

    const auto d = static_cast<double> (v);

    if (! std::isfinite (d) || std::trunc (d) != d || d < -twoToThe63 || d >= twoToThe63)
        return std::nullopt;

    return (juce::int64) d;
}

juce::var numberFromText (const juce::var& v)
{
    if (! v.isString())
        return v;

    const auto text = v.toString().trim();
    auto p = text.getCharPointer();

    const auto skipDigits = [&p]
    {
        int count = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;
        return count;
    };

    if (*p == '-')
        ++p;

    if (skipDigits() == 0)
        return v;

    if (*p == '.')
    {
        ++p;
        if (skipDigits() == 0)
            return v;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (skipDigits() == 0)
            return v;
    }

    if (! p.isEmpty())
        return v;

    // The number is read as if written bare, so long integers keep the same care.
    juce::var array;
    if (parse ("[" + text + "]", array).failed() || array.size() != 1)
        return v;

    return array[0];
}

int getIntClamped (const juce::var& value, int minValue, int maxValue, int defaultValue)
{
    const auto v = numberFromText (value);

    jassert (minValue <= maxValue);

    if (minValue > maxValue)
        return defaultValue;

    if (auto integer = getInteger (v))
        return (int) juce::jlimit ((juce::int64) minValue, (juce::int64) maxValue, *integer);

    if (! v.isDouble())
        return defaultValue;

    const auto d = static_cast<double> (v);

    if (! std::isfinite (d) || d < -twoToThe63 || d >= twoToThe63)
        return defaultValue;

    if (d <= (double) minValue)   return minValue;
    if (d >= (double) maxValue)   return maxValue;

    return (int) d;
}

double getFiniteDouble (const juce::var& value, double defaultValue)
{
    const auto v = numberFromText (value);

    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return defaultValue;

    const auto d = static_cast<double> (v);
    return std::isfinite (d) ? d : defaultValue;
}

juce::String toText (const juce::var& v)
{
    if (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return v.toString();

    return {};
}

juce::String toJsonText (const juce::var& v, bool multiLine, int maximumDecimalPlaces)
{
    juce::ignoreUnused (maximumDecimalPlaces);

    juce::MemoryOutputStream out (1024);
    writeValue (out, v, 0, ! multiLine);
    return out.toUTF8();
}

bool isObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

juce::String getString (const juce::var& object, const char* key)
{
    const auto v = object.getProperty (key, {});
    return v.isString() ? v.toString() : juce::String();
}

} // namespace SafeJson
