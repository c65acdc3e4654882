#include "kit/platform/SafeFileName.h"

std::optional<juce::File> childFileFor (const juce::File& folder, const juce::String& fileName)
{
    if (folder.getFullPathName().isEmpty() || fileName.isEmpty() || fileName == "." || fileName == "..")
        return std::nullopt;

    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '/' || c == '\\' || c < 32 || c == 127)
            return std::nullopt;
    }

    // Joined by hand: getChildFile would resolve "~name" against the home folder.
    const juce::File child (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + fileName);

    if (child.getParentDirectory() != folder || child.getFileName() != fileName)
        return std::nullopt;

    return child;
}
