/*
 * Reads a JSON array into entries that pair each raw element with its parsed pattern when it
 * passes the checks, and writes the entries back in the same order. A change to the file takes the
 * named lock, reads, edits the entries and writes while still holding the lock. The unreadable
 * mark found by the read travels with the content and makes the write keep a copy of the old bytes
 * first. writeUserPatterns replaces the whole list, so it takes over just that mark.
 */
#include "data/UserPatternFile.h"

#include "kit/platform/AtomicFile.h"
#include "kit/platform/NamedLock.h"
#include "data/PatternJson.h"
#include "data/PortableProjectValidation.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"

namespace
{
// Far beyond any pattern collection typed by hand; a larger file counts as unreadable.
constexpr size_t maxUserFileBytes = 64 * 1024 * 1024;

std::optional<Kadro::PatternData> usablePattern (const juce::var& element)
{
    // The short-circuit keeps anything but an object away from the chance check and the parser.
    if (element.getDynamicObject() == nullptr || validatePatternProbabilities (element).failed())
        return std::nullopt;

    // a pattern is listed only with a name a project can hold: choosing it puts it in one
    auto pattern = parsePatternJson (element);
    if (patternNameRule (pattern.name) != NameRule::kept)
        return std::nullopt;

    if (pattern.section.trim().isEmpty())
        pattern.section = "User";

    return pattern;
}

// The stamp goes down to the second, so two copies made within one second ask for the same name;
// keepUnreadableCopy then adds a number.
juce::String keptCopyName (const juce::File& file, juce::Time when)
{
    return file.getFileNameWithoutExtension() + "-unreadable-" + when.formatted ("%Y%m%d-%H%M%S") + ".json";
}

juce::Result keepUnreadableCopy (const juce::File& file)
{
    // Nothing to lose in an empty file.
    if (file.existsAsFile() && file.getSize() == 0)
        return juce::Result::ok();

    const auto name = keptCopyName (file, juce::Time::getCurrentTime());
    auto copy = file.getSiblingFile (name);

    // The five characters dropped are ".json": when x.json is taken, x-2.json is tried, then
    // x-3.json and so on up to x-999.json.
    for (int n = 2; copy.exists() && n < 1000; ++n)
        copy = file.getSiblingFile (name.dropLastCharacters (5) + "-" + juce::String (n) + ".json");

    if (file.copyFileTo (copy))
        return juce::Result::ok();

    return juce::Result::fail (file.getFullPathName() + ": could not be read, and a copy of it could not be kept, so it was not replaced");
}
} // namespace

UserPatternFile UserPatternFile::read (const juce::File& file)
{
    UserPatternFile content;

    // A dangling link holds nothing; a link to the user's own file is followed.
    if (! file.exists())
        return content;

    const auto source = file.isSymbolicLink() ? file.getLinkedTarget() : file;
    const auto bytes = SafeFile::readFileBounded (source, maxUserFileBytes);
    const auto text = bytes.result.wasOk() ? bytes.asUtf8Text() : std::nullopt;
    juce::var root;

    // Bytes that are not UTF-8 would come back garbled from a save of ours: unreadable.
    if (! text || SafeJson::parse (*text, root).failed() || ! root.isArray())
    {
        content.wasUnreadable = true;
        return content;
    }

    for (const auto& element : *root.getArray())
        content.entries.push_back ({ usablePattern (element), element });

    return content;
}

std::vector<Kadro::PatternData> UserPatternFile::patterns() const
{
    std::vector<Kadro::PatternData> list;
    for (const auto& entry : entries)
        if (entry.pattern)
            list.push_back (*entry.pattern);
    return list;
}

juce::Result UserPatternFile::write (const juce::File& file) const
{
    if (const auto made = ostrel::makePrivateFolder (file.getParentDirectory()); made.failed())
        return made;

    if (wasUnreadable)
        if (const auto kept = keepUnreadableCopy (file); kept.failed())
            return kept;

    juce::Array<juce::var> array;
    // An entry's pattern wins over its raw element, so a change made to the pattern reaches the
    // file.
    for (const auto& entry : entries)
        array.add (entry.pattern ? entry.pattern->toJson (true) : entry.keptAsWritten);

    return SafeFile::replaceFileContent (file, SafeJson::toJsonText (array, false, 15));
}

juce::File userPatternsFile()
{
    return ostrel::userAppDataFile ("OSTREL/Kadro/user_patterns.json");
}

juce::String userPatternsLockName()
{
    return "ostrel-kadro-user-patterns-v1";
}

std::vector<Kadro::PatternData> readUserPatterns()
{
    return UserPatternFile::read (userPatternsFile()).patterns();
}

bool writeUserPatterns (const std::vector<Kadro::PatternData>& patterns)
{
    const ostrel::ScopedNamedLock lock (userPatternsLockName());
    if (! lock.isLocked())
        return false;

    const auto file = userPatternsFile();

    UserPatternFile content;
    // The old file is read just to learn whether it was unreadable; without this mark, write would
    // replace its bytes without keeping a copy.
    content.wasUnreadable = UserPatternFile::read (file).wasUnreadable;
    for (const auto& pattern : patterns)
        content.entries.push_back ({ pattern, {} });

    return content.write (file).wasOk();
}
