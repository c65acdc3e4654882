/*
 * Carries out the editor's commands on the active section's chain: selecting, replacing,
 * appending, clearing, sending to another section and marking what changed. A change typically
 * commits pending grid edits, opens a project edit, alters a copy of the chain or project, records
 * the placed pattern as its slot's reference, hands the copy to the engine, then selects the slot
 * and refreshes views and marks. References are keyed by section and slot and are dropped while
 * the project is not dirty, so a command that moves patterns has to re-key or clear them.
 */
#include "editor/ChainCommands.h"

#include <algorithm>

#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PatternComparisons.h"
#include "editor/PatternBrowserLists.h"
#include "editor/ProjectEditSession.h"
#include "editor/SongRowComponent.h"
#include "editor/UserPatternCommands.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
    /** The flag set for a scope and put back as it was on every way out. */
    class ScopedFlag
    {
    public:
        // A null flag reads as previously false and is left alone, so a session without the flag
        // needs no special case.
        ScopedFlag (bool* flagToSet, bool value) : flag (flagToSet), previous (flag != nullptr && *flag)
        {
            if (flag != nullptr)
                *flag = value;
        }
        // Puts back the earlier value, not false, so an inner scope that ends does not clear the
        // flag for an outer one.
        ~ScopedFlag()                        { if (flag != nullptr) *flag = previous; }
        bool previousValue() const noexcept  { return previous; }

    private:
        bool* flag;
        bool previous;
    };

    // Runs a session callback if one is set and silently skips an unset one, so callers need no
    // test of their own.
    template <typename Function, typename... Args>
    void call (const Function& f, Args&&... args)
    {
        if (f)
            f (std::forward<Args> (args)...);
    }
}

// userPatterns is built from the member session, because the parameter s has been moved from by
// then. The members are initialised in the order the class declares them, so session has to stay
// declared before userPatterns.
ChainCommands::ChainCommands (KadroAudioProcessor& p, SongRowComponent& row, ProjectEditSession& e, Session s)
    : processor (p), songRow (row), edits (e), session (std::move (s)),
      userPatterns (std::make_unique<UserPatternCommands> (p, row, session, [this] { return activeLibraryPatternIndex(); }))
{
    // The default opens the menu without blocking: the choice arrives after the caller has
    // returned, so a callback passed here has to hold its own copies of what it needs.
    showMenu = [] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (options, std::move (chosen));
    };
}

// Defined here, where UserPatternCommands is a complete type, which the unique_ptr needs to
// destroy it.
ChainCommands::~ChainCommands() = default;

//==============================================================================
void ChainCommands::forgetReferencesOutsideAnEdit() const
{
    // Without this, a reference left from an earlier edit could attach itself to whatever pattern
    // sits in that slot during a later one.
    if (! processor.projectDirty)
        references().clear();
}

const ChainCommands::SlotReferences& ChainCommands::getPendingSlotEdits() const
{
    forgetReferencesOutsideAnEdit();
    return references();
}

void ChainCommands::pushHistorySnapshot()
{
    // Nothing is pushed while a snapshot is being restored, so putting back an earlier state does
    // not add a history step of its own. A null pointer counts as not restoring.
    if (session.restoringSnapshot == nullptr || ! *session.restoringSnapshot)
        call (session.pushHistorySnapshot);
}

void ChainCommands::status (const juce::String& text, StatusKind kind)
{
    call (session.showStatus, text, kind);
}

void ChainCommands::refreshEditState()
{
    // The two steps below both read processor.projectDirty, so the session brings its edit state
    // up to date first.
    call (session.refreshProjectEditState);
    forgetReferencesOutsideAnEdit();
    updateModifiedMarkers();
}

void ChainCommands::setActiveSectionName()
{
    auto& engine = processor.patternEngine;
    processor.activeSectionName = engine.getSectionName (engine.getActiveSectionIndex()).trim();
}

