#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** The one text form of every JSON value the bridge hashes, compares or writes:
    multi-line, at most 15 decimal places.
*/
juce::String mcpJsonText (const juce::var& value);

/** Rewrites a value into canonical form: object keys sorted by the byte order of their
    UTF-8 text, whole finite doubles in the 64-bit range turned into integers.

    Fails, leaving `output` untouched, with "Project contains a non-JSON value",
    "Project contains a non-finite number" or "Project contains an unsupported object".
    The input is never changed.
*/
juce::Result canonicalizeJson (const juce::var& value, juce::var& output);

/** The text a content revision hashes: the project without its top-level volatile keys. */
juce::String contentRevisionText (const juce::var& project, const juce::StringArray& volatileKeys);

/** SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits. */
juce::String sha256HexOfText (const juce::String& text);

} // namespace ostrel
