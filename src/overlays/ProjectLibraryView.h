#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "data/ProjectLibraryFiles.h"

/** What the project library's file flows ask of the library panel on screen. The panel
    never touches a file: it is told what to list, which file is the current project and
    how each operation ended, and it asks before an overwrite.

    ProjectLibraryOverlay is the real one; tests use a recording fake.

    Thread: message only.
*/
class ProjectLibraryView
{
public:
    virtual ~ProjectLibraryView() = default;

    /** Opens the panel with empty fields and no selection. */
    virtual void show (std::vector<ProjectListEntry> entries) = 0;
    /** Opens the panel with the entry of currentFile selected and its texts in the fields. */
    virtual void showWithSelection (std::vector<ProjectListEntry> entries, const juce::File& currentFile) = 0;
    /** The status line of the panel: the text in an error or success colour. */
    virtual void setStatus (const juce::String& text, bool isError) = 0;
    /** Which file is the current project and whether it has unsaved changes. */
    virtual void setCurrentProject (const juce::File& file, bool dirty) = 0;
    /** Installs a new list and selects the entry of file (none when absent). */
    virtual void refreshAndSelect (std::vector<ProjectListEntry> entries, const juce::File& file) = 0;
    /** Installs a new list and selects again the file selected before. */
    virtual void refreshKeepingSelection (std::vector<ProjectListEntry> entries) = 0;
    /** Asks "Overwrite existing project "<name>"?"; onConfirm runs only when the user agrees. */
    virtual void confirmOverwrite (const juce::String& name, std::function<void()> onConfirm) = 0;
    /** Drops a pending question and hides the panel. */
    virtual void close() = 0;
};
