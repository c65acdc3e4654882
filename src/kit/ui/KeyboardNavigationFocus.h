#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

namespace KeyboardNavigationFocus
{

/** True while the user navigates with the keyboard: paint code draws focus rings only
    then. Set by Tab, cleared by a mouse press. Message thread only. */
bool isActive();
void setActive (bool);

/** Follows Tab and mouse presses under a root component (the editor), repainting the
    focused component and its parents when the flag flips. Never consumes a key.
    Thread: message thread only. */
class Tracker : private juce::MouseListener, private juce::KeyListener
{
public:
    explicit Tracker (juce::Component& root);
    ~Tracker() override;

private:
    juce::Component& root;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE (Tracker)
};

} // namespace KeyboardNavigationFocus

/** Registered by the editor on all its children: a click outside any text field gives
    the keyboard focus to the editor, taking it away from a text field. */
class KeyboardFocusMouseListener : public juce::MouseListener
{
public:
    explicit KeyboardFocusMouseListener (juce::Component& editorToFocus) : editor (editorToFocus) {}

    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::Component& editor;
};

} // namespace ostrel
