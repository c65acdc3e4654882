#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

/** Decides what the one-line status line shows, by priority: a held transient message
    (2000 ms), the assistant's notice (2500 ms after its change), the hover hint, the section
    strip's tip, the song row's tip, the project-edit reminder, else nothing. While an
    overlay is open hints and tips count as empty.

    Times are 32-bit millisecond counters that wrap after 49.7 days; every comparison is by
    difference, so a message held across the wrap ends on time.

    Thread: message only. Pure: the caller passes the clock's reading.
*/
class StatusLineModel
{
public:
    static constexpr uint32_t holdMs = 2000;
    static constexpr uint32_t assistantNoticeMs = 2500;

    enum class Kind { held, assistant, hover, stripTip, rowTip, projectEdited, empty };

    struct Inputs
    {
        bool overlayVisible = false;
        juce::String hoverHint, stripTip, rowTip;
        uint32_t lastAssistantChangeMs = 0;   // 0 = never
        bool projectEdited = false;
    };

    struct Line
    {
        Kind kind = Kind::empty;
        juce::String text;                    // empty for held (the label keeps its own) and empty
    };

    /** A transient message starts now and holds the line for holdMs. */
    void hold (uint32_t now) noexcept;
    bool isHolding (uint32_t now) const noexcept;

    Line decide (const Inputs& inputs, uint32_t now) const;

    static bool isAssistantNoticeDue (uint32_t lastChangeMs, uint32_t now) noexcept;

private:
    uint32_t holdUntilMs = 0;
    bool holding = false;   // no message yet: a hold-until of 0 must not read as a time
};
