/*
 * Turns each access to one section of a JSON settings file into a complete cycle on disk: take
 * both locks, follow a link, load and parse the whole file and, for a write, change the parsed
 * object and replace the file. Reads funnel through getSection; the public writers only supply a
 * lambda to write(), which alone decides the order of steps. load() classifies what it found, and
 * that state decides whether a call may go on, must refuse, or has to keep a copy of the old bytes
 * first.
 */
#include "kit/settings/SettingsStore.h"

#include <juce_events/juce_events.h>

#include "kit/platform/AtomicFile.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"
#include "kit/settings/KitStatics.h"

namespace ostrel
{

namespace
{

// Owner read and write only. The copy of a file that was not an object gets the same mode, since
// it may hold the same private values.
constexpr int settingsFileMode = 0600;

/** Holds settingsLock and then the file's named lock, or neither. On the message thread
    both waits together end after SettingsStore::lockTimeoutMs. */
class ScopedSettingsLocks
{
public:
    // May finish without the locks, so callers must check isLocked() before they touch the file.
    explicit ScopedSettingsLocks (const juce::File& settingsFile)
        : namedLock (SettingsStore::lockNameFor (settingsFile.getFullPathName()))
    {
        // False when no message manager exists, so a process without one waits with no limit.
        const bool bounded = juce::MessageManager::existsAndIsCurrentThread();
        const auto start = juce::Time::getMillisecondCounter();
        // Both waits draw on one budget: 1500 ms spent on the first leave 500 ms for the second.
        // The unsigned subtraction stays right when the millisecond counter wraps round.
        const auto remainingMs = [start] { return SettingsStore::lockTimeoutMs - (int) (juce::Time::getMillisecondCounter() - start); };

        if (bounded)
        {
            // CriticalSection has no timed wait; another thread of ours may itself be
            // waiting for a hung process, so look again until the deadline.
            while (! settingsLock().tryEnter())
            {
                // Both flags are still false here, so the destructor releases nothing.
                if (remainingMs() <= 0)
                    return;

                juce::Thread::sleep (1);
            }
        }
        else
        {
            settingsLock().enter();
        }

        // Set before the named lock is tried: if that attempt fails, the destructor must still
        // leave settingsLock.
        holdsSettingsLock = true;
        // jmax turns an overspent budget into a wait of 0 rather than a negative one.
        holdsNamedLock = (bounded ? namedLock.enterWithin (juce::jmax (0, remainingMs())) : namedLock.enter()).wasOk();
    }

    ~ScopedSettingsLocks()
    {
        // Released in the reverse order of entry, each only if it was obtained.
        if (holdsNamedLock)
            namedLock.exit();

        if (holdsSettingsLock)
            settingsLock().exit();
    }

    // The named lock is tried only once settingsLock is held, so this one flag stands for both.
    bool isLocked() const   { return holdsNamedLock; }

private:
    NamedLock namedLock;
    bool holdsSettingsLock = false;
    bool holdsNamedLock = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsLocks)
};

struct LoadedDocument
{
    enum class State { usable, notAnObject, unreadable };

    // Starts as the refusing state, so an early return from load() cannot pass for an empty file.
    State state = State::unreadable;
    juce::var document;        // an object whenever state is not unreadable
    juce::MemoryBlock bytes;   // the file's bytes when they were not an object
};

/** Only a missing (or blank) file is an empty document; a file that cannot be read is
    never taken for one, or the next write would wipe it. target is the settings file
    after SafeFile::followOwnedLink. */
LoadedDocument load (const juce::File& target)
{
    LoadedDocument loaded;
    const auto read = SafeFile::readFileBounded (target, SettingsStore::maxFileBytes);

    if (read.result.failed())
    {
        // Any other read failure leaves the state unreadable and the document void.
        if (read.missing)
        {
            loaded.state = LoadedDocument::State::usable;
            loaded.document = new juce::DynamicObject();
        }

        return loaded;
    }

    const auto text = read.asText();
    juce::var parsed;

    // Text that parses but whose root is not an object falls through and is treated like text that
    // does not parse.
    if (SafeJson::parse (text, parsed).wasOk() && parsed.getDynamicObject() != nullptr)
    {
        loaded.state = LoadedDocument::State::usable;
        loaded.document = parsed;
        return loaded;
    }

    // A blank file has nothing worth keeping, so it counts as usable and no copy is made of it.
    loaded.state = text.trim().isEmpty() ? LoadedDocument::State::usable : LoadedDocument::State::notAnObject;
    loaded.document = new juce::DynamicObject();

    // The raw bytes are kept rather than the decoded text, so the copy matches the file exactly.
    if (loaded.state == LoadedDocument::State::notAnObject)
        loaded.bytes = read.data;

    return loaded;
}

/** Copies the bytes of a settings file that was not a JSON object beside it, under a
    name no listing reads, before they are replaced. */
juce::Result keepUnreadableCopy (const juce::File& settingsFile, const juce::MemoryBlock& bytes)
{
    const auto folder = settingsFile.getParentDirectory();
    const auto stem = "settings-unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto target = folder.getChildFile (stem + ".json");

    // The stamp is only exact to the second, so a second copy within it gets "-2". exists()
    // follows links and misses a dangling one, hence the separate link test.
    for (int n = 2; target.exists() || target.isSymbolicLink(); ++n)
        target = folder.getChildFile (stem + "-" + juce::String (n) + ".json");

    return SafeFile::replaceFileContent (target, bytes.getData(), bytes.getSize(), settingsFileMode);
}

// Drops empty, "." and ".." pieces instead of resolving them, so the path cannot climb above base:
// "a/../b" gives base/a/b.
juce::File childFolder (juce::File base, const juce::String& relativePath)
{
    for (const auto& piece : juce::StringArray::fromTokens (relativePath, "/\\", {}))
        if (piece.isNotEmpty() && piece != "." && piece != "..")
            base = base.getChildFile (piece);

    return base;
}

} // namespace

