#include "data/PatternLibrary.h"

#include <algorithm>

#include <KadroBinaryData.h>

#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "data/UserPatternFile.h"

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

namespace Kadro
{

void PatternLibrary::reload()
{
    patterns = loadBuiltinPatterns();
    userIndexes.clear();

    for (auto& pattern : readUserPatterns())
    {
        userIndexes.insert ((int) patterns.size());
        patterns.push_back (std::move (pattern));
    }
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

int PatternLibrary::firstUserIndexOf (const juce::String& name, const juce::String& category) const
{
    for (const int index : userIndexes)
        if (matchesPatternIdentity (patterns[(size_t) index], name, category))
            return index;

    return -1;
}

int PatternLibrary::saveUserPattern (const PatternData& pattern)
{
    const auto name = pattern.name.trim();
    const auto category = pattern.section.trim();
    if (name.isEmpty() || category.isEmpty())
        return -1;

    auto stored = pattern;
    stored.name = name;
    stored.section = category;

    const auto file = userPatternsFile();
    auto content = UserPatternFile::read (file);

    auto& entries = content.entries;
    const auto same = std::find_if (entries.begin(), entries.end(), [&] (const UserPatternFile::Entry& entry)
    {
        return entry.pattern && matchesPatternIdentity (*entry.pattern, name, category);
    });

    if (same != entries.end())
        same->pattern = stored;
    else
        entries.push_back ({ stored, {} });

    if (content.write (file).failed())
        return -1;

    reload();
    return firstUserIndexOf (name, category);
}

int PatternLibrary::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                       const juce::String& newName, const juce::String& newCategory)
{
    const auto fromName = oldName.trim(), fromCategory = oldCategory.trim();
    const auto toName = newName.trim(), toCategory = newCategory.trim();
    if (fromName.isEmpty() || fromCategory.isEmpty() || toName.isEmpty() || toCategory.isEmpty())
        return -1;

    const auto file = userPatternsFile();
    auto content = UserPatternFile::read (file);

    const auto found = std::find_if (content.entries.begin(), content.entries.end(), [&] (const UserPatternFile::Entry& entry)
    {
        return entry.pattern && matchesPatternIdentity (*entry.pattern, fromName, fromCategory);
    });

    if (found == content.entries.end())
        return -1;

    const auto foundPosition = (size_t) std::distance (content.entries.begin(), found);
    std::vector<UserPatternFile::Entry> renamed;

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

        renamed.push_back (std::move (entry));
    }

    content.entries = std::move (renamed);

    if (content.write (file).failed())
        return -1;

    reload();
    return firstUserIndexOf (toName, toCategory);
}

bool PatternLibrary::deleteUserPattern (const juce::String& name, const juce::String& category)
{
    const auto trimmedName = name.trim(), trimmedCategory = category.trim();
    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return false;

    const auto file = userPatternsFile();
    auto content = UserPatternFile::read (file);

    const auto before = content.entries.size();
    std::erase_if (content.entries, [&] (const UserPatternFile::Entry& entry)
    {
        return entry.pattern && matchesPatternIdentity (*entry.pattern, trimmedName, trimmedCategory);
    });

    if (content.entries.size() == before)
        return false;

    if (content.write (file).failed())
        return false;

    reload();
    return true;
}

} // namespace Kadro
