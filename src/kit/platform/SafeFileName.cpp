#include "kit/platform/SafeFileName.h"
#include "kit/platform/Utf8Text.h"

namespace
{
// the characters juce::File::createLegalFileName removes
constexpr const char* removedFileNameCharacters = "\"#@,;:<>*^|?\\/";
} // namespace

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

    // the characters createLegalFileName removes, without its cut to 128 characters: the
    // only bound is the file name's bytes
    const auto legal = printable.removeCharacters (removedFileNameCharacters);
    auto cut = utf8Prefix (legal, maxBytes - suffixBytes);

    // a name cut short does not end in a blank or a dot before its suffix
    if (cut.length() < legal.length())
        while (cut.isNotEmpty() && (juce::CharacterFunctions::isWhitespace (cut.getLastCharacter()) || cut.getLastCharacter() == '.'))
            cut = cut.dropLastCharacters (1);

    return cut;
}

bool isLegalFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && name.getNumBytesAsUTF8() <= maxFileNameBytes
        && legalFileNameStem (name) == name;
}
