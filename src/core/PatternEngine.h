#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/NoteEvent.h"
#include "core/model/PatternData.h"
#include "core/PatternGridView.h"
#include "core/PreparedSong.h"
#include "core/model/SongMode.h"
#include "core/SongPositions.h"
#include "core/model/StepRow.h"
#include "core/model/VariantSelection.h"
#include "data/EngineKits.h"
#include "data/PatternLibrary.h"

struct RowOutput;

/** The sequencer model: the pattern being edited or played, the baseline it is compared
    against, the song project, the kits and the pattern library, behind one spin lock.

    The pattern sits in two slots. The live slot plays and takes the editor's edits; the
    reference slot is the baseline it was loaded from, so the editor can mark, reset and
    revert changed steps. The processor owns two engines: the one the user edits and saves,
    and one that keeps its kits in step with it. The audio callback plays the song from the
    edited engine's prepared patterns (PreparedSong, rebuilt with each project snapshot on
    the writer's thread) and looks their notes up here (resolveRowOutputs).

    Every method takes `lock` for its whole body, except the few marked "without the lock".
    The lock is not re-entrant, so no locked method calls another, and none touches a file
    or takes another lock while holding it: building kit libraries and pattern libraries
    happens with the lock released. onSectionsChanged is called after the lock is released.
    The song project is the exception to copying under the lock: it can be hundreds of
    patterns, so it is held as a shared immutable snapshot that is copied outside the lock.

    Thread: any (spin-locked). The audio thread renders under the lock; the message thread
    edits and copies data out under it. Not copyable.
*/
class PatternEngine
{
public:
    /** Builds the kit library from the profiles folder, the pattern library, the "Init"
        pattern in both slots and a project of one section "Section 1" holding it. */
    PatternEngine();

    PatternEngine (const PatternEngine&) = delete;
    PatternEngine& operator= (const PatternEngine&) = delete;

    //==============================================================================
    // Pattern slots (message thread; the audio thread loads the playback engine)

    Kadro::PatternData getLivePattern() const;
    /** The reference slot as a pattern, with the live slot's name, category and repeat count. */
    Kadro::PatternData getReferencePattern() const;

    /** Loads a pattern into both slots; library index -1; the fill, when on, stays on. */
    void loadPattern (const Kadro::PatternData& pattern);
    /** Loads live and reference patterns (no reference: the live one is its own baseline).
        A live pattern without a name or category takes those of library pattern
        libraryIndex; that is looked up before the lock is taken, so call it on the message
        thread, where the library lives. */
    void loadPatternPair (const Kadro::PatternData& live, const std::optional<Kadro::PatternData>& reference, int libraryIndex);
    /** The editor's "Reset": the live slot becomes the reference slot again. */
    void resetLiveToReference();

    //==============================================================================
    // Rows and steps. Rows and steps out of range change nothing and give false or defaults.

    StepRow getLiveRow (int row) const;
    bool hasLiveRow (int row) const;
    int getRowLength (int row) const;
    /** The step of a live row that sounds at a beat (the editor's playhead); -1 for a beat
        that is not finite or a row shorter than one step. */
    int getRowStepAtBeat (int row, double beat) const;
    /** getRowStepAtBeat of all six rows under one lock (the editor's playheads). */
    std::array<int, numInstrumentRows> getRowStepsAtBeat (double beat) const;
    bool rowHasHits (int row) const;
    /** Whether there is a pattern with rows (while the fill is on: the pattern under it). */
    bool hasLivePattern() const;

    /** Velocity above 0 sets a hit (sub-hits kept); 0 or less clears the step. Creates the
        row when missing. The velocity is not clamped. */
    void setStepVelocity (int row, int step, int velocity);
    /** The editor's ratchet control: adds delta hits to a step, within 0..9. */
    void adjustStepHits (int row, int step, int delta);
    /** Accepts 0..100 in steps of 5; false when refused or unchanged. */
    bool setStepChance (int row, int step, int chance);
    /** Puts a changed step back as the reference has it; false when there was nothing to do. */
    bool revertStep (int row, int step);
    bool isStepAdded (int row, int step) const;
    bool isStepRemoved (int row, int step) const;
    bool isStepChanged (int row, int step) const;
    /** The live rows and all their marks in one locked copy (the grid takes one per paint). */
    PatternGridView getGridView() const;

    /** Without the lock: a single atomic store, -4..4. */
    void setOctaveOffset (int octave) noexcept;
    int getOctaveOffset() const noexcept;
    /** Without the lock: clears all six note overrides. */
    void clearNoteOverrides() noexcept;

    /** The engine keeps no per-row clock divisions: always empty. */
    std::map<int, int> getClockDivisions() const;
    /** Takes a map and ignores it: there is nothing to clear. */
    void clearClockDivisions (const std::map<int, int>& divisions);

