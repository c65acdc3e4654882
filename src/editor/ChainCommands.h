#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"
#include "data/PortableProjectValidation.h"

class KadroAudioProcessor;
class ProjectEditSession;
struct PatternBrowserEntry;
class SongRowComponent;
class UserPatternCommands;

/** The commands that change the active section's chain or the slot the editor shows:
    selecting and loading a slot, writing the song row's own edits back, patterns chosen
    in the browser, the 16-pattern limit, sending a pattern to another section, an empty
    chain, a fresh project, and which slots are modified. The user-pattern commands are
    UserPatternCommands, reached through the same names here.

    It works on the processor's edited project and bookkeeping and on the song row. A slot
    is loaded by the edit session (ProjectEditSession::selectChainSlot, the one loader);
    the session's other steps, the status line and the dialogs it reaches through Session,
    so it runs and is tested without the rest of the editor.

    Per-slot references (the pattern a browser choice or a send put into a slot during
    the current project edit) follow their pattern when the row reorders, copies or
    deletes slots; a slot without one takes the baseline's pattern at its position only
    when that is the same pattern (name and category), so a revert of a step never writes
    another pattern's steps.

    Thread: message only.
*/
class ChainCommands
{
public:
    enum class StatusKind { success, limit, failure };

    /** What the editor does for the commands. Hooks left empty do nothing. */
    /** (section, slot) -> the reference pattern a browser choice or a send gave that slot. */
    using SlotReferences = std::map<std::pair<int, int>, Kadro::PatternData>;

    struct Session
    {
        /** The edit's slot references, shared with whatever else loads slots (Write, Revert,
            following); without it the commands keep their own. */
        SlotReferences* slotReferences = nullptr;

        /** The editor's flags; the commands set suppressEditRecording while they load
            slots (scoped), and push no history while restoringSnapshot is set. */
        bool* suppressEditRecording = nullptr;
        const bool* restoringSnapshot = nullptr;

        std::function<void()> commitGridIfEdited;
        std::function<void()> beginProjectEdit;
        std::function<void()> refreshProjectEditState;
        /** The edit baseline, or nothing. */
        std::function<std::optional<SongMode::SectionedProject>()> editBaseline;
        std::function<void()> pushHistorySnapshot;
        /** A section was just added to wait for its "Choose One Pattern" choice: the state
            now is the undo entry the choice will take the place of. */
        std::function<void()> rememberPendingChoice;
        /** After a "Choose One Pattern" choice for a just-added section: the add and the
            choice undo as one step. */
        std::function<void()> mergePendingChoiceUndo;

        std::function<void()> refreshSectionViews;
        /** Unsaved-changes indicator after the whole project was replaced. */
        std::function<void()> projectReplaced;

        std::function<void (const juce::String& text, StatusKind kind)> showStatus;
        /** A question on the editor's confirmation overlay; confirmed runs on the confirming button. */
        std::function<void (const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                            std::function<void()> confirmed)> askToConfirm;
        /** The name dialog: title, confirm button, field label, current name, and the rule a
            name must keep to be taken (a refused name is answered in the dialog). */
        std::function<void (const juce::String& title, const juce::String& confirmButton, const juce::String& label,
                            const juce::String& currentName, std::function<void (const juce::String&)> entered,
                            std::function<NameRule (const juce::String&)> check)> askForName;
        /** The name-and-category dialog: title, confirm button, name, category, category
            choices, and the rule the name must keep. */
        std::function<void (const juce::String& title, const juce::String& confirmButton, const juce::String& name,
                            const juce::String& category, const juce::StringArray& choices,
                            std::function<void (const juce::String&, const juce::String&)> entered,
                            std::function<NameRule (const juce::String&)> check)> askForNameAndCategory;
        /** The pattern browser (target, preselected library index, title); absent until it exists. */
        std::function<void (int target, int preselected, const juce::String& title)> openPatternBrowser;
        /** The open browser shows this category (after a user pattern was renamed or deleted). */
        std::function<void (const juce::String& category)> showBrowserCategory;
        /** The library was read again: the open browser lists what it holds now. */
        std::function<void()> refreshBrowser;
    };

    // browser targets and pattern codes
    static constexpr int appendTarget = -1;
    static constexpr int wholeChainTarget = -3;
    static constexpr int pendingSectionTarget = -4;
    static constexpr int initEntry = -2;
    static constexpr int maxSections = SongMode::maxSections;
    static constexpr const char* sectionLimitStatus = "Status: A song holds at most 32 sections";

    /** edits loads the slots; it must outlive the commands. */
    ChainCommands (KadroAudioProcessor& processor, SongRowComponent& row, ProjectEditSession& edits, Session session);
    ~ChainCommands();

    //==============================================================================
    // Slots

