#include "core/PatternEngine.h"

#include "core/ModelText.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
// Pattern library

int PatternEngine::findLibraryPatternIndex (const Kadro::PatternData& pattern) const
{
    if (isBlankInitPattern (pattern))
        return -2;

    const auto trimmedName = pattern.name.trim();
    const auto trimmedCategory = pattern.section.trim();

    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return -1;

    const auto& patterns = patternLibrary.getPatterns();
    for (size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i].name.trim() == trimmedName && patterns[i].section.trim() == trimmedCategory)
            return (int) i;

    return -1;
}

int PatternEngine::getLibrarySize() const noexcept
{
    return patternLibrary.size();
}

std::optional<Kadro::PatternData> PatternEngine::getLibraryPattern (int index) const
{
    if (const auto* source = patternLibrary.find (index))
        return withLibraryIdentity (*source, index);

    return std::nullopt;
}

bool PatternEngine::isUserPattern (int index) const
{
    return patternLibrary.isUserPattern (index);
}

void PatternEngine::reloadPatternLibrary()
{
    patternLibrary.reload();
}

void PatternEngine::loadLibraryPattern (int index)
{
    const auto* source = patternLibrary.find (index);
    if (source == nullptr)
        return;

    const auto pattern = withLibraryIdentity (*source, index);
    const ScopedLock sl (lock);
    outputsMayHaveChanged();
    installPattern (pattern, std::nullopt, index, true);
}

juce::StringArray PatternEngine::getPatternCategories() const
{
    return patternLibrary.getCategories();
}

int PatternEngine::saveUserPattern (const Kadro::PatternData& pattern)
{
    return patternLibrary.saveUserPattern (pattern);
}

int PatternEngine::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                      const juce::String& newName, const juce::String& newCategory)
{
    return patternLibrary.renameUserPattern (oldName, oldCategory, newName, newCategory);
}

bool PatternEngine::deleteUserPattern (const juce::String& patternName, const juce::String& patternCategory)
{
    return patternLibrary.deleteUserPattern (patternName, patternCategory);
}
