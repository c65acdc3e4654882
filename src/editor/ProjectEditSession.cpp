#include "editor/ProjectEditSession.h"

#include <algorithm>
#include <cmath>

#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PatternComparisons.h"
#include "core/SpeedTable.h"

namespace
{
    constexpr uint32_t dirtyCheckIntervalMs = 500;

    int clampedActiveIndex (const SongMode::SectionedProject& project)
    {
        return project.sections.empty() ? -1 : std::clamp (project.activeSectionIndex, 0, (int) project.sections.size() - 1);
    }
}

ProjectEditSession::ProjectEditSession (KadroAudioProcessor& p, Clock c)
    : processor (p),
      clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
{
}

//==============================================================================
// Parameters

juce::RangedAudioParameter* ProjectEditSession::parameter (const char* id) const
{
    return processor.parameters.getParameter (id);
}

float ProjectEditSession::parameterValue (const char* id, float neutral) const
{
    if (const auto* value = processor.parameters.getRawParameterValue (id))
        return value->load();
    return neutral;
}

int ProjectEditSession::speedIndexFromParameter() const
{
    if (processor.parameters.getRawParameterValue (ParameterIds::speed) == nullptr)
        return defaultSpeedIndex;
    return std::clamp ((int) std::round (parameterValue (ParameterIds::speed, (float) defaultSpeedIndex)), 0, 4);
}

