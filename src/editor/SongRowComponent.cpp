#include "editor/SongRowComponent.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/PortableProjectValidation.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/DevicePixels.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
    enum SlotMenuItem { replaceItem = 1, renameItem, savePatternItem, copyItem, deleteItem, deleteAllItem };

    juce::String timesText (int count)
    {
        return juce::String::fromUTF8 ("\xc3\x97") + juce::String (count);
    }

    /** slot -> slot after one moved from `from` to `to` (negative values stay). */
    int remapAfterMove (int index, int from, int to)
    {
        if (index < 0)
            return index;
        if (index == from)
            return to;
        if (from < to && index > from && index <= to)
            return index - 1;
        if (to < from && index >= to && index < from)
            return index + 1;
        return index;
    }

    std::vector<int> identitySources (size_t size)
    {
        std::vector<int> sources (size);
        std::iota (sources.begin(), sources.end(), 0);
        return sources;
    }
}

SongRowComponent::SongRowComponent()
{
    setRepaintsOnMouseActivity (true);

    showMenu = [] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (options, std::move (chosen));
    };
}

SongRowComponent::~SongRowComponent()
{
    stopTimer();
    repeatButtons.clear();
}

//==============================================================================
juce::Rectangle<int> SongRowComponent::tileBounds (int slot) const
{
    const int n = (int) chain.size();
    if (slot == n && n < maxPatterns)
        return { tilePitch * n, 0, addTileWidth, getHeight() };
    return { tilePitch * slot, 0, tileWidth, getHeight() };
}

int SongRowComponent::contentWidth (int patternCount, int visibleWidth)
{
    const int used = tilePitch * patternCount + (patternCount < maxPatterns ? addTileWidth : 0);
    const int beyond = std::max (0, used - visibleWidth);
    return visibleWidth + (beyond + tilePitch - 1) / tilePitch * tilePitch;
}

juce::String SongRowComponent::tileLabel (const Kadro::PatternData& pattern, int slot)
{
    const auto name = pattern.name.trim();
    return name.isNotEmpty() ? name : "Slot " + juce::String (slot + 1);
}

juce::Viewport* SongRowComponent::findViewport() const
{
    return findParentComponentOfClass<juce::Viewport>();
}

//==============================================================================
void SongRowComponent::setChain (const std::vector<Kadro::PatternData>& newChain)
{
    if (&newChain != &chain)
    {
        if (newChain != chain)
            ++chainGeneration;
        chain = newChain;
    }

    clearDragState();
    const int n = (int) chain.size();
    if (selectedSlot >= n)
        selectedSlot = -1;
    if (playingSlot >= n)
        playingSlot = -1;

    updateRepeatButtons();
    repaint();
}

void SongRowComponent::setSelectedSlot (int slot)
{
    if (slot < 0 || slot >= (int) chain.size())
        slot = -1;

    if (slot == selectedSlot)
        return;

    selectedSlot = slot;

    if (auto* viewport = findViewport(); viewport != nullptr && viewport->getViewWidth() > 0)
    {
        const int x = tilePitch * std::max (slot, 0);
        const int viewX = viewport->getViewPositionX(), viewWidth = viewport->getViewWidth();

        if (x < viewX)
            viewport->setViewPosition (x, 0);
        else if (viewX + viewWidth < x + tileWidth)
            viewport->setViewPosition ((x - viewWidth + 251) / tilePitch * tilePitch, 0);

        lastSnapX = viewport->getViewPositionX();
    }

    repaint();
}

void SongRowComponent::setPlayhead (int slot, float progress)
{
    progress = juce::jlimit (0.0f, 1.0f, std::isfinite (progress) ? progress : 0.0f);
    if (slot < 0 || slot >= (int) chain.size())
        slot = -1;

    if (slot == playingSlot)
    {
        // a line that would move less than a display pixel keeps its place: the picture
        // follows the shown progress, so the screen stays what a full repaint would show
        const float moved = std::abs (progress - playheadProgress) * (float) tileWidth * devicePixelsPerUnit (*this);
        if (slot >= 0 ? moved < 1.0f : progress == playheadProgress)
            return;

        if (slot >= 0)
        {
            // only the strip the line moved across
            const auto tile = tileBounds (slot);
            const int from = (int) std::floor (std::min (playheadProgress, progress) * (float) tileWidth) - 8;
            const int to = (int) std::ceil (std::max (playheadProgress, progress) * (float) tileWidth) + 8;
            repaint (juce::Rectangle<int> (tile.getX() + from, 0, to - from, getHeight()).getIntersection (playheadArea (slot)));
        }
    }
    else
    {
        if (playingSlot >= 0)
            repaint (playheadArea (playingSlot));
        if (slot >= 0)
            repaint (playheadArea (slot));
    }

    playingSlot = slot;
    playheadProgress = progress;
}

