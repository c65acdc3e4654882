/*
 * Builds the scaling, rendering and theme objects as children of the canvas, then hands them to
 * the display menu; startUp must follow construction, and editorResized passes later size changes
 * to the scaling.
 */
#include "editor/EditorDisplay.h"

namespace
{
constexpr const char* settingsFolder = "OSTREL/Kadro";
}

EditorDisplay::EditorDisplay (juce::AudioProcessorEditor& editor, juce::Component& canvas)
{
    // The constrainer is dereferenced here, so the editor must already have one.
    scaling = std::make_unique<ostrel::EditorScaling> (editor, *editor.getConstrainer(), settingsFolder, scalingConfig);
    canvas.addChildComponent (*scaling);

    rendering = std::make_unique<ostrel::OpenGLRendering> (editor, settingsFolder);
    rendering->setVisible (false);
    canvas.addChildComponent (*rendering);

    themeMenu = std::make_unique<ostrel::ThemeMenu> (settingsFolder);
    themeMenu->setComponentID ("themeMenu");
    canvas.addChildComponent (*themeMenu);

    // Built last because it is handed the three objects above.
    displayMenu = std::make_unique<ostrel::DisplayMenu> (*scaling, *themeMenu, rendering.get());
    canvas.addAndMakeVisible (*displayMenu);
    // Added last, so it sits in front of the canvas children added before it.
    canvas.addAndMakeVisible (popupHost);
}

EditorDisplay::~EditorDisplay()
{
    displayMenu.reset();
    themeMenu.reset();
    rendering.reset();   // detaches its context while the editor still exists
    scaling.reset();     // saves a scale changed in the last quarter second
}

void EditorDisplay::startUp()
{
    scaling->startUp();
    rendering->setRenderingEnabled (rendering->readStartUpChoice(), false);
}

void EditorDisplay::editorResized()
{
    scaling->followEditorSize();
}
