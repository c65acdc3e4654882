#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ostrel
{

/** The per-user settings file "settings.json" of one product folder, shared by every
    instance in every process and by the maker's other plug-ins (which write each
    other's theme keys).

    The file is one JSON object on one line, organised in sections that each client owns
    ("ui", "telemetry", "updates"); keys nobody here knows are written back unchanged.
    Nothing is cached: every call takes the process-wide settingsLock, then the file's
    named lock ("ostrel-settings-" + the path's 64-bit hash in hex), reads the whole file
    and, for a write, replaces it whole through the atomic writer (mode 0600: it holds
    the installation id). So writers in several processes never lose each other's
    sections.

    Reading is bounded, non-blocking and for regular files only: a pipe, a folder or an
    oversized file at the path reads as "unreadable" at once. A symbolic link to a regular
    file of this user (a dotfile manager's) counts as that file, and a write replaces the
    target, so the link stays; any other link is unreadable. The product folder is made
    private to the user (0700). Only a missing file counts
    as empty. An unreadable file makes reads void and writes fail, so it is never
    overwritten. A readable file that is not a JSON object reads as empty, and before the
    first write over it its bytes are copied beside it as
    "settings-unreadable-YYYYMMDD-HHMMSS.json"; when that copy fails the write fails.

    On the message thread the locks are waited for at most lockTimeoutMs: a hung process
    holding the file must not freeze the host's interface. Elsewhere the waits have no
    time-out.

    A small value made on the spot, used and dropped. Thread: any but the audio thread.
*/
class SettingsStore
{
public:
    /** folder: product folder relative to the base with "/" separators ("OSTREL/Kadro");
        empty disables the store. baseDirectory: empty = the user's application-data
        folder (userAppDataFile). */
    explicit SettingsStore (juce::String folder, juce::File baseDirectory = {});

    /** The section's object, or void when the store is disabled, the file cannot be read,
        or the section is missing or not an object. */
    juce::var getSection (const juce::Identifier& section) const;

    /** The key's value in the section, or void. */
    juce::var get (const juce::Identifier& section, const juce::Identifier& key) const;

    /** The value when it is a number (int, int64 or double); defaultValue for anything else. */
    double getDouble (const juce::Identifier& section, const juce::Identifier& key, double defaultValue) const;

    /** Each write returns true only when the file was written; settings.json then keeps
        every other section and key, and "schema" is 1. */
    bool set (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value);

    /** The section becomes exactly value, which must be an object. */
    bool replaceSection (const juce::Identifier& section, const juce::var& value);

    /** Calls modify with the section's object (a new one when missing or not an object)
        while both locks are held; modify must not use a SettingsStore itself. */
    bool updateSection (const juce::Identifier& section, std::function<void (juce::DynamicObject&)> modify);

    /** The file, worked out without touching the disk or taking a lock. Empty when the
        store is disabled. */
    juce::File getSettingsFile() const;

    /** "ostrel-settings-" + juce::String::hashCode64 of the file's full path text, in
        lower-case hex without leading zeros. */
    static juce::String lockNameFor (const juce::String& settingsFilePath);

    static constexpr size_t maxFileBytes = 1024 * 1024;
    static constexpr int lockTimeoutMs = 2000;

private:
    juce::String folder;
    juce::File baseDirectory;

    bool write (const std::function<void (juce::DynamicObject& document)>& change);
};

} // namespace ostrel
