#include "editor/UserPatternCommands.h"

#include "core/KadroAudioProcessor.h"
#include "data/PatternLibrary.h"
#include "editor/PatternBrowserLists.h"
#include "editor/SongRowComponent.h"

namespace
{
    template <typename Function, typename... Args>
    void call (const Function& f, Args&&... args)
    {
        if (f)
            f (std::forward<Args> (args)...);
    }
}

UserPatternCommands::UserPatternCommands (KadroAudioProcessor& p, SongRowComponent& row, const Session& s,
                                          std::function<int()> preselection)
    : processor (p), songRow (row), session (s), browserPreselection (std::move (preselection))
{
}

void UserPatternCommands::status (const juce::String& text, StatusKind kind)
{
    call (session.showStatus, text, kind);
}

void UserPatternCommands::libraryReloaded()
{
    processor.patternEngine.reloadPatternLibrary();
    call (session.refreshBrowser);
}

int UserPatternCommands::findShownPattern (const PatternBrowserEntry& row)
{
    if (row.libraryIndex == ChainCommands::initEntry)
        return ChainCommands::initEntry;

    // another instance may have changed the shared file since the row was listed
    libraryReloaded();

    const auto found = PatternBrowserLists::findEntryPattern (processor.patternEngine, row);
    if (found.exact >= 0)
        return found.exact;

    status ((found.identity >= 0 ? "Status: User pattern changed elsewhere - " : "Status: User pattern no longer exists - ") + row.name.trim(),
            StatusKind::failure);
    return -1;
}

//==============================================================================
// Saving

void UserPatternCommands::showSavePatternDialog (int slot)
{
    const auto& chain = songRow.getChain();
    if (slot < 0 || slot >= (int) chain.size() || ! session.askForNameAndCategory)
        return;

    auto name = chain[(size_t) slot].name.trim();
    if (name.isEmpty())
        name = "User Pattern";

    const auto generation = songRow.getChainGeneration();

    session.askForNameAndCategory ("Save Pattern", "Save", name, "User",
                                   PatternBrowserLists::userPatternCategoryChoices (processor.patternEngine, "User"),
                                   [this, slot, generation] (const juce::String& newName, const juce::String& category)
                                   {
                                       // the slot the dialog was opened for, not whatever stands there now
                                       if (songRow.getChainGeneration() == generation)
                                           saveUserPattern (slot, newName, category);
                                   },
                                   patternNameRule);
}

void UserPatternCommands::saveUserPattern (int slot, const juce::String& name, const juce::String& category)
{
    const auto n = name.trim(), c = category.trim();

    if (n.isEmpty())
    {
        status ("Status: User pattern name required", StatusKind::limit);
        return;
    }

    if (c.isEmpty())
    {
        status ("Status: User pattern category required", StatusKind::limit);
        return;
    }

    call (session.commitGridIfEdited);

    Kadro::PatternData pattern;
    if (! processor.patternEngine.getActiveSectionPattern (slot, pattern))
        return;

    pattern.name = n;
    pattern.section = c;
    storeUserPattern (pattern, std::nullopt);
}

void UserPatternCommands::storeUserPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& replacing)
{
    auto& engine = processor.patternEngine;
    const int index = engine.saveUserPattern (pattern, replacing);

    if (index == Kadro::PatternLibrary::identityTaken)
    {
        // the file as the library found it, with the pattern that holds the name
        libraryReloaded();
        askToReplaceUserPattern (engine.findReplacedUserPattern (pattern.name, pattern.section), "Status: Could not save user pattern",
                                 [this, pattern] (const Kadro::PatternData& existing) { storeUserPattern (pattern, existing); });
        return;
    }

    if (index < 0)
        status ("Status: Could not save user pattern", StatusKind::failure);
    else
        status ("Status: User pattern saved - " + pattern.name, StatusKind::success);
}

void UserPatternCommands::askToReplaceUserPattern (const std::optional<Kadro::PatternData>& existing, const juce::String& failure,
                                                   std::function<void (const Kadro::PatternData&)> replace)
{
    // with nobody to ask, nothing is replaced
    if (! existing.has_value() || ! session.askToConfirm)
    {
        status (failure, StatusKind::failure);
        return;
    }

    // The answer writes only over the pattern asked about: one another window changed
    // meanwhile is asked about again.
    session.askToConfirm ("Replace User Pattern", "Replace existing user pattern \"" + existing->name.trim() + "\"?", "Replace",
                          [replace = std::move (replace), existing = *existing] { replace (existing); });
}

