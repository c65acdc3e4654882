#include "editor/SongRowStripDrag.h"

#include <algorithm>

SongRowStripDrag::SongRowStripDrag (SongRowComponent& r, SectionStripComponent& s, PatternDragGhost& g,
                                    juce::Component& c, Targets t)
    : row (r), strip (s), ghost (g), canvas (c), targets (std::move (t))
{
}

void SongRowStripDrag::attach()
{
    row.onPatternDragMoved = [this] (int slot, juce::Point<int> screen) { dragMoved (slot, screen); };
    row.onPatternDropped = [this] (int slot, juce::Point<int> screen) { return dropped (slot, screen); };
    row.onPatternDragEnded = [this] { dragEnded(); };
}

bool SongRowStripDrag::isOverStrip (juce::Point<int> screenPosition) const
{
    return strip.isShowing() && strip.getLocalBounds().toFloat().contains (strip.getLocalPoint (nullptr, screenPosition.toFloat()));
}

void SongRowStripDrag::dragMoved (int slot, juce::Point<int> screenPosition)
{
    const auto& chain = row.getChain();

    if (slot < 0 || slot >= (int) chain.size() || ! isOverStrip (screenPosition))
    {
        hideGhost();
        strip.clearDropTarget();
        return;
    }

    const auto target = strip.dropTargetAt (screenPosition);
    row.setDragOverSectionStrip (true);
    positionGhost (chain[(size_t) slot], screenPosition, target);
    strip.setPatternDrop (target);
}

bool SongRowStripDrag::dropped (int slot, juce::Point<int> screenPosition)
{
    const bool over = isOverStrip (screenPosition);
    const auto target = over ? strip.dropTargetAt (screenPosition) : SectionDropTarget {};

    strip.clearDropTarget();
    hideGhost();

    if (target.kind == SectionDropTarget::existingSection && targets.sendToSection)
        return targets.sendToSection (slot, target.section) || over;
    if (target.kind == SectionDropTarget::newSection && targets.sendToNewSection)
        return targets.sendToNewSection (slot, target.insertIndex) || over;
    return over;
}

void SongRowStripDrag::dragEnded()
{
    strip.clearDropTarget();
    hideGhost();
}

void SongRowStripDrag::positionGhost (const Kadro::PatternData& pattern, juce::Point<int> screenPosition, const SectionDropTarget& target)
{
    const auto q = canvas.getLocalPoint (nullptr, screenPosition.toFloat());
    juce::Rectangle<float> bounds (124.0f, (float) row.getHeight());

    const auto stripArea = canvas.getLocalArea (&strip, strip.getLocalBounds().toFloat());
    bounds = bounds.withHeight (stripArea.getHeight()).withCentre ({ q.x, stripArea.getCentreY() });

    if (const auto indicator = strip.dropIndicatorBounds (target); ! indicator.isEmpty())
        bounds = canvas.getLocalArea (&strip, indicator.toFloat());

    const auto panel = targets.songPanel ? targets.songPanel() : juce::Rectangle<int>();
    const auto area = (! panel.isEmpty() ? panel.reduced (4, 2) : canvas.getLocalBounds().reduced (4)).toFloat();

    const float w = std::min (bounds.getWidth(), area.getWidth());
    const float h = std::min (bounds.getHeight(), area.getHeight());
    const float x = juce::jlimit (area.getX(), area.getX() + std::max (area.getWidth() - bounds.getWidth(), 0.0f), bounds.getX());
    const float y = juce::jlimit (area.getY(), area.getY() + std::max (area.getHeight() - bounds.getHeight(), 0.0f), bounds.getY());

    ghost.pattern = pattern;
    ghost.setBounds (juce::Rectangle<float> (x, y, w, h).toNearestInt());
    ghost.setVisible (true);
    ghost.toFront (false);
    ghost.repaint();
}

void SongRowStripDrag::hideGhost()
{
    row.setDragOverSectionStrip (false);

    if (ghost.isVisible())
        ghost.setVisible (false);
}
