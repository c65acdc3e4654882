/*
 * Carries out the commands on a song's sections: choosing, duplicating, moving, renaming, deleting
 * and setting repeats. The commands that change sections take a copy of the project from the
 * pattern engine, alter it and put it back with setProject, then bring the processor's selection
 * and the views into line. The editor is reached only through the Session callbacks, each of which
 * may be empty. Order matters: pending grid edits are committed before the project is copied, and
 * checks that can refuse a command come before an edit is opened. Dialog answers arrive later, so
 * they test the song again before acting.
 */
#include "editor/SectionCommands.h"

#include <algorithm>

#include "core/KadroAudioProcessor.h"
#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

namespace
{
    template <typename Function, typename... Args>
    void call (const Function& f, Args&&... args)
    {
        // An empty callback is skipped, which lets a command run without the editor part behind
        // it.
        if (f)
            f (std::forward<Args> (args)...);
    }

    bool isValid (const SongMode::SectionedProject& project, int section)
    {
        return section >= 0 && section < (int) project.sections.size();
    }

    /** Where the section at index stands after the one at from moved to destination. */
    int indexAfterMove (int index, int from, int destination)
    {
        // Moving 1 to 3 shifts the section at 2 to 1 and the one at 3 to 2, while 0 stays. Moving
        // 3 to 1 shifts 1 to 2 and 2 to 3. destination is the final index, counted after the
        // removal.
        if (index == from)
            return destination;
        if (from < index && destination >= index)
            return index - 1;
        if (from > index && destination <= index)
            return index + 1;
        return index;
    }
}

SectionCommands::SectionCommands (KadroAudioProcessor& p, Session s)
    : processor (p), session (std::move (s))
{
}

void SectionCommands::status (const juce::String& text, StatusKind kind)
{
    call (session.showStatus, text, kind);
}

void SectionCommands::pushHistorySnapshot()
{
    // Restoring a snapshot must not record a new one. A null flag counts as not restoring.
    if (session.restoringSnapshot == nullptr || ! *session.restoringSnapshot)
        call (session.pushHistorySnapshot);
}

void SectionCommands::setActiveSectionName()
{
    auto& engine = processor.patternEngine;
    processor.activeSectionName = engine.getSectionName (engine.getActiveSectionIndex()).trim();
}

void SectionCommands::selectFirstSlotOfActive (bool keepEdits, bool resetHistory)
{
    // The old slot selection belongs to another chain, so it is dropped before anything reads the
    // new section. The chain is then filled if empty, because slot 0 must exist before it is
    // selected.
    processor.selectedPatternIndex = -1;
    processor.selectedSongSlotIndex = 0;
    setActiveSectionName();
    processor.requestPatternReload();
    call (session.ensureChainNotEmpty);
    // a host may have put "Section" on Auto-Advance without the project's mode: it stays there
    call (session.selectChainSlot, 0, ! processor.isAutoAdvance(), keepEdits, resetHistory, false);
}

void SectionCommands::refreshViews()
{
    call (session.refreshSectionViews);
    call (session.refreshProjectEditState);
}

void SectionCommands::queuedStatus (int section)
{
    status ("Status: Queued: " + processor.patternEngine.getSectionName (section) + " after the current section",
            StatusKind::plain);
}

//==============================================================================
// Choosing and playing

void SectionCommands::editSection (int section, bool updateSectionParameter)
{
    auto& engine = processor.patternEngine;
    // Both states are read once, so the whole command follows one view of them even if the
    // transport starts or stops midway.
    const bool autoAdvance = processor.isAutoAdvance();
    const bool playing = processor.playing.load();

    if (section == engine.getActiveSectionIndex())
    {
        // The shown section may still not be the one playing: in loop mode it can be queued.
        if (playing && ! autoAdvance && section != processor.sequencer.playingSection.load())
        {
            processor.queueSection (section);
            queuedStatus (section);
        }

        call (session.refreshSectionViews);
        return;
    }

    // Must run before selectSection changes the active section, or the pending grid edits would be
    // written to the wrong one.
    call (session.commitGridIfEdited);

    if (! engine.selectSection (section))
        return;

    processor.queueSection (section);

    if (playing)
    {
        if (autoAdvance)
            status ("Status: Editing Section: " + engine.getSectionName (section) + "; playback follows the DAW",
                    StatusKind::plain);
        else
            queuedStatus (section);
    }

    processor.selectedPatternIndex = -1;
    processor.selectedSongSlotIndex = 0;
    setActiveSectionName();

    // With auto-advance on, playback follows the DAW and not the section being edited, so choosing
    // one asks for no reload.
    if (! autoAdvance)
        processor.requestPatternReload();

    call (session.ensureChainNotEmpty);
    // The section parameter is written only if the caller asks for it and auto-advance is off. The
    // third and fourth arguments are the keepEdits and resetHistory of selectFirstSlotOfActive;
    // passing projectDirty keeps edits only where there are some.
    call (session.selectChainSlot, 0, updateSectionParameter && ! autoAdvance, processor.projectDirty, true, autoAdvance);
    call (session.refreshSectionViews);
    call (session.updateModifiedMarkers);
}