// Takes speed and feel from the project's active section, with the speed index held to 0 to 4, so
// 7 becomes 4. Without an active section the new one keeps the defaults of its type. The project
// itself is not changed; the caller inserts the result.
SongMode::Section ChainCommands::makeSectionLike (const SongMode::SectionedProject& project, const juce::String& name,
                                                  const Kadro::PatternData& pattern) const
{
    SongMode::Section section;
    section.name = name;

    if (const auto* active = activeSectionOf (project))
    {
        section.speedIndex = juce::jlimit (0, 4, active->speedIndex);
        section.humanize = active->humanize;
        section.drift = active->drift;
        section.chaos = active->chaos;
    }

    section.sequence = { pattern };
    return section;
}

// The common tail of the commands that rebuild the whole project. It expects
// project.activeSectionIndex to name the section to show and slot to exist in it. It neither opens
// an edit nor records references, so callers do that beforehand, and it ends by pushing a history
// step.
void ChainCommands::showSlotOfNewActiveSection (const SongMode::SectionedProject& project, int slot, int libraryIndex)
{
    processor.patternEngine.setProject (project);
    // Set before ensureChainNotEmpty, which would otherwise test the old slot index against the
    // new chain and might fall back to slot 0.
    processor.selectedSongSlotIndex = slot;
    setActiveSectionName();
    processor.requestPatternReload();
    ensureChainNotEmpty();
    selectChainSlot (slot, true, true, false, false);
    // loading the slot forgets which library pattern it came from
    processor.selectedPatternIndex = libraryIndex;
    call (session.refreshSectionViews);
    refreshEditState();
    pushHistorySnapshot();
}

//==============================================================================
// Slots

bool ChainCommands::selectChainSlot (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)
{
    return edits.selectChainSlot (slot, updateSectionParameter, keepEdits, resetHistory, keepFill);
}

bool ChainCommands::selectChainSlotCommittingEdits (int slot, bool updateSectionParameter)
{
    return edits.selectChainSlotCommittingEdits (slot, updateSectionParameter);
}

// A click on another slot selects it; a click on the slot already selected opens the browser to
// replace its pattern. While the project is dirty, the selection goes through the variant that
// commits edits first.
void ChainCommands::slotClicked (int slot)
{
    if (slot != processor.selectedSongSlotIndex)
    {
        if (processor.projectDirty)
            selectChainSlotCommittingEdits (slot, true);
        else
            selectChainSlot (slot, true, false, true, false);
        return;
    }

    openBrowserToReplace (slot);
}

void ChainCommands::openBrowserToAppend()
{
    // Committed before the library index is looked up, because that lookup may compare the slot's
    // current pattern with the library.
    call (session.commitGridIfEdited);
    call (session.openPatternBrowser, appendTarget, activeLibraryPatternIndex(), juce::String());
}

void ChainCommands::openBrowserToReplace (int slot)
{
    if (slot < 0 || slot >= (int) songRow.getChain().size())
        return;

    // The slot is selected first, so the pattern about to be replaced is the one being edited
    // while the browser is open.
    selectChainSlotCommittingEdits (slot, true);
    songRow.clearHover();
    call (session.openPatternBrowser, slot, -1, juce::String());
}

void ChainCommands::openBrowserForWholeChain()
{
    call (session.commitGridIfEdited);
    call (session.openPatternBrowser, wholeChainTarget, activeLibraryPatternIndex(), juce::String ("Choose One Pattern"));
}

