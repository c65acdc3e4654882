#pragma once

#include <juce_graphics/juce_graphics.h>

/** The X display as an outside program sees it: real pointer events through the XTEST
    extension (the server delivers them to whichever window is under the pointer, in any
    process or plug-in), pictures of screen areas, and the top-level windows by name.

    It opens its own connection to $DISPLAY, so it works beside any toolkit's connection.
    Thread: one.
*/
class X11Desktop
{
public:
    X11Desktop();
    ~X11Desktop();

    /** Makes X errors non-fatal for the whole process (toolkits may have put back Xlib's
        default handler, which exits). */
    static void ignoreErrors();

    /** False when there is no display or no XTEST extension. */
    bool isOpen() const noexcept   { return display != nullptr; }

    /** The screen area of a window (its X id), in physical pixels. */
    juce::Rectangle<int> screenBoundsOf (juce::uint64 window) const;
    /** The pixels of a screen area as the display shows them now. */
    juce::Image capture (juce::Rectangle<int> screenArea) const;

    void moveMouse (juce::Point<int> screen);
    void press (int button = 1);
    void release (int button = 1);

    /** The first viewable window, searching the whole tree, whose WM_NAME is name; 0 if none. */
    juce::uint64 findWindowByName (const juce::String& name) const;
    bool isViewable (juce::uint64 window) const;

    /** Makes WM_PROTOCOLS and WM_DELETE_WINDOW known to the server, as a window manager
        would, so toolkits that only look these up (and do not create them) offer them. */
    void internWindowProtocols();
    /** Asks a window to close the way a window manager's close button does. */
    void sendDeleteWindow (juce::uint64 window);

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (X11Desktop)
};
