#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"
#include "editor/RepeatCountButton.h"
#include "kit/theme/RoundedShapes.h"

/** The active section's chain of patterns as a row of tiles: one 124 px tile per slot on a
    128 px pitch, and a small add tile while the chain holds fewer than 16 patterns.

    The row keeps only a copy of the chain and its view state. The user selects, drags,
    copies, deletes and sets repeat counts here; every change of the project goes out
    through the function members, and the editor answers with setChain, setSelectedSlot,
    setPlayhead and setModifiedSlots.

    The chain's generation moves whenever the shown chain changes (setChain with another
    chain, or the row's own edits). A menu carries the generation it was opened on, and
    its answer does nothing once the chain has changed: a late "Delete" never hits the
    pattern that moved into its slot meanwhile.

    Thread: message only.
*/
class SongRowComponent : public juce::Component,
                         public juce::TooltipClient,
                         private juce::Timer
{
public:
    static constexpr int tilePitch = 128;
    static constexpr int tileWidth = 124;
    static constexpr int playheadGlowOverhang = 2;
    static constexpr int addTileWidth = 26;
    static constexpr int rowHeight = 30;
    static constexpr int maxPatterns = 16;

    SongRowComponent();
    ~SongRowComponent() override;

    //==============================================================================
    std::function<void (int slot)> onSlotClicked;
    std::function<void()> onChainWillChange;
    std::function<void()> onChainChanged;
    std::function<void()> onAddPattern;
    std::function<void (int slot, juce::Point<int> screen)> onPatternDragMoved;
    /** True when the drop was taken elsewhere (the section strip); the row then keeps its order. */
    std::function<bool (int slot, juce::Point<int> screen)> onPatternDropped;
    std::function<void()> onPatternDragEnded;
    std::function<void (int slot)> onRenameSlot;
    std::function<void (int slot)> onSaveSlotPattern;
    std::function<void (int slot)> onReplaceSlot;
    std::function<void()> onDeleteAll;

    /** Shows a menu; tests replace it to answer without a window. The row's repeat
        buttons use it too. */
    std::function<void (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;

    //==============================================================================
    /** Shows a chain: drags end, a selection or playhead outside it is cleared. */
    void setChain (const std::vector<Kadro::PatternData>& newChain);
    /** Slot outside the chain -> -1; scrolls the enclosing viewport so the tile shows. */
    void setSelectedSlot (int slot);
    /** Progress 0..1 inside the playing slot; -1 for none. Repaints only what moved. */
    void setPlayhead (int slot, float progress);
    /** Sorted, unique, inside the chain. */
    void setModifiedSlots (std::vector<int> slots);

    /** The slot at a row point: 0..n-1 on a tile, n on the add tile, else -1. */
    int slotAt (juce::Point<int> position) const;
    /** Moves a slot to an insertion position 0..n (a drag's drop index). False (and no
        callbacks) when nothing moves. */
    bool moveSlot (int from, int to);

    /** The slot menu's commands; both check the slot against the chain. */
    void copySlot (int slot);
    void deleteSlot (int slot);
    /** The rename dialog's answer: a name a project cannot hold (patternNameRule) changes nothing. */
    void renameSlot (int slot, const juce::String& newName);
    void setRepeatCount (int slot, int count);

    void showSlotMenu (int slot);
    void showDeleteAllMenu (juce::Point<int> position);
    /** The slot menu's items (ids 1..6); Copy is disabled with a full chain. */
    juce::PopupMenu buildSlotMenu (int slot) const;

    /** The editor clears the hover before it opens an overlay. */
    void clearHover();
    void setDragOverSectionStrip (bool over);
    void updateRepeatButtons();

    //==============================================================================
    const std::vector<Kadro::PatternData>& getChain() const noexcept { return chain; }
    int getSelectedSlot() const noexcept                { return selectedSlot; }
    int getPlayingSlot() const noexcept                 { return playingSlot; }
    float getPlayheadProgress() const noexcept          { return playheadProgress; }
    int getHoverSlot() const noexcept                   { return hoverSlot; }
    const std::vector<int>& getModifiedSlots() const noexcept { return modifiedSlots; }
    bool isDragging() const noexcept                    { return dragging; }
    int getDropIndex() const noexcept                   { return dropIndex; }
    uint64_t getChainGeneration() const noexcept        { return chainGeneration; }
    /** For the row's last own change: the old slot each slot came from (a copy names its
        source; -1 none). The editor carries per-slot data over with it. */
    const std::vector<int>& getLastChangeSources() const noexcept { return lastChangeSources; }
    RepeatCountButton* getRepeatButton (int slot) const { return repeatButtons[slot]; }
    /** Tile bounds in row coordinates (the add tile for slot n). */
    juce::Rectangle<int> tileBounds (int slot) const;
    /** A tile and the playhead's glow where it leaves the tile at either end. */
    juce::Rectangle<int> playheadArea (int slot) const;
    /** The width the row wants inside a viewport of the given visible width. */
    static int contentWidth (int patternCount, int visibleWidth);

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    juce::String getTooltip() override;

    /** The label of a tile: the trimmed name, or "Slot " + (slot + 1) when blank. */
    static juce::String tileLabel (const Kadro::PatternData& pattern, int slot);

private:
    void timerCallback() override;
    juce::Viewport* findViewport() const;
    void clearDragState();
    /** The tail of the row's own edits: repaint, buttons, onChainChanged. */
    void finishOwnChange (std::vector<int> sources);
    void beginOwnChange();
    void paintTile (juce::Graphics& g, juce::Rectangle<float> r, const Kadro::PatternData& pattern, int index,
                    bool playing, bool selected, bool modified, bool hovered, float alpha) const;

    int lastSnapX = 0;
    std::vector<Kadro::PatternData> chain;
    int playingSlot = -1;
    float playheadProgress = 0.0f;
    int selectedSlot = -1;
    std::vector<int> modifiedSlots;
    int hoverSlot = -99;           // -99 cleared, -1 over no tile
    int dragSourceSlot = -1;
    int selectedBeforePress = -1;  // what a drag that moves nothing leaves selected
    int dropIndex = -1;
    bool dragging = false;
    bool dragOverSectionStrip = false;
    juce::Point<float> dragPosition;
    uint64_t chainGeneration = 1;
    std::vector<int> lastChangeSources;
    ostrel::theme::RoundedShapes<juce::LookAndFeel_V4> menuLookAndFeel;
    juce::OwnedArray<RepeatCountButton> repeatButtons;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongRowComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongRowComponent)
};