// Takes over a change the row has already made to its own chain. The references are re-keyed to
// match before the engine gets the chain, so the marks refreshed afterwards see both in the new
// order.
void ChainCommands::applySongRowChain()
{
    auto& engine = processor.patternEngine;
    // the row's own change is read before anything refreshes the row from the engine
    const auto chain = songRow.getChain();
    const int selected = songRow.getSelectedSlot();
    forgetReferencesOutsideAnEdit();

    // the references of the active section follow their patterns to their new slots
    const int section = engine.getActiveSectionIndex();
    const auto& sources = songRow.getLastChangeSources();
    // Built as a separate map: swapping slots 0 and 1 in place would overwrite one reference
    // before it was read.
    SlotReferences moved;

    for (const auto& [key, pattern] : references())
        if (key.first != section)
            moved.emplace (key, pattern);

    // sources[slot] is the slot a pattern had before the change; a negative value carries no
    // reference over. Moving the first of three patterns to the end gives 1, 2, 0, so the
    // reference of slot 0 is stored again under slot 2. References of removed slots find no new
    // key and are dropped.
    for (size_t slot = 0; slot < sources.size() && slot < chain.size(); ++slot)
        if (const auto found = references().find ({ section, sources[slot] }); sources[slot] >= 0 && found != references().end())
            moved.emplace (std::make_pair (section, (int) slot), found->second);

    references() = std::move (moved);

    // A section is not left without patterns: handleEmptiedChain rebuilds the project and does its
    // own refresh and history step, so the rest is skipped.
    if (chain.empty())
    {
        handleEmptiedChain();
        return;
    }

    engine.setActiveSectionChain (chain);
    setActiveSectionName();
    call (session.refreshSectionViews);
    refreshEditState();

    // The row's selected slot may lie past the end: with three patterns and slot 3 selected, slot
    // 2 is shown.
    selectChainSlot (juce::jlimit (0, (int) chain.size() - 1, selected), true, processor.projectDirty, false, false);
    processor.requestPatternReload();
    pushHistorySnapshot();
}

// The only section gets an init pattern and keeps its settings; with more sections, the emptied
// one is removed. The code relies on sanitizeProject leaving at least one section and a valid
// active index.
void ChainCommands::handleEmptiedChain()
{
    call (session.beginProjectEdit);
    auto project = processor.patternEngine.getProject();
    sanitizeProject (project);
    const int emptied = activeSectionIndexOf (project);
    // References of all sections go, because removing one shifts the index of those after it.
    references().clear();

    if (project.sections.size() <= 1)
    {
        project.sections[0].sequence = { makeInitPattern() };
    }
    else
    {
        project.sections.erase (project.sections.begin() + emptied);
        // The section that moves into the freed index becomes active, or the last one: of three
        // sections, removing index 1 shows the former index 2, and removing index 2 shows index 1.
        project.activeSectionIndex = std::min (emptied, (int) project.sections.size() - 1);
    }

    showSlotOfNewActiveSection (project, 0, -1);
}

// Brings engine, row and selected slot back into agreement: an empty chain gets an init pattern,
// the row takes the engine's chain, and a selected index outside that chain falls back to slot 0.
void ChainCommands::ensureChainNotEmpty()
{
    auto& engine = processor.patternEngine;
    auto chain = engine.getActiveSectionChain();

    if (chain.empty())
    {
        chain.push_back (makeInitPattern());
        engine.loadPattern (chain.front());
        engine.setActiveSectionChain (chain);
        processor.selectedSongSlotIndex = 0;
        processor.requestPatternReload();
    }

    songRow.setChain (chain);

    if (processor.selectedSongSlotIndex < 0 || processor.selectedSongSlotIndex >= (int) chain.size())
        selectChainSlot (0, true, false, true, false);
    else
        songRow.setSelectedSlot (processor.selectedSongSlotIndex);

    call (session.refreshSectionViews);
    updateModifiedMarkers();
}

void ChainCommands::showRenameSlotDialog (int slot)
{
    const auto& chain = songRow.getChain();
    if (slot < 0 || slot >= (int) chain.size() || ! session.askForName)
        return;

    // the dialog answers later: the slot must still hold the same chain
    const auto generation = songRow.getChainGeneration();
    session.askForName ("Rename Pattern", "Rename", "PATTERN NAME", SongRowComponent::tileLabel (chain[(size_t) slot], slot),
                        [this, slot, generation] (const juce::String& name)
                        {
                            if (songRow.getChainGeneration() == generation)
                                songRow.renameSlot (slot, name);
                        },
                        patternNameRule);
}

//==============================================================================
// Patterns from the library

