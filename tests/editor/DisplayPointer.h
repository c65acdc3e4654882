#pragma once

/** Keeps the display's own pointer out of the editor tests, so the tests' input is all that
    reaches their windows.

    The X server's pointer rests where the last program or test left it, and the server
    reports its crossings and motions (including those of the harness's own warps) whenever
    it gets to them: on a loaded machine that is after the test has injected its next events,
    and a late enter over a control shows that control's hint over the status a test has just
    checked. So the windows this program opens select no pointer events, and the pointer is
    parked where no window is. The harness still moves the pointer to where it injects, for
    JUCE's own checks of where the pointer is (a button asks on release).

    Thread: message only.
*/
namespace DisplayPointer
{
    /** From now on, windows this program opens get no pointer events from the X server
        (enter, leave, motion, buttons). Idempotent. */
    void keepOutOfWindows();

    /** Moves the display's pointer to the screen's bottom-right corner, away from the
        windows the tests open at the top left. */
    void park();
}
