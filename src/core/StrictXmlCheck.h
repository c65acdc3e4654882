#pragma once

#include <cstddef>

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
    - at most limits.maxDepth elements inside each other and limits.maxBytes bytes.

    The text is UTF-8 already checked to be well formed; bytes above 127 are taken as
    they stand in text, values and comments. Thread: any (a pure function).
*/
namespace StrictXmlCheck
{
    struct Limits
    {
        int maxDepth;       // elements inside each other, the outermost counts 1
        size_t maxBytes;
    };

    /** Ok when the text [begin, end) passes, else a failure naming the first fault and its
        byte offset ("at byte 9: unknown or unterminated entity"). */
    juce::Result check (const char* begin, const char* end, Limits limits);
}