//==============================================================================
// Renaming and deleting a browser row's pattern

void UserPatternCommands::showRenameUserPatternDialog (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    if (! session.askForNameAndCategory || ! row.isUser)
        return;

    auto& engine = processor.patternEngine;
    const auto pattern = engine.getLibraryPattern (findShownPattern (row));
    if (! pattern.has_value())
        return;

    const auto oldName = pattern->name.trim(), oldCategory = pattern->section.trim();
    if (oldName.isEmpty() || oldCategory.isEmpty())
        return;

    session.askForNameAndCategory ("Rename User Pattern", "Rename", oldName, oldCategory,
                                   PatternBrowserLists::userPatternCategoryChoices (engine, oldCategory),
                                   [this, row, target, title] (const juce::String& name, const juce::String& category)
                                   {
                                       renameUserPattern (row, target, title, name, category);
                                   },
                                   patternNameRule);
}

void UserPatternCommands::renameUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title,
                                             const juce::String& newName, const juce::String& newCategory,
                                             const std::optional<Kadro::PatternData>& replacing)
{
    // the file may have changed while the dialog or the question was open
    auto& engine = processor.patternEngine;
    const auto shown = engine.getLibraryPattern (findShownPattern (row));
    if (! shown.has_value())
        return;

    const int index = engine.renameUserPatternEntry (*shown, newName, newCategory, replacing);

    if (index == Kadro::PatternLibrary::identityTaken)
    {
        libraryReloaded();
        askToReplaceUserPattern (engine.findReplacedUserPattern (newName, newCategory, PatternBrowserLists::findEntryPattern (engine, row).exact),
                                 "Status: Could not rename user pattern",
                                 [this, row, target, title, newName, newCategory] (const Kadro::PatternData& existing)
                                 {
                                     renameUserPattern (row, target, title, newName, newCategory, existing);
                                 });
        return;
    }

    if (index < 0)
    {
        // most often another instance changed the shared file: show what it holds now
        libraryReloaded();
        status ("Status: Could not rename user pattern", StatusKind::failure);
        return;
    }

    // The library answers with the first pattern of the new identity: after a change of case
    // beside a case twin, that is the twin. The browser opens on the renamed entry itself.
    auto pattern = *shown;
    pattern.name = newName.trim();
    pattern.section = newCategory.trim();
    PatternBrowserEntry renamed;
    renamed.name = pattern.name;
    renamed.patternCategory = pattern.section;
    renamed.isUser = true;
    renamed.content = PatternBrowserLists::contentOf (pattern);
    const int renamedIndex = PatternBrowserLists::findEntryPattern (engine, renamed).exact;

    // the recent list followed the library reload (the renamed pattern under its new name)
    call (session.openPatternBrowser, target, renamedIndex >= 0 ? renamedIndex : index, title);
    call (session.showBrowserCategory, newCategory.trim());
    status ("Status: User pattern renamed - " + newName.trim(), StatusKind::success);
}

void UserPatternCommands::confirmDeleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    if (! row.isUser)
        return;

    const auto pattern = processor.patternEngine.getLibraryPattern (findShownPattern (row));
    if (! pattern.has_value())
        return;

    const auto name = pattern->name.trim();
    if (name.isEmpty() || pattern->section.trim().isEmpty())
        return;

    const auto remove = [this, row, target, title] { deleteUserPattern (row, target, title); };

    if (session.askToConfirm)
        session.askToConfirm ("Delete User Pattern", "Delete \"" + name + "\" from saved patterns?", "Delete", remove);
    else
        remove();
}

void UserPatternCommands::deleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    // the file may have changed while the question was open
    auto& engine = processor.patternEngine;
    const auto shown = engine.getLibraryPattern (findShownPattern (row));
    if (! shown.has_value())
        return;

    const auto name = shown->name.trim(), category = shown->section.trim();

    if (! engine.deleteUserPatternEntry (*shown))
    {
        libraryReloaded();
        status ("Status: Could not delete user pattern", StatusKind::failure);
        return;
    }

    call (session.openPatternBrowser, target, browserPreselection ? browserPreselection() : -1, title);
    call (session.showBrowserCategory, category);
    status ("Status: User pattern deleted - " + name, StatusKind::success);
}