juce::Rectangle<int> SongRowComponent::playheadArea (int slot) const
{
    // the line's glow, held 2 px inside the tile, reaches 2 px past its edges
    return tileBounds (slot).expanded (playheadGlowOverhang, 0).getIntersection (getLocalBounds());
}

void SongRowComponent::setModifiedSlots (std::vector<int> slots)
{
    std::erase_if (slots, [n = (int) chain.size()] (int s) { return s < 0 || s >= n; });
    std::sort (slots.begin(), slots.end());
    slots.erase (std::unique (slots.begin(), slots.end()), slots.end());

    if (slots == modifiedSlots)
        return;

    modifiedSlots = std::move (slots);
    repaint();
}

int SongRowComponent::slotAt (juce::Point<int> position) const
{
    if (position.y < 0 || position.y >= getHeight())
        return -1;

    const int n = (int) chain.size();
    if (position.x >= 0)
    {
        const int i = position.x / tilePitch;
        if (i < n && position.x < tilePitch * i + tileWidth)
            return i;
    }

    if (n >= maxPatterns)
        return -1;

    return position.x >= tilePitch * n && position.x < tilePitch * n + addTileWidth ? n : -1;
}

//==============================================================================
void SongRowComponent::beginOwnChange()
{
    if (onChainWillChange)
        onChainWillChange();
}

void SongRowComponent::finishOwnChange (std::vector<int> sources)
{
    ++chainGeneration;
    lastChangeSources = std::move (sources);
    clearDragState();
    repaint();
    updateRepeatButtons();

    if (onChainChanged)
        onChainChanged();
}

bool SongRowComponent::moveSlot (int from, int to)
{
    const int n = (int) chain.size();
    if (n < 2 || from < 0 || from >= n)
        return false;

    const int c = juce::jlimit (0, n, to);
    const int d = from < c ? c - 1 : c;
    const int e = juce::jlimit (0, n - 1, d);
    if (e == from)
        return false;

    beginOwnChange();

    auto sources = identitySources ((size_t) n);
    const auto moving = chain[(size_t) from];
    chain.erase (chain.begin() + from);
    chain.insert (chain.begin() + e, moving);
    sources.erase (sources.begin() + from);
    sources.insert (sources.begin() + e, from);

    selectedSlot = remapAfterMove (selectedSlot, from, e);
    playingSlot = remapAfterMove (playingSlot, from, e);
    hoverSlot = remapAfterMove (hoverSlot, from, e);

    finishOwnChange (std::move (sources));
    return true;
}

void SongRowComponent::copySlot (int slot)
{
    const int n = (int) chain.size();
    if (slot < 0 || slot >= n || n >= maxPatterns)
        return;

    beginOwnChange();

    auto sources = identitySources ((size_t) n);
    chain.insert (chain.begin() + slot + 1, chain[(size_t) slot]);
    sources.insert (sources.begin() + slot + 1, slot);

    if (playingSlot >= slot + 1)
        ++playingSlot;
    if (hoverSlot >= slot + 1)
        ++hoverSlot;
    selectedSlot = slot + 1;

    finishOwnChange (std::move (sources));
}

void SongRowComponent::deleteSlot (int slot)
{
    const int n = (int) chain.size();
    if (slot < 0 || slot >= n)
        return;

    beginOwnChange();

    auto sources = identitySources ((size_t) n);
    chain.erase (chain.begin() + slot);
    sources.erase (sources.begin() + slot);

    const auto shift = [slot] (int& index, int cleared)
    {
        if (index == slot)
            index = cleared;
        else if (index > slot)
            --index;
    };
    shift (selectedSlot, -1);
    shift (playingSlot, -1);
    shift (hoverSlot, -99);

    finishOwnChange (std::move (sources));
}

