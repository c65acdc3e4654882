/*
 * Shows a pattern as a grid of rows and steps and turns mouse gestures into edits of the pattern
 * engine. mouseDown picks the kind of gesture, mouseDrag continues it and endGesture closes it,
 * reporting through onEdited if something changed; the wheel edits and reports at once. Playheads
 * are refreshed on the display's vertical blank, while a 30 Hz timer compares the pattern and
 * theme with the last ones seen and repaints on a difference. Painting and repaint areas share
 * cellEdges, so that what is invalidated matches what is drawn.
 */
#include "editor/DrumGridComponent.h"

#include <algorithm>
#include <cmath>

#include "core/KadroAudioProcessor.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "kit/theme/VelocityColour.h"
#include "editor/EmbeddedFonts.h"

namespace
{
    /** count + 1 edges splitting extent evenly, each rounded half away from zero. */
    std::array<float, maxStepsPerRow + 1> cellEdges (float extent, int count)
    {
        // Neighbouring cells share an edge, so rounding leaves no gaps but makes widths differ:
        // 100 units over 16 steps give edges 0, 6, 13, 19, 25. Entries past count stay 0.
        std::array<float, maxStepsPerRow + 1> edges {};
        for (int i = 0; i <= count && i <= maxStepsPerRow; ++i)
            edges[(size_t) i] = std::round ((float) i * extent / (float) count);
        return edges;
    }

    // Velocity 0 means no hit. The index is not checked here, so callers keep step within 0 to
    // maxStepsPerRow - 1.
    bool isHit (const StepRow& row, int step)       { return row.velocity[(size_t) step] > 0; }

    bool sameView (const PatternGridView& a, const PatternGridView& b)
    {
        // Compares the parts of each row that matter to the picture; an equal result lets refresh
        // skip the repaint.
        return std::equal (a.rows.begin(), a.rows.end(), b.rows.begin(), [] (const auto& x, const auto& y)
        {
            return x.present == y.present && x.steps == y.steps && x.added == y.added && x.removed == y.removed
                && x.changed == y.changed && x.chaos == y.chaos;
        });
    }
    // A row may hold hits past its length; paintCell draws those dimmed instead of dropping them.
    bool inLength (const StepRow& row, int step)    { return step < row.length; }

    /** The beat the grid's playheads stand on: the published transport, moved on by the
        time since it was written (at most two blocks and 50 ms), else the current beat. */
    double currentBeat (const KadroAudioProcessor& processor)
    {
        if (const auto transport = processor.transportRecord.read(); transport.has_value() && transport->playing)
        {
            // With a value that is not finite there is nothing sensible to extrapolate, so the
            // beat is passed on as it stands.
            if (! std::isfinite (transport->scaledBeat) || ! std::isfinite (transport->timestampMs))
                return transport->scaledBeat;

            const double elapsed = (juce::Time::getMillisecondCounterHiRes() - transport->timestampMs) / 1000.0;
            // At 2 beats per second and blocks of 0.01 s the limit is 0.07 s: 0.03 s after the
            // record was written the playhead is moved on by 0.06 beats, and if no new record
            // arrives it stops 0.14 beats ahead. The lower bound of 0 covers a timestamp later
            // than now.
            const double limit = 2.0 * std::max (transport->blockSeconds, 0.0) + 0.05;
            return transport->scaledBeat + std::max (transport->beatsPerSecond, 0.0) * std::clamp (elapsed, 0.0, limit);
        }

        return processor.scaledBeat.load();
    }
}

//==============================================================================
GateChanceBubble::GateChanceBubble()
{
    setName ("Gate chance");
    setWantsKeyboardFocus (false);
    // The bubble appears beside the cell being dragged, so it must take neither the mouse nor the
    // focus.
    setInterceptsMouseClicks (false, false);
    applyColours();
}

void GateChanceBubble::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void GateChanceBubble::getContentSize (int& width, int& height)
{
    // Fixed, so the bubble keeps its size while the text changes between "5%" and "100%".
    width = 48;
    height = 24;
}

void GateChanceBubble::paintContent (juce::Graphics& g, int width, int height)
{
    g.setColour (ostrel::theme::current().text);
    g.setFont (EmbeddedFonts::font (13.0f, true));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}

