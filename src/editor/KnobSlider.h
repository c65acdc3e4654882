#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob that knows whether a value change comes from the user's hand (mouse, wheel,
    keys) or from elsewhere (host automation through the parameter attachment, the editor
    loading a section). Only the user's changes are project edits.

    The slider notifies synchronously inside its own input handlers, so the flag is true
    exactly while such a change is being reported.

    Thread: message only.
*/
class KnobSlider : public juce::Slider
{
public:
    bool isChangingFromUser() const noexcept   { return userInput; }
    /** A mouse drag is under way (JUCE reports each wheel notch as a tiny drag too; that
        one does not count). */
    bool isBeingDragged() const noexcept       { return dragging && ! wheel; }
    bool isHandlingWheel() const noexcept      { return wheel; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void startedDragging() override                { dragging = true; }
    void stoppedDragging() override                { dragging = false; }

private:
    bool userInput = false;
    bool dragging = false;
    bool wheel = false;
};
