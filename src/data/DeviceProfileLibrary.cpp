/*
 * Keeps a list of kits in memory in step with the JSON files in the profiles folder. Construction
 * loads the factory kits, then the user files, then sorts and hashes. Saving and deleting share
 * one path: check the id, bump the generation, take the named lock, compare the revision, change
 * the file, then update the list and contentHash before the lock is released. A refused operation
 * leaves the list, the active id and the hash as they were.
 */
#include "data/DeviceProfileLibrary.h"

#include <algorithm>
#include <optional>

#include <KadroBinaryData.h>

#include "kit/platform/AtomicFile.h"
#include "data/ProfileFolderListing.h"
#include "data/ProfileFolderWatch.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

namespace
{

constexpr size_t maxStartupFileBytes = 1024;

// A failed read, an empty file and text that does not parse all give nullopt, so callers cannot
// tell them apart and simply treat the file as unusable.
std::optional<juce::var> readJsonFile (const juce::File& file, size_t maxBytes)
{
    const auto read = SafeFile::readFileBounded (file, maxBytes);

    if (read.result.failed() || read.data.isEmpty())
        return std::nullopt;

    juce::var json;

    if (SafeJson::parse (read.asText(), json).failed())
        return std::nullopt;

    return json;
}

// Looks only at the list as it stands, so the factory kits must be loaded before this can protect
// their ids.
bool isFactoryId (const std::vector<DeviceProfiles::DeviceProfile>& profiles, const juce::String& id)
{
    return std::any_of (profiles.begin(), profiles.end(),
                        [&] (const auto& kit) { return kit.isFactory && kit.id == id; });
}

/** Counts the store generation up on the way in and again on the way out, whatever happens. */
struct GenerationBump
{
    // One operation moves the counter by two, for example from 4 to 5 on entry and to 6 on exit. A
    // value noted before or during the operation therefore differs from the one after it.
    GenerationBump()  { ++profileStoreGeneration; }
    ~GenerationBump() { ++profileStoreGeneration; }
};

} // namespace

//==============================================================================
DeviceProfileLibrary::DeviceProfileLibrary()
{
    // The factory kits must come first: loadUserProfiles compares each file's id with those
    // already in the list and drops a kit that would shadow one.
    loadFactoryProfiles();
    loadUserProfiles();
    sortProfiles();
    contentHash = computeProfileContentHash();
}

juce::File DeviceProfileLibrary::profilesFolder()
{
    return ostrel::userAppDataFile ("OSTREL/Kadro/profiles");
}

juce::String computeProfileContentHash()
{
    return computeProfileContentHash (DeviceProfileLibrary::profilesFolder());
}

juce::String computeProfileFolderFingerprint()
{
    return computeProfileFolderFingerprint (DeviceProfileLibrary::profilesFolder());
}

void DeviceProfileLibrary::loadFactoryProfiles()
{
    loadFactoryProfiles (juce::String::fromUTF8 (KadroBinaryData::factory_profiles_json,
                                                 KadroBinaryData::factory_profiles_jsonSize));
}

void DeviceProfileLibrary::loadFactoryProfiles (const juce::String& factoryListJson)
{
    juce::var list;

    if (SafeJson::parse (factoryListJson, list).failed() || ! list.isArray())
        return;

    for (const auto& entry : *list.getArray())
    {
        auto kit = parseDeviceProfileJson (entry);
        kit.isFactory = true;
        // The parser does not read this field, so it is taken from the list entry itself. A
        // missing field converts to false.
        kit.legacyFactory = (bool) entry["legacy_factory"];
        profiles.push_back (std::move (kit));
    }
}