void ChainCommands::chooseBrowserPattern (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    const int index = userPatterns->findShownPattern (row);

    // Just -1 counts as not found; other values, negative ones included, are passed on. When the
    // row is not found, the browser opens again for the same target so that the user can choose
    // anew.
    if (index != -1)
    {
        applyBrowserPattern (index, target);
        return;
    }

    // the browser shows the file as it is now, in the row's category
    call (session.openPatternBrowser, target, -1, title);
    call (session.showBrowserCategory, row.category);
}

// The target tells where the choice goes: a slot number from 0 up, or a named target for the whole
// chain, for appending or for the pending section. The init entry is handled apart: with the
// append target it offers to reset the whole project instead of adding an empty pattern.
void ChainCommands::applyBrowserPattern (int patternIndex, int target)
{
    const ScopedFlag quiet (session.suppressEditRecording, true);
    auto& engine = processor.patternEngine;
    // Both values are read up front because finishPendingChoice resets the members. mergeUndo
    // holds for the pending-section target alone, so a choice for another target is not merged
    // with the step that added a section.
    const int section = pendingChoiceSection;
    const bool mergeUndo = target == pendingSectionTarget && pendingChoiceMergesUndo;

    // Merges the undo steps after a success only, but clears the pending state either way, so a
    // choice that reached its section is not applied there twice.
    const auto finishPendingChoice = [this, mergeUndo] (bool ok)
    {
        if (ok && mergeUndo)
            call (session.mergePendingChoiceUndo);
        pendingChoiceMergesUndo = false;
        pendingChoiceSection = -1;
    };

    if (patternIndex == initEntry)
    {
        const auto init = makeInitPattern();

        if (target == wholeChainTarget)
            setActiveChainToPattern (init, -1);
        else if (target == appendTarget)
            confirmResetProjectToInit();
        else if (target >= 0)
            replaceChainPattern (init, -1, target);
        else if (target == pendingSectionTarget)
            finishPendingChoice (setSectionSinglePattern (section, init, -1));

        if (target != pendingSectionTarget)
            pendingChoiceMergesUndo = false;
        return;
    }

    const auto pattern = engine.getLibraryPattern (patternIndex);
    // An index the library does not know ends here with nothing changed; a pending section choice
    // stays pending.
    if (! pattern.has_value())
        return;

    bool ok = false;
    // The named targets are tested before the sign, so a target below 0 that is neither of these
    // two means appending.
    if (target == wholeChainTarget)
        ok = setActiveChainToPattern (*pattern, patternIndex);
    else if (target == pendingSectionTarget)
    {
        ok = setSectionSinglePattern (section, *pattern, patternIndex);
        finishPendingChoice (ok);
    }
    else if (target < 0)
        ok = addPatternToActiveSection (*pattern, patternIndex);
    else
        ok = replaceChainPattern (*pattern, patternIndex, target);

    if (target != pendingSectionTarget)
        pendingChoiceMergesUndo = false;

    // Only a pattern that was really placed counts as recent: a full chain, for example, gives
    // false and leaves that list alone.
    if (ok)
    {
        processor.recentPresets.remember (patternIndex);
        setActiveSectionName();
        updateModifiedMarkers();
    }
}

bool ChainCommands::addPatternToActiveSection (const Kadro::PatternData& pattern, int libraryIndex)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    forgetReferencesOutsideAnEdit();
    auto chain = engine.getActiveSectionChain();
    const int section = engine.getActiveSectionIndex();
    const int shown = processor.selectedSongSlotIndex;

    // a library pattern fills a silent shown slot instead of being appended, even in a full chain
    if (libraryIndex >= 0 && shown >= 0 && shown < (int) chain.size() && patternIsSilent (chain[(size_t) shown]))
    {
        call (session.beginProjectEdit);
        chain[(size_t) shown] = pattern;
        references()[{ section, shown }] = pattern;
        engine.setActiveSectionChain (chain);
        ensureChainNotEmpty();
        selectChainSlot (shown, true, true, true, false);
        // Has to follow selectChainSlot, for the reason given in showSlotOfNewActiveSection:
        // loading the slot would wipe the index.
        processor.selectedPatternIndex = libraryIndex;
        refreshEditState();
        return true;
    }

    // Tested after the silent-slot case, which does not lengthen the chain, and before the edit is
    // opened, so a refused pattern leaves the project untouched by this command.
    if ((int) chain.size() >= SongRowComponent::maxPatterns)
    {
        status ("Status: Section pattern limit reached", StatusKind::limit);
        return false;
    }

    call (session.beginProjectEdit);
    chain.push_back (pattern);
    const int added = (int) chain.size() - 1;
    references()[{ section, added }] = pattern;
    engine.setActiveSectionChain (chain);
    ensureChainNotEmpty();
    selectChainSlot (added, true, true, true, false);
    if (libraryIndex >= 0)
        processor.selectedPatternIndex = libraryIndex;
    refreshEditState();
    return true;
}

