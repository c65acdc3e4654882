#include "kit/services/FileClipboard.h"

#include "kit/platform/X11SelectionOwner.h"

namespace ostrel
{
namespace
{
FileClipboard::Result publish (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() < 1)
        return { false, "validation", "The MIDI file is missing or empty." };

    const auto published = X11SelectionOwner::publishFile (file);

    if (published.failed())
        return { false, "X11 CLIPBOARD", published.getErrorMessage() };

    return { true, "X11 CLIPBOARD", {} };
}
} // namespace

void FileClipboard::copyFile (const juce::File& file, juce::Component*, std::function<void (Result)> onComplete)
{
    auto result = publish (file);

    juce::Logger::writeToLog ("MIDI file clipboard [" + result.method + "]: "
                              + (result.ok ? juce::String ("file published") : result.message));

    if (onComplete != nullptr)
        juce::MessageManager::callAsync ([onComplete = std::move (onComplete), result = std::move (result)]
                                         { onComplete (result); });
}

juce::String describeClipboardResult (const FileClipboard::Result& result, const juce::String& kind)
{
    if (result.ok)
        return kind + " MIDI file copied to clipboard.";

    return "Could not copy " + kind + " MIDI file. " + result.message + " Use Save to Disk.";
}

} // namespace ostrel
