/*
 * Passes the project library's requests on to the edit session, the editor and the processor,
 * keeping no project state of its own.
 */
#include "editor/EditorProjectServices.h"

#include "core/KadroAudioProcessor.h"
#include "editor/KadroAudioProcessorEditor.h"

EditorProjectServices::EditorProjectServices (KadroAudioProcessorEditor& e, KadroAudioProcessor& p, ProjectEditSession& s)
    : editor (e), processor (p), session (s)
{
}

void EditorProjectServices::showStatusLine (const juce::String& text, Tone tone, int)
{
    // every project message holds the line for the status line's one hold time
    const auto role = tone == Tone::success ? "green" : (tone == Tone::warning ? "peach" : "red");
    // The last argument is true for warnings and errors alike; only a success passes false.
    editor.showStatus (text, KadroAudioProcessorEditor::statusColour (role), tone != Tone::success);
}

bool EditorProjectServices::isProjectDirty()
{
    // The refresh has to come first, because the getter after it only reads what the session last
    // stored.
    session.refreshUnsavedState();
    return session.hasUnsavedChanges();
}

void EditorProjectServices::markProjectSaved()
{
    session.markProjectSaved();
}

void EditorProjectServices::markProjectUnsaved()
{
    session.markProjectUnsaved();
}

void EditorProjectServices::commitPendingEdits()
{
    session.beginProjectEdit();
    session.commitGridToActiveSlot();
    session.pushSectionSettings();
    // Cleared before the next call, so that the edit state is not refreshed with this flag still
    // set.
    session.committingGrid = false;
    session.refreshProjectEditState();
    session.ensureChainNotEmpty();
}

void EditorProjectServices::endProjectEditAfterSave()
{
    session.setProjectEdited (false, true);
}

void EditorProjectServices::refreshAfterProjectLoad()
{
    editor.refreshAfterProjectChange();
}

CurrentProjectRecord& EditorProjectServices::currentProject()
{
    // A reference into the processor's record, so what the caller writes through it is kept there
    // directly.
    return processor.projectRecord.currentProject;
}
