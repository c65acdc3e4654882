#pragma once

#include <optional>

namespace ostrel::theme
{

/** Whether popups may have see-through rounded corners: only when the desktop can show
    semi-transparent windows (on X11 a compositing window manager with a 32-bit visual).
    Without one, a non-opaque popup window shows black corners, so the palette then
    gives popups an opaque background and they are drawn square as JUCE draws them.

    Thread: message thread only.
*/
bool translucentPopupsAvailable();

/** Replaces the desktop's answer (tests, screenshots); nothing restores the real one. */
void setTranslucentPopupsForTesting (std::optional<bool> available);

} // namespace ostrel::theme
