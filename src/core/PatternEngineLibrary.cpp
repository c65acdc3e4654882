/*
 * Reads and edits the pattern library and tells one listener where each pattern moved. Edits and
 * reloads run through one wrapper, which lists the pattern identities before and after the change,
 * matches them and passes on a table from old to new index. Lookups go straight to the library.
 * Loading a pattern changes the engine's playing state, so that step takes the engine lock.
 */
#include "core/PatternEngine.h"

#include "core/model/ModelText.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

namespace
{
    /** A library pattern's identity as one text: trimmed name and category ignoring case,
        and whether it is a user pattern (a user pattern may share a built-in's name). */
    juce::String identityKey (const juce::String& name, const juce::String& category, bool isUser)
    {
        return name.trim().toLowerCase() + "\n" + category.trim().toLowerCase() + (isUser ? "\nuser" : "\nbuilt-in");
    }
}

// Runs change and hands back its result; a listener is called even when that result reports
// failure. The table has one entry per old pattern: deleting B from A, B, C gives 0, -1, 1. The
// definition must stand above its callers because the return type is deduced from the body.
template <typename Change>
auto PatternEngine::changeLibrary (Change&& change, const juce::String& renamedFrom, const juce::String& renamedTo)
{
    // Without a listener there is nothing to carry over (and the constructor's first load
    // has no earlier library).
    if (! onPatternLibraryReloaded)
        return change();

    const auto keysOf = [this]
    {
        std::vector<juce::String> keys;
        keys.reserve ((size_t) patternLibrary.size());
        for (int i = 0; i < patternLibrary.size(); ++i)
        {
            const auto& pattern = *patternLibrary.find (i);
            keys.push_back (identityKey (pattern.name, pattern.section, patternLibrary.isUserPattern (i)));
        }
        return keys;
    };

    const auto before = keysOf();
    auto result = change();
    const auto after = keysOf();

    // the first index of every identity now
    std::map<juce::String, int> firstIndexOf;
    // Walking backwards lets the lowest index overwrite the others when patterns share an
    // identity.
    for (int i = (int) after.size() - 1; i >= 0; --i)
        firstIndexOf[after[(size_t) i]] = i;

    std::vector<int> newIndexOf (before.size(), -1);
    for (size_t i = 0; i < before.size(); ++i)
    {
        // a renamed pattern follows its new name once the old one is gone
        const bool renamed = renamedFrom.isNotEmpty() && before[i] == renamedFrom && firstIndexOf.count (renamedFrom) == 0;
        // After a failed rename the old key is still present, so the pattern keeps following it.
        const auto& key = renamed ? renamedTo : before[i];
        if (const auto found = firstIndexOf.find (key); found != firstIndexOf.end())
            newIndexOf[i] = found->second;
    }

    onPatternLibraryReloaded (newIndexOf);
    return result;
}

//==============================================================================
// Pattern library

int PatternEngine::findLibraryPatternIndex (const Kadro::PatternData& pattern) const
{
    // A match gives an index from 0 up, the blank init pattern gives -2, and an empty name or
    // category or no match gives -1.
    if (isBlankInitPattern (pattern))
        return -2;

    const auto trimmedName = pattern.name.trim();
    const auto trimmedCategory = pattern.section.trim();

    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return -1;

    const auto& patterns = patternLibrary.getPatterns();
    // Case counts here, unlike in identityKey: "Break " finds "Break", but "break" does not. The
    // first match wins.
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
    // The lambda returns true because changeLibrary keeps the result in a variable, which a void
    // call could not fill.
    changeLibrary ([this] { patternLibrary.reload(); return true; });
}

// When the user file is unchanged, neither the reload nor the listener call happens.
bool PatternEngine::reloadPatternLibraryIfFileChanged()
{
    if (! patternLibrary.userFileChangedSinceReload())
        return false;

    reloadPatternLibrary();
    return true;
}

juce::uint64 PatternEngine::getLibraryRevision() const noexcept
{
    return patternLibrary.getRevision();
}

void PatternEngine::setOnPatternLibraryReloaded (std::function<void (const std::vector<int>&)> callback)
{
    onPatternLibraryReloaded = std::move (callback);
}

// An unknown index leaves the current pattern alone. The pattern is prepared before the lock is
// taken, which keeps the locked part short, and it is installed without a reference pattern.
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

int PatternEngine::saveUserPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& confirmedReplacement)
{
    return changeLibrary ([&] { return patternLibrary.saveUserPattern (pattern, confirmedReplacement); });
}

// Passing both keys lets changeLibrary follow the entry to its new name; without them its old
// index would map to -1 once the old name is gone. Both are user keys, so a built-in pattern of
// the same name is not mistaken for it.
int PatternEngine::renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                                      const juce::String& newName, const juce::String& newCategory,
                                      const std::optional<Kadro::PatternData>& confirmedReplacement)
{
    return changeLibrary ([&] { return patternLibrary.renameUserPattern (oldName, oldCategory, newName, newCategory, confirmedReplacement); },
                          identityKey (oldName, oldCategory, true), identityKey (newName, newCategory, true));
}

int PatternEngine::renameUserPatternEntry (const Kadro::PatternData& shown, const juce::String& newName, const juce::String& newCategory,
                                           const std::optional<Kadro::PatternData>& confirmedReplacement)
{
    return changeLibrary ([&] { return patternLibrary.renameUserPatternEntry (shown, newName, newCategory, confirmedReplacement); },
                          identityKey (shown.name, shown.section, true), identityKey (newName, newCategory, true));
}

// The deleted pattern's index maps to -1, unless another user pattern with the same identity
// remains to take its place.
bool PatternEngine::deleteUserPattern (const juce::String& patternName, const juce::String& patternCategory)
{
    return changeLibrary ([&] { return patternLibrary.deleteUserPattern (patternName, patternCategory); });
}

bool PatternEngine::deleteUserPatternEntry (const Kadro::PatternData& shown)
{
    return changeLibrary ([&] { return patternLibrary.deleteUserPatternEntry (shown); });
}

std::optional<Kadro::PatternData> PatternEngine::findReplacedUserPattern (const juce::String& patternName, const juce::String& patternCategory,
                                                                          int renamedIndex) const
{
    return patternLibrary.findReplacedUserPattern (patternName, patternCategory, renamedIndex);
}
