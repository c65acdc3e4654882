#pragma once

#include "editor/ProjectLibraryController.h"

class KadroAudioProcessor;
class KadroAudioProcessorEditor;
class ProjectEditSession;

/** The editor as the project library's flows see it: the status line, the edit session's
    bookkeeping of edits and unsaved changes, and the current-project record, which the
    processor keeps so that a reopened editor still knows the song's file.

    Thread: message only. Lives inside the editor and never outlives it.
*/
class EditorProjectServices : public ProjectEditorServices
{
public:
    EditorProjectServices (KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor, ProjectEditSession& session);

    void showStatusLine (const juce::String& text, Tone tone, int holdMs) override;
    /** Tests now and keeps the answer as the session's unsaved state. */
    bool isProjectDirty() override;
    void markProjectSaved() override;
    void markProjectUnsaved() override;
    void commitPendingEdits() override;
    void endProjectEditAfterSave() override;
    void refreshAfterProjectLoad() override;
    CurrentProjectRecord& currentProject() override;

private:
    KadroAudioProcessorEditor& editor;
    KadroAudioProcessor& processor;
    ProjectEditSession& session;

    JUCE_DECLARE_NON_COPYABLE (EditorProjectServices)
};
