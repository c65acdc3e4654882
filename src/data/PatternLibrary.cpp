/*
 * Builds one indexed pattern list from the compiled-in JSON and the per-user file, and edits that
 * file on request. Each edit follows the same path: arguments are checked, changeUserFile reads
 * the file under its lock and runs an edit callback, the result is written, then reload rebuilds
 * the list. Positions in the file and indexes in the library are different numberings: edits work
 * on file positions, callers see library indexes. Since reload renumbers the list, the index to
 * return is looked up by identity only after it.
 */
#include "data/PatternLibrary.h"

#include <algorithm>

#include <KadroBinaryData.h>

#include "data/PatternJson.h"
#include "data/PortableProjectValidation.h"
#include "data/ProfileFolderWatch.h"
#include "kit/platform/SafeJson.h"
#include "data/UserPatternFile.h"
#include "kit/platform/NamedLock.h"

// A text that fails to parse and one whose root is not an array both give an empty list.
// parsePatternJson never fails, so an element it cannot read still takes its place, and list
// positions equal array positions.
std::vector<Kadro::PatternData> parseBuiltinPatterns (const juce::String& jsonText)
{
    std::vector<Kadro::PatternData> list;

    juce::var root;
    if (SafeJson::parse (jsonText, root).failed() || ! root.isArray())
        return list;

    for (const auto& element : *root.getArray())
        list.push_back (parsePatternJson (element));

    return list;
}

std::vector<Kadro::PatternData> loadBuiltinPatterns()
{
    // The static is initialised on the first call only. The return copies it, so reload can append
    // user patterns to its own vector without touching the cached one.
    static const auto builtin = parseBuiltinPatterns (juce::String::fromUTF8 (KadroBinaryData::patterns_json,
                                                                              KadroBinaryData::patterns_jsonSize));
    return builtin;
}

bool matchesPatternIdentity (const Kadro::PatternData& pattern, const juce::String& name, const juce::String& category)
{
    // The category is trimmed on both sides, but the name only on the pattern's side: a name
    // argument with a leading space matches nothing.
    return pattern.name.trim().equalsIgnoreCase (name)
        && pattern.section.trim().equalsIgnoreCase (category.trim());
}

namespace
{
// Reads the user file, lets change edit it and writes it back, all under the named lock,
// so that no other instance's save lands between the read and the write and is undone.
// False when the lock cannot be taken, change declines or the write fails.
template <typename Change>
bool changeUserFile (Change&& change)
{
    // Held until the function returns, so the read, the edit and the write below form one step for
    // every holder of this lock.
    const ostrel::ScopedNamedLock lock (userPatternsLockName());
    if (! lock.isLocked())
        return false;

    const auto file = userPatternsFile();
    auto content = UserPatternFile::read (file);
    // The write runs only when change returned true. A callback can therefore abandon its edit by
    // returning false, and the file stays as it was.
    return change (content) && content.write (file).wasOk();
}

// Of user patterns in order (nullptr where an entry is not listed), the position of the
// one a write of the identity replaces, other than the renamed one: first one of exactly
// that name, so that no two entries end up with one name; else the first of the identity,
// and none when the renamed one holds the identity already (its case changes only).
std::optional<size_t> replacedPosition (const std::vector<const Kadro::PatternData*>& patterns, const juce::String& name,
                                        const juce::String& category, std::optional<size_t> renamed)
{
    const auto trimmedName = name.trim();
    // A nullptr entry holds no identity but keeps its slot, so the positions returned here can
    // index the caller's entries directly.
    const auto holds = [&] (size_t i)
    {
        return patterns[i] != nullptr && matchesPatternIdentity (*patterns[i], trimmedName, category);
    };

    std::optional<size_t> firstOfIdentity;
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        // An empty renamed compares unequal to every position, so a save skips nothing here.
        if (i == renamed || ! holds (i))
            continue;

        // Only an exact name ends the search early. With "Groove" at 0 and "groove" at 1, writing
        // "groove" notes 0 as the first of the identity, then returns 1.
        if (patterns[i]->name.trim() == trimmedName)
            return i;

        if (! firstOfIdentity.has_value())
            firstOfIdentity = i;
    }

    // Reached only without an exact match. Renaming "Beat" at 0 to "beat" while "BEAT" sits at 1
    // replaces nothing; renaming it to "BEAT" has already returned 1 above.
    if (renamed.has_value() && holds (*renamed))
        return std::nullopt;

    return firstOfIdentity;
}

