/*
 * Starts dialogs hidden and ready for focus and clicks, then routes Escape and unmodified Return
 * to the subclass.
 */
#include "overlays/OverlayDialog.h"

OverlayDialog::OverlayDialog()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

bool OverlayDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        escapePressed();
        return true;
    }

    return key == juce::KeyPress::returnKey && returnPressed();
}
