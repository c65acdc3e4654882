#include "kit/platform/SafeFileName.h"
#include "kit/platform/Utf8Text.h"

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

juce::String legalFileNameStem (const juce::String& text, const juce::String& suffix, size_t maxBytes)
{
    const auto suffixBytes = suffix.getNumBytesAsUTF8();

    if (suffixBytes >= maxBytes)
        return {};

    // control characters go too: childFileFor refuses them, and a pasted tab is no reason
    // for a name to have no file
    juce::String printable;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c >= 32 && c != 127)
            printable += c;

    const auto legal = juce::File::createLegalFileName (printable);
    const auto cut = utf8Prefix (legal, maxBytes - suffixBytes);

    // a name cut short does not end in a blank before its suffix
    return cut.length() < legal.length() ? cut.trimEnd() : cut;
}

bool isLegalFileName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > maxFileNameBytes)
        return false;

    // In pieces short enough for createLegalFileName's 128 characters: it then only removes.
    constexpr int piece = 128;

    for (int start = 0; start < name.length(); start += piece)
        if (const auto part = name.substring (start, start + piece); legalFileNameStem (part) != part)
            return false;

    return true;
}