    /** The edit session's selectChainSlot and selectChainSlotCommittingEdits. */
    bool selectChainSlot (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill);
    bool selectChainSlotCommittingEdits (int slot, bool updateSectionParameter);
    /** The row's tile click: another slot is selected; the selected one again opens the
        browser to replace it. */
    void slotClicked (int slot);
    /** The row's add tile: the browser appends to the active chain. */
    void openBrowserToAppend();
    /** The slot menu's "Replace": the slot is selected, then the browser replaces it. */
    void openBrowserToReplace (int slot);
    /** "Delete All": the browser "Choose One Pattern" for the whole active chain. */
    void openBrowserForWholeChain();
    /** The row changed its chain (reorder, copy, delete, rename, repeats). */
    void applySongRowChain();
    void handleEmptiedChain();
    void ensureChainNotEmpty();
    void showRenameSlotDialog (int slot);

    //==============================================================================
    // Patterns from the library

    void applyBrowserPattern (int patternIndex, int target);
    /** A browser row chosen for target: the pattern it shows, found in the user file as it
        is now. A pattern gone or changed since is not applied: the status says so and the
        browser (title) opens again with what the file holds. */
    void chooseBrowserPattern (const PatternBrowserEntry& row, int target, const juce::String& title);
    bool addPatternToActiveSection (const Kadro::PatternData& pattern, int libraryIndex);
    bool replaceChainPattern (const Kadro::PatternData& pattern, int libraryIndex, int slot);
    bool setActiveChainToPattern (const Kadro::PatternData& pattern, int libraryIndex);
    bool setSectionSinglePattern (int section, const Kadro::PatternData& pattern, int libraryIndex);
    /** "Init / Empty" to append: asks first, since it replaces the whole project. */
    void confirmResetProjectToInit();
    void resetProjectToInit();
    /** The "Recent Presets" menu at target (nothing with an empty list); a choice is
        appended to the active chain, or fills a silent shown slot. */
    void showRecentPresetsMenu (juce::Component& target);
    /** Shows a menu; tests replace it to answer without a window. */
    std::function<void (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;

    /** The preselection of the browser: the chosen library index, else the shown slot's. */
    int activeLibraryPatternIndex() const;
    int sectionPatternLibraryIndex (int section) const;
    /** Opens the browser "Choose One Pattern" for a section (the strip's clear command). */
    void chooseOnePatternForSection (int section);
    /** The strip's add command: a new last section like the active one, holding the Init
        pattern, becomes active (one undo entry), then the browser "Choose One Pattern"
        asks for its pattern; the choice and the add undo as one step, Cancel keeps the
        Init pattern. At 32 sections nothing is added and the limit shows. */
    void showChooseOnePatternDialog();
    void setPendingChoice (int section, bool mergeUndo)   { pendingChoiceSection = section; pendingChoiceMergesUndo = mergeUndo; }

    //==============================================================================
    // Sending a slot's pattern elsewhere (drops on the section strip)

    bool sendPatternToSection (int slot, int section);
    bool sendPatternToNewSection (int slot, int insertIndex);

    //==============================================================================
    // User patterns: UserPatternCommands does each

    void showSavePatternDialog (int slot);
    void saveUserPattern (int slot, const juce::String& name, const juce::String& category);
    void showRenameUserPatternDialog (const PatternBrowserEntry& row, int target, const juce::String& title);
    void confirmDeleteUserPattern (const PatternBrowserEntry& row, int target, const juce::String& title);

    //==============================================================================
    // Marks

    std::vector<int> collectModifiedSlots() const;
    void updateModifiedMarkers();

    const SlotReferences& getPendingSlotEdits() const;
    void clearPendingSlotEdits()                       { references().clear(); }

private:
    /** Project edits end outside (Write, Revert, an edit back to the baseline): the
        references belong to the edit and go with it. */
    void forgetReferencesOutsideAnEdit() const;
    void pushHistorySnapshot();
    void status (const juce::String& text, StatusKind kind);
    void refreshEditState();
    void setActiveSectionName();
    /** A copy of a section made for a new one: speed and feel of the active section. */
    SongMode::Section makeSectionLike (const SongMode::SectionedProject& project, const juce::String& name,
                                       const Kadro::PatternData& pattern) const;
    /** The project, its active section changed, goes to the engine and the editor shows that
        section's slot (with its references), libraryIndex as the chosen library pattern;
        the views follow and the change is one undo entry. */
    void showSlotOfNewActiveSection (const SongMode::SectionedProject& project, int slot, int libraryIndex);

    KadroAudioProcessor& processor;
    SongRowComponent& songRow;
    ProjectEditSession& edits;
    Session session;

    SlotReferences& references() const   { return session.slotReferences != nullptr ? *session.slotReferences : ownReferences; }

    mutable SlotReferences ownReferences;
    int pendingChoiceSection = -1;
    bool pendingChoiceMergesUndo = false;
    std::unique_ptr<UserPatternCommands> userPatterns;   // after session, which it uses
};
