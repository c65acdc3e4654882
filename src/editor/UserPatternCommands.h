#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"
#include "editor/ChainCommands.h"

class KadroAudioProcessor;
struct PatternBrowserEntry;
class SongRowComponent;

/** The user-pattern commands: a slot's pattern saved under a name and category, a browser
    row's user pattern renamed or deleted, and the question before one replaces another of
    the same identity.

    The user file is shared by every instance, so each command finds its pattern again in
    the file as it is now (findShownPattern), and leaves one gone or changed since alone,
    with a status. It reaches the editor only through the chain commands' Session, which
    its owner keeps alive as long as this object.

    Thread: message only.
*/
class UserPatternCommands
{
public:
    using Session = ChainCommands::Session;
    using StatusKind = ChainCommands::StatusKind;

    /** browserPreselection: the library index the browser preselects after a delete. */
    UserPatternCommands (KadroAudioProcessor& processor, SongRowComponent& row, const Session& session,
                         std::function<int()> browserPreselection);

    /** The library index of the pattern a browser row shows, in the library read from the
        user file now; -1 when it is gone or changed (the status says which). The open
        browser follows the read. */
    int findShownPattern (const PatternBrowserEntry& row);

    void showSavePatternDialog (int slot);
    /** Saves the slot's pattern under the name and category. Another user pattern of that
        identity in the file as it is now is replaced only after a question naming it. */
    void saveUserPattern (int slot, const juce::String& name, const juce::String& category);
    /** Rename and delete from a browser row act on the one entry the row shows (its name
        exactly and its content); one gone or changed in the user file, when asked or when
        answered, is left alone (status). A rename onto another user pattern's identity
        replaces it only after a question naming it (replacing: the pattern agreed to). */
    void showRenameUserPatternDialog (const PatternBrowserEntry& row, int target, const juce::String& title);
    void renameUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title,
                            const juce::String& newName, const juce::String& newCategory,
                            const std::optional<Kadro::PatternData>& replacing = std::nullopt);
    void confirmDeleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title);
    void deleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title);

private:
    /** Writes the user pattern, over the existing one only when it is replacing; asks
        first when the file holds another of its identity. */
    void storeUserPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& replacing);
    /** "Replace existing user pattern ...?" naming existing; yes calls replace with it. With
        nothing to name or nobody to ask, the failure status instead. */
    void askToReplaceUserPattern (const std::optional<Kadro::PatternData>& existing, const juce::String& failure,
                                  std::function<void (const Kadro::PatternData&)> replace);
    /** The library was read again: the open browser shows what it holds now. */
    void libraryReloaded();
    void status (const juce::String& text, StatusKind kind);

    KadroAudioProcessor& processor;
    SongRowComponent& songRow;
    const Session& session;
    std::function<int()> browserPreselection;

    JUCE_DECLARE_NON_COPYABLE (UserPatternCommands)
};