void GateChanceBubble::lookAndFeelChanged()
{
    applyColours();
    juce::BubbleComponent::lookAndFeelChanged();
}

void GateChanceBubble::applyColours()
{
    setColour (backgroundColourId, ostrel::theme::current().base);
    setColour (outlineColourId, ostrel::theme::current().overlay2);
}

//==============================================================================
DrumGridComponent::DrumGridComponent (KadroAudioProcessor& p)
    : processor (p)
{
    // how test hosts and layout tools find the grid among the editor's children
    setComponentID ("step-grid");
    // Recorded before the timer starts, so the first tick has a real state to compare with.
    shownView = processor.patternEngine.getGridView();
    shownLook = Look::current();
    startTimerHz (30);
    vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { refreshPlayheads(); });
}

DrumGridComponent::~DrumGridComponent()
{
    // Both sources of callbacks are stopped before the members they use are destroyed.
    vblank.reset();
    stopTimer();
}

int DrumGridComponent::getStepsShown() const
{
    return processor.patternEngine.getGridView().stepsShown();
}

juce::Point<float> DrumGridComponent::getCellCentre (int row, int column) const
{
    const float columnWidth = (float) getWidth() / (float) getStepsShown();
    const float rowHeight = (float) getHeight() / (float) rowCount;
    return { ((float) column + 0.5f) * columnWidth, ((float) row + 0.5f) * rowHeight };
}

// Returns the column in x and the row in y, or -1 in both outside the grid. With 320 units and 16
// steps a column is 20 wide, so x = 45 falls in column 2.
juce::Point<int> DrumGridComponent::cellAt (juce::Point<float> position) const
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return { -1, -1 };

    const int steps = getStepsShown();
    const int column = (int) (position.x / ((float) getWidth() / (float) steps));
    const int row = (int) (position.y / ((float) getHeight() / (float) rowCount));

    if (row < 0 || row >= rowCount || column < 0 || column >= steps)
        return { -1, -1 };

    return { column, row };
}

//==============================================================================
// Gestures

void DrumGridComponent::updateHoverCell (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);

    // Invalidates just the cell left and the cell entered; repaintCell ignores the -1 that stands
    // for no cell.
    if (cell.y != hoverRow || cell.x != hoverColumn)
    {
        repaintCell (hoverRow, hoverColumn);
        hoverRow = cell.y;
        hoverColumn = cell.x;
        repaintCell (hoverRow, hoverColumn);
    }
}

void DrumGridComponent::repaintCell (int row, int column)
{
    if (const int shown = getStepsShown(); row >= 0 && row < rowCount && column >= 0 && column < shown)
        repaint (cellRepaintArea (row, column, shown));
}

// Describes the step if it holds a hit within the row's length; otherwise the empty text clears
// the tooltip and whatever onHoverText feeds. During a chance drag it also moves and relabels the
// bubble, reading the chance back from the engine.
void DrumGridComponent::updateHoverTooltip (int row, int step)
{
    juce::String text;
    int chance = 100;

    if (row >= 0 && step >= 0)
    {
        const auto steps = processor.patternEngine.getLiveRow (row);

        if (step < steps.length && step < maxStepsPerRow && isHit (steps, step))
        {
            chance = steps.chance[(size_t) step];
            text = "Chance: " + juce::String (chance) + "% | " + "Alt" + "-drag: chance (5% steps)";
        }
    }

    if (chanceDragging && row >= 0 && step >= 0)
        placeBubble (row, step, processor.patternEngine.getLiveRow (row).chance[(size_t) step]);

    setTooltip (text);

    if (onHoverText)
        onHoverText (text);
}