void SongRowComponent::renameSlot (int slot, const juce::String& newName)
{
    if (slot < 0 || slot >= (int) chain.size() || patternNameRule (newName) != NameRule::kept)
        return;

    beginOwnChange();
    chain[(size_t) slot].name = newName;
    finishOwnChange (identitySources (chain.size()));
}

void SongRowComponent::setRepeatCount (int slot, int count)
{
    if (slot < 0 || slot >= (int) chain.size() || count < 1 || count > 8)
        return;

    beginOwnChange();
    chain[(size_t) slot].repeatCount = count;
    finishOwnChange (identitySources (chain.size()));
}

//==============================================================================
juce::PopupMenu SongRowComponent::buildSlotMenu (int) const
{
    juce::PopupMenu menu;
    menu.addItem (replaceItem, "Replace");
    menu.addSeparator();
    menu.addItem (renameItem, "Rename");
    menu.addItem (savePatternItem, "Save Pattern");
    menu.addItem (copyItem, "Copy", (int) chain.size() < maxPatterns);
    menu.addItem (deleteItem, "Delete");
    menu.addSeparator();
    menu.addItem (deleteAllItem, "Delete All");
    return menu;
}

void SongRowComponent::showSlotMenu (int slot)
{
    if (slot < 0 || slot >= (int) chain.size())
        return;

    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);
    auto menu = buildSlotMenu (slot);
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options()
                                                      .withTargetComponent (this)
                                                      .withTargetScreenArea (localAreaToGlobal (tileBounds (slot))));

    showMenu (menu, options, [row = juce::WeakReference<SongRowComponent> (this), slot, generation = chainGeneration] (int item)
    {
        // an answer about a chain that has changed since would hit another pattern
        if (row == nullptr || row->chainGeneration != generation || slot >= (int) row->chain.size())
            return;

        switch (item)
        {
            case replaceItem:     if (row->onReplaceSlot) row->onReplaceSlot (slot); break;
            case renameItem:      if (row->onRenameSlot) row->onRenameSlot (slot); break;
            case savePatternItem: if (row->onSaveSlotPattern) row->onSaveSlotPattern (slot); break;
            case copyItem:        row->copySlot (slot); break;
            case deleteItem:      row->deleteSlot (slot); break;
            case deleteAllItem:   if (row->onDeleteAll) row->onDeleteAll(); break;
            default: break;
        }
    });
}

void SongRowComponent::showDeleteAllMenu (juce::Point<int> position)
{
    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);
    juce::PopupMenu menu;
    menu.addItem (1, "Delete All");
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options()
                                                      .withTargetComponent (this)
                                                      .withTargetScreenArea (localAreaToGlobal (juce::Rectangle<int> (position.x, position.y, 1, 1))));

    showMenu (menu, options, [row = juce::WeakReference<SongRowComponent> (this), generation = chainGeneration] (int item)
    {
        if (row != nullptr && row->chainGeneration == generation && item == 1 && row->onDeleteAll)
            row->onDeleteAll();
    });
}

//==============================================================================
void SongRowComponent::clearHover()
{
    if (hoverSlot == -99)
        return;

    hoverSlot = -99;
    repaint();
}

void SongRowComponent::setDragOverSectionStrip (bool over)
{
    if (over == dragOverSectionStrip)
        return;

    dragOverSectionStrip = over;
    repaint();
}

void SongRowComponent::clearDragState()
{
    dragSourceSlot = -1;
    dropIndex = -1;
    dragging = false;
    dragOverSectionStrip = false;
}

