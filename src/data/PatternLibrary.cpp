#include "data/PatternLibrary.h"

#include <algorithm>

#include <KadroBinaryData.h>

#include "data/PatternJson.h"
#include "data/PortableProjectValidation.h"
#include "data/ProfileFolderWatch.h"
#include "kit/platform/SafeJson.h"
#include "data/UserPatternFile.h"
#include "kit/platform/NamedLock.h"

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
    static const auto builtin = parseBuiltinPatterns (juce::String::fromUTF8 (KadroBinaryData::patterns_json,
                                                                              KadroBinaryData::patterns_jsonSize));
    return builtin;
}

bool matchesPatternIdentity (const Kadro::PatternData& pattern, const juce::String& name, const juce::String& category)
{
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
    const ostrel::ScopedNamedLock lock (userPatternsLockName());
    if (! lock.isLocked())
        return false;

    const auto file = userPatternsFile();
    auto content = UserPatternFile::read (file);
    return change (content) && content.write (file).wasOk();
}
} // namespace

namespace Kadro
{

void PatternLibrary::reload()
{
    // taken before the read: a change landing meanwhile shows up as one more change
    userFileFingerprint = computeFileFingerprint (userPatternsFile());

    auto read = loadBuiltinPatterns();
    std::set<int> readUserIndexes;

    for (auto& pattern : readUserPatterns())
    {
        readUserIndexes.insert ((int) read.size());
        read.push_back (std::move (pattern));
    }

    if (read != patterns || readUserIndexes != userIndexes)
        ++revision;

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
    for (const auto& pattern : patterns)
        distinct.insert (pattern.section);

    juce::StringArray categories;
    for (const auto& category : distinct)
        categories.add (category);
    return categories;
}

int PatternLibrary::findPattern (const juce::String& name, const juce::String& category, bool user) const
{
    const auto trimmedName = name.trim();
    for (size_t i = 0; i < patterns.size(); ++i)
        if (isUserPattern ((int) i) == user && matchesPatternIdentity (patterns[i], trimmedName, category))
            return (int) i;

    return -1;
}

bool PatternLibrary::userFileChangedSinceReload() const
{
    return computeFileFingerprint (userPatternsFile()) != userFileFingerprint;
}

int PatternLibrary::saveUserPattern (const PatternData& pattern)
{
    const auto name = pattern.name.trim();
    const auto category = pattern.section.trim();
    if (patternNameRule (name) != NameRule::kept || category.isEmpty())
        return -1;

    auto stored = pattern;
    stored.name = name;
    stored.section = category;

    const auto saved = changeUserFile ([&] (UserPatternFile& content)
    {
        auto& entries = content.entries;
        const auto same = std::find_if (entries.begin(), entries.end(), [&] (const UserPatternFile::Entry& entry)
        {
            return entry.pattern && matchesPatternIdentity (*entry.pattern, name, category);
        });

        if (same != entries.end())
            same->pattern = stored;
        else
            entries.push_back ({ stored, {} });

        return true;
    });

    if (! saved)
        return -1;

    reload();
    return findPattern (name, category, true);
}

int PatternLibrary::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                       const juce::String& newName, const juce::String& newCategory)
{
    const auto fromName = oldName.trim(), fromCategory = oldCategory.trim();
    const auto toName = newName.trim(), toCategory = newCategory.trim();
    if (fromName.isEmpty() || fromCategory.isEmpty() || patternNameRule (toName) != NameRule::kept || toCategory.isEmpty())
        return -1;

    const auto renamed = changeUserFile ([&] (UserPatternFile& content)
    {
        const auto found = std::find_if (content.entries.begin(), content.entries.end(), [&] (const UserPatternFile::Entry& entry)
        {
            return entry.pattern && matchesPatternIdentity (*entry.pattern, fromName, fromCategory);
        });

        if (found == content.entries.end())
            return false;

        const auto foundPosition = (size_t) std::distance (content.entries.begin(), found);
        std::vector<UserPatternFile::Entry> kept;

        for (size_t i = 0; i < content.entries.size(); ++i)
        {
            auto entry = content.entries[i];

            if (i == foundPosition)
            {
                entry.pattern->name = toName;
                entry.pattern->section = toCategory;
            }
            else if (entry.pattern && matchesPatternIdentity (*entry.pattern, toName, toCategory))
            {
                continue;
            }

            kept.push_back (std::move (entry));
        }

        content.entries = std::move (kept);
        return true;
    });

    if (! renamed)
        return -1;

    reload();
    return findPattern (toName, toCategory, true);
}

bool PatternLibrary::deleteUserPattern (const juce::String& name, const juce::String& category)
{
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

} // namespace Kadro
