#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PatternGridView.h"

class KadroAudioProcessor;

/** The small bubble that shows a step's chance while it is dragged. It lives in the
    editor's scaled content, so it has the content's size at every scale. */
class GateChanceBubble : public juce::BubbleComponent
{
public:
    GateChanceBubble();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept   { return text; }

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;
    void lookAndFeelChanged() override;

private:
    void applyColours();

    juce::String text;
};

/** The step grid: six instrument rows by 16 to 32 step columns of the live pattern of
    patternEngine, edited in place by mouse and wheel.

    The grid keeps no pattern of its own: every gesture is an engine step operation, and
    every paint takes one locked copy of the rows and their marks (the audio thread takes
    the same lock every block). onEdited fires once a gesture changed something.

    Repaints cover only what changed: a gesture its grid, the hover and the playheads their
    cells, and the timer the whole grid only when the rows, their marks or the theme moved
    since it last looked (an edit made elsewhere: undo, the assistant, a loaded project).

    Thread: message only.
*/
class DrumGridComponent : public juce::Component,
                          private juce::Timer,
                          public juce::SettableTooltipClient
{
public:
    explicit DrumGridComponent (KadroAudioProcessor& processor);
    ~DrumGridComponent() override;

    std::function<void()> onEdited;
    std::function<void (const juce::String&)> onHoverText;

    /** The columns shown now: the longest live row, at least 16. */
    int getStepsShown() const;
    /** The centre of a cell in grid coordinates (for tests and the hover text). */
    juce::Point<float> getCellCentre (int row, int column) const;
    /** The cell under a point in grid coordinates, or (-1, -1). */
    juce::Point<int> cellAt (juce::Point<float> position) const;

    bool isGestureActive() const noexcept               { return dragging; }
    const std::array<int, 6>& getPlayheadSteps() const  { return playheadSteps; }
    GateChanceBubble& getChanceBubble() noexcept        { return chanceBubble; }

    /** The six rows' playing steps now (-1 none). */
    std::array<int, 6> computePlayheadSteps() const;
    /** Repaints only the cells whose playhead moved. */
    void refreshPlayheads();
    /** The timer's work: ends a gesture whose release never came, moves the playheads and
        repaints the grid when what it shows changed since the last refresh. */
    void refresh();

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** The milliseconds the wheel's pause rule reads; tests set their own clock. */
    std::function<uint32_t()> clock = [] { return juce::Time::getMillisecondCounter(); };

private:
    void timerCallback() override;

    void updateHoverCell (const juce::MouseEvent& e);
    void updateHoverTooltip (int row, int step);
    void placeBubble (int row, int step, int chance);
    void endGesture (bool reportEdit);
    juce::Rectangle<int> cellRepaintArea (int row, int column, int steps) const;

    void repaintCell (int row, int column);

    /** The theme colours a paint reads, to notice a change of theme. */
    struct Look
    {
        std::array<juce::uint32, 28> colours {};   // the 26 roles, the accent, the highlight
        bool dark = false;

        static Look current();
        bool operator== (const Look&) const = default;
    };

    void paintCell (juce::Graphics& g, const PatternGridView::Row& row, int rowIndex, int column,
                    juce::Rectangle<float> cell, int playheadStep) const;
    void paintSubHits (juce::Graphics& g, juce::Rectangle<float> cell, int count, juce::Colour hit) const;

    KadroAudioProcessor& processor;

    int paintVelocity = 110;
    bool chanceDragging = false;
    int dragStartChance = 100;
    GateChanceBubble chanceBubble;
    bool dragging = false;
    bool paintMode = true;
    bool revertMode = false;
    int dragRow = -1, dragColumn = -1;
    int dragStartY = 0;
    int dragHitSteps = 0;
    bool dragChanged = false;
    std::set<int> visitedColumns;
    int hoverRow = -1, hoverColumn = -1;
    float wheelRemainder = 0.0f;
    uint32_t lastWheelMs = 0;
    int wheelRow = -1, wheelColumn = -1;
    static constexpr int rowCount = 6;
    std::array<int, 6> playheadSteps { -1, -1, -1, -1, -1, -1 };
    std::unique_ptr<juce::VBlankAttachment> vblank;
    // what the grid showed when refresh last looked
    PatternGridView shownView;
    Look shownLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumGridComponent)
};
