#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kit/theme/ThemeMenu.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/PopupMenuPlacement.h"

/** The editor's size, rendering and theme choice: the kit's scaling object (stored scale,
    first-run fit, presets, resize corner), the OpenGL switch and the theme menu, built as
    hidden children of the canvas, and the "Display" and "Theme" buttons of the status row.
    Their popups and the theme picker open inside the canvas (its popup host), so they are
    scaled with it and stay in the window.

    Owned by the editor; destroyed before it: the display menu (closing an open picker),
    the theme menu, the rendering (detaching its context), then the scaling object (saving
    a pending scale). Thread: message thread only.
*/
class EditorDisplay
{
public:
    static constexpr ostrel::EditorScaling::Config scalingConfig { 960, 518, 0.5, 2.0, 1.0, false, 0, 0, 0, 0 };

    EditorDisplay (juce::AudioProcessorEditor& editor, juce::Component& canvas);
    ~EditorDisplay();

    /** After the editor's children exist: the stored or fitted scale, then the rendering
        choice (never written back). */
    void startUp();

    /** From the editor's resized(): a host or corner resize becomes the scale. */
    void editorResized();

    /** Takes the Display and Theme buttons off the right end of the status row. */
    void placeIn (juce::Rectangle<int>& statusRow)   { displayMenu->placeIn (statusRow, true); }

    double getScale() const   { return scaling->getScale(); }

    ostrel::EditorScaling& getScaling() noexcept          { return *scaling; }
    ostrel::OpenGLRendering& getRendering() noexcept      { return *rendering; }
    ostrel::ThemeMenu& getThemeMenu() noexcept            { return *themeMenu; }
    ostrel::DisplayMenu& getDisplayMenu() noexcept        { return *displayMenu; }

private:
    ostrel::PopupMenuPlacement::Host popupHost;
    std::unique_ptr<ostrel::EditorScaling> scaling;
    std::unique_ptr<ostrel::OpenGLRendering> rendering;
    std::unique_ptr<ostrel::ThemeMenu> themeMenu;
    std::unique_ptr<ostrel::DisplayMenu> displayMenu;

    JUCE_DECLARE_NON_COPYABLE (EditorDisplay)
};
