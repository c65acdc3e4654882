/*
 * Lays out a row of section tiles, turns mouse input into requests through callbacks, and tells a
 * pattern drag where it would land. Painting aside, nearly every question about position goes
 * through layoutTiles, which is recomputed from the current width and project on each call, so hit
 * tests, drop positions and repaint areas agree. The strip never edits its project copy: a click,
 * drag or menu choice calls a hook, and setProject brings the result back. setProject also cancels
 * a press or drag in progress and, when the sections differ, advances the generation that open
 * menus compare against.
 */
#include "editor/SectionStripComponent.h"

#include <algorithm>
#include <cmath>

#include "core/SectionTiming.h"
#include "editor/DevicePixels.h"
#include "kit/theme/PaletteColours.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
    // Zero stays unused because JUCE reports a dismissed menu as 0. Repeat counts start at 101,
    // clear of the commands, so count n has id 100 + n: ×3 is 103.
    enum SectionMenuItem { renameItem = 1, duplicateItem, clearItem, deleteItem, firstRepeatItem = 101 };

    // Distance from one tile's left edge to the next, 124 + 4 = 128 for a strip with sections.
    float pitch (const SectionTileLayout& layout) noexcept { return layout.tileWidth + SectionStripComponent::tileGap; }
}

SectionStripComponent::SectionStripComponent()
{
    // JUCE repaints the component on enter, exit, press and release only; moving from tile to tile
    // inside the strip is repainted by mouseMove.
    setRepaintsOnMouseActivity (true);

    showMenu = [] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (options, std::move (chosen));
    };
}

SectionStripComponent::~SectionStripComponent() = default;

//==============================================================================
void SectionStripComponent::setProject (SongMode::SectionedProject newProject)
{
    // Must run before the move below, while the old list is still there to compare. A refresh with
    // equal sections keeps the generation, so a menu opened earlier can still answer.
    if (newProject.sections != project.sections)
        ++sectionsGeneration;

    project = std::move (newProject);

    if (playingSection >= sectionCount())
        playingSection = -1;

    // The stored indices refer to the old list. With dragSource at -1, the release of a button
    // still held down neither moves nor clicks a section.
    resetDrag();
    patternDrop = {};
    hoverIndex = nothing;
    repaint();
}

void SectionStripComponent::resetDrag()
{
    dragSource = -1;
    dropIndex = -1;
    dragging = false;
}

//==============================================================================
SectionTileLayout SectionStripComponent::layoutTiles() const
{
    SectionTileLayout layout;
    const int n = sectionCount();
    const float width = (float) std::max (getWidth(), 1);

    // Without sections the layout keeps its default tile width and an empty visible list; the add
    // tile then sits at the origin.
    if (n <= 0)
        return layout;

    layout.tileWidth = tileWidth;
    const auto span = [] (int tiles, int gaps) { return (float) tiles * tileWidth + (float) gaps * tileGap; };

    // Each tile is followed by a gap, the last one separating it from the add tile. Three sections
    // need 3 * 124 + 3 * 4 + 26 = 410 units; at exactly that width they still fit.
    if (n <= maxVisibleTiles && width >= span (n, n) + addTileWidth)
    {
        for (int i = 0; i < n; ++i)
            layout.visible.push_back (i);
        return layout;
    }

    // the 70 is the more tile, the add tile and their gaps
    layout.overflow = true;
    // Drops tiles until the rest fits, but keeps at least one however narrow the strip is. With
    // three sections at width 400, three tiles need 372 + 16 + 70 = 458 and two need 248 + 12 + 70
    // = 330, so two are shown.
    int shown = std::min (n, maxVisibleTiles);
    while (shown > 1 && span (shown, shown + 1) + 70.0f > width)
        --shown;

    // the active section always stays on screen, as the last tile
    const int active = activeSectionIndexOf (project);
    // The active section takes the last place instead of adding a tile, so the width found above
    // still holds. With two places and section 2 active, visible becomes {0, 2} and section 1 goes
    // behind the more tile. Visible indices therefore ascend but may skip.
    const bool keepActive = active >= shown && shown >= 2;

    for (int i = 0; i < (keepActive ? shown - 1 : shown); ++i)
        layout.visible.push_back (i);
    if (keepActive)
        layout.visible.push_back (active);

    return layout;
}