void SongRowComponent::updateRepeatButtons()
{
    while (repeatButtons.size() > (int) chain.size())
        repeatButtons.removeLast();

    while (repeatButtons.size() < (int) chain.size())
    {
        auto* button = repeatButtons.add (new RepeatCountButton());
        button->showMenu = [this] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
        {
            showMenu (menu, std::move (options), std::move (chosen));
        };
        addAndMakeVisible (button);
    }

    for (int i = 0; i < repeatButtons.size(); ++i)
    {
        auto* button = repeatButtons[i];
        const auto& pattern = chain[(size_t) i];
        const int n = pattern.repeatCount;

        button->count = n;
        button->setButtonText (timesText (n));
        button->setTitle (pattern.name + ": " + juce::String (n) + " total passes");
        button->setTooltip (pattern.name + ": play " + juce::String (n) + " times in total. Click to choose 1"
                            + juce::String::fromUTF8 ("\xe2\x80\x93") + "8 passes.");
        button->repaint();

        // the chain this handler belongs to: a late answer about another one does nothing
        button->onRepeatChosen = [row = juce::WeakReference<SongRowComponent> (this), i, generation = chainGeneration] (int count)
        {
            if (row != nullptr && row->chainGeneration == generation)
                row->setRepeatCount (i, count);
        };
    }

    if (auto* viewport = findViewport())
    {
        setSize (contentWidth ((int) chain.size(), viewport->getMaximumVisibleWidth()), rowHeight);

        // a shorter row may have pulled the view back
        if (! isTimerRunning())
            lastSnapX = viewport->getViewPositionX();
    }

    resized();
}

void SongRowComponent::resized()
{
    const int h = getHeight();
    for (int i = 0; i < repeatButtons.size(); ++i)
        repeatButtons[i]->setBounds (tilePitch * i + 99, 2 + (std::max (h - 4, 0) - 24) / 2, 24, 24);
}

//==============================================================================
void SongRowComponent::moved()
{
    if (findViewport() != nullptr)
        startTimer (150);
    else
        stopTimer();
}

void SongRowComponent::timerCallback()
{
    auto* viewport = findViewport();
    if (viewport == nullptr)
    {
        stopTimer();
        return;
    }

    // not while a button is held on the scroll bar or on the row
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            if (auto* under = source.getComponentUnderMouse())
                if (under == this || isParentOf (under) || viewport->getHorizontalScrollBar().isParentOf (under)
                    || under == &viewport->getHorizontalScrollBar())
                    return;

    const int x = viewport->getViewPositionX();
    int snap = (x + tilePitch / 2) / tilePitch * tilePitch;

    // a scroll that ends short of half a tile past the last snap still moves one tile on
    if (snap == lastSnapX && x != lastSnapX)
        snap += x > snap ? tilePitch : -tilePitch;

    viewport->setViewPosition (snap, 0);
    lastSnapX = viewport->getViewPositionX();
    stopTimer();
}

//==============================================================================
void SongRowComponent::mouseMove (const juce::MouseEvent& e)
{
    if (dragging)
        return;

    const int s = slotAt (e.getPosition());
    setMouseCursor (s >= 0 && s < (int) chain.size() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (s != hoverSlot)
    {
        hoverSlot = s;
        repaint();
    }
}

void SongRowComponent::mouseExit (const juce::MouseEvent&)
{
    if (dragging)
        return;

    hoverSlot = -99;
    repaint();
}

void SongRowComponent::mouseDown (const juce::MouseEvent& e)
{
    const int s = slotAt (e.getPosition());
    const int n = (int) chain.size();

    if (s == n && n < maxPatterns)
    {
        if (e.mods.isLeftButtonDown() && onAddPattern)
            onAddPattern();
        return;
    }

    clearDragState();

    if (e.mods.isPopupMenu())
    {
        if (s >= 0)
            showSlotMenu (s);
        else if (n > 0)
            showDeleteAllMenu (e.getPosition());
        return;
    }

    if (s >= 0 && e.mods.isLeftButtonDown())
    {
        dragSourceSlot = s;
        dropIndex = s;
        dragPosition = e.position;
        selectedBeforePress = selectedSlot;
        setSelectedSlot (s);
    }
}

void SongRowComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragSourceSlot < 0)
        return;

    if (! dragging && e.getDistanceFromDragStart() <= 4)
        return;

    dragging = true;
    dragPosition = e.position;

    const int n = (int) chain.size();
    dropIndex = n;
    for (int i = 0; i < n; ++i)
        if (e.position.x < (float) (tilePitch * i + tileWidth / 2))
        {
            dropIndex = i;
            break;
        }

    if (onPatternDragMoved)
        onPatternDragMoved (dragSourceSlot, e.getScreenPosition());

    repaint();
}