    //==============================================================================
    // Pattern library (message thread only, without the lock: the audio thread never reads it)

    /** -2 for the blank "Init" pattern, -1 for an empty name or category or no match,
        else the first library index with the same trimmed name and category. */
    int findLibraryPatternIndex (const Kadro::PatternData& pattern) const;
    int getLibrarySize() const noexcept;
    /** A copy of library pattern index with its name and category; nothing outside the library. */
    std::optional<Kadro::PatternData> getLibraryPattern (int index) const;
    bool isUserPattern (int index) const;
    /** Rebuilds the library from the built-in patterns and the user file (disk work). */
    void reloadPatternLibrary();
    /** Rebuilds it only when the user file looks changed since the last read (another
        instance wrote it); whether it did. A cheap look when nothing changed. */
    bool reloadPatternLibraryIfFileChanged();
    /** Moves whenever a rebuild changed the library: lists built from it are current while
        it stays. */
    juce::uint64 getLibraryRevision() const noexcept;
    /** Called after every library reload (message thread, lock released) with the new
        index of every old library index, -1 where that pattern is gone: patterns are
        followed by identity (trimmed name and category ignoring case, built-in or user),
        and a renamed user pattern by its new identity. Without the lock; set it before
        the engine is shared. */
    void setOnPatternLibraryReloaded (std::function<void (const std::vector<int>& newIndexOf)> callback);
    /** Installs library pattern index as the live pattern (under the lock, fill kept);
        an index outside the library does nothing. */
    void loadLibraryPattern (int index);
    /** Every distinct category once, in ascending byte order. */
    juce::StringArray getPatternCategories() const;