// Gives one pointer per entry, in file order. The pointers refer into content, so they must be
// used before its entries are added to or erased.
std::vector<const Kadro::PatternData*> patternsOf (const UserPatternFile& content)
{
    std::vector<const Kadro::PatternData*> list;
    for (const auto& entry : content.entries)
        list.push_back (entry.pattern ? &*entry.pattern : nullptr);
    return list;
}
} // namespace

namespace Kadro
{

void PatternLibrary::reload()
{
    // taken before the read: a change landing meanwhile shows up as one more change
    userFileFingerprint = computeFileFingerprint (userPatternsFile());

    // Built-in patterns go first, so their indexes do not depend on the user file. With 40 of
    // them, three user patterns get 40, 41 and 42.
    auto read = loadBuiltinPatterns();
    std::set<int> readUserIndexes;

    for (auto& pattern : readUserPatterns())
    {
        // The size before the push is the index the pattern is about to get; inserting after the
        // push would be one too high.
        readUserIndexes.insert ((int) read.size());
        read.push_back (std::move (pattern));
    }

    // Has to run before the moves below, while the old list is still there to compare. A reload
    // that reads equal content leaves the revision alone.
    if (read != patterns || readUserIndexes != userIndexes)
        ++revision;

    // Replaces the storage, so pointers from find and references to elements of getPatterns must
    // not be kept across a reload.
    patterns = std::move (read);
    userIndexes = std::move (readUserIndexes);
}

const PatternData* PatternLibrary::find (int index) const noexcept
{
    return index >= 0 && index < size() ? &patterns[(size_t) index] : nullptr;
}

juce::StringArray PatternLibrary::getCategories() const
{
    // juce::String orders by code point, which is the byte order of the UTF-8 text.
    std::set<juce::String> distinct;
    // Sections are taken as stored, so "Rock" and "rock" give two categories although
    // matchesPatternIdentity treats them as one.
    for (const auto& pattern : patterns)
        distinct.insert (pattern.section);

    juce::StringArray categories;
    for (const auto& category : distinct)
        categories.add (category);
    return categories;
}

int PatternLibrary::findPattern (const juce::String& name, const juce::String& category, bool user) const
{
    // Trimmed here because matchesPatternIdentity does not trim its name argument. The user flag
    // below keeps a user pattern and a built-in one of the same identity apart.
    const auto trimmedName = name.trim();
    for (size_t i = 0; i < patterns.size(); ++i)
        if (isUserPattern ((int) i) == user && matchesPatternIdentity (patterns[i], trimmedName, category))
            return (int) i;

    return -1;
}

bool PatternLibrary::userFileChangedSinceReload() const
{
    // This library's own successful edits end in a reload, which renews the stored fingerprint, so
    // they do not count as a change by themselves.
    return computeFileFingerprint (userPatternsFile()) != userFileFingerprint;
}

std::optional<PatternData> PatternLibrary::findReplacedUserPattern (const juce::String& name, const juce::String& category,
                                                                    int renamedIndex) const
{
    // replacedPosition counts among user patterns only, so library indexes are turned into
    // positions. With user indexes 40, 41 and 42, a renamedIndex of 41 becomes position 1; -1 or a
    // built-in index leaves renamed empty.
    std::vector<int> indexes (userIndexes.begin(), userIndexes.end());
    std::vector<const PatternData*> list;
    std::optional<size_t> renamed;

    for (size_t i = 0; i < indexes.size(); ++i)
    {
        list.push_back (&patterns[(size_t) indexes[i]]);
        if (indexes[i] == renamedIndex)
            renamed = i;
    }

    // Returned as a copy, which outlives the next reload and can be handed back as
    // confirmedReplacement.
    if (const auto position = replacedPosition (list, name, category, renamed))
        return *list[*position];

    return std::nullopt;
}

int PatternLibrary::saveUserPattern (const PatternData& pattern, const std::optional<PatternData>& confirmedReplacement)
{
    const auto name = pattern.name.trim();
    const auto category = pattern.section.trim();
    // The trimmed name is what gets checked and stored, so spaces around it cannot make it too
    // long.
    if (patternNameRule (name) != NameRule::kept || category.isEmpty())
        return -1;

    auto stored = pattern;
    stored.name = name;
    stored.section = category;
    bool taken = false;

    const auto saved = changeUserFile ([&] (UserPatternFile& content)
    {
        const auto same = replacedPosition (patternsOf (content), name, category, std::nullopt);

        if (! same.has_value())
        {
            // With nothing to replace, confirmedReplacement plays no part: the pattern is appended
            // even if the confirmed one has since gone from the file.
            content.entries.push_back ({ stored, {} });
            return true;
        }

        auto& entry = content.entries[*same];
        // replacedPosition skips entries without a pattern, so this one has a value and an empty
        // confirmedReplacement can never equal it. An unconfirmed conflict is thus refused.
        taken = entry.pattern != confirmedReplacement;
        if (! taken)
            entry.pattern = stored;

        return ! taken;
    });

    // Tested before saved, because a refusal also makes changeUserFile return false and would
    // otherwise look like a failed write.
    if (taken)
        return identityTaken;

    if (! saved)
        return -1;

    reload();
    return findPattern (name, category, true);
}

int PatternLibrary::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                       const juce::String& newName, const juce::String& newCategory,
                                       const std::optional<PatternData>& confirmedReplacement)
{
    const auto fromName = oldName.trim(), fromCategory = oldCategory.trim();
    // Without this check a blank old name would match an entry whose own name is blank.
    if (fromName.isEmpty() || fromCategory.isEmpty())
        return -1;

    return renameFirstUserEntry ([&] (const PatternData& pattern) { return matchesPatternIdentity (pattern, fromName, fromCategory); },
                                 newName, newCategory, confirmedReplacement);
}