void SongRowComponent::mouseUp (const juce::MouseEvent& e)
{
    const int source = dragSourceSlot;

    if (dragging)
    {
        const int target = dropIndex;
        clearDragState();

        // The press selected the tile on the row only; until the drop changes the chain the
        // grid still edits the slot selected before, and a drop elsewhere selects for itself.
        const int before = selectedBeforePress >= 0 && selectedBeforePress < (int) chain.size() ? selectedBeforePress : -1;
        selectedSlot = before;

        const bool consumed = onPatternDropped ? onPatternDropped (source, e.getScreenPosition()) : false;

        if (onPatternDragEnded)
            onPatternDragEnded();

        if (! consumed)
        {
            // the moved pattern stays selected at its new place
            selectedSlot = source;
            if (! moveSlot (source, target))
                selectedSlot = before;
        }

        repaint();
        return;
    }

    clearDragState();

    if (source >= 0 && source < (int) chain.size())
    {
        if (onSlotClicked)
            onSlotClicked (source);
    }
    else
    {
        repaint();
    }
}

juce::String SongRowComponent::getTooltip()
{
    const int n = (int) chain.size();

    if (hoverSlot >= 0 && hoverSlot < n)
    {
        const auto& pattern = chain[(size_t) hoverSlot];
        return pattern.section.isNotEmpty() ? pattern.section + " - " + pattern.name : pattern.name;
    }

    if (hoverSlot == n && n < maxPatterns)
        return "Add a pattern to this section's chain";

    return {};
}

//==============================================================================
void SongRowComponent::paint (juce::Graphics& g)
{
    const auto& p = ostrel::theme::current();
    auto visible = getLocalBounds();

    if (auto* viewport = findViewport())
        visible = visible.getIntersection (viewport->getViewArea());

    if (visible.isEmpty())
        return;

    juce::Path clip;
    clip.addRoundedRectangle (visible.toFloat(), 5.0f);
    g.reduceClipRegion (clip);
    g.fillAll (p.mantle);

    const int n = (int) chain.size();
    const float h = (float) getHeight();

    for (int i = 0; i < n; ++i)
    {
        const float alpha = dragging && i == dragSourceSlot ? 0.26f : 1.0f;
        const bool modified = std::binary_search (modifiedSlots.begin(), modifiedSlots.end(), i);
        paintTile (g, tileBounds (i).toFloat(), chain[(size_t) i], i, i == playingSlot, i == selectedSlot, modified,
                   i == hoverSlot && ! dragging, alpha);
    }

    const auto accent = ostrel::theme::current().accent;

    if (dragging && n > 0 && dropIndex >= 0)
    {
        float x = dropIndex < n ? (float) (tilePitch * dropIndex - 2) : (float) (tilePitch * (n - 1) + 126);
        x = juce::jlimit (2.0f, (float) getWidth() - 2.0f, x);
        const float barHeight = std::max (h - 6.0f, 4.0f);

        g.setColour (accent.withAlpha (0.95f));
        g.fillRoundedRectangle (x - 1.5f, 3.0f, 3.0f, barHeight, 1.5f);
        g.setColour (accent.withAlpha (0.22f));
        g.fillRoundedRectangle (x - 5.5f, 3.0f, 11.0f, barHeight, 3.0f);
    }

    if (n < maxPatterns)
    {
        const float x = (float) (tilePitch * n);
        const bool hovered = hoverSlot == n;

        g.setColour (p.surface1);
        g.fillRoundedRectangle (x, 0.0f, (float) addTileWidth, h, 4.0f);

        const juce::Rectangle<float> inner (x + 0.5f, 0.5f, 25.0f, h - 1.0f);
        if (hovered)
        {
            g.setColour (accent.withAlpha (0.10f));
            g.fillRoundedRectangle (inner, 4.0f);
        }
        g.setColour (accent.withAlpha (hovered ? 0.6f : 0.2f));
        g.drawRoundedRectangle (inner, 4.0f, 1.0f);

        auto plus = ostrel::theme::ensureContrast (accent, p.surface1, 4.5);
        if (! hovered)
            plus = ostrel::theme::alphaForVisibleOverlay (plus, p.surface1, 0.7f, 3.0f);

        const float cx = x + 13.0f, cy = std::round (h / 2.0f);
        g.setColour (plus);
        g.fillRect (cx - 4.0f, cy - 1.0f, 8.0f, 1.5f);
        g.fillRect (cx - 1.0f, cy - 4.0f, 1.5f, 8.0f);
    }

    if (dragging && ! dragOverSectionStrip && dragSourceSlot >= 0 && dragSourceSlot < n)
    {
        const float x = juce::jlimit (0.0f, (float) std::max (getWidth() - tileWidth, 0), dragPosition.x - 62.0f);
        paintTile (g, { x, 0.0f, (float) tileWidth, h }, chain[(size_t) dragSourceSlot], dragSourceSlot,
                   false, true, false, false, 0.86f);
    }
}

