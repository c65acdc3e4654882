#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one way outside JSON text (user files, host state, pasted text, assistant
    requests) becomes a juce::var, and the one way a juce::var becomes JSON text again.

    JUCE's own parser and writer are used underneath, with their faults held here:
    - the parser recurses once per bracket without a limit, so deep nesting would blow
      the stack: nesting is measured first and refused above a limit;
    - the parser reads integer digits into a signed 64-bit value without an overflow
      check, so 18446744073709551617 came out as the integer 1: such numbers are
      handed to it in an exact floating-point spelling instead, and read as doubles;
    - the parser reads the two escapes of a surrogate pair ("\ud83e\udd41", how the
      writer and every other spells an emoji) as two lone surrogates, so a name changed
      on each round trip: such pairs are handed to it as their one character;
    - a minus sign followed by anything but a digit read as a garbage number ("[-]"
      gave [-45]): refused as a syntax error;
    - juce::var narrows numbers to int by truncation (4294967297 reads as 1) and a huge
      double to int is undefined: read numbers only through the helpers below;
    - var::toString shows objects as "Object 0x..." (a heap address): use toText;
    - the writer emits "\a" for BEL, which is not JSON: use toJsonText.

    Thread: any. Nothing here keeps state.
*/
namespace SafeJson
{

struct ParseLimits
{
    int maxDepth = 64;               // containers nested inside each other, the outermost counts 1
    int maxMembersPerObject = 0;     // 0 = no limit
    int maxDistinctKeys = 0;         // keys of all objects together; 0 = no limit
};

/** Parses a JSON object or array like juce::JSON::parse (text, result) does.

    Text nested deeper than limits.maxDepth, an object with more members than
    limits.maxMembersPerObject or text of more distinct keys than limits.maxDistinctKeys
    (each when above 0: JUCE's parser takes time growing with the square of either), or
    a minus sign not followed by a digit fails with a message in JUCE's "line:column:
    error: ..." form, before JUCE's parser sees the text. Otherwise the result is JUCE's: an empty or
    white-space-only text succeeds with a void result, and text after the first complete
    value is ignored. On failure result is left void.
*/
juce::Result parse (const juce::String& text, juce::var& result, ParseLimits limits = {});

/** The value when it was written as an integer in the JSON text (var int or int64).
    2.0, true, "3", numbers too large for 64 bits and everything else give nothing. */
std::optional<juce::int64> getInteger (const juce::var& v);

/** Like getInteger, but also accepts a finite double with no fractional part that fits
    in 64 bits (for readers that take 2.0 as 2). */
std::optional<juce::int64> getWholeNumber (const juce::var& v);

/** A string holding just a number, blanks around it allowed ("36", " 0.5", "-1e2"), as that
    number read the way the same digits outside quotes are; any other value as it is. A
    hand-edited file that quotes its numbers thus reads as juce::var's own conversions
    would read it, without their 32-bit wrap-round. */
juce::var numberFromText (const juce::var& v);

/** Any number that fits in 64 bits, saturated into [minValue, maxValue]; a fractional
    part is dropped (towards zero, as juce::var does). Numeric text counts as its number
    (numberFromText). NaN, infinities, doubles beyond the 64-bit range (1e300, or an
    integer too long for 64 bits) and anything else (other strings, booleans, objects,
    void) give defaultValue. */
int getIntClamped (const juce::var& v, int minValue, int maxValue, int defaultValue);

/** Any number or numeric text as a double; NaN, infinities and everything else give defaultValue. */
double getFiniteDouble (const juce::var& v, double defaultValue);

/** True only for a JSON object (a var holding a juce::DynamicObject); juce::var::isObject
    is true for arrays as well. */
bool isObject (const juce::var& v);

/** The member key of object when it is a string, else "" (numbers are not taken as text). */
juce::String getString (const juce::var& object, const char* key);

/** Strings as they are; numbers and booleans as juce::var::toString writes them
    (booleans as "1" and "0"). Objects, arrays, void, methods and binary data give "". */
juce::String toText (const juce::var& v);

/** Writes v as JSON exactly as juce::JSON::toString lays it out (two-space indent, key
    order kept, "\r\n" line ends, "a, b" on one line, JUCE's layout of numbers), except
    that every control character is escaped as \u00XX, values JSON cannot hold
    (undefined, methods, binary data, non-DynamicObject objects) are written as null, and
    a double has at most 15 significant digits, the fewest that keep its value to 15
    (1/3 as 0.333333333333333, 0.5 as 0.5; JUCE writes 16), and never more than 15
    decimal places (smaller numbers take the exponent form). Integers are written whole.
    maximumDecimalPlaces is accepted for the same call shape as JUCE's and ignored, as
    JUCE 7 ignores it. */
juce::String toJsonText (const juce::var& v, bool multiLine, int maximumDecimalPlaces = 15);

} // namespace SafeJson
