#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorProjectServices.h"
#include "editor/ProjectDirtyOverlay.h"
#include "editor/ProjectLibraryController.h"
#include "overlays/ProjectLibraryOverlay.h"

class KadroAudioProcessor;
class KadroAudioProcessorEditor;
class ProjectEditSession;

/** The editor's local project library: the "Projects" button in the header, the library
    panel and the "Unsaved Project" question over the canvas, and the flows behind them
    (ProjectLibraryController over the editor's EditorProjectServices).

    The panel's Save, Load, Delete and folder link go to the controller; its status line
    also receives every project message the editor shows. While the panel is open it
    follows the current file and its unsaved state on each timer tick.

    Owned by the editor; the button and both overlays are children of its canvas (the
    overlays hidden until used). Thread: message only.
*/
class EditorProjectLibrary
{
public:
    EditorProjectLibrary (KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor,
                          ProjectEditSession& session, juce::Component& canvas);
    ~EditorProjectLibrary();

    /** The "Projects" button: the panel with the folder's projects, the current one selected. */
    void openProjectLibrary();

    /** The button after the header's title (it shrinks to the room left, down to nothing);
        an open panel and question cover the canvas, the question in front. */
    void layout (int titleRight);

    /** The editor timer's tick: the open panel marks the current file and its unsaved dot. */
    void timerTick();

    void applyTheme();

    /** A key that reached the editor while the question or the panel is open goes to the
        front one (Escape cancels or closes, Return answers); false when neither is open. */
    bool keyPressed (const juce::KeyPress& key);

    /** The editor's project message without its "Status: " part ("" when it has none). */
    void setPanelStatus (const juce::String& text, bool isError);

    bool isAnyOverlayVisible() const;

    /** The support form's project: the current song under the current project's name. */
    juce::String makeSupportSnapshotJson()                 { return controller.makeSupportSnapshotJson(); }

    juce::TextButton& getProjectsButton() noexcept         { return projectsButton; }
    ProjectLibraryOverlay& getLibraryOverlay() noexcept    { return libraryOverlay; }
    ProjectDirtyOverlay& getDirtyOverlay() noexcept        { return dirtyOverlay; }
    ProjectLibraryController& getController() noexcept     { return controller; }

    static constexpr int buttonRight = 884;   // the "{}" and "?" buttons stand to its right
    static constexpr int buttonWidth = 74;

private:
    KadroAudioProcessor& processor;
    ProjectEditSession& session;
    juce::Component& canvas;

    juce::TextButton projectsButton { "Projects" };
    ProjectLibraryOverlay libraryOverlay;
    ProjectDirtyOverlay dirtyOverlay;
    EditorProjectServices services;
    ProjectLibraryController controller;

    JUCE_DECLARE_NON_COPYABLE (EditorProjectLibrary)
};
