#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one way a file name made from user text (a project, a kit, a name in a request)
    becomes a file inside a known folder.

    Refused: "", ".", "..", any "/" or "\", NUL or other control character. A name
    starting with "~" (which juce::File::getChildFile would take as the home folder)
    stays inside the folder as a plain name. The result's parent is always folder.

    Thread: any.
*/
std::optional<juce::File> childFileFor (const juce::File& folder, const juce::String& fileName);

/** The most bytes a file name may take on the file systems we write to (NAME_MAX). */
inline constexpr size_t maxFileNameBytes = 255;

/** The start of a file name made from user text, for a name that ends in suffix (such as
    ".json" or " (2).json"): control characters and the characters
    juce::File::createLegalFileName removes taken out, then cut between characters so that
    it and suffix take at most maxBytes of UTF-8 together (blanks and dots at the end of a
    cut name dropped). A name that fits stays whole: unlike createLegalFileName, nothing
    cuts it to 128 characters. "" when nothing is left. Two long texts that agree up to the
    cut give one name: callers that keep files apart must number them.

    Thread: any. */
juce::String legalFileNameStem (const juce::String& text, const juce::String& suffix = {},
                                size_t maxBytes = maxFileNameBytes);

/** True when name is already a file name legalFileNameStem and a suffix could have made:
    not empty, "." or "..", none of the characters it removes, at most maxFileNameBytes.
    A caller keeps such a name whole instead of cutting it again.

    Thread: any. */
bool isLegalFileName (const juce::String& name);