void ProjectEditSession::setParameter (const char* id, float plainValue)
{
    if (auto* p = parameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void ProjectEditSession::refreshViews()
{
    if (hooks.refreshViews)
        hooks.refreshViews();
}

bool ProjectEditSession::isEdited() const noexcept
{
    return processor.projectDirty;
}

//==============================================================================
// Project edits

void ProjectEditSession::beginProjectEdit()
{
    if (! editBaseline.has_value())
    {
        auto project = processor.patternEngine.getProject();
        sanitizeProject (project);
        editBaseline = std::move (project);
    }

    processor.projectDirty = true;
    processor.dirtyBaseline = editBaseline;
    refreshViews();
}

void ProjectEditSession::commitGridToActiveSlot()
{
    auto& engine = processor.patternEngine;
    const int slot = processor.selectedSongSlotIndex;
    auto chain = engine.getActiveSectionChain();

    if (slot < 0 || slot >= (int) chain.size())
        return;

    chain[(size_t) slot] = engine.getLivePattern();
    engine.setActiveSectionChain (chain);
    pushSectionSettings();
    processor.activeSectionName = engine.getSectionName (engine.getActiveSectionIndex()).trim();

    refreshViews();
    processor.requestPatternReload();
}

void ProjectEditSession::pushSectionSettings()
{
    processor.patternEngine.setActiveSectionSettings (speedIndexFromParameter(),
                                                      parameterValue (ParameterIds::humanize, 0.0f),
                                                      parameterValue (ParameterIds::drift, 0.0f),
                                                      parameterValue (ParameterIds::chaos, 0.0f));
}

void ProjectEditSession::applySectionSettingsToControls (const SongMode::Section& section)
{
    const juce::ScopedValueSetter<bool> quiet (suppressEditRecording, true);

    setParameter (ParameterIds::speed, (float) std::clamp (section.speedIndex, 0, 4));
    setParameter (ParameterIds::humanize, std::clamp (section.humanize, 0.0f, 1.0f));
    setParameter (ParameterIds::drift, std::clamp (section.drift, 0.0f, 1.0f));
    setParameter (ParameterIds::chaos, std::clamp (section.chaos, 0.0f, 1.0f));
}

void ProjectEditSession::refreshProjectEditState()
{
    // a reopened editor continues the processor's edit
    if (! editBaseline.has_value() && processor.dirtyBaseline.has_value())
        editBaseline = processor.dirtyBaseline;

    if (! editBaseline.has_value())
    {
        refreshViews();
        return;
    }

    auto& engine = processor.patternEngine;
    auto current = engine.getProject();

    if (const int active = clampedActiveIndex (current); active >= 0)
    {
        auto& section = current.sections[(size_t) active];
        section.speedIndex = speedIndexFromParameter();
        section.humanize = parameterValue (ParameterIds::humanize, 0.0f);
        section.drift = parameterValue (ParameterIds::drift, 0.0f);
        section.chaos = parameterValue (ParameterIds::chaos, 0.0f);

        const int slot = processor.selectedSongSlotIndex;
        if (committingGrid && slot >= 0 && slot < (int) section.sequence.size())
            section.sequence[(size_t) slot] = engine.getLivePattern();
    }

    const auto& baseline = *editBaseline;
    bool equal = current.sectionPlaybackMode == baseline.sectionPlaybackMode
              && current.sections.size() == baseline.sections.size();

    for (size_t i = 0; equal && i < current.sections.size(); ++i)
        equal = sectionsEqual (current.sections[i], baseline.sections[i], engine);

    if (equal)
    {
        editBaseline.reset();
        processor.projectDirty = false;
        committingGrid = false;
        pendingSlotEdits.clear();
    }
    else
    {
        processor.projectDirty = true;
    }

    processor.dirtyBaseline = editBaseline;
    refreshViews();
}

void ProjectEditSession::commitGridIfEdited()
{
    if (! processor.projectDirty)
        return;

    beginProjectEdit();
    commitGridToActiveSlot();
    pushSectionSettings();
    committingGrid = false;
    refreshProjectEditState();
}

void ProjectEditSession::recordGridEdit()
{
    if (suppressEditRecording || ! recordingEnabled)
        return;

    beginProjectEdit();
    {
        const juce::ScopedValueSetter<bool> committing (committingGrid, true, false);
        commitGridToActiveSlot();
    }
    refreshProjectEditState();
    pushHistorySnapshot();
}

void ProjectEditSession::recordSectionSettingsEdit (bool pushHistory)
{
    if (suppressEditRecording || ! recordingEnabled)
        return;

    beginProjectEdit();
    pushSectionSettings();
    refreshProjectEditState();

    if (pushHistory)
        pushHistorySnapshot();
}

void ProjectEditSession::pushHistorySnapshot()
{
    if (! restoringSnapshot)
        history.push (makeSnapshot());
}

void ProjectEditSession::setProjectEdited (bool edited, bool resetHistory)
{
    if (edited)
    {
        beginProjectEdit();
        refreshProjectEditState();
        refreshUnsavedState();
        return;
    }

    editBaseline.reset();
    committingGrid = false;
    pendingSlotEdits.clear();
    processor.projectDirty = false;
    processor.dirtyBaseline.reset();
    refreshViews();
    refreshUnsavedState();

    if (resetHistory)
        history.reset (makeSnapshot());
}

void ProjectEditSession::writeProjectChanges()
{
    if (processor.projectDirty)
    {
        beginProjectEdit();
        commitGridToActiveSlot();
        pushSectionSettings();
        committingGrid = false;
        refreshProjectEditState();
    }
    else
    {
        commitGridToActiveSlot();
        pushSectionSettings();
    }

    pushHistorySnapshot();
    setProjectEdited (false, false);
    selectChainSlot (processor.selectedSongSlotIndex, false, false, false, false);
}

void ProjectEditSession::revertProjectChanges()
{
    auto& engine = processor.patternEngine;
    const int slot = processor.selectedSongSlotIndex;

    if (! editBaseline.has_value() && processor.dirtyBaseline.has_value())
        editBaseline = processor.dirtyBaseline;

    if (editBaseline.has_value())
    {
        auto copy = *editBaseline;
        sanitizeProject (copy);
        engine.setProject (copy);

        const int shown = clampedActiveIndex (copy);
        const int patterns = shown >= 0 ? (int) copy.sections[(size_t) shown].sequence.size() : 0;
        processor.selectedSongSlotIndex = patterns > 0 ? std::clamp (slot, 0, patterns - 1) : 0;
        processor.selectedPatternIndex = -1;
        processor.activeSectionName = shown >= 0 ? copy.sections[(size_t) shown].name : juce::String();
        processor.requestPatternReload();

        ensureChainNotEmpty();
        selectChainSlot (processor.selectedSongSlotIndex, false, false, true, false);

        // the reverted chain may still hold the slot that was shown
        if (slot >= 0)
            selectChainSlot (slot, false, false, true, false);
    }
    else if (slot >= 0)
    {
        selectChainSlot (slot, false, false, true, false);
    }

    setProjectEdited (false, true);
}

void ProjectEditSession::refreshAfterProjectChange()
{
    ensureChainNotEmpty();

    // The processor's flag and baseline are the truth after a replacement: an assistant
    // apply or file load cleared them, a restored host state brought its own. The editor's
    // own copy (a baseline from before the replacement) must never come back through Revert.
    editBaseline = processor.dirtyBaseline;
    if (! processor.projectDirty)
        editBaseline.reset();
    pendingSlotEdits.clear();
    committingGrid = false;

    refreshViews();
    history.reset (makeSnapshot());
}

void ProjectEditSession::ensureChainNotEmpty()
{
    auto& engine = processor.patternEngine;

    if (engine.getActiveSectionPatternCount() > 0)
        return;

    engine.setActiveSectionChain ({ makeInitPattern() });
    processor.selectedSongSlotIndex = 0;
    processor.requestPatternReload();
    refreshViews();
}

std::optional<Kadro::PatternData> baselinePatternFor (const SongMode::SectionedProject& baseline, int section, int slot,
                                                      const Kadro::PatternData& live)
{
    if (section < 0 || section >= (int) baseline.sections.size() || slot < 0)
        return std::nullopt;

    const auto sameIdentity = [&live] (const Kadro::PatternData& p)
    {
        return p.name.trim().equalsIgnoreCase (live.name.trim()) && p.section.trim().equalsIgnoreCase (live.section.trim());
    };

    const auto& chain = baseline.sections[(size_t) section].sequence;

    if (slot < (int) chain.size() && sameIdentity (chain[(size_t) slot]))
        return chain[(size_t) slot];

    if (const auto same = std::find_if (chain.begin(), chain.end(), sameIdentity); same != chain.end())
        return *same;

    return std::nullopt;
}

bool ProjectEditSession::selectChainSlot (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)
{
    const bool previous = suppressEditRecording;
    const juce::ScopedValueSetter<bool> quiet (suppressEditRecording, true);
    auto& engine = processor.patternEngine;

    // the references belong to an open edit; one ended elsewhere (host state, outside change) took them along
    if (! processor.projectDirty)
        pendingSlotEdits.clear();

    if (updateSectionParameter && engine.getSectionPlaybackMode() != SongMode::SectionedProject::advanceSections
        && processor.sectionParameter != nullptr)
    {
        const int steps = std::max (1, processor.sectionParameter->getNumSteps());
        processor.moveSectionParameter (std::clamp (engine.getActiveSectionIndex(), 0, steps - 1));
    }

    Kadro::PatternData pattern;
    if (! engine.getActiveSectionPattern (slot, pattern))
        return previous;

    const auto variants = engine.getVariantSelection();

    if (! keepFill)
    {
        engine.setChaoticFill (false);
        setParameter (ParameterIds::fillMode, 0.0f);
    }

    const int section = engine.getActiveSectionIndex();
    const auto reference = keepEdits ? slotReference (section, slot, pattern) : std::nullopt;

    if (reference.has_value())
        engine.loadPatternPair (pattern, reference, engine.findLibraryPatternIndex (*reference));
    else
        engine.loadPattern (pattern);

    if (pattern.note_layers.empty() && pattern.note_mappings.empty())
        engine.setVariantSelection (variants);
    if (pattern.clock_divisions.empty())
        engine.clearClockDivisions (engine.getClockDivisions());

    committingGrid = false;
    processor.selectedPatternIndex = -1;
    processor.activeSectionName = engine.getSectionName (section).trim();
    processor.selectedSongSlotIndex = slot;

    if (! keepFill)
        applySectionSettingsToControls (engine.getActiveSection());

    if (hooks.refreshPatternViews)
        hooks.refreshPatternViews();

    if (! keepFill)
        processor.requestPatternReload();

    if (keepEdits)
        refreshViews();
    else
        setProjectEdited (false, resetHistory);

    if (resetHistory)
        history.reset (makeSnapshot());

    return previous;
}

std::optional<Kadro::PatternData> ProjectEditSession::slotReference (int section, int slot, const Kadro::PatternData& pattern) const
{
    if (! editBaseline.has_value() || slot < 0)
        return std::nullopt;

    // the baseline first: the marks show what Revert would change, also where this edit
    // chose the same pattern again
    if (auto kept = baselinePatternFor (*editBaseline, section, slot, pattern))
        return kept;

    if (const auto given = pendingSlotEdits.find ({ section, slot }); given != pendingSlotEdits.end())
        return given->second;

    return std::nullopt;
}

bool ProjectEditSession::selectChainSlotCommittingEdits (int slot, bool updateSectionParameter)
{
    const bool edited = processor.projectDirty;
    commitGridIfEdited();
    return selectChainSlot (slot, updateSectionParameter, edited, true, false);
}

//==============================================================================
// Unsaved changes

bool ProjectEditSession::isProjectDirty()
{
    auto& record = processor.projectRecord;
    if (processor.projectDirty || record.unsavedUntilSaved)
        return true;

    if (! record.savedProject.has_value())
        return false;

    auto& engine = processor.patternEngine;
    if (const auto revision = engine.getRevision(); revision != record.savedProjectRevision)
    {
        auto current = engine.getProject();
        sanitizeProject (current);
        record.savedProjectMatches = projectsMatch (current, *record.savedProject);
        record.savedProjectRevision = revision;
    }

    return ! record.savedProjectMatches;
}

void ProjectEditSession::markProjectSaved()
{
    auto& engine = processor.patternEngine;
    auto& record = processor.projectRecord;
    record.savedProjectRevision = engine.getRevision();
    auto project = engine.getProject();
    sanitizeProject (project);
    record.savedProject = std::move (project);
    record.savedProjectMatches = true;
    record.unsavedUntilSaved = false;
    unsavedChanges = false;
    lastDirtyCheckMs = clock();

    if (hooks.unsavedStateChanged)
        hooks.unsavedStateChanged (false);
}

void ProjectEditSession::markProjectUnsaved()
{
    processor.projectRecord.unsavedUntilSaved = true;
    refreshUnsavedState();
}

void ProjectEditSession::refreshUnsavedState()
{
    unsavedChanges = isProjectDirty();
    lastDirtyCheckMs = clock();

    if (hooks.unsavedStateChanged)
        hooks.unsavedStateChanged (unsavedChanges);
}

void ProjectEditSession::pollUnsavedState()
{
    const uint32_t time = clock();

    // by difference: the millisecond counter wraps after 49.7 days
    if (lastDirtyCheckMs == 0 || (uint32_t) (time - lastDirtyCheckMs) >= dirtyCheckIntervalMs)
    {
        unsavedChanges = isProjectDirty();
        lastDirtyCheckMs = time;
    }

    if (hooks.unsavedStateChanged)
        hooks.unsavedStateChanged (unsavedChanges);
}

//==============================================================================
// Undo history

EditorSnapshot ProjectEditSession::makeSnapshot() const
{
    const auto& engine = processor.patternEngine;
    EditorSnapshot snapshot;
    snapshot.project = engine.getProject();
    sanitizeProject (snapshot.project);
    snapshot.livePattern = engine.getLivePattern();
    snapshot.referencePattern = engine.getReferencePattern();
    snapshot.libraryIndex = engine.findLibraryPatternIndex (snapshot.referencePattern);
    snapshot.selectedSlot = processor.selectedSongSlotIndex;
    snapshot.chaoticFill = engine.isChaoticFillOn();
    for (int row = 0; row < numInstrumentRows; ++row)
        snapshot.rowChannels[(size_t) row] = engine.getRowChannel (row);

    if (snapshot.chaoticFill)
    {
        snapshot.fillBaseLive = engine.getFillBasePattern();
        snapshot.fillBaseReference = engine.getFillBaseReference();
    }

    return snapshot;
}

bool ProjectEditSession::restoreSnapshot (const EditorSnapshot& snapshot)
{
    const juce::ScopedValueSetter<bool> restoring (restoringSnapshot, true);
    auto& engine = processor.patternEngine;

    if (! editBaseline.has_value())
    {
        auto project = engine.getProject();
        sanitizeProject (project);
        editBaseline = std::move (project);
    }

    // the playback mode is not part of an undo step: the "Section" parameter keeps saying it
    auto project = snapshot.project;
    project.sectionPlaybackMode = engine.getSectionPlaybackMode();
    sanitizeProject (project);
    engine.setProject (project);

    const int active = clampedActiveIndex (project);
    const int patterns = active >= 0 ? (int) project.sections[(size_t) active].sequence.size() : 0;
    const int slot = patterns > 0 ? std::clamp (snapshot.selectedSlot, 0, patterns - 1) : 0;
    processor.selectedSongSlotIndex = slot;
    processor.activeSectionName = active >= 0 ? project.sections[(size_t) active].name : juce::String();
    processor.requestPatternReload();

    ensureChainNotEmpty();
    refreshViews();
    if (active >= 0)
        applySectionSettingsToControls (engine.getActiveSection());

    for (int row = 0; row < numInstrumentRows; ++row)
        engine.setRowChannel (row, snapshot.rowChannels[(size_t) row]);

    // The marks compare with what Revert would bring back. A snapshot's reference belongs to
    // the baseline of its time, which a Write since then has replaced: a pattern the baseline
    // holds is compared with the baseline's, only one it lacks keeps the reference it had.
    const auto kept = [&] (const Kadro::PatternData& live)
    {
        return active >= 0 ? baselinePatternFor (*editBaseline, active, slot, live) : std::nullopt;
    };
    int libraryIndex = snapshot.libraryIndex;
    const auto load = [&] (const Kadro::PatternData& live, const std::optional<Kadro::PatternData>& own)
    {
        auto reference = kept (live);
        libraryIndex = reference.has_value() ? engine.findLibraryPatternIndex (*reference) : snapshot.libraryIndex;
        engine.loadPatternPair (live, reference.has_value() ? reference : own, libraryIndex);
    };

    engine.setChaoticFill (false);
    bool fillEngaged = false;

    if (snapshot.chaoticFill && snapshot.fillBaseLive.has_value())
    {
        load (*snapshot.fillBaseLive, snapshot.fillBaseReference);
        fillEngaged = engine.setChaoticFill (true);
    }

    if (! fillEngaged)
        load (snapshot.livePattern, snapshot.referencePattern);

    processor.selectedPatternIndex = std::max (-1, libraryIndex);

    if (active >= 0 && slot >= 0)
    {
        if (kept (snapshot.livePattern).has_value())
            pendingSlotEdits.erase ({ active, slot });
        else
            pendingSlotEdits[{ active, slot }] = snapshot.referencePattern;
    }

    setParameter (ParameterIds::fillMode, fillEngaged ? 1.0f : 0.0f);

    if (hooks.refreshPatternViews)
        hooks.refreshPatternViews();

    if (! suppressEditRecording && recordingEnabled)
    {
        beginProjectEdit();
        {
            const juce::ScopedValueSetter<bool> committing (committingGrid, true, false);
            commitGridToActiveSlot();
        }
        refreshProjectEditState();
    }

    refreshUnsavedState();
    return true;
}

bool ProjectEditSession::undo()
{
    EditorSnapshot result;
    if (! history.undo (makeSnapshot(), result) || ! restoreSnapshot (result))
        return false;

    history.setCurrent (result);
    return true;
}

bool ProjectEditSession::redo()
{
    EditorSnapshot result;
    if (! history.redo (makeSnapshot(), result) || ! restoreSnapshot (result))
        return false;

    history.setCurrent (result);
    return true;
}
