#include "DisplayPointer.h"

#include <gtest/gtest.h>

// JUCE's own X declarations, after gtest (the X headers define Bool, None and more as macros)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr long pointerEvents = EnterWindowMask | LeaveWindowMask | PointerMotionMask
                                 | ButtonPressMask | ButtonReleaseMask;

    juce::X11Symbols::XCreateWindow displaysCreateWindow = nullptr;

    ::Window createWindowWithoutPointerEvents (::Display* display, ::Window parent, int x, int y,
                                               unsigned int width, unsigned int height, unsigned int border,
                                               int depth, unsigned int windowClass, Visual* visual,
                                               unsigned long valueMask, XSetWindowAttributes* attributes)
    {
        if ((valueMask & CWEventMask) == 0 || attributes == nullptr)
            return displaysCreateWindow (display, parent, x, y, width, height, border, depth, windowClass, visual,
                                         valueMask, attributes);

        auto withoutPointer = *attributes;
        withoutPointer.event_mask &= ~pointerEvents;
        return displaysCreateWindow (display, parent, x, y, width, height, border, depth, windowClass, visual,
                                     valueMask, &withoutPointer);
    }
}

void DisplayPointer::keepOutOfWindows()
{
    // JUCE loads the X library's functions when it opens the display; replace one after that
    juce::XWindowSystem::getInstance();
    auto* symbols = juce::X11Symbols::getInstance();

    if (symbols->xCreateWindow != &createWindowWithoutPointerEvents)
    {
        displaysCreateWindow = symbols->xCreateWindow;
        symbols->xCreateWindow = &createWindowWithoutPointerEvents;
    }
}

void DisplayPointer::park()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
}

namespace
{
    /** Before the first test of the program: any editor window, the harness's or a test's
        own, opens without the display's pointer. */
    struct PointerKeptOut : ::testing::Environment
    {
        void SetUp() override
        {
            DisplayPointer::keepOutOfWindows();
            DisplayPointer::park();
        }
    };

    [[maybe_unused]] const auto* const pointerKeptOut = ::testing::AddGlobalTestEnvironment (new PointerKeptOut());
}