bool ChainCommands::replaceChainPattern (const Kadro::PatternData& pattern, int libraryIndex, int slot)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    forgetReferencesOutsideAnEdit();
    auto chain = engine.getActiveSectionChain();

    // The target was fixed when the browser opened, so it is checked against the chain as it is
    // now, which may have become shorter.
    if (slot < 0 || slot >= (int) chain.size())
        return false;

    call (session.beginProjectEdit);
    chain[(size_t) slot] = pattern;
    references()[{ engine.getActiveSectionIndex(), slot }] = pattern;
    engine.setActiveSectionChain (chain);
    ensureChainNotEmpty();
    // The history is not reset here, so this method pushes its own step below. The appending and
    // whole-chain commands ask for a reset instead and push none.
    selectChainSlot (slot, true, true, false, false);
    processor.selectedPatternIndex = libraryIndex;
    refreshEditState();
    pushHistorySnapshot();
    return true;
}

bool ChainCommands::setActiveChainToPattern (const Kadro::PatternData& pattern, int libraryIndex)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    call (session.beginProjectEdit);

    const int section = engine.getActiveSectionIndex();
    // All references of the section go, not just that of slot 0: a leftover key for slot 3 would
    // otherwise match a pattern appended there later.
    std::erase_if (references(), [section] (const auto& entry) { return entry.first.first == section; });
    references()[{ section, 0 }] = pattern;

    engine.setActiveSectionChain ({ pattern });
    processor.requestPatternReload();
    ensureChainNotEmpty();
    selectChainSlot (0, true, true, true, false);
    processor.selectedPatternIndex = libraryIndex;
    setActiveSectionName();
    call (session.refreshSectionViews);
    refreshEditState();
    return true;
}

// Works on any section by way of the whole project and makes that section active. An index that is
// out of range, such as the -1 that stands for no pending choice, gives false before anything
// changes.
bool ChainCommands::setSectionSinglePattern (int section, const Kadro::PatternData& pattern, int libraryIndex)
{
    auto& engine = processor.patternEngine;
    if (section < 0 || section >= engine.getSectionCount())
        return false;

    call (session.beginProjectEdit);
    auto project = engine.getProject();
    project.sections[(size_t) section].sequence = { pattern };
    project.activeSectionIndex = section;

    std::erase_if (references(), [section] (const auto& entry) { return entry.first.first == section; });
    references()[{ section, 0 }] = pattern;

    showSlotOfNewActiveSection (project, 0, libraryIndex);
    return true;
}

void ChainCommands::confirmResetProjectToInit()
{
    // It replaces every section: never without a question.
    if (! session.askToConfirm)
        return;

    session.askToConfirm ("Init / Empty", "Replace the whole project with an empty one?", "Replace",
                          [this] { resetProjectToInit(); });
}