juce::Rectangle<float> SectionStripComponent::visibleTileBounds (const SectionTileLayout& layout, int visibleIndex) const
{
    return { layout.originX + (float) visibleIndex * pitch (layout), 0.0f, layout.tileWidth, (float) getHeight() };
}

juce::Rectangle<float> SectionStripComponent::moreTileBounds (const SectionTileLayout& layout) const
{
    return { layout.originX + (float) layout.visible.size() * pitch (layout), 0.0f, moreTileWidth, (float) getHeight() };
}

juce::Rectangle<float> SectionStripComponent::addTileBounds (const SectionTileLayout& layout) const
{
    const auto v = (float) layout.visible.size();
    float x = 0.0f;
    // The add tile follows the last section tile, or the more tile when there is one.
    if (! layout.visible.empty())
        x = v * pitch (layout) + (layout.overflow ? moreTileWidth + tileGap : 0.0f);
    return { layout.originX + x, 0.0f, addTileWidth, (float) getHeight() };
}

juce::Rectangle<float> SectionStripComponent::sectionTileBounds (int section) const
{
    const auto layout = layoutTiles();
    for (size_t i = 0; i < layout.visible.size(); ++i)
        if (layout.visible[i] == section)
            return visibleTileBounds (layout, (int) i);
    return {};
}

int SectionStripComponent::sectionAt (juce::Point<float> p) const
{
    // The rectangles span the full height, so the height is checked once here and the tests below
    // compare x only.
    if (p.y < 0.0f || p.y >= (float) getHeight())
        return nothing;

    const auto layout = layoutTiles();
    // Left edge inclusive, right edge exclusive. The gaps between tiles belong to no tile and end
    // up as nothing, which dropTargetAt relies on to offer an insertion there.
    const auto inside = [&p] (juce::Rectangle<float> r) { return p.x >= r.getX() && p.x < r.getRight(); };

    for (size_t i = 0; i < layout.visible.size(); ++i)
        if (inside (visibleTileBounds (layout, (int) i)))
            return layout.visible[i];

    if (layout.overflow && inside (moreTileBounds (layout)))
        return moreTile;

    if (inside (addTileBounds (layout)))
        return addTile;

    return nothing;
}

int SectionStripComponent::insertIndexAt (float x) const
{
    const int n = sectionCount();
    if (n <= 0)
        return 0;

    const auto layout = layoutTiles();
    if (layout.visible.empty())
        return 0;

    // Returns the section index of the tile, not its place in the row, so hidden sections are
    // counted. With visible {0, 2} the centres lie at 62 and 190: x = 100 gives 2, which is after
    // the hidden section 1.
    for (size_t i = 0; i < layout.visible.size(); ++i)
        if (x < layout.originX + (float) i * pitch (layout) + layout.tileWidth / 2.0f)
            return layout.visible[i];

    // Right of the last centre means directly after the last visible section, which is not the end
    // of the song when later sections are hidden.
    return juce::jlimit (0, n, layout.visible.back() + 1);
}

std::vector<int> SectionStripComponent::hiddenSections (const SectionTileLayout& layout) const
{
    std::vector<int> hidden;
    for (int s = 0; s < sectionCount(); ++s)
        if (std::find (layout.visible.begin(), layout.visible.end(), s) == layout.visible.end())
            hidden.push_back (s);
    return hidden;
}

//==============================================================================
int SectionStripComponent::barsOf (const SongMode::Section& section)
{
    // The cast drops a partial bar: 10 beats give 2 bars.
    return (int) (sectionLengthInBeats (section) * 0.25);
}

juce::String SectionStripComponent::tileLabel (const SongMode::Section& section, int index)
{
    const auto name = section.name.trim();
    return name.isNotEmpty() ? name : "Section " + juce::String (index + 1);
}

