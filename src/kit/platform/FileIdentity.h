#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace ostrel
{

/** What tells two versions of a file apart even when name, size and modification time
    agree: the volume, the file's number on it and the time its metadata last changed.
    A file replaced through a temporary gets a new number and change time. Only equality
    matters; the values mean nothing across machines.

    Thread: any. Copying is free.
*/
struct FileIdentity
{
    juce::uint64 device = 0;
    juce::uint64 fileIndex = 0;
    juce::int64 changeTimeNs = 0;   // metadata change time, nanoseconds since 1970

    bool operator== (const FileIdentity&) const = default;
};

/** The identity of the file at the path (a symbolic link is followed), or nothing when it
    cannot be looked at. */
[[nodiscard]] std::optional<FileIdentity> getFileIdentity (const juce::File& file);

} // namespace ostrel
