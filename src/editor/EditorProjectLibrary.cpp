/*
 * Joins the Projects button, the library panel and the unsaved-changes question to one controller.
 * Requests from the panel go through its callbacks to the controller, which answers through the
 * view and prompt pointers set in the constructor. The rest is upkeep the editor calls for:
 * layout, timer tick, theme, status text and keys. Both overlays are declared before the
 * controller, so they outlive it and those pointers stay valid.
 */
#include "editor/EditorProjectLibrary.h"

#include "core/KadroAudioProcessor.h"
#include "editor/ProjectEditSession.h"
#include "kit/theme/Theme.h"

EditorProjectLibrary::EditorProjectLibrary (KadroAudioProcessorEditor& editor, KadroAudioProcessor& p,
                                            ProjectEditSession& s, juce::Component& c)
    : processor (p), session (s), canvas (c), services (editor, p, s), controller (p, services)
{
    projectsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    projectsButton.onClick = [this] { openProjectLibrary(); };
    canvas.addAndMakeVisible (projectsButton);

    canvas.addChildComponent (libraryOverlay);
    canvas.addChildComponent (dirtyOverlay);

    controller.setView (&libraryOverlay);
    controller.setPrompt (&dirtyOverlay);

    libraryOverlay.onSave = [this] (const juce::String& name, const juce::String& description)
    {
        controller.saveProjectAs (name, description);
    };
    libraryOverlay.onLoad = [this] (const juce::File& file) { controller.requestLoadProject (file); };
    libraryOverlay.onDelete = [this] (const juce::File& file) { controller.deleteProjectFile (file); };
    libraryOverlay.onOpenFolder = [this] { controller.openProjectsFolder(); };
}

// The controller goes first: continuations still held by the overlays then do nothing.
EditorProjectLibrary::~EditorProjectLibrary() = default;

void EditorProjectLibrary::openProjectLibrary()
{
    controller.openLibrary();
}

void EditorProjectLibrary::layout (int titleRight)
{
    // The width is the room between title and right edge, limited to 0..74: a title ending at 780
    // leaves the full 74, at 840 it leaves 44, and from 884 on the button vanishes.
    const int width = juce::jlimit (0, buttonWidth, buttonRight - titleRight);
    projectsButton.setBounds (buttonRight - width, 12, width, 26);

    // The order matters: the question is raised last and so ends in front. Passing false to
    // toFront leaves the keyboard focus where it is.
    for (auto* overlay : std::initializer_list<juce::Component*> { &libraryOverlay, &dirtyOverlay })
        if (overlay->isVisible())
        {
            overlay->setBounds (canvas.getLocalBounds());
            overlay->toFront (false);
        }
}

void EditorProjectLibrary::timerTick()
{
    if (libraryOverlay.isVisible())
        libraryOverlay.setCurrentProject (processor.projectRecord.currentProject.file, session.hasUnsavedChanges());
}

void EditorProjectLibrary::applyTheme()
{
    const auto& p = ostrel::theme::current();
    projectsButton.setColour (juce::TextButton::buttonColourId, p.surface0);
    projectsButton.setColour (juce::TextButton::buttonOnColourId, p.surface1);
    projectsButton.setColour (juce::TextButton::textColourOnId, p.text);
    projectsButton.setColour (juce::TextButton::textColourOffId, p.text);
    // The overlays are recoloured even while hidden, so they open in the current theme.
    libraryOverlay.applyTheme();
    dirtyOverlay.applyTheme();
}

void EditorProjectLibrary::setPanelStatus (const juce::String& text, bool isError)
{
    libraryOverlay.setStatus (text, isError);
}

bool EditorProjectLibrary::keyPressed (const juce::KeyPress& key)
{
    // While the question is open the panel behind it gets no keys, not even those the question
    // declines.
    if (dirtyOverlay.isVisible())
        return dirtyOverlay.keyPressed (key);

    return libraryOverlay.isVisible() && libraryOverlay.keyPressed (key);
}

bool EditorProjectLibrary::isAnyOverlayVisible() const
{
    return libraryOverlay.isVisible() || dirtyOverlay.isVisible();
}
