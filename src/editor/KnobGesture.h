#pragma once

#include <cstdint>

/** Turns the knobs' value changes into undo steps: one per gesture, not one per value.
    A drag is one gesture (it ends with the mouse); wheel notches and arrow keys count as
    one burst until quietMs pass without a change.

    Thread: message only. Pure: the caller passes the clock's reading (32-bit, compared by
    difference).
*/
class KnobGesture
{
public:
    static constexpr uint32_t quietMs = 300;

    /** A change made by the user through a knob. */
    void userChanged (uint32_t now, bool dragging) noexcept;
    /** The drag ended: true when it changed something (push one history entry). */
    bool dragEnded() noexcept;
    /** True once when a burst of wheel or key changes has gone quiet. */
    bool tick (uint32_t now) noexcept;
    bool isPending() const noexcept   { return pending; }

private:
    uint32_t lastChangeMs = 0;
    bool pending = false;
    bool dragging = false;
};
