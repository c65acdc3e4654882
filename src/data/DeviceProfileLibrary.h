#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "data/DeviceProfile.h"

/** All kits one owner can choose from: the 28 factory kits and the user's kit files.

    Built whole by the constructor (factory list, then the profiles folder, sorted with
    "gm_standard" first and "multi_channel" second, then by name). Afterwards only the
    store operations and the owner's reload change it. Each pattern engine owns one and
    guards it with its lock; building one reads and parses files, so it is never done
    with that lock held.

    Thread: whoever owns it (message thread in practice). Copying copies every kit.
*/
class DeviceProfileLibrary
{
public:
    /** The factory kits plus the user kits on disk, sorted, hashed, "gm_standard" active. */
    DeviceProfileLibrary();

    std::vector<DeviceProfiles::DeviceProfile> profiles;
    juce::String activeProfileId { "gm_standard" };
    juce::String contentHash;     // computeProfileContentHash() when the list was read or last changed

    /** Appends the compiled-in factory kits, marked factory (and legacy where the list says so). */
    void loadFactoryProfiles();

    /** Appends the factory kits of a JSON array text; anything but an array adds nothing. */
    void loadFactoryProfiles (const juce::String& factoryListJson);

    /** Appends the user's kits from the profiles folder.

        Skipped: a missing or symbolic-link folder, hidden files, symbolic links, files of
        0 bytes or above 4 MiB, text that is not JSON, kits without an id and kits whose id
        a factory kit already has. One kit is kept per id, preferring the file named
        "<id>.json", so that deleting that file really removes the kit.
    */
    void loadUserProfiles();

    void sortProfiles();

    /** The kit with this id (exact), or nullptr. The pointer lives until the list changes. */
    [[nodiscard]] const DeviceProfiles::DeviceProfile* findProfile (const juce::String& id) const;

    /** The id named by "startup-kit.txt" when a kit of this library has it, else "".
        The file is used only when it is a regular file of at most 1,024 bytes. */
    [[nodiscard]] juce::String getStartupProfileId() const;

    /** Writes one user kit under the store lock and updates this library on success.

        expectedRevision empty means no revision check; otherwise the file "<id>.json"
        must hold this id at exactly that revision (compared ignoring case), or conflict
        is set and nothing is written. createNew refuses to overwrite an existing file.
        Fails for ids outside the store rule (before any lock), factory ids, a profiles
        folder that is a symbolic link or not a folder, and a target that is a link.
        The file is replaced whole, so readers never see part of it.
    */
    bool saveUserProfile (const DeviceProfiles::DeviceProfile& kit, const juce::String& expectedRevision,
                          bool* conflict = nullptr, bool createNew = false);

    /** Deletes the user kit file "<id>.json" under the store lock and removes the kit from
        this library; a file that is already gone is not an error. Deleting the active kit
        makes "gm_standard" active. Fails without a user kit of that id in this library. */
    bool deleteUserProfile (const juce::String& id, const juce::String& expectedRevision, bool* conflict = nullptr);

    /** The per-user folder of kit files: "OSTREL/Kadro/profiles". */
    static juce::File profilesFolder();

    /** Name of the store's inter-process lock, the same in every instance and process. */
    static constexpr const char* storeLockName = "ostrel-kadro-device-profile-store-v1";
};

/** computeProfileContentHash of the profiles folder (see ProfileFolderWatch.h). */
[[nodiscard]] juce::String computeProfileContentHash();

/** computeProfileFolderFingerprint of the profiles folder. */
[[nodiscard]] juce::String computeProfileFolderFingerprint();

/** Kit order: same id never goes first; "gm_standard", then "multi_channel", then names
    compared ignoring case. */
[[nodiscard]] bool compareDeviceProfiles (const DeviceProfiles::DeviceProfile& a, const DeviceProfiles::DeviceProfile& b);

/** 1 to 128 characters of a-z, A-Z, 0-9, "_" and "-": the ids the store writes files for. */
[[nodiscard]] bool isValidStoreProfileId (const juce::String& id);

/** True when "<id>.json" is a regular file of at most 4 MiB holding a kit with exactly this
    id whose revision equals expectedRevision ignoring case. */
[[nodiscard]] bool userProfileFileMatchesRevision (const juce::String& id, const juce::String& expectedRevision);
