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
