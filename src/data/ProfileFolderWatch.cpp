#include "data/ProfileFolderWatch.h"

#include "kit/platform/AtomicFile.h"
#include "data/ProfileFolderListing.h"
#include "kit/platform/FileIdentity.h"

namespace
{

struct Fnv1a64
{
    juce::uint64 hash = 14695981039346656037ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
};

} // namespace

juce::String computeProfileContentHash (const juce::File& profilesFolder)
{
    if (! profilesFolder.isDirectory() || profilesFolder.isSymbolicLink())
        return "missing";

    Fnv1a64 fnv;

    for (const auto& file : listProfileFiles (profilesFolder))
    {
        if (file.isSymbolicLink())
            continue;

        const auto fileName = file.getFileName();   // keeps the text alive while its bytes are read
        const auto name = fileName.toUTF8();
        fnv.add (name.getAddress(), name.sizeInBytes());   // the name and its terminating zero

        const auto read = SafeFile::readFileBounded (file, maxProfileFileBytes);

        if (read.result.wasOk())
            fnv.add (read.data.getData(), read.data.getSize());
    }

    return juce::String::toHexString (fnv.hash);
}

juce::String computeProfileFolderFingerprint (const juce::File& profilesFolder)
{
    auto fingerprint = juce::String (profileStoreGeneration.load());

    if (! profilesFolder.isDirectory())
        return fingerprint + ":missing";

    for (const auto& file : listProfileFiles (profilesFolder))
        fingerprint << "|" << computeFileFingerprint (file);

    return fingerprint;
}

juce::String computeFileFingerprint (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return "missing";

    return file.getFileName()
         + ":" + juce::String (file.getSize())
         + ":" + juce::String (file.getLastModificationTime().toMilliseconds())
         + ":" + (file.isSymbolicLink() ? "1" : "0")
         + ":" + juce::String (file.getCreationTime().toMilliseconds())
         + ":" + fileIdentityKey (file);
}

juce::String fileIdentityKey (const juce::File& file)
{
    const auto identity = ostrel::getFileIdentity (file);

    if (! identity.has_value())
        return {};

    return juce::String::toHexString (identity->device) + "-"
         + juce::String::toHexString (identity->fileIndex) + ":"
         + juce::String (identity->changeTimeNs);
}
