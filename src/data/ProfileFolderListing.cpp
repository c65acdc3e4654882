#include "data/ProfileFolderListing.h"

#include <cstring>

#include "kit/platform/AtomicFile.h"

juce::Array<juce::File> listProfileFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.json", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! SafeFile::isHiddenName (file.getFileName()) && file.getFileName().endsWith (".json"))
            files.add (file);
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return std::strcmp (a.getFileName().toRawUTF8(), b.getFileName().toRawUTF8()) < 0;
    });

    return files;
}