    /** The user-pattern operations write the user file and reload the library; results as
        Kadro::PatternLibrary's (-1 or false on blank texts, no match or a failed write;
        Kadro::PatternLibrary::identityTaken when another user pattern holds the identity
        written and its replacement was not confirmed, nothing written). */
    int saveUserPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& confirmedReplacement = std::nullopt);
    int renameUserPattern (const juce::String& oldName, const juce::String& oldCategory,
                           const juce::String& newName, const juce::String& newCategory,
                           const std::optional<Kadro::PatternData>& confirmedReplacement = std::nullopt);
    int renameUserPatternEntry (const Kadro::PatternData& shown, const juce::String& newName, const juce::String& newCategory,
                                const std::optional<Kadro::PatternData>& confirmedReplacement = std::nullopt);
    bool deleteUserPattern (const juce::String& patternName, const juce::String& patternCategory);
    bool deleteUserPatternEntry (const Kadro::PatternData& shown);
    /** The user pattern a save or rename to that identity would replace (library as last
        read); see Kadro::PatternLibrary::findReplacedUserPattern. */
    std::optional<Kadro::PatternData> findReplacedUserPattern (const juce::String& patternName, const juce::String& patternCategory,
                                                               int renamedIndex = -1) const;

    //==============================================================================
    // Sections and project (message thread; getRevision from any thread)

    /** A cleaned copy. Only a reference is taken under the lock; the copy is made outside
        it, so the audio thread never waits on it. */
    SongMode::SectionedProject getProject() const;
    /** Stores a cleaned copy and bumps the revision; calls onSectionsChanged (lock released)
        when section names or count changed. The new snapshot is built before the lock is
        taken; the old one is freed after it is released. */
    void setProject (SongMode::SectionedProject project);
    /** Without the lock: an atomic load. Only grows. */
    uint64_t getRevision() const noexcept;
    /** Without the lock; message thread, before the engine is shared. */
    void setOnSectionsChanged (std::function<void()> callback);

    bool selectSection (int index);
    int getActiveSectionIndex() const;
    /** Without the lock: an atomic load. At least 1. */
    int getSectionCount() const;
    SongMode::Section getActiveSection() const;
    juce::String getSectionName (int index) const;
    bool getSectionSettings (int index, int& speedIndex, float& humanize, float& drift, float& chaos) const;
    int getSectionPlaybackMode() const;
    /** Stores speed and feel in the active section, clamped; the revision moves only when a
        value changed (or when the project had to be cleaned up on the way). */
    void setActiveSectionSettings (int speedIndex, float humanize, float drift, float chaos);
    int getSectionPatternCount (int section) const;
    bool getSectionPattern (int section, int pattern, Kadro::PatternData& result) const;
    int getActiveSectionPatternCount() const;
    bool getActiveSectionPattern (int pattern, Kadro::PatternData& result) const;
    std::vector<Kadro::PatternData> getActiveSectionChain() const;
    /** Replaces the active section's chain; always bumps the revision. */
    void setActiveSectionChain (const std::vector<Kadro::PatternData>& chain);

    //==============================================================================
    // Rendering and positions (audio thread)

    /** Appends the note events of the grid beats [startBeat, endBeat) to `events`, which the
        caller has cleared and sized: no allocation happens here. Beats and tempo are grid
        values (already scaled by the speed); bit r of muteMask silences row r. Host values
        that are not finite or absurd (see BlockTiming) render nothing. */
    void renderBlock (double endBeat, double startBeat, float humanize, float drift, float chaos,
                      double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                      NoteEventList& events) const;
    /** The same for the part [startBeat, endBeat) of a block whose sample 0 stands at
        originBeat: offsets count from the block's start; beats of the part before originBeat
        (a rounding step of the host's position) go to sample 0. */
    void renderBlock (double endBeat, double startBeat, double originBeat, float humanize, float drift, float chaos,
                      double sampleRate, double bpm, int numSamples, uint8_t muteMask,
                      NoteEventList& events) const;

    /** Calls read (project, prepared) under the lock, so that one block's decisions see one
        project and the prepared form of each of its patterns. read must not allocate, lock
        or keep a reference past its return (the snapshot may be freed on the message thread
        right after). Audio thread. */
    template <typename Read>
    void readSong (Read&& read) const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        read (*project, *prepared);
    }

    /** Each row's notes and channel for a prepared pattern, from the active kit: the notes
        the pattern names (the kit's defaults when none of them is in the kit), else the live
        selection's. Octave 0. One locked read; allocates nothing (audio thread). */
    void resolveRowOutputs (const PreparedPattern& pattern, std::array<RowOutput, numInstrumentRows>& outputs) const noexcept;
    /** Without the lock: moves whenever the kit, the live selection or the channels may have
        changed, so a caller holding resolved outputs knows to resolve them again. */
    uint64_t getOutputRevision() const noexcept     { return outputRevision.load (std::memory_order_acquire); }
    /** Without the lock: the six rows' override words ((note + 1) + channel * 256, 0 for none). */
    std::array<int32_t, numInstrumentRows> getNoteOverrideWords() const noexcept;

    /** 4.0 for an index out of range. */
    double getSectionLengthBeats (int section) const;
    /** The empty position for an index out of range. */
    SectionPosition locateInSection (int section, double beat) const;
    SongPosition locateSongPosition (double beat) const;

    //==============================================================================
    // Chaotic fill (message thread)

    /** False (fill stays off) when switching on without a pattern with rows. Switching off
        restores the pattern from before the fill; edits made to the fill are dropped. */
    bool setChaoticFill (bool on);
    bool isChaoticFillOn() const;
    bool isChaosStep (int row, int step) const;
    std::optional<Kadro::PatternData> getFillBasePattern() const;
    std::optional<Kadro::PatternData> getFillBaseReference() const;

    //==============================================================================
    // Kits (message thread, except where the audio thread moves playback to a new pattern)

    juce::String getActiveProfileId() const;
    std::vector<DeviceProfiles::DeviceProfile> getProfiles() const;
    std::optional<DeviceProfiles::DeviceProfile> findProfile (const juce::String& id) const;

    int getRowChannel (int row) const;
    std::map<int, int> getRowChannels() const;
    /** Changes the channel in memory when it is 1..16 and the active kit has the row. */
    void setRowChannel (int row, int channel);
    void setRowChannels (const std::map<int, int>& channels);

    std::map<int, std::vector<int>> getRowCandidateNotes() const;
    std::vector<int> getSelectedVariants (int row) const;
    int getRowNote (int row) const;
    bool isVariantSelected (int row, int variantIndex) const;
    /** The notes of the active kit's default variants for a row, sorted, without duplicates. */
    std::vector<int> getDefaultRowNotes (int row) const;
    VariantSelection getVariantSelection() const;
    void setVariantSelection (const VariantSelection& selection);
    void selectRowNote (int row, int note);

    /** False (nothing changes) for an unknown id. */
    bool switchProfile (const juce::String& id, bool preserve, bool restore);
    bool activateProfile (const juce::String& id);
    /** Re-reads the kits when the profiles folder changed. Disk work runs with the lock
        released; never call it from the audio thread. True when it reloaded. */
    bool reloadProfiles (bool* changed, bool keepChannels);

    /** Saves a user kit through the kit store (its own inter-process lock, disk work with
        the engine lock released), then reloads this engine's kits. The kit's new channels
        win when it is the active kit. Arguments and results as the store's. */
    bool saveUserProfile (const DeviceProfiles::DeviceProfile& kit, const juce::String& expectedRevision,
                          bool* conflict = nullptr, bool createNew = false);
    /** Deletes a user kit through the kit store, then reloads this engine's kits. */
    bool deleteUserProfile (const juce::String& id, const juce::String& expectedRevision, bool* conflict = nullptr);

    void ensureLayerVariants (const std::map<int, std::vector<int>>& layerNotes);
    void applyVariantSelection (const VariantSelection& selection, const std::map<int, std::vector<int>>& candidateNotes);

    /** Without the lock: one atomic word. False for a row outside 0..5, a note outside 0..127
        or a channel outside 1..16. */
    bool setNoteOverride (int row, int note, int channel) noexcept;
    /** Whether the row sends this note on this channel now (override, octave applied). */
    bool isRowOutputNote (int row, int note, int channel) const;

