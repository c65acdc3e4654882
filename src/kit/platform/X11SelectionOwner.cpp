#include "kit/platform/X11SelectionOwner.h"

#include "kit/platform/FileUri.h"

#include <juce_events/juce_events.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace ostrel
{
namespace
{
// Our answers are a path or an address: far below any server's request size, so the
// incremental (INCR) transfer is never needed. Anything longer is refused.
constexpr size_t maxReplyBytes = 60000;

Display* displayWithErrorsIgnored = nullptr;
XErrorHandler previousErrorHandler = nullptr;

int ignoreErrorsOfOurConnection (Display* display, XErrorEvent* error)
{
    if (display == displayWithErrorsIgnored)
        return 0;

    return previousErrorHandler != nullptr ? previousErrorHandler (display, error) : 0;
}

/** Errors about a requestor's window (it may be gone already) must not reach the host's
    handler, which may end the process. Installed around one answer, then put back. */
struct ScopedIgnoredErrors
{
    explicit ScopedIgnoredErrors (Display* d)
        : display (d)
    {
        displayWithErrorsIgnored = display;
        previousErrorHandler = XSetErrorHandler (ignoreErrorsOfOurConnection);
    }

    ~ScopedIgnoredErrors()
    {
        XSync (display, False);   // every error of our requests arrives before the handler goes
        XSetErrorHandler (previousErrorHandler);
        previousErrorHandler = nullptr;
        displayWithErrorsIgnored = nullptr;
    }

    Display* display;

    JUCE_DECLARE_NON_COPYABLE (ScopedIgnoredErrors)
};

class SelectionOwner : public juce::DeletedAtShutdown
{
public:
    SelectionOwner() = default;

    ~SelectionOwner() override
    {
        if (display != nullptr)
        {
            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        clearSingletonInstance();
    }

    juce::Result publish (const juce::File& file)
    {
        if (const auto connected = connect(); connected.failed())
            return connected;

        const auto uri = fileUriFor (file);
        uriList = uri + "\r\n";
        gnomeCopiedFiles = "copy\n" + uri;
        path = file.getFullPathName();

        const auto time = serverTime();
        XSetSelectionOwner (display, atoms.clipboard, window, time);
        owned = XGetSelectionOwner (display, atoms.clipboard) == window;
        ownedSince = time;
        dispatchPending();

        if (! owned)
            return juce::Result::fail ("Taking the X11 clipboard failed.");

        return juce::Result::ok();
    }

    bool ownsClipboard() const   { return owned; }

    void takeDragSelection()
    {
        if (connect().failed())
            return;

        XSetSelectionOwner (display, atoms.dragSelection, window, serverTime());
        dispatchPending();
    }

    void dispatchPending()
    {
        if (display == nullptr)
            return;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == SelectionRequest)
                answer (event.xselectionrequest);
            else if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard)
                owned = false;
        }
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SelectionOwner)

private:
    struct Atoms
    {
        Atom clipboard = 0, targets = 0, timestamp = 0, uriList = 0, gnomeCopiedFiles = 0,
             utf8String = 0, text = 0, timeProbe = 0, dragSelection = 0;
    };

    juce::Result connect()
    {
        if (display != nullptr)
            return juce::Result::ok();

        auto* opened = XOpenDisplay (nullptr);

        if (opened == nullptr)
            return juce::Result::fail ("Opening the X display failed.");

        const auto intern = [opened] (const char* name) { return XInternAtom (opened, name, False); };
        atoms.clipboard = intern ("CLIPBOARD");
        atoms.targets = intern ("TARGETS");
        atoms.timestamp = intern ("TIMESTAMP");
        atoms.uriList = intern ("text/uri-list");
        atoms.gnomeCopiedFiles = intern ("x-special/gnome-copied-files");
        atoms.utf8String = intern ("UTF8_STRING");
        atoms.text = intern ("TEXT");
        atoms.timeProbe = intern ("_OSTREL_CLIPBOARD_TIME");
        atoms.dragSelection = intern ("XdndSelection");

        window = XCreateSimpleWindow (opened, DefaultRootWindow (opened), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (opened, window, PropertyChangeMask);
        display = opened;

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [] (int)
        {
            if (auto* owner = getInstanceWithoutCreating())
                owner->dispatchPending();
        });

        return juce::Result::ok();
    }

    /** A real server time for the ownership (CurrentTime would let late requests from an
        earlier owner's era be answered with our content): the time stamp of a property
        change on our own window. */
    Time serverTime()
    {
        XChangeProperty (display, window, atoms.timeProbe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XSync (display, False);

        XEvent event;

        if (XCheckTypedWindowEvent (display, window, PropertyNotify, &event))
            return event.xproperty.time;

        return CurrentTime;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        reply.xselection.time = request.time;

        // An obsolete requestor names no property: the target's name is used instead.
        const auto property = request.property != None ? request.property : request.target;
        const bool ours = owned && request.owner == window && request.selection == atoms.clipboard
                          && (request.time == CurrentTime || ownedSince == CurrentTime || request.time >= ownedSince);

        const ScopedIgnoredErrors ignoredErrors (display);

        if (ours && store (request.requestor, property, request.target))
            reply.xselection.property = property;

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    }

    bool store (::Window requestor, Atom property, Atom target)
    {
        if (target == atoms.targets)
        {
            std::vector<long> offered { (long) atoms.targets, (long) atoms.timestamp, (long) atoms.uriList,
                                        (long) atoms.gnomeCopiedFiles, (long) atoms.utf8String,
                                        (long) atoms.text, (long) XA_STRING };
            XChangeProperty (display, requestor, property, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (offered.data()), (int) offered.size());
            return true;
        }

        if (target == atoms.timestamp)
        {
            const long time = (long) ownedSince;
            XChangeProperty (display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&time), 1);
            return true;
        }

        if (target == atoms.uriList)
            return storeBytes (requestor, property, target, uriList.toRawUTF8(), uriList.getNumBytesAsUTF8());

        if (target == atoms.gnomeCopiedFiles)
            return storeBytes (requestor, property, target, gnomeCopiedFiles.toRawUTF8(), gnomeCopiedFiles.getNumBytesAsUTF8());

        if (target == atoms.utf8String || target == atoms.text)
            return storeBytes (requestor, property, atoms.utf8String, path.toRawUTF8(), path.getNumBytesAsUTF8());

        if (target == XA_STRING)
        {
            std::vector<char> latin1;

            for (auto p = path.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                if (c > 0xff)
                    return false;

                latin1.push_back ((char) c);
            }

            return storeBytes (requestor, property, XA_STRING, latin1.data(), latin1.size());
        }

        return false;
    }

    bool storeBytes (::Window requestor, Atom property, Atom type, const char* bytes, size_t size)
    {
        if (size > maxReplyBytes)
            return false;

        XChangeProperty (display, requestor, property, type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (bytes), (int) size);
        return true;
    }

    Display* display = nullptr;
    ::Window window = 0;
    Atoms atoms;
    Time ownedSince = CurrentTime;
    bool owned = false;
    juce::String uriList, gnomeCopiedFiles, path;

    JUCE_DECLARE_NON_COPYABLE (SelectionOwner)
};

JUCE_IMPLEMENT_SINGLETON (SelectionOwner)

} // namespace

namespace X11SelectionOwner
{
juce::Result publishFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return SelectionOwner::getInstance()->publish (file);
}

void takeDragSelection()
{
    JUCE_ASSERT_MESSAGE_THREAD
    SelectionOwner::getInstance()->takeDragSelection();
}

bool ownsClipboardFile()
{
    auto* owner = SelectionOwner::getInstanceWithoutCreating();
    return owner != nullptr && owner->ownsClipboard();
}

void dispatchPendingRequests()
{
    if (auto* owner = SelectionOwner::getInstanceWithoutCreating())
        owner->dispatchPending();
}
} // namespace X11SelectionOwner

} // namespace ostrel
