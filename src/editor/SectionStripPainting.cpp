// SectionStripComponent's painting: the tiles, the more and add tiles, the insertion marker.

#include "editor/SectionStripComponent.h"

#include <algorithm>

#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

void SectionStripComponent::paint (juce::Graphics& g)
{
    const auto& p = ostrel::theme::current();
    g.setColour (p.mantle);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    const auto layout = layoutTiles();
    const int n = sectionCount();
    const int active = activeSectionIndexOf (project);

    for (size_t i = 0; i < layout.visible.size(); ++i)
    {
        const int s = layout.visible[i];
        const bool dropTarget = ! dragging && patternDrop.kind == SectionDropTarget::existingSection && patternDrop.section == s;
        const float alpha = dragging && s == dragSource ? 0.26f : 1.0f;
        const bool hovered = dropTarget || (! dragging && s == hoverIndex);
        paintSectionTile (g, visibleTileBounds (layout, (int) i), s, s == active, s == playingSection, hovered, alpha);
    }

    if (dragging)
        paintInsertionMarker (g, layout, dropIndex);
    else if (patternDrop.kind == SectionDropTarget::newSection)
        paintInsertionMarker (g, layout, patternDrop.insertIndex);

    if (layout.overflow)
        paintSmallTile (g, moreTileBounds (layout), "+" + juce::String ((int) hiddenSections (layout).size()), hoverIndex == moreTile);

    const bool dropAtEnd = ! dragging && patternDrop.kind == SectionDropTarget::newSection && patternDrop.insertIndex >= n;
    paintSmallTile (g, addTileBounds (layout), "+", hoverIndex == addTile || dropAtEnd);

    if (dragging && isSection (dragSource))
    {
        const float x = juce::jlimit (0.0f, std::max ((float) getWidth() - layout.tileWidth, 0.0f), dragPoint.x - layout.tileWidth / 2.0f);
        const juce::Rectangle<float> floating (x, 0.0f, layout.tileWidth, (float) getHeight());

        // the active look is a light tint: without a backing the tiles under it would show through
        g.setColour (p.mantle);
        g.fillRoundedRectangle (floating, 4.0f);
        paintSectionTile (g, floating, dragSource, true, false, false, 0.86f);
    }
}

void SectionStripComponent::paintSectionTile (juce::Graphics& g, juce::Rectangle<float> r, int section, bool active, bool playing,
                                              bool hovered, float alpha) const
{
    if (! isSection (section))
        return;

    const auto& p = ostrel::theme::current();
    const auto accent = p.accent;
    const auto& data = project.sections[(size_t) section];
    const auto inset = r.withSizeKeepingCentre (std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f));

    const auto fill = active ? p.mauve.withAlpha (0.12f) : p.surface1;
    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (r, 4.0f);

    if (hovered)
    {
        g.setColour (p.mauve.withAlpha (0.08f * alpha));
        g.fillRoundedRectangle (inset, 4.0f);
    }

    if (active)
    {
        g.setColour (p.mauve.withAlpha (0.9f * alpha));
        g.drawRoundedRectangle (inset, 4.0f, 1.2f);
    }
    else
    {
        g.setColour (p.overlay0.withAlpha (0.7f * alpha));
        g.drawRoundedRectangle (inset, 4.0f, 1.0f);
    }

    if (playing)
    {
        const float px = r.getX() + r.getWidth() * playingProgress;
        const float played = std::max (px - r.getX(), 0.0f) - 2.0f;

        if (played > 0.0f)
        {
            g.setColour (accent.withAlpha (0.14f * alpha));
            g.fillRoundedRectangle (std::min (r.getX(), px) + 1.0f, r.getY() + 1.0f, played, std::max (r.getHeight() - 2.0f, 0.0f), 4.0f);
        }

        const float lx = juce::jlimit (r.getX() + 2.0f, r.getRight() - 2.0f, px);
        g.setColour (accent.withAlpha (0.8f * alpha));
        g.fillRoundedRectangle (lx - 1.0f, r.getY() + 3.0f, 2.0f, std::max (r.getHeight() - 6.0f, 4.0f), 1.0f);
    }

    if (active)
    {
        g.setColour (p.mauve.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (r.getX() + 10.0f, r.getBottom() - 4.0f, std::max (r.getWidth() - 20.0f, 0.0f), 2.0f, 1.0f);
    }

    const auto ir = r.toNearestInt();
    const int x = ir.getX(), y = ir.getY(), w = ir.getWidth(), h = ir.getHeight(), right = x + w;

    // the bar count must read on everything the tile may show under it
    auto background = p.surface0.overlaidWith (p.mantle).overlaidWith (fill);
    if (hovered)
        background = background.overlaidWith (p.mauve.withAlpha (0.08f));
    if (playing)
        background = background.overlaidWith (accent.withAlpha (0.14f));

    g.setColour (ostrel::theme::ensureContrast (p.subtext0, background, 4.5f).withMultipliedAlpha (alpha));
    g.setFont (EmbeddedFonts::font (11.0f, true));
    g.drawText (juce::String (barsOf (data)), right - 25, y + 2, 24, std::max (h - 4, 0), juce::Justification::centred, false);

    g.setColour (p.surface2.withMultipliedAlpha (alpha));
    g.fillRect ((float) (right - 26), r.getY() + 8.0f, 1.0f, std::max (r.getHeight() - 16.0f, 0.0f));

    g.setColour (ostrel::theme::selectedRowTextColour (active).withMultipliedAlpha (alpha));
    g.setFont (EmbeddedFonts::font (11.5f, true));
    g.drawFittedText (tileLabel (data, section), std::min (right - 30, x + 7), y + 2, std::max (w - 37, 0), std::max (h - 4, 0),
                      juce::Justification::centredLeft, 1, 1.0f);
}