void DrumGridComponent::placeBubble (int row, int step, int chance)
{
    const int steps = getStepsShown();
    // Halves go to the even neighbour here, unlike in cellEdges: 12.5 becomes 12, not 13. The
    // bubble's target can therefore lie one unit off the painted cell.
    const auto edge = [] (double value) { return (int) std::nearbyint (value); };   // half to even
    const int x0 = edge ((double) step * getWidth() / steps), x1 = edge ((double) (step + 1) * getWidth() / steps);
    const int y0 = edge ((double) row * getHeight() / rowCount), y1 = edge ((double) (row + 1) * getHeight() / rowCount);
    const juce::Rectangle<int> target (x0 + 2, y0 + 2, std::max (x1 - x0 - 4, 0), std::max (y1 - y0 - 4, 0));

    // The bubble lives in the editor's scaled content (the child of the editor that holds
    // the grid), so it is drawn at the content's scale; without an editor, the top level.
    juce::Component* host = getTopLevelComponent();
    // The walk goes on to the top after a match, so with nested editors the outermost one decides.
    for (juce::Component* c = this; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c->getParentComponent()) != nullptr)
            host = c;

    // Happens when the grid has no parent or sits directly in the editor. The bubble cannot be
    // placed around the grid then, so none is shown.
    if (host == this)
        return;

    if (chanceBubble.getParentComponent() != host)
        host->addChildComponent (chanceBubble);

    chanceBubble.setColour (juce::BubbleComponent::backgroundColourId, ostrel::theme::current().base);
    chanceBubble.setColour (juce::BubbleComponent::outlineColourId, ostrel::theme::current().overlay2);
    chanceBubble.setText (juce::String (chance) + "%");
    chanceBubble.setTitle ("Chance: " + chanceBubble.getText());

    const auto inHost = host->getLocalArea (this, target);
    // A cell less than 44 units from the host's top gets the bubble below it, since there is
    // little room above.
    chanceBubble.setAllowedPlacement (inHost.getY() < 44 ? juce::BubbleComponent::below : juce::BubbleComponent::above);
    chanceBubble.setPosition (inHost, 8, 6);
    chanceBubble.setVisible (true);
    chanceBubble.toFront (false);
    chanceBubble.repaint();
}

void DrumGridComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHoverCell (e);
    updateHoverTooltip (hoverRow, hoverColumn);
}

void DrumGridComponent::mouseExit (const juce::MouseEvent&)
{
    // A chance drag may leave the grid while the button is held, so its text and bubble stay.
    if (! chanceDragging)
        updateHoverTooltip (-1, -1);

    if (hoverRow >= 0 || hoverColumn >= 0)
    {
        repaintCell (hoverRow, hoverColumn);
        hoverRow = hoverColumn = -1;
    }
}

// Chooses the gesture: Alt with the left button drags a hit's chance, the right button erases,
// Ctrl with the right button reverts steps, and any other press paints. The pressed cell is edited
// at once, except for a chance drag or a plain press on a hit that already has the plain velocity.
void DrumGridComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);

    if (cell.x < 0)
        return;

    const int row = cell.y, column = cell.x;
    updateHoverCell (e);
    revertMode = false;
    chanceDragging = false;

    auto& engine = processor.patternEngine;
    const auto& mods = e.mods;
    const int y = juce::roundToInt (e.position.y);

    if (mods.isAltDown() && mods.isLeftButtonDown())
    {
        const auto steps = engine.getLiveRow (row);

        // Alt on a step without a hit starts nothing, because only hits have a chance to drag.
        if (column < maxStepsPerRow && isHit (steps, column))
        {
            chanceDragging = true;
            dragStartChance = steps.chance[(size_t) column];
            dragRow = row;
            dragColumn = column;
            dragStartY = y;
            dragChanged = false;
            dragging = true;
            updateHoverTooltip (row, column);
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        }

        return;
    }

    if (mods.isRightButtonDown())
    {
        if (mods.isCtrlDown())
        {
            dragChanged = engine.revertStep (row, column);
            revertMode = true;
        }
        else
        {
            engine.setStepVelocity (row, column, 0);
            dragChanged = true;
        }

        dragging = true;
        paintMode = false;
        paintVelocity = 0;
    }
    else
    {
        // Shift wins if Ctrl is held as well.
        paintVelocity = mods.isShiftDown() ? 127 : (mods.isCtrlDown() ? 70 : 110);
        const auto steps = engine.getLiveRow (row);
        // Such a press writes nothing and does not count as an edit, yet it still starts a
        // gesture, so dragging up or down from the hit can change its sub-hits. The bounds test
        // comes before the two array reads.
        const bool unchanged = inLength (steps, column) && column < maxStepsPerRow && isHit (steps, column)
                            && ! mods.isCtrlDown() && ! mods.isShiftDown()
                            && steps.velocity[(size_t) column] == paintVelocity;

        if (! unchanged)
        {
            engine.setStepVelocity (row, column, paintVelocity);
            dragChanged = true;
        }

        dragging = true;
        paintMode = true;
    }

    dragRow = row;
    dragColumn = column;
    dragStartY = y;
    dragHitSteps = 0;
    // The pressed column counts as visited, so dragging back over it does not edit it again.
    visitedColumns = { column };
    repaint();
}