juce::String SectionStripComponent::describeSection (const SongMode::Section& section)
{
    const int bars = barsOf (section);
    const int patterns = (int) section.sequence.size();
    return "Section: " + section.name
         + " | " + juce::String (bars) + (bars == 1 ? " bar" : " bars")
         + " | " + juce::String (patterns) + (patterns == 1 ? " pattern" : " patterns");
}

juce::String SectionStripComponent::tooltipAt() const
{
    if (hoverIndex == addTile)
        return "Add section";
    if (hoverIndex == moreTile)
        return "More sections";
    if (isSection (hoverIndex))
        return describeSection (project.sections[(size_t) hoverIndex]);
    return {};
}

//==============================================================================
void SectionStripComponent::setPlaybackProgress (int section, float fraction)
{
    // NaN would pass through the clamp and reach the pixel arithmetic, so any non-finite value
    // counts as 0.
    const float f = std::isfinite (fraction) ? juce::jlimit (0.0f, 1.0f, fraction) : 0.0f;
    const int s = isSection (section) ? section : -1;

    if (s == playingSection)
    {
        // less than a display pixel of movement keeps the line where it is shown (a section
        // not on show just takes the new progress)
        const float width = sectionTileBounds (s).getWidth();
        // At two device pixels per unit, a step of 0.003 on a 124 wide tile is 0.74 pixels and is
        // skipped, while 0.005 is 1.24 and is drawn. A skipped step leaves playingProgress
        // unchanged, so small steps add up against the last accepted position.
        const float moved = std::abs (playingProgress - f) * width * devicePixelsPerUnit (*this);
        if (width > 0.0f ? moved < 1.0f : f == playingProgress)
            return;
        repaintSpan (s, playingProgress, f);
    }
    else
    {
        // The playing section changed: the old tile must lose its marking and the new one gain it,
        // so both are repainted whole. An index of -1 has no tile and repaints nothing.
        repaintSpan (playingSection, 0.0f, 1.0f);
        repaintSpan (s, 0.0f, 1.0f);
    }

    playingProgress = f;
    playingSection = s;
}

void SectionStripComponent::repaintSpan (int section, float from, float to)
{
    const auto tile = sectionTileBounds (section);
    if (tile.isEmpty() || getHeight() <= 0)
        return;

    const float x0 = tile.getX(), w = tile.getWidth();
    // Covers the old and new positions plus 8 units on each side, cut off at the tile's edges.
    // Rounding outwards keeps partly covered pixels in. For a tile at 0, moving from 0.5 to 0.6
    // repaints 54 to 83.
    const int left = (int) std::floor (std::max (x0 + w * std::min (from, to) - 8.0f, x0));
    const int right = (int) std::ceil (std::min (x0 + w * std::max (from, to) + 8.0f, x0 + w));

    if (right > left)
        repaint (left, 0, right - left, getHeight());
}

//==============================================================================
SectionDropTarget SectionStripComponent::dropTargetAt (juce::Point<int> screenPosition) const
{
    const auto local = getLocalPoint (nullptr, screenPosition.toFloat());

    if (! getLocalBounds().toFloat().contains (local))
        return {};

    const int hit = sectionAt (local);

    if (isSection (hit))
        return { SectionDropTarget::existingSection, hit, -1 };
    // Dropping on the add tile appends at the very end of the song, even when sections are hidden.
    if (hit == addTile)
        return { SectionDropTarget::newSection, -1, sectionCount() };
    if (hit == moreTile)
        return {};
    // What is left is a gap or the free space to the right. At x = 126, between the first two
    // tiles, the next centre is 190, so the new section goes before section 1.
    return { SectionDropTarget::newSection, -1, insertIndexAt (local.x) };
}

