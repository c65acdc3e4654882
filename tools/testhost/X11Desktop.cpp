/*
 * Acts as an outside client of an X display: it injects pointer input, reads back pixels, finds
 * windows and asks them to close. The constructor keeps the connection only once it is open and
 * XTEST is present, so a non-null display is the sign that the object is usable. Methods that use
 * the connection test it first and otherwise return an empty value, 0 or false, or do nothing.
 * Window ids from findWindowByName feed the other window methods, and screenBoundsOf gives the
 * root coordinates that capture and moveMouse expect.
 */
#include "X11Desktop.h"

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
    Display* asDisplay (void* d)   { return static_cast<Display*> (d); }

    // The channel of a pixel under one of the visual's masks, as 8 bits.
    juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
    {
        // A zero mask has no set bit at which the loop below could stop.
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        // The shifted mask is also the channel's largest value, so it scales any width to 0..255.
        // Mask 0xF800 gives shift 11 and bits 31: a value of 31 becomes 255, and 16 becomes 131.
        const auto bits = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return (juce::uint8) (value * 255 / bits);
    }
}

// Without a window manager, Xvfb refuses some window requests of the toolkits in this
// process (an atom no window manager made); Xlib's default handler would end the process.
static int ignoreXError (Display*, XErrorEvent*)   { return 0; }

void X11Desktop::ignoreErrors()
{
    // The handler belongs to the process, not to a connection. With it in place, a failed request
    // that expects a reply shows up as a zero or null result, which the callers here check.
    XSetErrorHandler (ignoreXError);
}

X11Desktop::X11Desktop()
{
    ignoreErrors();

    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }

    display = d;
}

X11Desktop::~X11Desktop()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

juce::Rectangle<int> X11Desktop::screenBoundsOf (juce::uint64 window) const
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};
    if (d == nullptr || ! XGetWindowAttributes (d, (Window) window, &attributes))
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent window, so the window's origin is
    // translated to the root instead.
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image X11Desktop::capture (juce::Rectangle<int> screenArea) const
{
    auto* d = asDisplay (display);
    if (d == nullptr || screenArea.isEmpty())
        return {};

    // The root's pixels: what the screen shows, children of any process included.
    auto* image = XGetImage (d, DefaultRootWindow (d), screenArea.getX(), screenArea.getY(),
                             (unsigned) screenArea.getWidth(), (unsigned) screenArea.getHeight(), AllPlanes, ZPixmap);
    // Null comes back, for instance, when the area reaches beyond the screen.
    if (image == nullptr)
        return {};

    // The image is not cleared, as the loops below write every pixel.
    juce::Image result (juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);
    {
        // The inner scope ends the write access before the image is returned.
        juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < screenArea.getHeight(); ++y)
            for (int x = 0; x < screenArea.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                out.setPixelColour (x, y, juce::Colour (channelOf (pixel, image->red_mask), channelOf (pixel, image->green_mask),
                                                        channelOf (pixel, image->blue_mask)));
            }
    }

    XDestroyImage (image);
    return result;
}

void X11Desktop::moveMouse (juce::Point<int> screen)
{
    if (auto* d = asDisplay (display))
    {
        // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds,
        // and CurrentTime is 0, so there is none.
        XTestFakeMotionEvent (d, -1, screen.x, screen.y, CurrentTime);
        // Flushing sends the request without waiting, so the target may not have handled the event
        // on return.
        XFlush (d);
    }
}

void X11Desktop::press (int button)
{
    if (auto* d = asDisplay (display))
    {
        // The button stays down until release is called with the same number; moves in between
        // make a drag.
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
        XFlush (d);
    }
}

void X11Desktop::release (int button)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
        XFlush (d);
    }
}

namespace
{
    Window findNamed (Display* d, Window window, const char* name)
    {
        // WM_NAME's bytes whatever their type (toolkits write UTF8_STRING, which XFetchName skips)
        XTextProperty windowName {};
        if (XGetWMName (d, window, &windowName) && windowName.value != nullptr)
        {
            // Comparing lengths first keeps a prefix from matching: "Main" (4 bytes) is not "Main
            // 2" (6).
            const bool same = windowName.format == 8 && windowName.nitems == std::strlen (name)
                           && std::memcmp (windowName.value, name, windowName.nitems) == 0;
            XFree (windowName.value);

            XWindowAttributes attributes {};
            // A namesake that is not viewable doesn't end the search, which goes on into its
            // children.
            if (same && XGetWindowAttributes (d, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }

        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count))
        {
            // Depth first, and siblings come in stacking order from the bottom, so the lowest
            // match wins.
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = findNamed (d, children[i], name);

            if (children != nullptr)
                XFree (children);
        }

        return found;
    }
}

juce::uint64 X11Desktop::findWindowByName (const juce::String& name) const
{
    auto* d = asDisplay (display);
    return d == nullptr ? 0 : (juce::uint64) findNamed (d, DefaultRootWindow (d), name.toRawUTF8());
}

bool X11Desktop::isViewable (juce::uint64 window) const
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};
    return d != nullptr && XGetWindowAttributes (d, (Window) window, &attributes) && attributes.map_state == IsViewable;
}

void X11Desktop::internWindowProtocols()
{
    if (auto* d = asDisplay (display))
    {
        // False creates the atom if it doesn't exist yet. Call this before a toolkit looks the
        // atoms up.
        XInternAtom (d, "WM_PROTOCOLS", False);
        XInternAtom (d, "WM_DELETE_WINDOW", False);
        XSync (d, False);
    }
}

void X11Desktop::sendDeleteWindow (juce::uint64 window)
{
    auto* d = asDisplay (display);
    if (d == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected. That client decides whether to close.
    XSendEvent (d, (Window) window, False, NoEventMask, &event);
    XFlush (d);
}