void DrumGridComponent::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverCell (e);

    if (! dragging)
        return;

    auto& engine = processor.patternEngine;
    const int y = juce::roundToInt (e.position.y);

    if (chanceDragging)
    {
        // Every 5 units of travel change the chance by 5, counted from the press and not from the
        // last event. From 60, moving up 12 units gives 12 / 5 = 2 steps and so 70.
        const int value = std::clamp (dragStartChance + ((dragStartY - y) / 5) * 5, 0, 100);
        // The engine call stands on the left of the || on purpose: with dragChanged first it would
        // be skipped after the first change.
        dragChanged = engine.setStepChance (dragRow, dragColumn, value) || dragChanged;
        updateHoverTooltip (dragRow, dragColumn);
        repaint();
        return;
    }

    const auto cell = cellAt (e.position);
    // Worked out apart from cellAt, which reports no cell once the pointer is above or below the
    // grid. A vertical drag has to go on there as long as it keeps to the pressed column.
    const bool insideX = e.position.x >= 0.0f && e.position.x < (float) getWidth();
    const int pointerColumn = insideX ? (int) (e.position.x / ((float) getWidth() / (float) getStepsShown())) : -1;

    if (! revertMode && insideX && pointerColumn == dragColumn)
    {
        // One sub-hit for every 15 units from the press. The engine takes a difference, so the
        // steps already applied are subtracted: at 32 units up the total is 2, and if 1 was
        // applied before, 1 is added.
        const int steps = (dragStartY - y) / 15;

        if (steps == dragHitSteps)
            return;

        engine.adjustStepHits (dragRow, dragColumn, steps - dragHitSteps);
        dragHitSteps = steps;
        dragChanged = true;
        repaint();
        return;
    }

    // A gesture stays in the row where it began and edits a column once, however often the pointer
    // crosses it.
    if (cell.x < 0 || cell.y != dragRow || visitedColumns.count (cell.x) != 0)
        return;

    visitedColumns.insert (cell.x);

    if (revertMode)
        dragChanged = engine.revertStep (dragRow, cell.x) || dragChanged;
    else
    {
        engine.setStepVelocity (dragRow, cell.x, paintMode ? paintVelocity : 0);
        dragChanged = true;
    }

    repaint();
}

void DrumGridComponent::mouseUp (const juce::MouseEvent&)
{
    endGesture (true);
}

// The common end for a release, a hidden or removed grid and a lost button. It returns early when
// no gesture is open, so calling it twice reports nothing twice.
void DrumGridComponent::endGesture (bool reportEdit)
{
    chanceBubble.setVisible (false);

    if (! dragging)
        return;

    bool edited = dragChanged;

    if (chanceDragging)
    {
        const auto steps = processor.patternEngine.getLiveRow (dragRow);
        // A chance drag is judged by its result: going from 60 to 80 and back to 60 is no edit.
        // The row and column are needed here, so they are reset afterwards.
        edited = dragColumn >= 0 && dragColumn < maxStepsPerRow && steps.chance[(size_t) dragColumn] != dragStartChance;
    }

    chanceDragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    dragging = false;
    dragRow = dragColumn = -1;
    dragStartY = 0;
    dragHitSteps = 0;
    revertMode = false;
    dragChanged = false;
    visitedColumns.clear();

    // Called after the state is cleared, so a callback that leads back here finds no open gesture.
    if (edited && reportEdit && onEdited)
        onEdited();
}

void DrumGridComponent::visibilityChanged()
{
    // A gesture cut short by hiding (an overlay, a closing window) ends as a release would.
    if (! isShowing())
        endGesture (true);
}