private:
    // message thread, without the lock
    Kadro::PatternData withLibraryIdentity (const Kadro::PatternData& pattern, int index) const;
    /** Runs a change of the library and tells onPatternLibraryReloaded where its patterns went. */
    template <typename Change>
    auto changeLibrary (Change&& change, const juce::String& renamedFrom = {}, const juce::String& renamedTo = {});

    // called with the lock held
    void installPattern (const Kadro::PatternData& pattern, const std::optional<Kadro::PatternData>& reference,
                         int index, bool keepFill);
    Kadro::PatternData buildPattern (const juce::String& patternName, const juce::String& patternCategory,
                                     const std::map<int, StepRow>& rows, const VariantSelection& selection) const;
    void loadSlotFromPattern (const Kadro::PatternData& pattern, std::map<int, StepRow>& rows, VariantSelection& selection) const;
    bool engageChaoticFill (const Kadro::PatternData& live, const Kadro::PatternData& reference);
    void rebuildAddedSteps();
    void markAdded (int row, int step, bool added);
    bool referenceHasHit (int row, int step) const;
    bool stepRemoved (int row, int step) const;
    bool stepChanged (int row, int step) const;
    void bumpRevision() noexcept;
    /** Called with the lock held by every method that may change the kit, the live
        selection or the channels. */
    void outputsMayHaveChanged() noexcept      { outputRevision.fetch_add (1, std::memory_order_acq_rel); }

    /** The project is an immutable snapshot, replaced whole (copy-on-write). Readers take a
        reference under the lock and copy outside it; writers build a new snapshot outside
        the lock and swap it in. The audio thread only reads through `project` while it
        holds the lock and never keeps a reference, so a snapshot is never freed there. */
    using ProjectSnapshot = std::shared_ptr<const SongMode::SectionedProject>;

    // message thread; take and release the lock themselves
    ProjectSnapshot currentProject() const;
    /** Installs replacement (bumping the revision) only when the project is still expected;
        false when another writer came first, so the caller starts again from the new one. */
    bool replaceProjectIfCurrent (const ProjectSnapshot& expected, ProjectSnapshot replacement);
    /** Prepares a snapshot's patterns, reusing those of the current snapshot that did not change. */
    std::shared_ptr<const PreparedSong> prepareSong (const SongMode::SectionedProject& incoming) const;

    static constexpr int noOverride = 0;

    // written: message thread (kits, reload)   read: both, under the lock
    EngineKits kits;

    mutable juce::SpinLock lock;

    // message thread only
    std::function<void()> onSectionsChanged;
    std::function<void (const std::vector<int>&)> onPatternLibraryReloaded;

    // message thread only, without the lock
    Kadro::PatternLibrary patternLibrary;

    // guarded by lock
    int libraryIndex = -1;
    int repeatCount = 1;                // 1..8
    juce::String name { "Unknown" };
    juce::String category;
    VariantSelection liveSelection, referenceSelection;
    std::map<int, StepRow> liveRows, referenceRows;
    std::map<int, std::set<int>> addedSteps;
    bool chaoticFill = false;
    std::optional<Kadro::PatternData> fillBase, fillBaseReference;
    std::map<int, std::set<int>> chaosSteps;
    ProjectSnapshot project = std::make_shared<const SongMode::SectionedProject>();   // never null
    std::shared_ptr<const PreparedSong> prepared = std::make_shared<const PreparedSong>();   // never null; always project's

    // written: message thread without the lock   read: audio thread (renderer, processor)
    std::atomic<int> octaveOffset { 0 };
    // per row (note + 1) + channel * 256, 0 for none; written without the lock, read anywhere
    std::array<std::atomic<int32_t>, numInstrumentRows> noteOverrides {};
    // bumped under the lock; read anywhere without it
    std::atomic<uint64_t> revision { 1 };
    // bumped under the lock; read anywhere without it
    std::atomic<uint64_t> outputRevision { 1 };
    // the project's section count, stored under the lock with each snapshot; read anywhere
    std::atomic<int> sectionCount { 0 };
};
