#include "editor/KnobGesture.h"

#include <utility>

void KnobGesture::userChanged (uint32_t now, bool isDragging) noexcept
{
    pending = true;
    dragging = isDragging;
    lastChangeMs = now;
}

bool KnobGesture::dragEnded() noexcept
{
    dragging = false;
    return std::exchange (pending, false);
}

bool KnobGesture::tick (uint32_t now) noexcept
{
    if (! pending || dragging || (uint32_t) (now - lastChangeMs) < quietMs)
        return false;

    pending = false;
    return true;
}
