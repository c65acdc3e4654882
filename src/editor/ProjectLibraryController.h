#pragma once

#include <functional>

#include <juce_core/juce_core.h>

#include "data/ProjectLibraryFiles.h"
#include "overlays/ProjectLibraryView.h"

class KadroAudioProcessor;

/** What the project flows need of the editor: its status line, its bookkeeping of edits
    and unsaved changes, and the record of the current project file.

    Thread: message only.
*/
class ProjectEditorServices
{
public:
    enum class Tone { failure, warning, success };   // red, peach, green

    virtual ~ProjectEditorServices() = default;

    /** The editor's status line (not the library panel): text for holdMs. */
    virtual void showStatusLine (const juce::String& text, Tone tone, int holdMs) = 0;

    /** Unsaved changes: the project differs from the last saved or loaded file. */
    virtual bool isProjectDirty() = 0;
    /** The current project is now the saved reference (clean). */
    virtual void markProjectSaved() = 0;
    /** The project counts as unsaved until the next save or load (its file is gone). */
    virtual void markProjectUnsaved() = 0;

    /** Writes pending grid edits and section settings into the project and gives an empty
        active chain the Init pattern; the open edit stays open. */
    virtual void commitPendingEdits() = 0;
    /** Ends the open project edit and restarts the undo history (after a successful save). */
    virtual void endProjectEditAfterSave() = 0;
    /** The project was replaced from a file: take the processor's change count as seen and
        refresh every view. */
    virtual void refreshAfterProjectLoad() = 0;

    /** The current project file's record, wherever the editor keeps it. */
    virtual CurrentProjectRecord& currentProject() = 0;
};

/** The "Unsaved Project" question asked before another project replaces unsaved work. */
class UnsavedProjectPrompt
{
public:
    virtual ~UnsavedProjectPrompt() = default;

    /** Shows the question; the outcome comes through the three continuations. saveAndLoad
        and saveCopyAndLoad return an error text ("" on success) that the prompt shows. */
    virtual void show (const juce::String& currentName, bool canSaveInPlace,
                       const juce::String& copyName, const juce::String& description,
                       std::function<juce::String()> saveAndLoad,
                       std::function<juce::String (const juce::String&, const juce::String&)> saveCopyAndLoad,
                       std::function<void()> discardAndLoad) = 0;
};

/** The editor's side of the local project library: save, overwrite, load, delete, the
    question before unsaved work is replaced, opening the folder, and the support snapshot.

    It reaches the editor only through ProjectEditorServices, the library panel through
    ProjectLibraryView and the prompt through UnsavedProjectPrompt (either may be absent),
    so every flow runs without a window. Messages go to the status line and, without
    their "Status: " prefix, to the panel.

    Nothing is ever overwritten without the user's confirmation; a file that another
    program changed or removed since it was loaded or written is never overwritten; a save
    that fails ends no edit and clears no history.

    Thread: message only. Continuations handed to the panel and the prompt hold a weak
    reference and do nothing once the controller is gone.
*/
class ProjectLibraryController
{
public:
    ProjectLibraryController (KadroAudioProcessor& processor, ProjectEditorServices& services);
    ~ProjectLibraryController();

    void setView (ProjectLibraryView* view)                  { libraryView = view; }
    void setPrompt (UnsavedProjectPrompt* prompt)            { unsavedPrompt = prompt; }
    /** Opens a folder in the file manager; the desktop's handler by default. */
    void setFolderOpener (std::function<bool (const juce::File&)> opener);

    /** The "Projects" button: lists the folder and opens the panel. */
    void openLibrary();
    /** The panel's Save: picks the target (the file already carrying that name, else a new
        one), asks before overwriting, then writes. */
    void saveProjectAs (const juce::String& name, const juce::String& description);
    /** Writes a new file for name and runs continuation when that succeeded; error text. */
    juce::String saveNewProject (const juce::String& name, const juce::String& description,
                                 std::function<void()> continuation);
    /** Writes the current project into target; error text, "" on success. */
    juce::String writeProjectFile (const juce::String& name, const juce::String& description,
                                   const juce::File& target, bool overwrite);
    /** The panel's Load: loads at once, or asks first when there are unsaved changes. */
    void requestLoadProject (const juce::File& file);
    bool loadProjectFile (const juce::File& file);
    /** The panel's confirmed Delete. */
    void deleteProjectFile (const juce::File& file);
    /** The panel's folder link. */
    void openProjectsFolder();
    /** One line of envelope JSON of the current project for a support request; "" when the
        project is invalid. */
    juce::String makeSupportSnapshotJson();

    /** The panel's list, read from the projects folder now. */
    static std::vector<ProjectListEntry> readLibrary();

private:
    void report (const juce::String& text, ProjectEditorServices::Tone tone, int holdMs = 2000);
    void setPanelStatus (const juce::String& text, bool isError);
    std::function<void()> loadAndCloseContinuation (const juce::File& file);
    juce::String currentProjectDisplayName();

    KadroAudioProcessor& processor;
    ProjectEditorServices& services;
    ProjectLibraryView* libraryView = nullptr;
    UnsavedProjectPrompt* unsavedPrompt = nullptr;
    std::function<bool (const juce::File&)> folderOpener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectLibraryController)
    JUCE_DECLARE_NON_COPYABLE (ProjectLibraryController)
};