// Taking the grid or one of its parents out of a window changes no visibility flag, so
// visibilityChanged alone would miss it.
void DrumGridComponent::parentHierarchyChanged()
{
    if (! isShowing())
        endGesture (true);
}

void DrumGridComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto cell = cellAt (e.position);

    if (cell.x < 0)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (cell.y != wheelRow || cell.x != wheelColumn)
    {
        // Scrolling gathered over one cell must not spill into an edit of the next.
        wheelRemainder = 0.0f;
        wheelRow = cell.y;
        wheelColumn = cell.x;
    }

    const uint32_t now = clock();

    // Movement that continues after the fingers have left the trackpad does not edit.
    if (wheel.isInertial)
        return;

    // The axis with the larger movement counts, with horizontal movement negated. The sign for
    // isReversed undoes a scroll direction flipped by the system.
    const float delta = (wheel.isReversed ? -1.0f : 1.0f)
                      * (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY);

    if (delta == 0.0f)
        return;

    int steps = 0;

    if (wheel.isSmooth)
    {
        // Smooth devices send many small movements, which add up to one step per 0.08. Three of
        // 0.03 make 0.09: one step, with 0.01 carried over. A pause of more than 400 ms or a
        // change of direction drops the carried part.
        float remainder = wheelRemainder;

        // unsigned difference: the millisecond counter wraps
        if ((uint32_t) (now - lastWheelMs) > 400u || (remainder != 0.0f && (remainder > 0.0f) != (delta > 0.0f)))
            remainder = 0.0f;

        lastWheelMs = now;
        const float total = delta + remainder;
        steps = (int) (total / 0.08f);
        wheelRemainder = total - (float) steps * 0.08f;
    }
    else
    {
        // A notched wheel gives one step per event, whatever the size of its delta.
        steps = delta > 0.0f ? 1 : -1;
        wheelRemainder = 0.0f;
    }

    if (steps == 0)
        return;

    processor.patternEngine.adjustStepHits (cell.y, cell.x, steps);

    if (onEdited)
        onEdited();

    repaint();
}

//==============================================================================
// Playheads

std::array<int, 6> DrumGridComponent::computePlayheadSteps() const
{
    std::array<int, 6> steps { -1, -1, -1, -1, -1, -1 };
    const auto& engine = processor.patternEngine;
    const int playingPattern = processor.sequencer.playingPattern.load();

    // No playhead unless the transport runs and the section shown is the one playing. A playing
    // pattern of 0 or more must also be the selected slot; a negative one sets no such condition.
    if (! processor.playing.load()
        || processor.sequencer.playingSection.load() != engine.getActiveSectionIndex()
        || (playingPattern >= 0 && playingPattern != processor.selectedSongSlotIndex))
        return steps;

    return engine.getRowStepsAtBeat (currentBeat (processor));
}