SettingsStore::SettingsStore (juce::String folderToUse, juce::File baseDirectoryToUse)
    : folder (std::move (folderToUse)), baseDirectory (std::move (baseDirectoryToUse))
{
}

juce::File SettingsStore::getSettingsFile() const
{
    if (folder.isEmpty())
        return {};

    const auto productFolder = baseDirectory.getFullPathName().isEmpty() ? userAppDataFile (folder)
                                                                         : childFolder (baseDirectory, folder);
    return productFolder.getChildFile ("settings.json");
}

// Hashes the path text as given, so every user of the file must pass the same spelling. Callers
// here pass the path before any link is followed.
juce::String SettingsStore::lockNameFor (const juce::String& settingsFilePath)
{
    return "ostrel-settings-" + juce::String::toHexString ((juce::int64) settingsFilePath.hashCode64());
}

juce::var SettingsStore::getSection (const juce::Identifier& section) const
{
    if (folder.isEmpty())
        return {};

    const auto file = getSettingsFile();
    const ScopedSettingsLocks locks (file);

    if (! locks.isLocked())
        return {};

    const auto loaded = load (SafeFile::followOwnedLink (file));

    if (loaded.state == LoadedDocument::State::unreadable)
        return {};

    // The document was parsed for this call alone, so changing the returned object never alters
    // the file.
    const auto value = loaded.document.getProperty (section, {});
    return value.getDynamicObject() != nullptr ? value : juce::var();
}

juce::var SettingsStore::get (const juce::Identifier& section, const juce::Identifier& key) const
{
    const auto sectionObject = getSection (section);

    if (auto* object = sectionObject.getDynamicObject())
        return object->getProperty (key);

    return {};
}

double SettingsStore::getDouble (const juce::Identifier& section, const juce::Identifier& key, double defaultValue) const
{
    const auto value = get (section, key);

    // Booleans and numeric text such as "1.5" are not converted; they give defaultValue.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    return defaultValue;
}

bool SettingsStore::set (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value)
{
    return write ([&] (juce::DynamicObject& document)
    {
        auto sectionObject = document.getProperty (section);

        // An existing section is held by reference, so setting the key below edits the document
        // itself. Only a new object has to be attached first.
        if (sectionObject.getDynamicObject() == nullptr)
        {
            sectionObject = new juce::DynamicObject();
            document.setProperty (section, sectionObject);
        }

        sectionObject.getDynamicObject()->setProperty (key, value);
    });
}

bool SettingsStore::replaceSection (const juce::Identifier& section, const juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        return false;

    return write ([&] (juce::DynamicObject& document) { document.setProperty (section, value); });
}

bool SettingsStore::updateSection (const juce::Identifier& section, std::function<void (juce::DynamicObject&)> modify)
{
    // Calling an empty std::function would throw, so it is refused before any lock is taken.
    if (modify == nullptr)
        return false;

    return write ([&] (juce::DynamicObject& document)
    {
        auto sectionObject = document.getProperty (section);

        if (sectionObject.getDynamicObject() == nullptr)
            sectionObject = new juce::DynamicObject();

        modify (*sectionObject.getDynamicObject());
        // Attaches a newly made section; for an existing one it stores the same object again.
        document.setProperty (section, sectionObject);
    });
}

// Applies change to the parsed document in memory, so a failure before the final replacement
// leaves settings.json as it was.
bool SettingsStore::write (const std::function<void (juce::DynamicObject&)>& change)
{
    if (folder.isEmpty())
        return false;

    const auto file = getSettingsFile();
    const ScopedSettingsLocks locks (file);

    if (! locks.isLocked())
        return false;

    // A link to the user's own file (a dotfile manager's) is read and replaced at its
    // target, so it stays a link.
    const auto target = SafeFile::followOwnedLink (file);
    auto loaded = load (target);

    // Must come before the dereference below, as an unreadable file has no object.
    if (loaded.state == LoadedDocument::State::unreadable)
        return false;

    auto& document = *loaded.document.getDynamicObject();
    change (document);

    // Comes before the copy, which is written into this folder.
    if (makePrivateFolder (file.getParentDirectory()).failed())
        return false;

    if (loaded.state == LoadedDocument::State::notAnObject && keepUnreadableCopy (file, loaded.bytes).failed())
        return false;

    // Set after change has run, so no client can leave another value under this key.
    document.setProperty ("schema", 1);

    if (SafeFile::replaceFileContent (target, SafeJson::toJsonText (loaded.document, false, 15), settingsFileMode).failed())
        return false;

    // Files of older versions; a failure to delete them changes nothing.
    for (const auto* legacy : { "telemetry.json", "update-check.json", "ui_scale.json" })
        file.getSiblingFile (legacy).deleteFile();

    return true;
}

} // namespace ostrel
