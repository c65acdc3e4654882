#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

/** Reading XML whose attribute values run to megabytes (the JSON documents of a host state)
    in time linear in the text.

    JUCE's XML parser copies the rest of a long quoted value over and over while it reads it,
    so its time grows with the square of the value's length. Long values are therefore taken
    out of the text before parsing, decoded here in one pass, and put back into the parsed
    elements. Values this decoder cannot read exactly as JUCE would (an unknown entity) are
    left in place for the parser.

    Expects text StrictXmlCheck has accepted: no '<' inside a tag, comments and CDATA
    closed as the parser reads them, every entity one this decoder reads. Thread: any (pure functions).
*/
namespace XmlLongValues
{
    /** Values at least this long (bytes of the text as written) are set aside. */
    inline constexpr size_t minLength = 1024;

    /** Parses UTF-8 XML text [begin, end) as juce::parseXML would, setting long quoted
        attribute values aside first, and every value that reads as text starting with a
        set-aside value's stand-in (U+0001), so that no value can pass for one. Null when the
        parser finds no element, or when such a value holds an entity this decoder does not
        read. */
    std::unique_ptr<juce::XmlElement> parse (const char* begin, const char* end);

    /** The value of an attribute as written between its quotes, entities decoded as JUCE's
        parser decodes them; false when it holds an entity this decoder does not read. */
    bool decodeAttributeValue (const char* begin, const char* end, std::string& decoded);
}