void ChainCommands::resetProjectToInit()
{
    // Set again here because the confirmation may be answered after applyBrowserPattern, and with
    // it the scope of its own flag, has ended.
    const ScopedFlag quiet (session.suppressEditRecording, true);
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    call (session.beginProjectEdit);
    references().clear();

    // The new project is one looping section with one init pattern; the processor's selected
    // pattern, section name and slot are then pointed at it by hand, since they live outside the
    // engine.
    SongMode::SectionedProject project;
    SongMode::Section section;
    section.name = "Section 1";
    section.sequence = { makeInitPattern() };
    project.sections = { section };
    project.activeSectionIndex = 0;
    project.sectionPlaybackMode = SongMode::SectionedProject::loopSection;
    engine.setProject (project);

    processor.selectedPatternIndex = -1;
    processor.activeSectionName = "Section 1";
    processor.selectedSongSlotIndex = 0;
    processor.requestPatternReload();

    songRow.setChain (engine.getActiveSectionChain());
    songRow.setSelectedSlot (0);
    songRow.setPlayhead (-1, 0.0f);

    call (session.refreshSectionViews);
    selectChainSlot (0, true, true, true, false);
    call (session.beginProjectEdit);
    refreshEditState();
    call (session.projectReplaced);
}

void ChainCommands::showRecentPresetsMenu (juce::Component& target)
{
    const auto& recent = processor.recentPresets.list();
    if (recent.empty())
        return;

    auto menu = PatternBrowserLists::buildRecentPresetsMenu (processor.patternEngine, recent, processor.selectedPatternIndex);
    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (&target));

    // The ids name positions of the list as it was; an index whose pattern changed since
    // (the library reloaded meanwhile) is not taken.
    std::vector<std::pair<int, juce::String>> shown;
    for (const int index : recent)
    {
        const auto pattern = processor.patternEngine.getLibraryPattern (index);
        // Category and name together identify the pattern. An index without a pattern gets an
        // empty identity, which cannot match later because the text it is compared with contains
        // at least the line break.
        shown.emplace_back (index, pattern.has_value() ? pattern->section + "\n" + pattern->name : juce::String());
    }

    showMenu (menu, options, [this, owner = juce::Component::SafePointer<juce::Component> (&target), shown] (int item)
    {
        // Menu ids start at 1 and a dismissed menu answers 0, so item 3 stands for shown[2].
        // Nothing happens either when the component that opened the menu is gone.
        if (owner == nullptr || item < 1 || item > (int) shown.size())
            return;

        const auto& [index, identity] = shown[(size_t) item - 1];
        const auto pattern = processor.patternEngine.getLibraryPattern (index);
        if (! pattern.has_value() || pattern->section + "\n" + pattern->name != identity)
            return;

        call (session.commitGridIfEdited);
        applyBrowserPattern (index, appendTarget);
    });
}

// Prefers the library index remembered from the last choice and searches the library for the
// selected slot's pattern only without one. A slot that has no pattern gives -1.
int ChainCommands::activeLibraryPatternIndex() const
{
    if (processor.selectedPatternIndex >= 0)
        return processor.selectedPatternIndex;

    Kadro::PatternData pattern;
    if (! processor.patternEngine.getActiveSectionPattern (processor.selectedSongSlotIndex, pattern))
        return -1;

    return processor.patternEngine.findLibraryPatternIndex (pattern);
}

// Tells two kinds of nothing apart: a section that does not exist gives -1, while an existing one
// without a first pattern gives initEntry, the value applyBrowserPattern takes for the init
// pattern.
int ChainCommands::sectionPatternLibraryIndex (int section) const
{
    auto& engine = processor.patternEngine;
    if (section < 0 || section >= engine.getSectionCount())
        return -1;

    Kadro::PatternData first;
    if (! engine.getSectionPattern (section, 0, first))
        return initEntry;

    return engine.findLibraryPatternIndex (first);
}

void ChainCommands::chooseOnePatternForSection (int section)
{
    call (session.commitGridIfEdited);
    if (section < 0 || section >= processor.patternEngine.getSectionCount())
        return;

    // The browser is given only a target, so the section index waits here until the choice is
    // made. No section was added for it, hence false: there is no earlier step to merge the choice
    // with.
    setPendingChoice (section, false);
    call (session.openPatternBrowser, pendingSectionTarget, sectionPatternLibraryIndex (section), juce::String ("Choose One Pattern"));
}