// Uses the same rounded edges as paint, plus one unit to the left and above. Column 2 of 16 across
// 100 units spans 13 to 19, so x runs from 12 to 19.
juce::Rectangle<int> DrumGridComponent::cellRepaintArea (int row, int column, int steps) const
{
    const auto columns = cellEdges ((float) getWidth(), steps);
    const auto rows = cellEdges ((float) getHeight(), rowCount);
    const auto x0 = (int) std::floor (columns[(size_t) column] - 1.0f), y0 = (int) std::floor (rows[(size_t) row] - 1.0f);
    const auto x1 = (int) std::ceil (columns[(size_t) column + 1]), y1 = (int) std::ceil (rows[(size_t) row + 1]);
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Runs on each vertical blank and each timer tick, so it does as little as possible: no repaint
// without a change, and otherwise just the old and the new cell in the rows that moved.
void DrumGridComponent::refreshPlayheads()
{
    const auto steps = computePlayheadSteps();

    if (steps == playheadSteps)
        return;

    const int shown = getStepsShown();

    for (int row = 0; row < rowCount; ++row)
    {
        const int before = playheadSteps[(size_t) row], after = steps[(size_t) row];

        if (before == after)
            continue;

        for (const int column : { before, after })
            if (column >= 0 && column < shown)
                repaint (cellRepaintArea (row, column, shown));
    }

    // Stored after the loop, which still needs the old steps; paint reads this copy and does not
    // compute its own.
    playheadSteps = steps;
}

void DrumGridComponent::timerCallback()
{
    refresh();
}

void DrumGridComponent::refresh()
{
    // A drag whose button was released where we could not see it (focus taken, window
    // gone) ends here rather than leaving the gesture open.
    if (dragging && ! juce::Desktop::getInstance().getMainMouseSource().isDragging())
        endGesture (true);

    refreshPlayheads();

    const auto view = processor.patternEngine.getGridView();
    const auto look = Look::current();

    if (sameView (view, shownView) && look == shownLook)
        return;

    shownView = view;
    shownLook = look;
    repaint();
}

DrumGridComponent::Look DrumGridComponent::Look::current()
{
    const auto& theme = ostrel::theme::current();
    Look look;

    for (int role = 0; role < ostrel::theme::numRoles; ++role)
        look.colours[(size_t) role] = theme.get (role).getARGB();

    // Accent and highlight follow the roles, so colours needs at least numRoles + 2 entries.
    look.colours[ostrel::theme::numRoles] = theme.accent.getARGB();
    look.colours[ostrel::theme::numRoles + 1] = ostrel::theme::highlightColour().getARGB();
    look.dark = theme.isDark;
    return look;
}

//==============================================================================
// Painting

void DrumGridComponent::paint (juce::Graphics& g)
{
    // Paints in layers: cell backgrounds with the playhead tint, then grid lines, then hits and
    // markers in a pass of their own so that they cover the lines. One view serves the whole
    // paint, so all rows show the same state of the pattern.
    const auto& p = ostrel::theme::current();
    const auto view = processor.patternEngine.getGridView();   // the one lock of this paint
    const int steps = view.stepsShown();
    const auto columns = cellEdges ((float) getWidth(), steps);
    const auto rowEdges = cellEdges ((float) getHeight(), rowCount);
    const auto cellOf = [&] (int row, int column)
    {
        return juce::Rectangle<float>::leftTopRightBottom (columns[(size_t) column], rowEdges[(size_t) row],
                                                          columns[(size_t) column + 1], rowEdges[(size_t) row + 1]);
    };

    g.fillAll (p.mantle);

    for (int row = 0; row < rowCount; ++row)
    {
        const auto& steps32 = view.rows[(size_t) row].steps;

        for (int column = 0; column < steps; ++column)
        {
            const auto cell = cellOf (row, column);
            const bool inside = inLength (steps32, column);
            g.setColour ((inside ? p.mantle : p.crust).withMultipliedAlpha (0.84f));
            g.fillRect (cell);

            if (inside && playheadSteps[(size_t) row] == column)
            {
                g.setColour (p.surface0.withMultipliedAlpha (0.78f));
                g.fillRoundedRectangle (cell.getX() + 1.0f, cell.getY() + 1.0f, std::max (cell.getWidth() - 2.0f, 0.0f),
                                        std::max (cell.getHeight() - 2.0f, 0.0f), 4.0f);
            }
        }
    }

    const float right = (float) std::max (getWidth() - 1, 0), bottom = (float) std::max (getHeight() - 1, 0);

    for (int column = 0; column <= steps; ++column)
    {
        // A stronger line every fourth step, but not on the outer edges.
        const bool beat = column % 4 == 0 && column > 0 && column < steps;
        g.setColour (beat ? p.overlay0.withMultipliedAlpha (0.42f) : p.surface1.withMultipliedAlpha (0.34f));
        // The last edge equals the width, which would put its line just outside; 320 is moved to
        // 319.
        const float x = std::clamp (columns[(size_t) column], 0.0f, right);
        g.fillRect (x, 0.0f, 1.0f, bottom);
    }

    g.setColour (p.surface2.withMultipliedAlpha (0.34f));
    for (int row = 1; row < rowCount; ++row)
        g.fillRect (0.0f, std::clamp (rowEdges[(size_t) row], 0.0f, bottom), (float) getWidth() + 1.0f, 1.0f);

    for (int row = 0; row < rowCount; ++row)
        for (int column = 0; column < steps; ++column)
            paintCell (g, view.rows[(size_t) row], row, column, cellOf (row, column), playheadSteps[(size_t) row]);
}

// Draws one cell from the bottom layer up: the hit or its substitute, the hover outline and
// number, the change dot, the playhead frame. A hit inside the row's length gets its velocity
// colour, one beyond it a dim fill, and a removed one only an outline.
void DrumGridComponent::paintCell (juce::Graphics& g, const PatternGridView::Row& rowView, int row, int column,
                                   juce::Rectangle<float> cell, int playheadStep) const
{
    const auto& p = ostrel::theme::current();
    const auto& steps = rowView.steps;
    const float x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();
    const bool inside = inLength (steps, column);
    const bool hit = isHit (steps, column);
    const juce::Rectangle<float> inner (x + 2.0f, y + 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f));
    const auto outline = [&g] (juce::Rectangle<float> r, float thickness, juce::Colour c)
    {
        g.setColour (c);
        g.drawRoundedRectangle (r, 4.0f, thickness);
    };
    const auto shrunk = [&] (float by) { return juce::Rectangle<float> (x + by, y + by, std::max (w - 2 * by, 0.0f), std::max (h - 2 * by, 0.0f)); };

    juce::Colour hitColour;

    if (hit && inside)
    {
        const bool chaos = PatternGridView::has (rowView.chaos, column);
        hitColour = ostrel::theme::velocityColour (steps.velocity[(size_t) column]);
        if (chaos)
            hitColour = hitColour.withMultipliedAlpha (0.9f);

        const int chance = steps.chance[(size_t) column];
        {
            // The clip keeps the corners round even when the fill covers part of the cell; it ends
            // with this block, before the outlines are drawn.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (inner, 4.0f);
            g.reduceClipRegion (clip);
            // The chance shows as a fill level from the bottom: 75 in an inner height of 20 fills
            // 15.
            const float level = (float) chance * inner.getHeight() / 100.0f;
            g.setColour (hitColour);
            g.fillRect (inner.withTop (inner.getBottom() - level));
        }

        if (chance < 100)
            outline ({ x + 2.5f, y + 2.5f, std::max (inner.getWidth() - 1.0f, 0.0f), std::max (inner.getHeight() - 1.0f, 0.0f) },
                     1.0f, hitColour.withMultipliedAlpha (0.65f));

        // Chaos takes precedence, so a step marked both ways shows just the chaos outline.
        if (chaos)
            outline (shrunk (2.5f), 1.2f, ostrel::theme::highlightColour().withMultipliedAlpha (0.62f));
        else if (PatternGridView::has (rowView.added, column))
            outline (shrunk (2.5f), 1.2f, p.mauve.withMultipliedAlpha (0.62f));

        if (const int count = steps.subHits[(size_t) column].size(); count >= 2)
            paintSubHits (g, cell, count, hitColour);
    }
    else if (hit)
    {
        g.setColour (p.overlay0.withMultipliedAlpha (0.32f));
        g.fillRoundedRectangle (inner, 4.0f);
    }
    else if (inside && PatternGridView::has (rowView.removed, column))
    {
        outline (shrunk (3.0f), 1.5f, p.overlay0.withMultipliedAlpha (0.54f));
    }

    if (row == hoverRow && column == hoverColumn)
    {
        outline (shrunk (3.0f), 1.5f, p.overlay0.withMultipliedAlpha (0.62f));

        if (w > 15.0f)
        {
            juce::Colour numberColour;

            if (hit && inside)
            {
                const auto foreground = ostrel::theme::contrastingForeground (hitColour, 4.5);
                const auto behind = p.mantle.overlaidWith (hitColour);
                float alpha = 0.6f;
                // Raises the number's opacity from 0.6 in steps of 0.02 until it stands out enough
                // from the hit. The cap at 1 ends the loop even if the contrast is not reached.
                while (alpha < 1.0f && ostrel::theme::contrastRatio (behind.overlaidWith (foreground.withAlpha (alpha)), behind) < 2.985)
                    alpha = std::min (alpha + 0.02f, 1.0f);
                numberColour = foreground.withAlpha (alpha);
            }
            else
            {
                numberColour = ostrel::theme::highlightColour().withAlpha (inside ? 0.52f : 0.34f);
            }

            g.setColour (numberColour);
            g.setFont (EmbeddedFonts::font (std::min (w * 0.7f, 15.0f)));
            g.drawText (juce::String (column + 1), inner, juce::Justification::centred, false);
        }
    }

    if (inside && PatternGridView::has (rowView.changed, column))
    {
        g.setColour (p.peach.withAlpha (0.28f));
        // A faint disc of 11 with a solid one of 7 on the same centre, 7.5 units in from the
        // cell's top right corner.
        g.fillEllipse (x + w - 13.0f, y + 2.0f, 11.0f, 11.0f);
        g.setColour (p.peach.withAlpha (0.95f));
        g.fillEllipse (x + w - 11.0f, y + 4.0f, 7.0f, 7.0f);
    }

    if (inside && playheadStep == column)
        outline (shrunk (1.0f), 1.0f, ostrel::theme::current().accent.withMultipliedAlpha (0.72f));
}

