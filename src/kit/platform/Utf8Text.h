#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** UTF-8 as Unicode defines it: every character in its shortest form, no surrogate halves,
    nothing above U+10FFFF. Readers of outside bytes check with this rather than JUCE's
    CharPointer_UTF8::isValidString, which lets overlong forms through ("\xc1\xad" for "m"):
    a String built from one counts its length as the character re-encoded but keeps the raw
    bytes, so what it is written back as can be cut short.

    Thread: any; allocates nothing. */
bool isWellFormedUtf8 (const char* begin, const char* end) noexcept;

inline bool isWellFormedUtf8 (const void* data, size_t sizeInBytes) noexcept
{
    const auto* begin = static_cast<const char*> (data);
    return isWellFormedUtf8 (begin, begin + sizeInBytes);
}

/** The longest start of text that takes at most maxBytes in UTF-8: cut between characters,
    never inside one, so what is left is still valid text. */
juce::String utf8Prefix (const juce::String& text, size_t maxBytes);
