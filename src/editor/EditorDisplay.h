#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kit/ui/EditorScaling.h"
#include "kit/ui/OpenGLRendering.h"

/** The editor's size and rendering: the kit's scaling object (stored scale, first-run fit,
    presets, resize corner) and the OpenGL switch, built as hidden children of the canvas.

    Owned by the editor; destroyed before it (the rendering detaches its context, then the
    scaling object saves a pending scale). Thread: message thread only.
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

    double getScale() const   { return scaling->getScale(); }

    ostrel::EditorScaling& getScaling() noexcept          { return *scaling; }
    ostrel::OpenGLRendering& getRendering() noexcept      { return *rendering; }

private:
    std::unique_ptr<ostrel::EditorScaling> scaling;
    std::unique_ptr<ostrel::OpenGLRendering> rendering;

    JUCE_DECLARE_NON_COPYABLE (EditorDisplay)
};
