#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"
#include "editor/EditorHistory.h"

class KadroAudioProcessor;
namespace juce { class RangedAudioParameter; }

/** The baseline's pattern that a chain slot is compared with and reset to: the one at the
    same position when it is the same pattern (trimmed name and category, ignoring case),
    else that pattern elsewhere in the section, so a reorder keeps each slot's own steps;
    nothing when the section no longer holds it. */
std::optional<Kadro::PatternData> baselinePatternFor (const SongMode::SectionedProject& baseline, int section, int slot,
                                                      const Kadro::PatternData& live);

/** The editor's project edits: the edit baseline with Write and Revert, the unsaved-changes
    test against the last saved or loaded project, and the undo history of whole snapshots.

    Two kinds of change. A project edit is open while the project differs from the edit
    baseline (the song before the first edit); the processor holds the flag and the
    baseline, so they outlive the editor and go into the host state. Unsaved changes are
    differences from the project last saved to or loaded from a library file; the processor
    keeps that reference too (EditorProjectRecord), outside the host state.

    Every edit gesture of the editor records itself here: recordGridEdit for the grid, rows,
    Fill and Reset; recordSectionSettingsEdit for the knobs; chain and section commands
    commit pending grid edits, call beginProjectEdit, change the project, then
    refreshProjectEditState and pushHistorySnapshot. Nothing is recorded while
    suppressEditRecording or restoringSnapshot is set (use the scoped guards).

    It works on the processor's engine and parameters only; what the editor shows goes
    through Hooks, so the whole state machine runs without a window.

    Thread: message only.
*/
class ProjectEditSession
{
public:
    using Clock = std::function<uint32_t()>;   // juce::Time::getMillisecondCounter by default

    /** What the editor's views do when the session changed something. Each may be empty. */
    struct Hooks
    {
        /** Every view shows the engine's project, the selected slot and the edit's marks
            again. Called after each change, also in the middle of a command: it must only
            show what is there, and cost little when nothing moved. */
        std::function<void()> refreshViews;
        std::function<void()> refreshPatternViews;   // rows rebuilt, Fill synced, grid repainted
        std::function<void (bool unsaved)> unsavedStateChanged;
    };

    ProjectEditSession (KadroAudioProcessor& processor, Clock clock = {});

    Hooks hooks;

    //==============================================================================
    // Project edits

    /** Opens or continues the project edit: the baseline is taken once, before the first
        edit of the run; the processor's flag and baseline follow. */
    void beginProjectEdit();
    /** The live grid pattern into the selected chain slot of the active section (a slot
        outside the chain changes nothing); playback reloads it. */
    void commitGridToActiveSlot();
    /** The knob parameters into the active section. */
    void pushSectionSettings();
    /** The knob parameters from a section (the knobs' handlers record nothing meanwhile). */
    void applySectionSettingsToControls (const SongMode::Section& section);
    /** Compares the project (with the knob values, and the live grid while committing) with
        the baseline; an edit back to the baseline ends the project edit. */
    void refreshProjectEditState();
    /** When a project edit is open: commit the grid and the knobs, refresh the state. */
    void commitGridIfEdited();
    /** The handler of the grid, the rows, Fill and Reset. */
    void recordGridEdit();
    /** The knobs: opens the edit and pushes the values; the history entry is pushed when
        pushHistory (the end of a gesture, so one drag is one undo step). */
    void recordSectionSettingsEdit (bool pushHistory = true);
    /** One history entry of the current state (nothing while restoring a snapshot). */
    void pushHistorySnapshot();
    /** edited false ends the project edit (baseline, marks and the processor's copy gone),
        with resetHistory the history restarts here; edited true opens it. */
    void setProjectEdited (bool edited, bool resetHistory);
    /** Write: the edits stay in the project, the baseline is dropped. Touches no file. */
    void writeProjectChanges();
    /** Revert: the baseline goes back into the engine and the edit ends. */
    void revertProjectChanges();
    /** After the project was replaced from outside (assistant, host state, file load): the
        processor's flag and baseline are taken as they are (an outside replacement cleared
        them, or a restored host state brought its own), and the history restarts. */
    void refreshAfterProjectChange();

    /** The Init pattern into an empty active chain, slot 0 selected. */
    void ensureChainNotEmpty();
    /** Loads slot of the active section into the grid: the chain's pattern as live, and as
        reference its slotReference when keepEdits, else itself.
        keepEdits false ends the project edit; resetHistory restarts the history; keepFill
        keeps the chaotic fill and the knobs. A missing slot loads nothing (the section
        parameter still moves when asked). Returns the previous suppressEditRecording.
        The one slot loader: the chain commands and the editor call this. */
    bool selectChainSlot (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill);
    /** Commits pending grid edits, then selects slot keeping an open project edit. */
    bool selectChainSlotCommittingEdits (int slot, bool updateSectionParameter);
    /** What a slot holding pattern is marked against and reset to while an edit is open:
        the baseline's same pattern, which Revert would bring back; for a pattern the
        baseline lacks, the pattern this edit gave the slot; else nothing. */
    std::optional<Kadro::PatternData> slotReference (int section, int slot, const Kadro::PatternData& pattern) const;

    //==============================================================================
    // Unsaved changes

    /** True while a project edit is open; else whether the project differs from the saved
        reference (compared again only when the engine's revision moved). */
    bool isProjectDirty();
    /** The current project becomes the saved reference. */
    void markProjectSaved();
    /** The project counts as unsaved until the next markProjectSaved (its file is gone). */
    void markProjectUnsaved();
    /** unsavedChanges and its time stamp from isProjectDirty; tells the hook. */
    void refreshUnsavedState();
    /** The timer's poll: at most every 500 ms (by the clock, wrap-safe). */
    void pollUnsavedState();
    bool hasUnsavedChanges() const noexcept      { return unsavedChanges; }

    //==============================================================================
    // Undo history

    EditorSnapshot makeSnapshot() const;
    /** Installs a snapshot: project (keeping today's playback mode, so the project and the
        "Section" parameter agree), slot, patterns, fill, channels. Always true. */
    bool restoreSnapshot (const EditorSnapshot& snapshot);
    /** False, and nothing changes, when there is nothing to undo. */
    bool undo();
    bool redo();
    EditorHistory& getHistory() noexcept         { return history; }

    //==============================================================================
    // State shared with the chain and section commands

    using SlotKey = std::pair<int, int>;   // (section, slot)

    std::optional<SongMode::SectionedProject> editBaseline;
    std::map<SlotKey, Kadro::PatternData> pendingSlotEdits;   // references given during this edit
    bool committingGrid = false;
    bool suppressEditRecording = false;     // set with juce::ScopedValueSetter, never by hand
    bool restoringSnapshot = false;
    /** False until the editor is built: nothing records during construction. */
    bool recordingEnabled = false;

    bool isEdited() const noexcept;
    uint32_t now() const                         { return clock(); }

private:
    juce::RangedAudioParameter* parameter (const char* id) const;
    float parameterValue (const char* id, float neutral) const;
    int speedIndexFromParameter() const;
    void setParameter (const char* id, float plainValue);
    void refreshViews();

    KadroAudioProcessor& processor;
    Clock clock;
    EditorHistory history;
    bool unsavedChanges = false;
    uint32_t lastDirtyCheckMs = 0;   // 0 = never
};
