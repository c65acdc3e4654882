#pragma once

#include <juce_opengl/juce_opengl.h>

#include "kit/settings/SettingsStore.h"
#include "kit/ui/FocusVisibility.h"

namespace ostrel
{

/** Draws the editor through OpenGL while switched on, through JUCE's software renderer
    otherwise. Owns the juce::OpenGLContext (none while off), remembers the user's choice
    as "ui"."openGL" of settings.json and writes the driver's renderer name once per
    switch-on to JUCE's logger.

    A hidden button in the product: the display menu's "OpenGL rendering" item switches it.

    Lives as long as the editor it draws (not owned) and must be destroyed before it.
    Thread: message thread; the renderer query alone runs on the context's GL thread and
    touches nothing but the logger.
*/
class OpenGLRendering : public FocusRingTextButton,
                        private juce::Timer
{
public:
    OpenGLRendering (juce::Component& editor, const juce::String& settingsFolder, juce::File baseDirectory = {});
    /** Detaches and deletes the context. */
    ~OpenGLRendering() override;

    /** Attaches a new context (on) or detaches and deletes it (off). With persist the
        choice is saved; a failed save only changes the tooltip, the rendering stays. */
    void setRenderingEnabled (bool on, bool persist);

    bool isRenderingEnabled() const noexcept           { return enabled; }
    juce::OpenGLContext* getContext() noexcept         { return context.get(); }

    /** The start-up choice: a stored boolean wins; with none (a missing key or any other
        type) OpenGL is on only when the environment value, trimmed, is exactly "1".
        On Linux JUCE's GL view is a child window that runs on llvmpipe without a GPU,
        slower than the software path, so software is the default. */
    static bool chooseAtStartUp (const juce::var& storedChoice, const juce::String& environmentValue);

    /** chooseAtStartUp with this object's "ui"."openGL" and "OSTREL_OPENGL". Never written back. */
    bool readStartUpChoice() const;

    static constexpr const char* environmentVariable = "OSTREL_OPENGL";

private:
    juce::Component& editor;
    SettingsStore store;
    std::unique_ptr<juce::OpenGLContext> context;
    bool enabled = false;
    bool rendererLogged = false;

    void timerCallback() override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    JUCE_DECLARE_NON_COPYABLE (OpenGLRendering)
};

} // namespace ostrel
