#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

/*  Two cheap ways for one instance to notice that another changed the kit files: a content
    hash of the profiles folder (compared by the pattern engines before a reload) and a
    metadata fingerprint (compared by the processor's list copy on every refresh).
    Nothing is written anywhere; both are compared only with a fresh value.

    Thread: any caller; they read the disk, so never with an engine lock held.
*/

/** Bumped by the kit store before it takes its lock and after it lets go, also on failure,
    so this process's folder fingerprint moves even when sizes and times do not.
    Thread: any (atomic). */
inline std::atomic<juce::uint64> profileStoreGeneration { 0 };

/** FNV-1a 64 over the "*.json" files of the profiles folder in byte order of their names:
    each name, a zero byte, then the content of a readable file of at most 4 MiB.
    Lower-case hex without leading zeros; "missing" for a missing or linked folder. */
[[nodiscard]] juce::String computeProfileContentHash (const juce::File& profilesFolder);

/** The store generation, then per "*.json" file its name, size, times, link flag and
    identity. Reads no file content, so it can be taken often. */
[[nodiscard]] juce::String computeProfileFolderFingerprint (const juce::File& profilesFolder);

/** One file's name, size, times, link flag and identity, as the folder fingerprint lists
    it; "missing" when there is no such file. Reads no content. */
[[nodiscard]] juce::String computeFileFingerprint (const juce::File& file);

/** "<device>-<inode>:<change time in ns>" of one file, or "" when it cannot be read. */
[[nodiscard]] juce::String fileIdentityKey (const juce::File& file);
