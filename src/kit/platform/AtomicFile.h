#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** Writing a file so that readers see the old bytes or the new ones, never a mix, and
    reading a file from outside without trusting what is at the path.

    A write goes into a new hidden sibling (".<name>.<16 hex digits>.tmp", the name cut
    short for a long target so the whole fits a file name's 255 bytes: it starts with a
    dot and never ends in ".json", so no listing of ours shows it), is flushed to disk, and
    is then renamed over the target. When the target is a symbolic link, the link itself is
    replaced by the new file and what it pointed to is left alone.

    Thread: any. Two writers of one file race only over which whole version is last.
*/
namespace SafeFile
{

/** Replaces the content of target with size bytes at data. The parent folder must exist.
    On failure the old file is untouched, no temporary is left behind, and the message
    names the target and the reason; a target name over 255 bytes fails at once.
    permissions is the new file's mode before the umask. */
juce::Result replaceFileContent (const juce::File& target, const void* data, size_t size, int permissions = 0644);

/** The same with text written as UTF-8 without a byte-order mark, line ends as they are. */
juce::Result replaceFileContent (const juce::File& target, const juce::String& text, int permissions = 0644);

struct WriteOptions
{
    int permissions = 0644;
    bool exactPermissions = false;   // the mode as given, whatever the umask: nothing need touch the target after the rename
    bool syncFolder = true;          // false: the rename is not made durable; for files that only matter while this process runs
};

/** The same with every choice spelled out. */
juce::Result replaceFileContent (const juce::File& target, const void* data, size_t size, const WriteOptions& options);

struct ReadResult
{
    juce::Result result = juce::Result::ok();
    juce::MemoryBlock data;    // the bytes, when result.wasOk()
    bool tooLarge = false;     // longer than maxBytes: failed, data empty
    bool missing = false;      // nothing at the path: failed

    /** The bytes as text, decoded as juce::File::loadFileAsString does (UTF-8, or UTF-16
        with a byte-order mark; a UTF-8 byte-order mark is dropped). */
    juce::String asText() const;

    /** The bytes as text only when they are well-formed UTF-8 (a byte-order mark dropped;
        overlong forms refused); nothing otherwise. asText reads such bytes one character
        each, so a file saved back from it would carry every non-ASCII letter garbled. */
    std::optional<juce::String> asUtf8Text() const;
};

/** Reads a whole regular file of at most maxBytes. A symbolic link at the path, a folder,
    a pipe or a device is refused without blocking; a longer file fails with tooLarge
    set after reading no more than maxBytes + 1 bytes. Messages name the file. */
ReadResult readFileBounded (const juce::File& file, size_t maxBytes);

/** True when a regular file is at the path itself: not a symbolic link, a folder, a pipe
    or a device. Never blocks. */
bool isRegularFile (const juce::File& file);

/** What a read or write of a per-user file should use when a symbolic link stands at its
    path, as dotfile managers put them: the file the link leads to (through further links)
    when that is a regular file this user owns, so that writing it replaces the target
    and the link stays a link. Anything else gives the path itself, which readFileBounded
    refuses as before: a dangling link, a loop, a link to a folder, a pipe, a device or
    another user's file. A path that is no link is given back as it is. Never blocks. */
juce::File followOwnedLink (const juce::File& file);

/** Removes from folder the temporaries a write leaves behind when its process dies
    midway: regular files of this user named as this writer names them, last modified
    before modifiedBefore. Nothing else is touched; pass a time well before now, as a
    younger temporary may be another process's write in flight. Gives how many went. */
int removeStaleTemporaries (const juce::File& folder, juce::Time modifiedBefore);

/** True for names our folder listings skip: those starting with ".", which includes our
    own temporaries. */
bool isHiddenName (const juce::String& fileName);

} // namespace SafeFile
