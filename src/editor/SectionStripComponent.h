#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/SongMode.h"
#include "kit/theme/RoundedShapes.h"

/** Where a pattern dragged from the song row would land on the section strip. */
struct SectionDropTarget
{
    enum Kind : int { none = 0, existingSection = 1, newSection = 2 };

    int kind = none;
    int section = -1;        // the target section for existingSection, else -1
    int insertIndex = -1;    // the insert position 0..count for newSection, else -1

    bool operator== (const SectionDropTarget&) const = default;
};

/** Which sections the strip shows and how wide their tiles are. */
struct SectionTileLayout
{
    std::vector<int> visible;   // section indices, in display order
    bool overflow = false;      // some sections are hidden behind the more tile
    float tileWidth = 54.0f;
    float originX = 0.0f;
};

/** The row of section tiles: the name and length of every section, the active one marked,
    the playing one's progress drawn. The user picks a section (click), reorders sections
    (drag), opens a section's menu, adds a section and reaches the sections that do not fit
    through the more tile. A pattern dragged from the song row can be dropped on a tile or
    between tiles.

    The strip keeps only a copy of the project and its view state; every change leaves it
    through the function members, and the editor answers with setProject.

    Menus answer asynchronously. Each carries the generation of the section list it was
    opened on and does nothing once the sections have changed (an undo, an assistant edit
    or a move meanwhile), so a late "Rename" never hits the section that moved into its
    place.

    Thread: message only.
*/
class SectionStripComponent : public juce::Component,
                              public juce::TooltipClient
{
public:
    static constexpr float tileWidth = 124.0f;
    static constexpr float emptyTileWidth = 54.0f;
    static constexpr float tileGap = 4.0f;
    static constexpr float moreTileWidth = 44.0f;
    static constexpr float addTileWidth = 26.0f;
    static constexpr int maxVisibleTiles = 5;

    // What sectionAt reports besides a section index.
    static constexpr int nothing = -1;
    static constexpr int addTile = -2;
    static constexpr int moreTile = -3;

    SectionStripComponent();
    ~SectionStripComponent() override;

    //==============================================================================
    std::function<void (int section, int count)> onSetSectionRepeat;
    std::function<void (int section)> onSectionClicked;
    /** to is an insert position 0..count (before which section). */
    std::function<void (int from, int to)> onSectionMoved;
    std::function<void()> onAddSection;
    std::function<void (int section)> onRenameSection;
    std::function<void (int section)> onDuplicateSection;
    std::function<void (int section)> onClearSection;
    std::function<void (int section)> onDeleteSection;

    /** Shows a menu; tests replace it to answer without a window. */
    std::function<void (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;

    //==============================================================================
    /** The editor's refresh: a cleaned copy of the engine's project. The playing section
        stays only while it is still inside the list; hover, press, drag and drop target
        are reset. */
    void setProject (SongMode::SectionedProject newProject);
    const SongMode::SectionedProject& getProject() const noexcept   { return project; }

    SectionTileLayout layoutTiles() const;
    /** A section index, addTile, moreTile or nothing. */
    int sectionAt (juce::Point<float> position) const;
    /** Insert position 0..count for a drop at x: before the first visible tile whose centre
        lies right of x. */
    int insertIndexAt (float x) const;
    /** The sections not in the layout's visible list, ascending. */
    std::vector<int> hiddenSections (const SectionTileLayout& layout) const;

    /** The text for the tile under the pointer; empty over nothing. */
    juce::String tooltipAt() const;
    juce::String getTooltip() override       { return tooltipAt(); }

    /** Progress 0..1 of the playing section; a section outside the list means none.
        Repaints only the changed span of a tile. */
    void setPlaybackProgress (int section, float fraction);

    SectionDropTarget dropTargetAt (juce::Point<int> screenPosition) const;
    /** The highlighted area of a target in strip coordinates; empty for none. */
    juce::Rectangle<int> dropIndicatorBounds (const SectionDropTarget& target) const;
    /** The editor's drag handlers store the target under the pointer here. */
    void setPatternDrop (const SectionDropTarget& target);
    void clearDropTarget();
    /** An overlay opened: no tile is hovered. */
    void clearHover();

    void showSectionMenu (int section);
    void showOverflowMenu();
    /** The section menu's items: 1 Rename, 2 Duplicate, 101..108 repeat counts, 3 Clear,
        4 Delete (enabled only with more than one section). */
    juce::PopupMenu buildSectionMenu (int section) const;

    //==============================================================================
    // Tile rectangles in strip coordinates
    juce::Rectangle<float> visibleTileBounds (const SectionTileLayout& layout, int visibleIndex) const;
    juce::Rectangle<float> moreTileBounds (const SectionTileLayout& layout) const;
    juce::Rectangle<float> addTileBounds (const SectionTileLayout& layout) const;
    /** The visible tile of a section; empty when the section has none. */
    juce::Rectangle<float> sectionTileBounds (int section) const;

    /** "Section: Verse | 8 bars | 2 patterns". */
    static juce::String describeSection (const SongMode::Section& section);
    /** Whole bars of a section (4 beats each). */
    static int barsOf (const SongMode::Section& section);
    /** The trimmed name, or "Section " + (index + 1) when blank. */
    static juce::String tileLabel (const SongMode::Section& section, int index);

    int getHoverIndex() const noexcept                   { return hoverIndex; }
    int getPlayingSection() const noexcept               { return playingSection; }
    float getPlayingProgress() const noexcept            { return playingProgress; }
    int getDragSource() const noexcept                   { return dragSource; }
    int getDropIndex() const noexcept                    { return dropIndex; }
    bool isDragging() const noexcept                     { return dragging; }
    const SectionDropTarget& getPatternDrop() const noexcept { return patternDrop; }
    uint64_t getSectionsGeneration() const noexcept      { return sectionsGeneration; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    int sectionCount() const noexcept                    { return (int) project.sections.size(); }
    bool isSection (int index) const noexcept            { return index >= 0 && index < sectionCount(); }
    void resetDrag();
    void repaintSpan (int section, float from, float to);
    juce::PopupMenu::Options menuOptions (juce::Rectangle<float> localArea);

    // painting (SectionStripPainting.cpp)
    void paintSectionTile (juce::Graphics& g, juce::Rectangle<float> r, int section, bool active, bool playing,
                           bool hovered, float alpha) const;
    void paintSmallTile (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered) const;
    void paintInsertionMarker (juce::Graphics& g, const SectionTileLayout& layout, int insertIndex) const;

    SongMode::SectionedProject project;
    uint64_t sectionsGeneration = 1;
    int hoverIndex = nothing;
    int playingSection = -1;
    float playingProgress = 0.0f;
    int dragSource = -1;
    int dropIndex = -1;
    bool dragging = false;
    juce::Point<float> dragPoint;
    SectionDropTarget patternDrop;
    ostrel::theme::RoundedShapes<juce::LookAndFeel_V4> menuLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SectionStripComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionStripComponent)
};