juce::Rectangle<int> SectionStripComponent::dropIndicatorBounds (const SectionDropTarget& target) const
{
    if (target.kind == SectionDropTarget::existingSection)
        return sectionTileBounds (target.section).toNearestInt();

    if (target.kind != SectionDropTarget::newSection)
        return {};

    const auto layout = layoutTiles();
    const auto d = pitch (layout);
    float x = 0.0f;

    // An insert position may name a hidden section, so the search takes the first visible tile at
    // or after it. With visible {0, 2}, position 1 is marked at the second place, x = 128. A
    // position past all visible tiles is marked one place after the last.
    const auto first = std::find_if (layout.visible.begin(), layout.visible.end(),
                                     [&target] (int s) { return s >= target.insertIndex; });
    if (first != layout.visible.end())
        x = (float) (first - layout.visible.begin()) * d;
    else if (! layout.visible.empty())
        x = (float) (layout.visible.size() - 1) * d + layout.tileWidth + tileGap;

    return juce::Rectangle<float> (layout.originX + x, 0.0f, layout.tileWidth, (float) getHeight()).toNearestInt();
}

void SectionStripComponent::setPatternDrop (const SectionDropTarget& target)
{
    // Storing the same target again during a drag costs no repaint.
    if (target == patternDrop)
        return;

    patternDrop = target;
    repaint();
}

void SectionStripComponent::clearDropTarget()
{
    setPatternDrop ({});
}

void SectionStripComponent::clearHover()
{
    if (hoverIndex == nothing)
        return;

    hoverIndex = nothing;
    repaint();
}

//==============================================================================
juce::PopupMenu::Options SectionStripComponent::menuOptions (juce::Rectangle<float> localArea)
{
    return ostrel::placeMenuTarget (juce::PopupMenu::Options()
                                        .withTargetComponent (this)
                                        .withTargetScreenArea (localAreaToGlobal (localArea.toNearestInt())));
}

juce::PopupMenu SectionStripComponent::buildSectionMenu (int section) const
{
    // An invalid section gives 0, which matches no count, so no repeat item is ticked.
    const int repeat = isSection (section) ? project.sections[(size_t) section].repeatCount : 0;

    juce::PopupMenu repeats;
    for (int count = 1; count <= 8; ++count)
        repeats.addItem (firstRepeatItem + count - 1, juce::String::fromUTF8 ("\xc3\x97") + juce::String (count), true, count == repeat);

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename");
    menu.addItem (duplicateItem, "Duplicate");
    menu.addSubMenu ("Repeat", repeats);
    menu.addSeparator();
    menu.addItem (clearItem, "Clear / Choose One Pattern");
    menu.addItem (deleteItem, "Delete Section", sectionCount() > 1);
    return menu;
}

void SectionStripComponent::showSectionMenu (int section)
{
    if (! isSection (section))
        return;

    // The look-and-feel is a member because the menu still uses it after this function has
    // returned. The palette is applied on each opening, so the menu takes the colours current at
    // that moment.
    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);
    auto menu = buildSectionMenu (section);
    menu.setLookAndFeel (&menuLookAndFeel);

    // A section hidden behind the more tile has no rectangle; its menu then opens at the strip's
    // left edge.
    auto area = sectionTileBounds (section);
    if (area.isEmpty())
        area = { 0.0f, 0.0f, 1.0f, (float) getHeight() };

    // Kept so that choosing the ticked count again sends no request.
    const int repeatAtOpening = project.sections[(size_t) section].repeatCount;

    // The weak reference covers a strip deleted while the menu is open; it has to be tested before
    // any other member is read.
    showMenu (menu, menuOptions (area),
              [strip = juce::WeakReference<SectionStripComponent> (this), section, repeatAtOpening,
               generation = sectionsGeneration] (int item)
    {
        // an answer about sections that have changed since would hit another section
        if (strip == nullptr || strip->sectionsGeneration != generation || ! strip->isSection (section))
            return;

        const auto call = [section] (const std::function<void (int)>& f) { if (f) f (section); };

        switch (item)
        {
            case renameItem:    call (strip->onRenameSection); break;
            case duplicateItem: call (strip->onDuplicateSection); break;
            case clearItem:     call (strip->onClearSection); break;
            case deleteItem:    call (strip->onDeleteSection); break;
            default:
                // Item 103 asks for 3 repeats. A dismissed menu answers 0, matches no case and
                // ends here without effect.
                if (item >= firstRepeatItem && item < firstRepeatItem + 8 && item - firstRepeatItem + 1 != repeatAtOpening
                    && strip->onSetSectionRepeat)
                    strip->onSetSectionRepeat (section, item - firstRepeatItem + 1);
                break;
        }
    });
}

