#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"

/** The user's own patterns: user_patterns.json in the product's per-user folder, a JSON
    array of pattern objects on one line, shared by every instance on the machine.

    Nothing the user stored is lost by a save of ours:
    - an entry that fails the checks on reading (not an object, a name a project cannot
      hold, chances that do not pass) is not listed, but it is written back as it was, in
      its place;
    - a file that exists but cannot be read as an array (bad JSON, too large, not a plain
      file) is copied beside itself under a dated name before the first write over it,
      and the write is refused when that copy cannot be made.

    Every change holds the named lock userPatternsLockName() from reading the file to
    replacing it, so two instances (in any processes) saving at once both keep their
    pattern. Readers take no lock: the file is replaced whole.

    Thread: message thread (file access). Copying allocates.
*/
class UserPatternFile
{
public:
    struct Entry
    {
        std::optional<Kadro::PatternData> pattern;   // a usable pattern; its blank category became "User"
        juce::var keptAsWritten;                     // the element as read, written back when there is no pattern
    };

    /** Reads the file. Missing, unreadable or not an array gives no entries. */
    static UserPatternFile read (const juce::File& file);

    /** The usable patterns, in file order. */
    std::vector<Kadro::PatternData> patterns() const;

    /** Replaces the file with the entries: usable patterns written with routing, kept
        entries as they were. Creates the folder when missing. When the file read was
        unreadable, its bytes are first kept in a dated sibling; when that fails nothing is
        written. The message names the file. */
    juce::Result write (const juce::File& file) const;

    std::vector<Entry> entries;
    bool wasUnreadable = false;   // the file existed but was not a readable JSON array
};

/** The per-user pattern file: "OSTREL/Kadro/user_patterns.json" under the user's
    application-data folder. */
juce::File userPatternsFile();

/** The name of the inter-process lock held around every read-modify-write of the user file. */
juce::String userPatternsLockName();

/** The usable patterns of the user file; empty when it is missing, unreadable or not an array. */
std::vector<Kadro::PatternData> readUserPatterns();

/** Replaces the user file with the list (an unreadable file is kept aside first), under
    the user file's lock. */
bool writeUserPatterns (const std::vector<Kadro::PatternData>& patterns);
