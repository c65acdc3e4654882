#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"

namespace Kadro
{

/** The ready patterns the preset browser, the menus and the host state refer to by index:
    the built-in patterns compiled into the plug-in, then the user's own patterns from the
    per-user file (always the tail of the list).

    Built-in patterns are never written: save, rename and delete touch only the user file,
    so a user pattern may share an identity with a built-in one; the operations then
    return the user one. Each change reads the user file afresh and replaces it under the
    file's inter-process lock, and reloads the list afterwards, so other instances'
    changes are kept and show up too.

    Thread: message thread only. Each pattern engine owns one; the audio thread never
    touches it, so the engine reads and rebuilds it without its lock. Copying allocates.
*/
class PatternLibrary
{
public:
    /** Rebuilds the list: the built-in patterns, then the user file's usable patterns. */
    void reload();

    int size() const noexcept                                 { return (int) patterns.size(); }
    const std::vector<PatternData>& getPatterns() const noexcept { return patterns; }
    /** The indexes of user patterns, ascending. */
    const std::set<int>& getUserIndexes() const noexcept      { return userIndexes; }
    bool isUserPattern (int index) const                      { return userIndexes.count (index) > 0; }

    /** The pattern at the index; nullptr when the index is outside the list. */
    const PatternData* find (int index) const noexcept;
    /** The first index of a user (or built-in) pattern of that identity, or -1. An index
        names a pattern only until the next reload; the identity names it for good. */
    int findPattern (const juce::String& name, const juce::String& category, bool user) const;

    /** Moves whenever a reload finds the list changed: lists built from the library are
        current while it stays. */
    juce::uint64 getRevision() const noexcept                 { return revision; }
    /** Whether the user file looks changed (name, size, times, identity) since the last
        reload read it: another instance saved, renamed or deleted. Reads no content. */
    bool userFileChangedSinceReload() const;

    /** Every distinct category once, in ascending byte order of its UTF-8 text (case-sensitive). */
    juce::StringArray getCategories() const;

    /** The answer of saveUserPattern and renameUserPattern when another user entry holds
        the identity to be written and its replacement was not confirmed: nothing is written. */
    static constexpr int identityTaken = -2;

    /** The user pattern that writing the identity (name, category) would replace, in the
        list as last reloaded, other than the one renamed (its library index, or -1 for a
        save): the first of exactly that name, else the first of that identity. Nothing when
        there is none, or when the renamed one has that identity already and no other has
        exactly the name (a change of case only replaces nothing). */
    std::optional<PatternData> findReplacedUserPattern (const juce::String& name, const juce::String& category,
                                                        int renamedIndex = -1) const;

    /** Stores a copy with trimmed name and category in the user file, in place of the user
        entry findReplacedUserPattern names or appended. That entry is replaced only when it
        equals confirmedReplacement (the pattern the user agreed to replace), else nothing is
        written and the answer is identityTaken: the file is read under its lock, so a
        pattern another instance saved meanwhile is never replaced unasked. The library
        index of the stored pattern, or -1 for a name a project cannot hold
        (patternNameRule), a blank category (nothing written in either case) or a failed write. */
    int saveUserPattern (const PatternData& pattern, const std::optional<PatternData>& confirmedReplacement = std::nullopt);

    /** Renames the first user entry of the old identity. Another entry of the new identity
        (as findReplacedUserPattern finds it) is dropped only when it equals
        confirmedReplacement, else nothing is written and the answer is identityTaken. The
        index of the renamed pattern, or -1 when any text is blank, the new name is one a
        project cannot hold, there is no such entry, or the write failed. */
    int renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                           const juce::String& newName, const juce::String& newCategory,
                           const std::optional<PatternData>& confirmedReplacement = std::nullopt);
    /** The same for the first user entry equal to shown (the name as stored, exactly, and
        the content): of two entries whose names differ only in case, the one a list shows. */
    int renameUserPatternEntry (const PatternData& shown, const juce::String& newName, const juce::String& newCategory,
                                const std::optional<PatternData>& confirmedReplacement = std::nullopt);

    /** Removes every user entry of that identity. False when a text is blank, nothing
        matched (nothing is written) or the write failed. */
    bool deleteUserPattern (const juce::String& name, const juce::String& category);
    /** Removes the first user entry equal to shown, and no other. False when there is none
        (nothing is written) or the write failed. */
    bool deleteUserPatternEntry (const PatternData& shown);

private:
    int renameFirstUserEntry (const std::function<bool (const PatternData&)>& isRenamed, const juce::String& newName,
                              const juce::String& newCategory, const std::optional<PatternData>& confirmedReplacement);

    std::vector<PatternData> patterns;
    std::set<int> userIndexes;
    juce::uint64 revision = 0;
    juce::String userFileFingerprint;   // the user file as the last reload found it
};

} // namespace Kadro

/** The built-in library read from the compiled-in "patterns.json", in stored order; empty
    when the text is not a JSON array. Parsed once per process, then copied. */
std::vector<Kadro::PatternData> loadBuiltinPatterns();

/** Reads a built-in library text: every element through parsePatternJson, in order. */
std::vector<Kadro::PatternData> parseBuiltinPatterns (const juce::String& jsonText);

/** Same pattern in a library: the pattern's trimmed name equals name ignoring case (callers
    pass name already trimmed), and its trimmed category equals category trimmed, ignoring case. */
bool matchesPatternIdentity (const Kadro::PatternData& pattern, const juce::String& name, const juce::String& category);