void SectionStripComponent::showOverflowMenu()
{
    const auto layout = layoutTiles();
    const auto hidden = hiddenSections (layout);

    if (hidden.empty())
        return;

    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);
    const int active = activeSectionIndexOf (project);

    juce::PopupMenu menu;
    // Ids are positions in the hidden list plus one, keeping 0 for dismissal. The callback holds
    // its own copy of that list, so item 2 still means hidden[1] if the strip is resized and other
    // sections are hidden meanwhile.
    for (size_t i = 0; i < hidden.size(); ++i)
        menu.addItem ((int) i + 1, project.sections[(size_t) hidden[i]].name, true, hidden[i] == active);
    menu.setLookAndFeel (&menuLookAndFeel);

    showMenu (menu, menuOptions (moreTileBounds (layout)),
              [strip = juce::WeakReference<SectionStripComponent> (this), hidden, generation = sectionsGeneration] (int item)
    {
        if (strip == nullptr || strip->sectionsGeneration != generation || item < 1 || item > (int) hidden.size())
            return;

        if (strip->onSectionClicked)
            strip->onSectionClicked (hidden[(size_t) item - 1]);
    });
}

//==============================================================================
void SectionStripComponent::mouseMove (const juce::MouseEvent& e)
{
    if (dragging)
        return;

    const int hit = sectionAt (e.position);
    setMouseCursor (isSection (hit) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

void SectionStripComponent::mouseExit (const juce::MouseEvent&)
{
    // During a drag the pointer may leave the strip, and the hover mark stays as it was.
    if (! dragging)
        clearHover();
}

void SectionStripComponent::mouseDown (const juce::MouseEvent& e)
{
    const int hit = sectionAt (e.position);

    if (hit == addTile)
    {
        if (e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu() && onAddSection)
            onAddSection();
        return;
    }

    if (hit == moreTile)
    {
        showOverflowMenu();
        return;
    }

    if (! isSection (hit))
        return;

    // Clears leftovers of an earlier press. A press that opens the menu thus leaves no dragSource,
    // and its release is not taken for a click.
    resetDrag();

    // Tested before the left button because a Ctrl-click on macOS is both a left press and a menu
    // request.
    if (e.mods.isPopupMenu())
    {
        showSectionMenu (hit);
        return;
    }

    if (e.mods.isLeftButtonDown())
    {
        // Only remembers the section; whether this is a click or a move is decided by mouseDrag
        // and mouseUp.
        dragSource = hit;
        dropIndex = hit;
        hoverIndex = hit;
        dragPoint = e.position;
        repaint();
    }
}

void SectionStripComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isSection (dragSource))
        return;

    if (! dragging)
    {
        // Movement of up to 4 pixels still counts as a click. Once exceeded, the gesture stays a
        // drag even if the pointer returns to its start.
        if (e.getDistanceFromDragStart() <= 4)
            return;
        dragging = true;
    }

    dragPoint = e.position;
    // Uses x alone, so the insert position keeps following the pointer above or below the strip.
    dropIndex = insertIndexAt (e.position.x);
    repaint();
}

void SectionStripComponent::mouseUp (const juce::MouseEvent&)
{
    // a drag released anywhere, even outside the strip, reports the last insert position
    if (dragging && isSection (dragSource))
    {
        // Copied out and reset before the callback, which may come back through setProject. The
        // target counts the moved section as still in place: dragging section 0 between sections 1
        // and 2 reports (0, 2).
        const int from = dragSource, to = dropIndex;
        resetDrag();
        repaint();
        if (onSectionMoved)
            onSectionMoved (from, to);
        return;
    }

    const int source = dragSource;
    resetDrag();

    if (isSection (source) && onSectionClicked)
        onSectionClicked (source);
    else
        repaint();
}