void SongRowComponent::paintTile (juce::Graphics& g, juce::Rectangle<float> r, const Kadro::PatternData& pattern, int index,
                                  bool playing, bool selected, bool modified, bool hovered, float alpha) const
{
    const auto& p = ostrel::theme::current();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const auto inset = r.reduced (0.5f);

    g.setColour (p.surface1.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (r, 4.0f);

    if (hovered)
    {
        g.setColour (p.mauve.withAlpha (0.05f * alpha));
        g.fillRoundedRectangle (inset, 4.0f);
    }

    if (selected)
    {
        g.setColour (p.mauve.withAlpha (0.6f * alpha));
        g.drawRoundedRectangle (inset, 4.0f, 1.0f);
        g.setColour (p.mauve.withAlpha (alpha));
        g.fillRoundedRectangle (x + w / 2.0f - 12.0f, y + h - 4.0f, 24.0f, 2.0f, 1.0f);
    }
    else
    {
        g.setColour (p.overlay0.withAlpha (0.7f * alpha));
        g.drawRoundedRectangle (inset, 4.0f, 1.0f);
    }

    if (playing)
    {
        const float px = x + w * playheadProgress;
        const float fillWidth = std::max (px - x, 0.0f) - 2.0f;

        if (fillWidth > 0.0f)
        {
            g.setColour (p.mauve.withAlpha (0.16f * alpha));
            g.fillRoundedRectangle (std::min (x, px) + 1.0f, y + 1.0f, fillWidth, std::max (h - 2.0f, 0.0f), 4.0f);
        }

        const float lx = juce::jlimit (x + 2.0f, x + w - 2.0f, px);
        g.setColour (p.mauve.withAlpha (0.32f * alpha));
        g.fillRoundedRectangle (lx - 4.0f, y + 3.0f, 8.0f, std::max (h - 6.0f, 0.0f), 2.0f);
        g.setColour (p.text.withAlpha (0.9f * alpha));
        g.fillRoundedRectangle (lx - 1.0f, y + 3.0f, 2.0f, h - 6.0f, 1.0f);
    }

    if (modified)
    {
        g.setColour (p.peach.withAlpha (0.28f * alpha));
        g.fillEllipse (x + w - 13.0f, y + 2.0f, 11.0f, 11.0f);
        g.setColour (p.peach.withAlpha (0.95f * alpha));
        g.fillEllipse (x + w - 11.0f, y + 4.0f, 7.0f, 7.0f);
    }

    const auto ir = r.toNearestInt();
    auto textColour = ostrel::theme::ensureContrast (p.text, p.surface1, 4.5);

    if (! ostrel::theme::isCatppuccinMocha())
    {
        const auto hover = p.surface1.overlaidWith (p.mauve.withAlpha (0.05f));
        textColour = ostrel::theme::ensureContrastAgainstAll (textColour,
                                                              { p.surface1, hover, p.surface1.overlaidWith (p.mauve.withAlpha (0.16f)),
                                                                hover.overlaidWith (p.mauve.withAlpha (0.16f)) },
                                                              4.5f);
    }

    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.setFont (EmbeddedFonts::font (11.5f, true));
    g.drawFittedText (tileLabel (pattern, index), ir.getX() + 7, ir.getY() + 2, std::max (ir.getWidth() - 37, 0),
                      std::max (ir.getHeight() - 4, 0), juce::Justification::centredLeft, 1, 1.0f);

    g.setColour (p.surface2.withMultipliedAlpha (alpha));
    const float separatorX = (float) (ir.getX() + ir.getWidth() - 26);
    g.fillRect (separatorX, y + 8.0f, 1.0f, std::max (h - 16.0f, 0.0f));
}