void DrumGridComponent::paintSubHits (juce::Graphics& g, juce::Rectangle<float> cell, int count, juce::Colour hit) const
{
    const auto& p = ostrel::theme::current();
    const bool dark = ostrel::theme::current().isDark;
    const float x = cell.getX(), y = cell.getY();
    const float W = std::max (cell.getWidth() - 4.0f, 0.0f), H = std::max (cell.getHeight() - 4.0f, 0.0f);
    const float bottom = y + 2.0f + H;
    const auto highlight = ostrel::theme::highlightColour();

    g.setColour (highlight.withMultipliedAlpha (0.78f));
    g.drawRoundedRectangle (x + 2.5f, y + 2.5f, std::max (W - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f), 4.0f, 2.0f);

    // The band is taller when it has to hold text instead of bars: at a height of 40, three hits
    // get 6.4 and six get 9, the lower limit there.
    const float band = count > 4 ? std::min (std::max (H * 0.2f, 9.0f), 13.0f) : std::min (std::max (H * 0.16f, 6.0f), 9.0f);
    const float sx = x + 7.0f, sy = bottom - band + 1.0f, sw = std::max (W - 10.0f, 0.0f), sh = std::max (band - 2.0f, 0.0f);

    const auto backing = dark ? p.crust.withAlpha (0.5f) : p.base;
    const auto tint = highlight.withAlpha (dark ? 0.24f : 0.10f);
    // Stacks the colours in the order they are painted, so the contrast is measured against what
    // really lies behind the bars.
    const auto composite = p.mantle.overlaidWith (hit).overlaidWith (backing).overlaidWith (tint);
    const auto bar = ostrel::theme::ensureContrast (highlight, composite, dark ? 2.0 : 3.0);
    const auto textColour = dark ? bar : ostrel::theme::ensureContrast (highlight, composite, 4.5);

    g.setColour (backing);
    g.fillRoundedRectangle (sx - 1.0f, sy - 1.0f, sw + 2.0f, sh + 2.0f, 3.0f);
    g.setColour (tint);
    g.fillRoundedRectangle (sx, sy, sw, sh, 2.0f);

    // A bar needs at least 4 units plus a gap of 2. With sw = 20, 22 / 6 leaves room for 3, so
    // four hits are written as "x4".
    if (count > 4 || count > std::max (1, (int) ((sw + 2.0f) / 6.0f)))
    {
        g.setColour (textColour);
        g.setFont (EmbeddedFonts::font (std::min (sh + 2.0f, 11.0f), true));
        g.drawText ("x" + juce::String (count), juce::Rectangle<float> (sx, sy, sw, sh).toNearestInt(),
                    juce::Justification::centred, false);
        return;
    }

    // Bars share the width up to 10 each and are centred as a group. Three bars in 50 units are
    // capped at 10, take 34 with their gaps and start 8 units in.
    const float barWidth = std::clamp ((sw - 2.0f * (float) (count - 1)) / (float) count, 4.0f, 10.0f);
    const float left = sx + sw / 2.0f - (2.0f * (float) (count - 1) + (float) count * barWidth) / 2.0f;
    g.setColour (bar);

    for (int j = 0; j < count; ++j)
        g.fillRoundedRectangle (left + (float) j * (barWidth + 2.0f), sy + 1.0f, barWidth, std::max (sh - 2.0f, 0.0f), 2.0f);
}