void SectionCommands::selectSectionFromStrip (int section)
{
    editSection (section, true);

    if (section >= 0)
        processor.sharedAutoAdvance.write (processor.isAutoAdvance(), section);
}

void SectionCommands::setAutoAdvance (bool on)
{
    processor.setSectionPlaybackMode (on ? 1 : 0);
    processor.sharedAutoAdvance.write (on, -1);
    status (on ? "Status: Following the DAW playhead through Sections" : "Status: This section will repeat",
            StatusKind::plain);
}

//==============================================================================
// Changing sections

void SectionCommands::duplicateSection (int section)
{
    auto& engine = processor.patternEngine;
    // Committing comes before the copy: a copy taken earlier would lack the pending edits, and
    // setProject would then write the old grid back.
    call (session.commitGridIfEdited);
    auto project = engine.getProject();

    if (! isValid (project, section))
        return;

    // Tested before beginProjectEdit, so a refused duplicate opens no edit.
    if ((int) project.sections.size() >= maxSections)
    {
        status (ChainCommands::sectionLimitStatus, StatusKind::limit);
        return;
    }

    call (session.beginProjectEdit);
    call (session.clearPendingSlotEdits);

    auto copy = project.sections[(size_t) section];
    if (copy.sequence.empty())
        copy.sequence = { makeInitPattern() };

    // The copy goes right behind its source and becomes active: duplicating section 1 puts the
    // copy at 2 and moves the former 2 to 3.
    project.sections.insert (project.sections.begin() + section + 1, std::move (copy));
    project.activeSectionIndex = section + 1;
    engine.setProject (std::move (project));

    selectFirstSlotOfActive (true, true);
    refreshViews();
}

void SectionCommands::moveSection (int from, int to)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    auto project = engine.getProject();
    // Runs before the count is taken, so n and the index checks describe the project that will be
    // stored.
    sanitizeProject (project);
    const int n = (int) project.sections.size();

    if (n < 2 || ! isValid (project, from))
    {
        call (session.refreshSectionViews);
        return;
    }

    // to counts the gaps between tiles; once from is taken out, the gaps after it move down
    int destination = std::clamp (to, 0, n);
    // With four sections, moving 1 to gap 3 gives destination 2, between the former 2 and 3. Gaps
    // 1 and 2 both give destination 1, which is no move.
    if (from < destination)
        --destination;
    destination = std::clamp (destination, 0, n - 1);

    if (destination == from)
    {
        call (session.refreshSectionViews);
        return;
    }

    call (session.beginProjectEdit);
    call (session.clearPendingSlotEdits);

    // Read before the list is reordered, so the same section stays active at its new place: if 0
    // moves to 2, an active 2 becomes 1.
    const int active = activeSectionIndexOf (project);
    auto moved = std::move (project.sections[(size_t) from]);
    project.sections.erase (project.sections.begin() + from);
    project.sections.insert (project.sections.begin() + destination, std::move (moved));
    project.activeSectionIndex = indexAfterMove (active, from, destination);

    engine.setProject (std::move (project));

    // "Section" names a section by its place: while stopped it moves along, so the next start
    // plays the section it named (while playing, moving it would restart the section)
    if (auto* parameter = processor.sectionParameter;
        parameter != nullptr && ! processor.playing.load() && ! processor.isAutoAdvance() && parameter->getIndex() < n)
        processor.moveSectionParameter (indexAfterMove (parameter->getIndex(), from, destination));

    setActiveSectionName();
    processor.requestPatternReload();
    refreshViews();
    // Pushed last, so the snapshot holds the finished move.
    pushHistorySnapshot();
}

