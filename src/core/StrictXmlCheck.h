#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

/** Whether XML text from outside may be handed to JUCE's XML parser.

    JUCE's parser is lenient, and its leniency has faults: after an unknown entity it reads
    on from wherever the entity's ';' lies (even over a '<'), it steps back before a
    processing instruction that is followed by text and loops there for ever, it expands
    DOCTYPE entities without a limit, and it recurses once per nested element. Text is
    therefore only parsed when a strict reader, tokenising it as JUCE does, takes it:

    - an optional XML declaration at the start (version 1.x, encoding UTF-8 if given);
      no other processing instruction, no DOCTYPE, anywhere;
    - one element, then nothing but white space and comments; ASCII names;
    - attributes separated by white space, each name once per element, quoted values
      without '<';
    - every '&' a reference to one of the five XML entities (lower case) or a numeric
      character reference of 1 to 7 digits ("&#65;", "&#x1F941;") to a code point of
      U+0001..U+10FFFF; JUCE's writer spells every character outside plain ASCII that way,
      control characters and lone surrogate halves included, so those are taken;
    - closing tags naming the element they close; comments without "--" inside; CDATA
      only inside an element; no "]]>" in text; no control character other than tab,
      line feed and carriage return written as it is;
    - at most limits.maxDepth elements inside each other and limits.maxBytes bytes;
    - at most limits.maxNodes elements, comments and CDATA sections in all (each may become a
      node of the parsed tree);
    - with a vocabulary, only its names: element names matched ignoring ASCII case (as a
      reader that looks them up that way takes them), attribute names exactly (as JUCE
      matches them). JUCE keeps every name it parses in a global sorted pool, one insertion
      costing the pool's size: many distinct names make a parse quadratic.

    The text is UTF-8 already checked to be well formed; bytes above 127 are taken as
    they stand in text, values and comments. Thread: any (a pure function).
*/
namespace StrictXmlCheck
{
    /** The names a document may use. */
    struct Vocabulary
    {
        std::vector<std::string_view> elementNames;     // ASCII, matched ignoring case
        std::vector<std::string_view> attributeNames;   // matched exactly
    };

    struct Limits
    {
        int maxDepth;       // elements inside each other, the outermost counts 1
        size_t maxBytes;
        int maxNodes = std::numeric_limits<int>::max();
        const Vocabulary* vocabulary = nullptr;         // null: any name
    };

    /** Ok when the text [begin, end) passes, else a failure naming the first fault and its
        byte offset ("at byte 9: unknown or unterminated entity"). */
    juce::Result check (const char* begin, const char* end, Limits limits);
}
