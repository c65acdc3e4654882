#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "core/PatternComparisons.h"
#include "editor/EmbeddedFonts.h"
#include "editor/PlayheadProgress.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The song panel: the section strip and the song row, wired to the chain and section
// commands; Write and Revert beside them; the playheads, following the host's playhead, and
// the drag of a song-row pattern onto the strip.

void KadroAudioProcessorEditor::buildSongPanel()
{
    for (auto* label : { &sectionsLabel, &patternsLabel })
    {
        addAndMakeVisible (*label);
        label->setFont (EmbeddedFonts::font (9.0f));
        label->setJustificationType (juce::Justification::centredRight);
    }
    sectionsLabel.setText ("SECTIONS", juce::dontSendNotification);
    patternsLabel.setText ("PATTERNS", juce::dontSendNotification);
    patternsLabel.addMouseListener (this, false);
    buildSectionStrip();

    writeButton = makeHeaderButton ("Write", true);
    revertButton = makeHeaderButton ("Revert", true);
    // Dimmed while no edit is open (refreshViews). An outside change (the assistant) can end
    // the edit before the next tick shows it: a click in between does nothing either.
    writeButton->onClick = [this] { if (kadroProcessor.projectDirty) writeProjectChanges(); };
    revertButton->onClick = [this] { if (kadroProcessor.projectDirty) revertProjectChanges (true); };

    buildSongRow();
    buildSectionCommands();
}

void KadroAudioProcessorEditor::buildStripDrag()
{
    // the ghost lies over everything and never takes the mouse
    contentWrapper.addChildComponent (dragGhost);
    SongRowStripDrag::Targets dropTargets;
    dropTargets.sendToSection = [this] (int slot, int section) { return chainCommands->sendPatternToSection (slot, section); };
    dropTargets.sendToNewSection = [this] (int slot, int at) { return chainCommands->sendPatternToNewSection (slot, at); };
    dropTargets.songPanel = [this] { return songPanel; };
    stripDrag = std::make_unique<SongRowStripDrag> (songRow, sectionStrip, dragGhost, contentWrapper, std::move (dropTargets));
    stripDrag->attach();
}

//==============================================================================
// The song row

void KadroAudioProcessorEditor::buildSongRow()
{
    songViewport.setViewedComponent (&songRow, false);
    songViewport.wheelPermissions = {};
    songViewport.setScrollBarsShown (false, true, false, false);
    songViewport.setScrollBarThickness (6);
    songViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (songViewport);
    songRow.setVisible (true);
    songRow.setSize (SongRowComponent::contentWidth (0, 802), SongRowComponent::rowHeight);

    ChainCommands::Session session;
    session.slotReferences = &editSession.pendingSlotEdits;
    session.suppressEditRecording = &editSession.suppressEditRecording;
    session.restoringSnapshot = &editSession.restoringSnapshot;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.refreshProjectEditState = [this] { editSession.refreshProjectEditState(); };
    session.editBaseline = [this] { return editSession.editBaseline; };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.projectReplaced = [this] { editSession.refreshUnsavedState(); };
    session.showStatus = [this] (const juce::String& text, ChainCommands::StatusKind kind) { showCommandStatus (text, kind); };
    session.askToConfirm = [this] (auto&&... args) { askToConfirm (std::forward<decltype (args)> (args)...); };
    session.askForName = [this] (auto&&... args) { askForName (std::forward<decltype (args)> (args)...); };
    session.askForNameAndCategory = [this] (const juce::String& title, const juce::String& button, const juce::String& name,
                                            const juce::String& category, const juce::StringArray& choices,
                                            std::function<void (const juce::String&, const juce::String&)> entered,
                                            std::function<NameRule (const juce::String&)> check)
    {
        chainNameOverlay.showForNameAndCategory (title, button, name, category, choices, std::move (entered), std::move (check));
    };
    session.openPatternBrowser = [this] (int target, int preselected, const juce::String& title)
    {
        if (patternBrowser != nullptr)
            patternBrowser->open (target, preselected, title);
    };
    session.showBrowserCategory = [this] (const juce::String& category)
    {
        if (patternBrowser != nullptr)
            patternBrowser->showCategory (category);
    };
    session.refreshBrowser = [this]
    {
        if (patternBrowser != nullptr)
            patternBrowser->refresh();
    };
    session.rememberPendingChoice = [this] { if (patternBrowser != nullptr) patternBrowser->rememberPendingChoice(); };
    session.mergePendingChoiceUndo = [this] { if (patternBrowser != nullptr) patternBrowser->mergePendingChoiceUndo(); };

    session.refreshSectionViews = [this] { refreshViews(); };
    chainCommands = std::make_unique<ChainCommands> (kadroProcessor, songRow, editSession, std::move (session));
    editSession.hooks.refreshViews = [this] { refreshViews(); };

    songRow.onSlotClicked = [this] (int slot) { chainCommands->slotClicked (slot); };
    songRow.onChainWillChange = [this]
    {
        // The press on a tile has selected it on the row; the grid's edit goes into the slot
        // the grid shows, and the row's selection stays, so the pattern moved or copied is
        // the one selected after the change.
        const int pressed = songRow.getSelectedSlot();
        commitGridIfEdited();
        beginProjectEdit();
        songRow.setSelectedSlot (pressed);
    };
    songRow.onChainChanged = [this] { chainCommands->applySongRowChain(); };
    songRow.onRenameSlot = [this] (int slot) { chainCommands->showRenameSlotDialog (slot); };
    songRow.onSaveSlotPattern = [this] (int slot) { chainCommands->showSavePatternDialog (slot); };
    songRow.onAddPattern = [this] { chainCommands->openBrowserToAppend(); };
    songRow.onReplaceSlot = [this] (int slot) { chainCommands->openBrowserToReplace (slot); };
    songRow.onDeleteAll = [this] { chainCommands->openBrowserForWholeChain(); };
}