void ChainCommands::showChooseOnePatternDialog()
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    auto project = engine.getProject();
    sanitizeProject (project);

    // a project keeps at most 32 sections (portable projects refuse more)
    if ((int) project.sections.size() >= maxSections)
    {
        status (sectionLimitStatus, StatusKind::limit);
        return;
    }

    call (session.beginProjectEdit);
    const int added = (int) project.sections.size();
    // The name follows the count: with two sections the new one has index 2 and is called "Section
    // 3".
    project.sections.push_back (makeSectionLike (project, "Section " + juce::String (added + 1), makeInitPattern()));
    project.activeSectionIndex = added;
    showSlotOfNewActiveSection (project, 0, -1);

    // The section was added with an init pattern, and its history step has been requested by now.
    // The true flag makes applyBrowserPattern ask the session to merge the coming choice with that
    // step.
    setPendingChoice (added, true);
    call (session.rememberPendingChoice);
    call (session.openPatternBrowser, pendingSectionTarget, sectionPatternLibraryIndex (added), juce::String ("Choose One Pattern"));
}

//==============================================================================
// Sending

bool ChainCommands::sendPatternToSection (int slot, int target)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    auto project = engine.getProject();
    sanitizeProject (project);
    const int source = activeSectionIndexOf (project);
    const int count = (int) project.sections.size();

    // Each path of this method returns true, also those that send nothing, so the result does not
    // tell whether a pattern moved.
    if (source < 0 || target < 0 || target >= count)
        return true;

    auto& sourceChain = project.sections[(size_t) source].sequence;
    if (slot < 0 || slot >= (int) sourceChain.size())
        return true;

    if (target == source)
    {
        call (session.refreshSectionViews);
        return true;
    }

    // Copied, because its slot is erased further down. The two chains are references into the
    // local project and must not be used once a section has been erased from it.
    const auto pattern = sourceChain[(size_t) slot];
    auto& targetChain = project.sections[(size_t) target].sequence;
    int placed = 0;

    // A section that holds nothing but a blank init pattern counts as empty: the sent pattern
    // takes that slot instead of becoming the second one.
    if (targetChain.size() == 1 && isBlankInitPattern (targetChain.front()))
    {
        call (session.beginProjectEdit);
        // Sending moves the later slots of the source up by one and may remove a section, so the
        // old keys would name other patterns.
        references().clear();
        targetChain.front() = pattern;
    }
    else if ((int) targetChain.size() >= SongRowComponent::maxPatterns)
    {
        status ("Status: Target section pattern limit reached", StatusKind::limit);
        return true;
    }
    else
    {
        call (session.beginProjectEdit);
        references().clear();
        targetChain.push_back (pattern);
        placed = (int) targetChain.size() - 1;
    }

    sourceChain.erase (sourceChain.begin() + slot);
    // A source left empty is removed, and the sections after it move down by one: sending the only
    // pattern of section 0 to section 2 turns the target into 1.
    if (sourceChain.empty() && project.sections.size() > 1)
    {
        project.sections.erase (project.sections.begin() + source);
        if (target > source)
            --target;
    }

    project.activeSectionIndex = juce::jlimit (0, (int) project.sections.size() - 1, target);
    references()[{ project.activeSectionIndex, placed }] = pattern;
    // The pattern comes from a chain, not from the browser, so its library index has to be
    // searched for.
    showSlotOfNewActiveSection (project, placed, engine.findLibraryPatternIndex (pattern));
    status ("Status: Pattern sent to " + processor.activeSectionName, StatusKind::success);
    return true;
}

