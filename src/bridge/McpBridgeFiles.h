#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

namespace ostrel
{

/** The bridge's file primitives, written against POSIX so that nothing another process
    puts into the bridge folders (links, pipes, folders where files belong) is followed,
    blocks, or widens permissions.

    Thread: message only (the bridge's timer), but nothing here keeps state.
*/
struct McpBridgeFiles
{
    /** Creates a folder and any missing parents, new ones owner-only (0700). On failure the
        message is the system's reason, for the caller to put into its own sentence.
    */
    static juce::Result createFolder (const juce::File& folder);

    /** Gives the owner full access. `ownerOnly` also removes every group and other bit;
        without it no bit other than the owner's is touched.
    */
    static bool makeFolderWritable (const juce::File& folder, bool ownerOnly);

    /** Makes a regular file owner read-write only (0600), without following a link. */
    static juce::Result makeFileWritable (const juce::File& file);

    static bool isRealDirectory (const juce::File& path);      // a folder, not a link to one
    static bool isSymbolicLink (const juce::File& path);
    static bool isRegularFile (const juce::File& path);        // a regular file, not a link to one
    static bool existsAtAll (const juce::File& path);          // anything, dangling links included

    /** Removes one entry that is not a folder (a link is removed, not its target). */
    static bool removeEntry (const juce::File& path);

    /** Removes a folder and everything in it without following links. */
    static bool removeFolderTree (const juce::File& folder);

    /** The `limit` smallest names, in UTF-8 byte order, of the entries of `folder` that end in
        ".json" and are not folders, skipping names `isWaiting` holds back. Reads the folder
        once and never sorts more than `limit` names.
    */
    static std::vector<juce::String> smallestJsonNames (const juce::File& folder, size_t limit,
                                                        const std::function<bool (const juce::String&)>& isWaiting);

    /** Writes a value as multi-line JSON (CR LF line ends, UTF-8 without a byte-order mark) so
        that readers see the old file or the new one, never a part. The file is made 0600
        before it is renamed into place, and the target is never touched after the rename:
        a client may read and delete it at once. The rename is not synced to disk; answers
        and presence only matter while the host runs. `writtenBytes`, when given, receives
        the text's size.
    */
    static juce::Result publishJsonFile (const juce::File& target, const juce::var& value,
                                         size_t maxBytes, size_t* writtenBytes = nullptr);

    /** The same for text already made by mcpJsonText. */
    static juce::Result publishJsonText (const juce::File& target, const juce::String& text,
                                         size_t maxBytes, size_t* writtenBytes = nullptr);

    /** Called with the target right after each successful rename (tests stand in for a
        fast client with it); an empty function removes it. */
    static void setAfterPublishForTesting (std::function<void (const juce::File&)> hook);
};

} // namespace ostrel