void SectionCommands::showRenameSectionDialog (int section)
{
    if (! session.askForName)
        return;

    const auto project = processor.patternEngine.getProject();
    if (! isValid (project, section))
        return;

    // An unnamed section is offered under its place counted from one, so index 2 shows "Section
    // 3".
    auto current = project.sections[(size_t) section].name.trim();
    if (current.isEmpty())
        current = "Section " + juce::String (section + 1);

    // the answer comes later: it renames the section only while it still has this name
    // at this place (an undo, a move or an assistant edit meanwhile make it do nothing)
    const auto asked = project.sections[(size_t) section].name;
    // asked holds the stored name, not the fallback shown in the dialog, so an unnamed section
    // still matches when the answer arrives.
    session.askForName ("Rename Section", "Rename", "SECTION NAME", current,
                        [this, section, asked] (const juce::String& name)
                        {
                            const auto now = processor.patternEngine.getProject();
                            if (isValid (now, section) && now.sections[(size_t) section].name == asked)
                                renameSection (section, name);
                        },
                        [section] (const juce::String& name) { return sectionNameRule (name, section + 1); });
}

void SectionCommands::renameSection (int section, const juce::String& text)
{
    const auto name = text.trim();
    auto& engine = processor.patternEngine;

    // The dialog applies the same rule, but this method can be called without it, so the name is
    // tested again before an edit is opened.
    if (! isValid (engine.getProject(), section) || sectionNameRule (name, section + 1) != NameRule::kept)
        return;

    call (session.commitGridIfEdited);
    call (session.beginProjectEdit);

    // The project is copied only after the two callbacks, which may have changed it, and so the
    // index is checked a second time.
    auto project = engine.getProject();
    if (! isValid (project, section))
        return;

    project.sections[(size_t) section].name = name;
    engine.setProject (std::move (project));

    if (section == engine.getActiveSectionIndex())
        processor.activeSectionName = name;

    refreshViews();
    pushHistorySnapshot();
}

void SectionCommands::renameActiveSection (const juce::String& text)
{
    // Unlike renameSection, this refuses only an empty name, and it neither opens an edit nor
    // pushes a snapshot.
    const auto name = text.trim();
    auto& engine = processor.patternEngine;
    auto project = engine.getProject();

    if (name.isEmpty() || project.sections.empty())
        return;

    const int active = activeSectionIndexOf (project);
    project.sections[(size_t) active].name = name;
    engine.setProject (std::move (project));
    processor.activeSectionName = name;
    call (session.refreshSectionViews);
}

void SectionCommands::confirmDeleteSection (int section)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    const auto project = engine.getProject();

    if (! isValid (project, section))
        return;

    // A project must keep at least one section, so the last one is refused before any question is
    // shown.
    if (project.sections.size() == 1)
    {
        status ("Status: Cannot delete the last section", StatusKind::limit);
        return;
    }

    if (! session.askToConfirm)
        return;

    // The question waits for the user while undo, the assistant or the host can still
    // change the song: the answer deletes only the section it named, in the song it was
    // asked about.
    const auto name = project.sections[(size_t) section].name;
    // Taken after the commit above, so edits flushed there cannot by themselves void the answer.
    const auto revision = engine.getRevision();

    session.askToConfirm ("Delete Section", "Delete \"" + name + "\" and its patterns?", "Delete Section",
                          [this, section, name, revision]
                          {
                              auto& e = processor.patternEngine;
                              // The bounds test stands before the name lookup, so a section that
                              // has gone is never asked for its name.
                              if (e.getRevision() != revision || section >= e.getSectionCount()
                                  || e.getSectionName (section) != name)
                              {
                                  status ("Status: The song changed; no section was deleted", StatusKind::limit);
                                  return;
                              }

                              deleteSection (section);
                          });
}

void SectionCommands::deleteSection (int section)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);
    auto project = engine.getProject();
    const int n = (int) project.sections.size();

    if (! isValid (project, section) || n < 2)
        return;

    call (session.beginProjectEdit);
    call (session.clearPendingSlotEdits);

    project.sections.erase (project.sections.begin() + section);
    // n still counts the deleted section, so n - 2 is the new last index. Of four sections,
    // deleting 1 activates the one that followed it, now at 1; deleting 3 activates 2.
    project.activeSectionIndex = std::min (section, n - 2);
    engine.setProject (std::move (project));

    // The history is not reset here, so the deletion joins it as the snapshot pushed below.
    selectFirstSlotOfActive (true, false);
    refreshViews();
    pushHistorySnapshot();
}

void SectionCommands::setSectionRepeat (int section, int count)
{
    auto& engine = processor.patternEngine;
    call (session.commitGridIfEdited);

    if (! isValid (engine.getProject(), section))
        return;

    call (session.beginProjectEdit);
    auto project = engine.getProject();
    // Out-of-range counts are pulled to the nearest limit: 0 becomes 1 and 12 becomes 8.
    project.sections[(size_t) section].repeatCount = std::clamp (count, 1, 8);
    engine.setProject (std::move (project));
    refreshViews();
    pushHistorySnapshot();
}