bool ChainCommands::sendPatternToNewSection (int slot, int insertIndex)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    auto project = engine.getProject();
    sanitizeProject (project);
    const int source = activeSectionIndexOf (project);

    if (source < 0 || slot < 0 || slot >= (int) project.sections[(size_t) source].sequence.size())
        return true;

    auto& sourceChain = project.sections[(size_t) source].sequence;
    const auto pattern = sourceChain[(size_t) slot];
    // When the source holds just this pattern its section goes as the new one comes, so the count
    // stays the same and the limit does not apply.
    const bool sourceGoes = sourceChain.size() == 1;

    // a project keeps at most 32 sections (portable projects refuse more)
    if (! sourceGoes && (int) project.sections.size() >= maxSections)
    {
        status (sectionLimitStatus, StatusKind::limit);
        return true;
    }

    // insertIndex counts positions before any removal. With sections A, B, C, sending A's only
    // pattern to index 2 removes A, lowers the position to 1 and gives B, the new section, C.
    int at = juce::jlimit (0, (int) project.sections.size(), insertIndex);
    // Made before the source section can be erased, because speed and feel are copied from the
    // section active now. The name is filled in once the final count is known.
    auto created = makeSectionLike (project, {}, pattern);

    call (session.beginProjectEdit);
    references().clear();
    sourceChain.erase (sourceChain.begin() + slot);

    if (sourceChain.empty())
    {
        project.sections.erase (project.sections.begin() + source);
        if (source < at)
            --at;
    }

    const int n = (int) project.sections.size();
    // Numbered by how many sections remain, not by position: three remaining sections give
    // "Section 4" even when it is inserted first.
    created.name = "Section " + juce::String (n + 1);
    at = juce::jlimit (0, n, at);
    project.sections.insert (project.sections.begin() + at, created);
    project.activeSectionIndex = at;
    references()[{ at, 0 }] = pattern;
    showSlotOfNewActiveSection (project, 0, engine.findLibraryPatternIndex (pattern));
    status ("Status: Pattern sent to " + processor.activeSectionName, StatusKind::success);
    return true;
}

//==============================================================================
// User patterns

void ChainCommands::showSavePatternDialog (int slot)
{
    userPatterns->showSavePatternDialog (slot);
}

void ChainCommands::saveUserPattern (int slot, const juce::String& name, const juce::String& category)
{
    userPatterns->saveUserPattern (slot, name, category);
}

void ChainCommands::showRenameUserPatternDialog (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    userPatterns->showRenameUserPatternDialog (row, target, title);
}

void ChainCommands::confirmDeleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title)
{
    userPatterns->confirmDeleteUserPattern (row, target, title);
}

//==============================================================================
// Marks

std::vector<int> ChainCommands::collectModifiedSlots() const
{
    std::vector<int> slots;
    // The marks are differences from the baseline the session keeps; without one, or while the
    // project is not dirty, no slot is marked.
    const auto baseline = session.editBaseline ? session.editBaseline() : std::nullopt;

    if (! processor.projectDirty || ! baseline.has_value())
        return slots;

    auto& engine = processor.patternEngine;
    const auto project = engine.getProject();
    const int a = activeSectionIndexOf (project);
    if (a < 0)
        return slots;

    // grid edits are written into the chain before the marks are computed
    const auto& chain = project.sections[(size_t) a].sequence;
    const int selected = processor.selectedSongSlotIndex;

    // A section past the end of the baseline's list has nothing to be compared with, so all its
    // slots are marked.
    if (a >= (int) baseline->sections.size())
    {
        for (int i = 0; i < (int) chain.size(); ++i)
            slots.push_back (i);
        return slots;
    }

    const auto& before = baseline->sections[(size_t) a].sequence;
    // Slots are compared by position, not by identity: removing A from A, B, C leaves B and C
    // facing A and B, so both are marked when these patterns differ.
    for (int i = 0; i < (int) chain.size(); ++i)
        if (i >= (int) before.size() || ! patternsEquivalent (before[(size_t) i], chain[(size_t) i], engine))
            slots.push_back (i);

    // Patterns removed from the end leave no slot that differs: A, B, C cut to A, B would show no
    // mark, so the selected slot carries it.
    if (slots.empty() && before.size() != chain.size() && selected >= 0 && selected < (int) chain.size())
        slots.push_back (selected);

    return slots;
}

void ChainCommands::updateModifiedMarkers()
{
    songRow.setModifiedSlots (collectModifiedSlots());
}