void DeviceProfileLibrary::loadUserProfiles()
{
    const auto folder = profilesFolder();

    if (! folder.isDirectory() || folder.isSymbolicLink())
        return;

    // One kit per id: the file named after the id wins over any other file claiming it,
    // because that is the file a delete removes.
    struct Found
    {
        DeviceProfiles::DeviceProfile kit;
        bool fromOwnFile = false;
    };

    // Candidates are gathered apart from the profiles list, so a later file can still replace an
    // earlier one with the same id before anything is published.
    std::vector<Found> found;

    for (const auto& file : listProfileFiles (folder))
    {
        if (file.isSymbolicLink() || file.getSize() == 0)
            continue;

        const auto json = readJsonFile (file, maxProfileFileBytes);

        // One unreadable file is passed over and the remaining files still load.
        if (! json.has_value())
            continue;

        auto kit = parseDeviceProfileJson (*json);
        // The parser returns kits marked as factory. Without this, a user kit could not be
        // deleted, and saving it again would be refused.
        kit.isFactory = false;
        kit.legacyFactory = false;

        if (kit.id.isEmpty() || isFactoryId (profiles, kit.id))
            continue;

        const bool fromOwnFile = file.getFileName() == kit.id + ".json";
        auto existing = std::find_if (found.begin(), found.end(), [&] (const Found& f) { return f.kit.id == kit.id; });

        // If "a.json" and "x.json" both hold id "x", the kit from "x.json" is kept whichever is
        // listed first. Between two files with other names, the first one listed stays.
        if (existing == found.end())
            found.push_back ({ std::move (kit), fromOwnFile });
        else if (fromOwnFile && ! existing->fromOwnFile)
            *existing = { std::move (kit), fromOwnFile };
    }

    for (auto& f : found)
        profiles.push_back (std::move (f.kit));
}

bool compareDeviceProfiles (const DeviceProfiles::DeviceProfile& a, const DeviceProfiles::DeviceProfile& b)
{
    // Needed for a valid sort order: without it, "gm_standard" compared with itself would return
    // true on the next line, which std::sort does not allow.
    if (a.id == b.id)                 return false;
    if (a.id == "gm_standard")        return true;
    if (b.id == "gm_standard")        return false;
    if (a.id == "multi_channel")      return true;
    if (b.id == "multi_channel")      return false;

    return a.name.compareIgnoreCase (b.name) < 0;
}

void DeviceProfileLibrary::sortProfiles()
{
    std::sort (profiles.begin(), profiles.end(), compareDeviceProfiles);
}

const DeviceProfiles::DeviceProfile* DeviceProfileLibrary::findProfile (const juce::String& id) const
{
    for (const auto& kit : profiles)
        if (kit.id == id)
            return &kit;

    return nullptr;
}

juce::String DeviceProfileLibrary::getStartupProfileId() const
{
    const auto folder = profilesFolder();
    const auto file = folder.getChildFile ("startup-kit.txt");

    if (folder.isSymbolicLink() || file.isSymbolicLink())
        return {};

    const auto read = SafeFile::readFileBounded (file, maxStartupFileBytes);

    if (read.result.failed())
        return {};

    // Trimming lets the file end in a line break. An id that no longer belongs to a kit in the
    // list gives an empty string, so the library should be loaded before this is called.
    const auto id = read.asText().trim();
    return id.isNotEmpty() && findProfile (id) != nullptr ? id : juce::String();
}