void KadroAudioProcessorEditor::buildSectionCommands()
{
    SectionCommands::Session session;
    session.restoringSnapshot = &editSession.restoringSnapshot;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.refreshProjectEditState = [this] { editSession.refreshProjectEditState(); };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.selectChainSlot = [this] (int slot, bool updateParameter, bool keepEdits, bool resetHistory, bool keepFill)
    {
        chainCommands->selectChainSlot (slot, updateParameter, keepEdits, resetHistory, keepFill);
    };
    session.ensureChainNotEmpty = [this] { chainCommands->ensureChainNotEmpty(); };
    session.updateModifiedMarkers = [this] { refreshViews(); };
    session.clearPendingSlotEdits = [this] { chainCommands->clearPendingSlotEdits(); };
    session.refreshSectionViews = [this] { refreshViews(); };
    session.showStatus = [this] (const juce::String& text, SectionCommands::StatusKind kind)
    {
        if (kind == SectionCommands::StatusKind::limit)
            showCommandStatus (text, ChainCommands::StatusKind::limit);
        else
            showTransientStatus (text, statusLabel.findColour (juce::Label::textColourId));
    };
    session.askToConfirm = [this] (auto&&... args) { askToConfirm (std::forward<decltype (args)> (args)...); };
    session.askForName = [this] (auto&&... args) { askForName (std::forward<decltype (args)> (args)...); };

    sectionCommands = std::make_unique<SectionCommands> (kadroProcessor, std::move (session));

    // another instance's pick: shown here, never published again
    kadroProcessor.onSelectSection = [this] (int section) { sectionCommands->editSection (section, true); };

    sectionStrip.onSectionClicked = [this] (int section) { sectionCommands->selectSectionFromStrip (section); };
    sectionStrip.onSectionMoved = [this] (int from, int to) { sectionCommands->moveSection (from, to); };
    sectionStrip.onAddSection = [this] { chainCommands->showChooseOnePatternDialog(); };
    sectionStrip.onRenameSection = [this] (int section) { sectionCommands->showRenameSectionDialog (section); };
    sectionStrip.onDuplicateSection = [this] (int section) { sectionCommands->duplicateSection (section); };
    sectionStrip.onClearSection = [this] (int section) { chainCommands->chooseOnePatternForSection (section); };
    sectionStrip.onDeleteSection = [this] (int section) { sectionCommands->confirmDeleteSection (section); };
    sectionStrip.onSetSectionRepeat = [this] (int section, int count) { sectionCommands->setSectionRepeat (section, count); };

    // the button shows the processor's mode (set every tick); a click asks for the other one
    autoAdvanceButton.onClick = [this]
    {
        const bool on = ! kadroProcessor.isAutoAdvance();
        autoAdvanceButton.setToggleState (on, juce::dontSendNotification);
        sectionCommands->setAutoAdvance (on);
    };
}

//==============================================================================
// The section strip and the playheads

