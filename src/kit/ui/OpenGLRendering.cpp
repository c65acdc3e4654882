/*
 * Switches an editor between OpenGL and software drawing by creating or destroying a context
 * attached to it. The constructor leaves rendering off, so a stored choice takes effect only once
 * a caller passes readStartUpChoice's result to setRenderingEnabled; a click calls the same method
 * and also saves. After each switch-on a 250 ms timer polls until the context is attached, then
 * queues one job that logs the renderer name.
 */
#include "kit/ui/OpenGLRendering.h"

#include <cstdlib>

namespace ostrel
{

namespace
{
constexpr const char* normalTooltip = "Use GPU rendering. Click to switch between OpenGL and software rendering. Your choice is remembered.";
constexpr const char* notSavedTooltip = "Rendering changed for this window. The preference could not be saved.";
}

OpenGLRendering::OpenGLRendering (juce::Component& editorToDraw, const juce::String& settingsFolder, juce::File baseDirectory)
    : editor (editorToDraw),
      store (settingsFolder, std::move (baseDirectory))
{
    setName ("OpenGL rendering");
    setButtonText ("OpenGL Off");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { setRenderingEnabled (! enabled, true); };
    setVisible (true);
}

OpenGLRendering::~OpenGLRendering()
{
    stopTimer();

    if (context != nullptr)
        context->detach();

    context.reset();
}

bool OpenGLRendering::chooseAtStartUp (const juce::var& storedChoice, const juce::String& environmentValue)
{
    // A stored false returns here too and beats the environment: false with "1" gives false, while
    // a non-boolean with " 1 " gives true.
    if (storedChoice.isBool())
        return (bool) storedChoice;

    return environmentValue.trim() == "1";
}

bool OpenGLRendering::readStartUpChoice() const
{
    const char* environmentValue = std::getenv (environmentVariable);
    return chooseAtStartUp (store.get ("ui", "openGL"), environmentValue != nullptr ? juce::String (environmentValue) : juce::String());
}

void OpenGLRendering::setRenderingEnabled (bool on, bool persist)
{
    // Both branches test the context, so asking for the current state again neither attaches nor
    // detaches twice, but still refreshes the label and tooltip and can save.
    if (on && context == nullptr)
    {
        context = std::make_unique<juce::OpenGLContext>();
        context->setComponentPaintingEnabled (true);
        context->setContinuousRepainting (false);
        context->attachTo (editor);
        rendererLogged = false;
        startTimer (250);
    }
    else if (! on && context != nullptr)
    {
        stopTimer();
        context->detach();
        context.reset();
    }

    enabled = on;
    setButtonText (on ? "OpenGL On" : "OpenGL Off");
    setTooltip (normalTooltip);

    // The normal tooltip is set first, so a later successful save clears an earlier failure
    // message.
    if (persist && ! store.set ("ui", "openGL", on))
        setTooltip (notSavedTooltip);

    editor.repaint();
    repaint();
}

void OpenGLRendering::timerCallback()
{
    if (context == nullptr || rendererLogged)
    {
        stopTimer();
        return;
    }

    // No native context yet: next tick. (JUCE's isActive() answers only for the thread the
    // context is current on, the render thread; isAttached() is the message thread's view.)
    if (! context->isAttached())
        return;

    rendererLogged = true;
    stopTimer();

    // Captures nothing: the job may run after this object is gone.
    context->executeOnGLThread ([] (juce::OpenGLContext&)
    {
        // glGetString needs a current context, hence the GL thread; a null result is logged as
        // "unknown".
        const auto* renderer = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
        juce::Logger::writeToLog ("OpenGL renderer: " + (renderer != nullptr ? juce::String (renderer) : juce::String ("unknown")));
    }, false);
}

void OpenGLRendering::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    juce::TextButton::paintButton (g, isHighlighted, isDown);

    if (showsFocusRing())
    {
        g.setColour (findColour (juce::TextButton::textColourOffId));
        g.drawRect (getLocalBounds().reduced (1), 2);
    }
}

} // namespace ostrel
