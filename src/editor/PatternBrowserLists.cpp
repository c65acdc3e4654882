#include "editor/PatternBrowserLists.h"

#include <set>

#include "core/PatternEngine.h"
#include "data/PatternLibrary.h"

namespace PatternBrowserLists
{

PatternBrowserEntry makeEntry (const PatternEngine& engine, int libraryIndex, const juce::String& category)
{
    PatternBrowserEntry entry;
    const auto pattern = engine.getLibraryPattern (libraryIndex);
    if (! pattern.has_value())
        return entry;

    entry.libraryIndex = libraryIndex;
    entry.name = pattern->name;
    entry.category = category;
    entry.patternCategory = pattern->section;
    entry.content = contentOf (*pattern);
    entry.isUser = engine.isUserPattern (libraryIndex);

    const auto grid = patternVelocityGrid (*pattern);
    for (size_t row = 0; row < entry.stepVelocities.size(); ++row)
        for (size_t step = 0; step < entry.stepVelocities[row].size() && step < grid.velocity[row].size(); ++step)
            entry.stepVelocities[row][step] = grid.velocity[row][step];
    entry.stepCount = grid.stepCount;
    return entry;
}

juce::String contentOf (const Kadro::PatternData& pattern)
{
    return juce::JSON::toString (pattern.toJson (true), true);
}

PatternBrowserEntry makeInitEntry()
{
    PatternBrowserEntry entry;
    entry.libraryIndex = -2;
    entry.name = "Init / Empty";
    entry.category = "Basic Patterns";
    return entry;
}

Whereabouts findEntryPattern (const PatternEngine& engine, const PatternBrowserEntry& entry)
{
    if (entry.libraryIndex == -2)
        return { -2, -2 };

    Whereabouts found;
    const auto name = entry.name.trim();

    for (int i = 0; i < engine.getLibrarySize() && found.exact < 0; ++i)
    {
        if (engine.isUserPattern (i) != entry.isUser)
            continue;

        if (const auto pattern = engine.getLibraryPattern (i); matchesPatternIdentity (*pattern, name, entry.patternCategory))
        {
            if (found.identity < 0)
                found.identity = i;
            if (contentOf (*pattern) == entry.content)
                found.exact = i;
        }
    }

    return found;
}

std::vector<PatternBrowserCategory> buildCategories (const PatternEngine& engine)
{
    // juce::String orders by code point: the byte order of the UTF-8 text
    std::set<juce::String> names { "Basic Patterns" };
    for (const auto& category : engine.getPatternCategories())
        names.insert (category);

    const int size = engine.getLibrarySize();
    std::vector<Kadro::PatternData> patterns;
    patterns.reserve ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        patterns.push_back (engine.getLibraryPattern (i).value_or (Kadro::PatternData {}));
        for (const auto& tag : patterns.back().tags)
            names.insert (tag);
    }
    names.erase ("User");

    std::vector<PatternBrowserCategory> categories;

    for (const auto& name : names)
    {
        PatternBrowserCategory category { name, {} };
        if (name == "Basic Patterns")
            category.entries.push_back (makeInitEntry());

        for (int i = 0; i < size; ++i)
        {
            const auto& pattern = patterns[(size_t) i];
            bool listed = pattern.section.trim().equalsIgnoreCase (name);
            for (const auto& tag : pattern.tags)
                listed = listed || tag.trim().equalsIgnoreCase (name);

            if (listed)
                category.entries.push_back (makeEntry (engine, i, name));
        }

        if (! category.entries.empty())
            categories.push_back (std::move (category));
    }

    PatternBrowserCategory user { "User", {} };
    for (int i = 0; i < size; ++i)
        if (engine.isUserPattern (i))
            user.entries.push_back (makeEntry (engine, i, "User"));

    if (! user.entries.empty())
        categories.push_back (std::move (user));

    return categories;
}

std::vector<PatternBrowserEntry> buildRecentEntries (const PatternEngine& engine, const std::deque<int>& recent)
{
    std::vector<PatternBrowserEntry> entries;
    std::set<int> seen;

    for (const int index : recent)
    {
        if (index < 0 || index >= engine.getLibrarySize() || ! seen.insert (index).second)
            continue;

        entries.push_back (makeEntry (engine, index, engine.getLibraryPattern (index)->section));
    }

    return entries;
}

juce::StringArray userPatternCategoryChoices (const PatternEngine& engine, const juce::String& preferred)
{
    juce::StringArray choices;
    const auto add = [&choices] (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isNotEmpty() && ! choices.contains (trimmed, true))
            choices.add (trimmed);
    };

    add (preferred);
    add ("User");
    for (const auto& category : engine.getPatternCategories())
        add (category);

    return choices;
}

juce::PopupMenu buildRecentPresetsMenu (const PatternEngine& engine, const std::deque<int>& recent, int selectedPatternIndex)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Recent Presets");

    for (size_t k = 0; k < recent.size(); ++k)
    {
        const auto pattern = engine.getLibraryPattern (recent[k]);
        if (! pattern.has_value())
            continue;

        const auto text = pattern->section.isNotEmpty() ? pattern->section + " - " + pattern->name : pattern->name;
        menu.addItem ((int) k + 1, text, true, recent[k] == selectedPatternIndex);
    }

    return menu;
}

} // namespace PatternBrowserLists
