/*
 * Keeps one flag, shared by every tracker, for whether the keyboard is driving the interface, and
 * moves focus on clicks. A Tracker hears the root's mouse and key events, and when one flips the
 * flag it repaints from the focused component upwards. setActive changes the flag without
 * repainting.
 */
#include "kit/ui/KeyboardNavigationFocus.h"

namespace ostrel
{

namespace
{

bool& flag()
{
    static bool keyboardNavigation = false;
    return keyboardNavigation;
}

void repaintFocusChain()
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        c->repaint();
}

} // namespace

bool KeyboardNavigationFocus::isActive()          { return flag(); }
void KeyboardNavigationFocus::setActive (bool on)   { flag() = on; }

KeyboardNavigationFocus::Tracker::Tracker (juce::Component& rootComponent) : root (rootComponent)
{
    root.addMouseListener (this, true);
    root.addKeyListener (this);
}

KeyboardNavigationFocus::Tracker::~Tracker()
{
    root.removeKeyListener (this);
    root.removeMouseListener (this);
}

void KeyboardNavigationFocus::Tracker::mouseDown (const juce::MouseEvent&)
{
    if (flag())
    {
        flag() = false;
        repaintFocusChain();
    }
}

bool KeyboardNavigationFocus::Tracker::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey && ! flag())
    {
        flag() = true;
        repaintFocusChain();
    }

    return false;
}

void KeyboardFocusMouseListener::mouseDown (const juce::MouseEvent& e)
{
    // The click may land on a child inside a text editor, so its parents are checked too; a match
    // leaves the focus where it is.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return;

    editor.grabKeyboardFocus();
}

} // namespace ostrel
