#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A question or panel over the whole editor: hidden until shown, it takes the keyboard
    focus and every click on it (the backdrop included), and answers Escape and Return
    through its subclass, so one key rule serves every dialog.

    Thread: message only.
*/
class OverlayDialog : public juce::Component
{
public:
    /** Escape always goes to escapePressed(); Return goes to returnPressed(), which says
        whether it answered. Other keys are not taken. */
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    OverlayDialog();

    virtual void escapePressed() = 0;
    virtual bool returnPressed() = 0;
};
