#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Whether a header button shows its keyboard-focus ring: focus that arrived by Tab shows
    it, focus taken by a mouse click hides it, focus given directly keeps what was there,
    and a mouse press always hides it. Owners call the two notes from their overrides.
    Thread: message thread only. */
struct FocusVisibility
{
    bool visible = false;

    void noteFocusGained (juce::Component::FocusChangeType cause) noexcept
    {
        if (cause == juce::Component::focusChangedByTabKey)
            visible = true;
        else if (cause == juce::Component::focusChangedByMouseClick)
            visible = false;
    }

    void noteMouseDown() noexcept   { visible = false; }

    /** True when the owner should draw its ring now. */
    bool shows (const juce::Component& owner) const   { return visible && owner.hasKeyboardFocus (false); }
};

/** A header text button that keeps its FocusVisibility from its own focus and mouse
    events; it paints its ring where showsFocusRing() says. */
class FocusRingTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    bool isFocusVisible() const noexcept   { return focus.visible; }

protected:
    bool showsFocusRing() const            { return focus.shows (*this); }

    void focusGained (FocusChangeType cause) override
    {
        focus.noteFocusGained (cause);
        juce::TextButton::focusGained (cause);
        repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        focus.noteMouseDown();
        repaint();
        juce::TextButton::mouseDown (e);
    }

private:
    FocusVisibility focus;
};

} // namespace ostrel