void SectionStripComponent::paintSmallTile (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered) const
{
    const auto& p = ostrel::theme::current();
    const auto c = ostrel::theme::ensureContrast (p.mauve, p.surface1, 4.5f);
    const auto inset = r.withSizeKeepingCentre (std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f));

    g.setColour (p.surface1);
    g.fillRoundedRectangle (r, 4.0f);

    if (hovered)
    {
        g.setColour (c.withAlpha (0.1f));
        g.fillRoundedRectangle (inset, 4.0f);
    }

    g.setColour (c.withAlpha (hovered ? 0.65f : 0.25f));
    g.drawRoundedRectangle (inset, 4.0f, 1.0f);

    const auto ir = r.toNearestInt();
    g.setColour (hovered ? c : ostrel::theme::alphaForVisibleOverlay (c, p.surface1, 0.68f, 3.0f));
    g.setFont (EmbeddedFonts::font (14.0f, true));
    g.drawText (text, ir.getX() + 3, ir.getY() + 1, std::max (ir.getWidth() - 6, 0), std::max (ir.getHeight() - 2, 0),
                juce::Justification::centred, false);
}

void SectionStripComponent::paintInsertionMarker (juce::Graphics& g, const SectionTileLayout& layout, int insertIndex) const
{
    if (layout.visible.empty() || insertIndex < 0)
        return;

    const float d = layout.tileWidth + tileGap;
    const auto first = std::find_if (layout.visible.begin(), layout.visible.end(), [insertIndex] (int s) { return s >= insertIndex; });
    float x = first != layout.visible.end()
                ? (float) (first - layout.visible.begin()) * d - 2.0f
                : (float) (layout.visible.size() - 1) * d + layout.tileWidth + 2.0f;
    x = juce::jlimit (2.0f, std::max ((float) getWidth() - 2.0f, 2.0f), layout.originX + x);

    const auto c = ostrel::theme::highlightColour();
    const float h = std::max ((float) getHeight() - 6.0f, 4.0f);
    g.setColour (c.withAlpha (0.95f));
    g.fillRoundedRectangle (x - 1.5f, 3.0f, 3.0f, h, 1.5f);
    g.setColour (c.withAlpha (0.22f));
    g.fillRoundedRectangle (x - 5.5f, 3.0f, 11.0f, h, 3.0f);
}