int PatternLibrary::renameUserPatternEntry (const PatternData& shown, const juce::String& newName, const juce::String& newCategory,
                                            const std::optional<PatternData>& confirmedReplacement)
{
    // Compares the whole pattern, so an entry whose content another instance has changed since it
    // was shown is not found, and the answer is -1.
    return renameFirstUserEntry ([&] (const PatternData& pattern) { return pattern == shown; },
                                 newName, newCategory, confirmedReplacement);
}

// Shared by both renames, which differ only in how isRenamed picks the entry. The entry keeps its
// place in the file and its content; only name and section change.
int PatternLibrary::renameFirstUserEntry (const std::function<bool (const PatternData&)>& isRenamed, const juce::String& newName,
                                          const juce::String& newCategory, const std::optional<PatternData>& confirmedReplacement)
{
    const auto toName = newName.trim(), toCategory = newCategory.trim();
    if (patternNameRule (toName) != NameRule::kept || toCategory.isEmpty())
        return -1;

    bool taken = false;

    const auto renamed = changeUserFile ([&] (UserPatternFile& content)
    {
        auto& entries = content.entries;
        const auto found = std::find_if (entries.begin(), entries.end(), [&] (const UserPatternFile::Entry& entry)
        {
            return entry.pattern && isRenamed (*entry.pattern);
        });

        if (found == entries.end())
            return false;

        // Passed on so that the entry being renamed is not taken for the one it would replace.
        const auto foundPosition = (size_t) std::distance (entries.begin(), found);
        const auto replaced = replacedPosition (patternsOf (content), toName, toCategory, foundPosition);

        if (replaced.has_value() && entries[*replaced].pattern != confirmedReplacement)
        {
            taken = true;
            return false;
        }

        // Must come before the erase, which shifts later entries and invalidates found when it
        // lies behind the erased one. With found at 3 and replaced at 1, the renamed entry ends up
        // at 2.
        found->pattern->name = toName;
        found->pattern->section = toCategory;

        if (replaced.has_value())
            entries.erase (entries.begin() + (std::ptrdiff_t) *replaced);

        return true;
    });

    if (taken)
        return identityTaken;

    if (! renamed)
        return -1;

    reload();
    return findPattern (toName, toCategory, true);
}

bool PatternLibrary::deleteUserPattern (const juce::String& name, const juce::String& category)
{
    // Both texts must be non-blank, as a blank pair would match entries stored with blank fields.
    // Deleting "beat" removes "Beat" and "BEAT" of that category together.
    const auto trimmedName = name.trim(), trimmedCategory = category.trim();
    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return false;

    const auto deleted = changeUserFile ([&] (UserPatternFile& content)
    {
        // Nothing removed: nothing written.
        return std::erase_if (content.entries, [&] (const UserPatternFile::Entry& entry)
        {
            return entry.pattern && matchesPatternIdentity (*entry.pattern, trimmedName, trimmedCategory);
        }) > 0;
    });

    if (! deleted)
        return false;

    reload();
    return true;
}

bool PatternLibrary::deleteUserPatternEntry (const PatternData& shown)
{
    const auto deleted = changeUserFile ([&] (UserPatternFile& content)
    {
        // Stops at the first equal entry, so of two identical copies one remains after each call.
        const auto found = std::find_if (content.entries.begin(), content.entries.end(), [&] (const UserPatternFile::Entry& entry)
        {
            return entry.pattern && *entry.pattern == shown;
        });

        // Nothing removed: nothing written.
        if (found == content.entries.end())
            return false;

        content.entries.erase (found);
        return true;
    });

    if (! deleted)
        return false;

    reload();
    return true;
}

} // namespace Kadro