//==============================================================================
bool isValidStoreProfileId (const juce::String& id)
{
    // Dots and path separators are not in the set, so id + ".json" names a direct child of the
    // profiles folder. "kit_2" passes, while "a/b" and "a.b" fail.
    return id.length() >= 1 && id.length() <= 128
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

bool userProfileFileMatchesRevision (const juce::String& id, const juce::String& expectedRevision)
{
    if (! isValidStoreProfileId (id))
        return false;

    const auto file = DeviceProfileLibrary::profilesFolder().getChildFile (id + ".json");

    if (file.isSymbolicLink())
        return false;

    const auto json = readJsonFile (file, maxProfileFileBytes);

    if (! json.has_value() || ! json->isObject())
        return false;

    // The revision comes from the parsed kit written out again, not from the file's bytes.
    // Different spacing or extra fields in the file therefore do not count as a change.
    const auto kit = parseDeviceProfileJson (*json);
    return kit.id == id && kit.getRevision().equalsIgnoreCase (expectedRevision);
}

bool DeviceProfileLibrary::saveUserProfile (const DeviceProfiles::DeviceProfile& kit, const juce::String& expectedRevision,
                                            bool* conflict, bool createNew)
{
    if (conflict != nullptr)
        *conflict = false;

    if (! isValidStoreProfileId (kit.id))
        return false;

    // Declared before the lock, so it is destroyed after it. The second count also happens on each
    // early return below, including a failure to enter the lock.
    const GenerationBump bump;
    ostrel::NamedLock lock (storeLockName);

    if (lock.enter().failed())
        return false;

    // The lambda gathers the refusals into one result, so the lock is released in one place when
    // any of them applies.
    const auto written = [&]
    {
        // Checked with the lock held, so no other holder of the same lock can change the file
        // between this comparison and the write. A missing or unreadable file also counts as a
        // conflict.
        if (expectedRevision.isNotEmpty() && ! userProfileFileMatchesRevision (kit.id, expectedRevision))
        {
            if (conflict != nullptr)
                *conflict = true;

            return false;
        }

        if (isFactoryId (profiles, kit.id))
            return false;

        const auto folder = profilesFolder();

        if (folder.isSymbolicLink() || (folder.exists() && ! folder.isDirectory()))
            return false;

        if (ostrel::makePrivateFolder (folder).failed())
            return false;

        const auto target = folder.getChildFile (kit.id + ".json");

        if (target.isSymbolicLink() || (createNew && target.exists()))
            return false;

        return SafeFile::replaceFileContent (target, kit.toCanonicalText()).wasOk();
    }();

    if (! written)
    {
        lock.exit();
        return false;
    }

    // The library and its hash are brought up to date while the lock is still held, so
    // the hash describes exactly the folder this write left behind.
    auto stored = kit;
    // The caller's kit may still carry factory flags, for instance as a copy of a factory kit. The
    // stored copy must not, because deleteUserProfile only accepts kits that are not factory.
    stored.isFactory = false;
    stored.legacyFactory = false;

    auto existing = std::find_if (profiles.begin(), profiles.end(), [&] (const auto& k) { return k.id == kit.id; });

    if (existing != profiles.end())
        *existing = std::move (stored);
    else
        profiles.push_back (std::move (stored));

    // A save can add a kit or change its name, so its place in the order may move.
    sortProfiles();
    contentHash = computeProfileContentHash();
    lock.exit();
    return true;
}

bool DeviceProfileLibrary::deleteUserProfile (const juce::String& id, const juce::String& expectedRevision, bool* conflict)
{
    if (conflict != nullptr)
        *conflict = false;

    if (! isValidStoreProfileId (id))
        return false;

    const GenerationBump bump;
    ostrel::NamedLock lock (storeLockName);

    if (lock.enter().failed())
        return false;

    const auto deleted = [&]
    {
        // Given a revision, a file that has already gone is reported as a conflict here. The
        // tolerance for a missing file further down applies when no revision was passed.
        if (expectedRevision.isNotEmpty() && ! userProfileFileMatchesRevision (id, expectedRevision))
        {
            if (conflict != nullptr)
                *conflict = true;

            return false;
        }

        // The list is consulted before the disk, so a file whose kit this library has not loaded
        // is left alone.
        const auto listed = std::any_of (profiles.begin(), profiles.end(),
                                         [&] (const auto& kit) { return kit.id == id && ! kit.isFactory; });

        if (! listed)
            return false;

        const auto folder = profilesFolder();

        if (folder.isSymbolicLink())
            return false;

        const auto target = folder.getChildFile (id + ".json");

        if (target.isSymbolicLink())
            return false;

        return ! target.existsAsFile() || target.deleteFile();
    }();

    if (! deleted)
    {
        lock.exit();
        return false;
    }

    // Removing entries keeps the others in order, so no new sort is needed.
    profiles.erase (std::remove_if (profiles.begin(), profiles.end(),
                                    [&] (const auto& kit) { return kit.id == id && ! kit.isFactory; }),
                    profiles.end());

    // The active id must not go on naming a kit that has just left the list.
    if (activeProfileId == id)
        activeProfileId = "gm_standard";

    contentHash = computeProfileContentHash();
    lock.exit();
    return true;
}