void KadroAudioProcessorEditor::buildSectionStrip()
{
    addAndMakeVisible (autoAdvanceButton);
    autoAdvanceButton.setTitle ("Auto-Advance section playback");
    autoAdvanceButton.addMouseListener (this, false);
    autoAdvanceButton.setToggleState (kadroProcessor.isAutoAdvance(), juce::dontSendNotification);

    addAndMakeVisible (sectionStrip);
    playheadClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

void KadroAudioProcessorEditor::refreshSectionViews()
{
    auto& engine = kadroProcessor.patternEngine;
    const auto name = engine.getSectionName (engine.getActiveSectionIndex()).trim();
    kadroProcessor.activeSectionName = name.isNotEmpty() ? name : juce::String ("Section 1");

    auto project = engine.getProject();
    sanitizeProject (project);

    // the same sections again leave the strip alone: a refresh after an unrelated edit
    // must not end a drag on it
    const auto& shown = sectionStrip.getProject();
    if (project.sections != shown.sections || project.activeSectionIndex != shown.activeSectionIndex)
        sectionStrip.setProject (std::move (project));
}

void KadroAudioProcessorEditor::refreshViews()
{
    auto& engine = kadroProcessor.patternEngine;

    if (const auto chain = engine.getActiveSectionChain(); chain != songRow.getChain())
        songRow.setChain (chain);

    songRow.setSelectedSlot (kadroProcessor.selectedSongSlotIndex);

    if (chainCommands != nullptr)
        songRow.setModifiedSlots (chainCommands->collectModifiedSlots());

    // Write and Revert act on an open edit only
    const bool edited = kadroProcessor.projectDirty;
    for (auto* button : { writeButton.get(), revertButton.get() })
        if (button != nullptr)
        {
            button->setEnabled (edited);
            button->setAlpha (edited ? 1.0f : 0.45f);
        }

    refreshSectionViews();

    for (auto* header : instrumentRows)
        header->refresh();
}

void KadroAudioProcessorEditor::updatePlayheads()
{
    // the extrapolation's time stamp comes from the same clock as the snapshot's
    const auto snapshot = kadroProcessor.playing.load() ? kadroProcessor.playheadRecord.read() : std::nullopt;
    const auto view = PlayheadProgress::from (snapshot, playheadClock(), displayedSection);

    songRow.setPlayhead (view.rowSlot, view.rowProgress);
    sectionStrip.setPlaybackProgress (view.stripSection, view.stripFraction);
}

void KadroAudioProcessorEditor::followPlayhead()
{
    auto& engine = kadroProcessor.patternEngine;
    PlayheadFollower::Inputs in;
    in.autoAdvance = kadroProcessor.isAutoAdvance();
    in.playing = kadroProcessor.playing.load();
    in.playingSection = kadroProcessor.sequencer.playingSection.load();
    in.playingPattern = kadroProcessor.sequencer.playingPattern.load();
    // never pull the project from under a gesture or a question (the edit would be lost or
    // land in another section)
    in.busy = isAnyOverlayVisible() || grid.isMouseButtonDown (true) || songRow.isMouseButtonDown (true)
           || sectionStrip.isMouseButtonDown (true);
    in.sectionCount = engine.getSectionCount();
    in.patternCount = [&engine] (int section) { return engine.getSectionPatternCount (section); };

    const auto pair = follower.step (in);
    if (! pair.has_value())
        return;

    const auto [section, slot] = *pair;
    commitGridIfEdited();

    if (! engine.selectSection (section))
        return;

    const bool edited = kadroProcessor.projectDirty;
    kadroProcessor.selectedPatternIndex = -1;
    kadroProcessor.selectedSongSlotIndex = slot;
    kadroProcessor.activeSectionName = engine.getSectionName (section);
    ensureChainNotEmpty();
    selectChainSlot (slot, false, edited, false, true);
}

void KadroAudioProcessorEditor::positionDragGhost (const Kadro::PatternData& pattern, juce::Point<int> screenPosition,
                                                   const SectionDropTarget& target)
{
    if (stripDrag != nullptr)
        stripDrag->positionGhost (pattern, screenPosition, target);
}

void KadroAudioProcessorEditor::hideDragGhost()
{
    if (stripDrag != nullptr)
        stripDrag->hideGhost();
}

//==============================================================================
// The commands' status and questions

void KadroAudioProcessorEditor::showCommandStatus (const juce::String& text, ChainCommands::StatusKind kind)
{
    const auto& p = ostrel::theme::current();
    const auto colour = kind == ChainCommands::StatusKind::success ? p.green
                      : kind == ChainCommands::StatusKind::limit   ? p.peach
                                                                   : p.red;
    showStatus (text, ostrel::theme::ensureContrast (colour, p.surface0, 4.5), kind == ChainCommands::StatusKind::failure);
}

void KadroAudioProcessorEditor::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& button,
                                              std::function<void()> confirmed)
{
    confirmationOverlay.showConfirmation (title, message, button, std::move (confirmed));
}

void KadroAudioProcessorEditor::askForName (const juce::String& title, const juce::String& button, const juce::String& label,
                                            const juce::String& name, std::function<void (const juce::String&)> entered,
                                            std::function<NameRule (const juce::String&)> check)
{
    chainNameOverlay.showForName (title, button, label, name, std::move (entered), std::move (check));
}
