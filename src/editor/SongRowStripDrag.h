#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PatternDragGhost.h"
#include "editor/SectionStripComponent.h"
#include "editor/SongRowComponent.h"

/** A song-row pattern dragged onto the section strip: while the pointer is over the strip
    the strip highlights the tile or gap the pattern would land on and the ghost tile
    follows the pointer; a release over a target sends the pattern there.

    A release anywhere over the strip counts as taken, so the row never reorders itself
    for a drop meant for the strip.

    Thread: message only.
*/
class SongRowStripDrag
{
public:
    struct Targets
    {
        std::function<bool (int slot, int section)> sendToSection;
        std::function<bool (int slot, int insertIndex)> sendToNewSection;
        /** The sections and patterns panel in canvas coordinates; the ghost stays inside it. */
        std::function<juce::Rectangle<int>()> songPanel;
    };

    SongRowStripDrag (SongRowComponent& row, SectionStripComponent& strip, PatternDragGhost& ghost,
                      juce::Component& canvas, Targets targets);

    /** Connects the row's drag callbacks to this. */
    void attach();

    void dragMoved (int slot, juce::Point<int> screenPosition);
    /** True when the drop was over the strip (taken here). */
    bool dropped (int slot, juce::Point<int> screenPosition);
    void dragEnded();

    void positionGhost (const Kadro::PatternData& pattern, juce::Point<int> screenPosition, const SectionDropTarget& target);
    void hideGhost();

private:
    bool isOverStrip (juce::Point<int> screenPosition) const;

    SongRowComponent& row;
    SectionStripComponent& strip;
    PatternDragGhost& ghost;
    juce::Component& canvas;
    Targets targets;
};
