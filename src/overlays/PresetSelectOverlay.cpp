/*
 * Shows a searchable list of patterns with a preview of the selected one, and hands the chosen
 * entry to onPatternChosen. show and updateLists replace the stored categories and recent entries;
 * rebuildList filters them into visibleEntries, makes a button per entry, then settles selection,
 * preview and layout. The selection is held twice: selectedIndex is a position in the present
 * rows, selectedLibraryIndex the identity looked up again after a rebuild, and the two must change
 * together. visibleEntries points into the stored vectors, so replacing those must be followed by
 * rebuildList.
 */
#include "overlays/PresetSelectOverlay.h"

#include <optional>
#include <set>

#include "kit/theme/PaletteColours.h"
#include "kit/theme/VelocityColour.h"
#include "kit/ui/BrandTitle.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "overlays/OverlayLook.h"
#include "overlays/OverlayPanel.h"

namespace
{
    using Role = OverlayLook::Role;

    // Private colour ids: applyTheme sets both on categoryButton and drawButtonBackground reads
    // them back from the button.
    constexpr int outlineColourId = 0x2002301, barColourId = 0x2002302;
    // The difference of 6 px is the gap between rows; layoutList takes off the one after the last
    // row.
    constexpr int rowPitch = 44, rowHeight = 38;
    // Row numbers in stepVelocities. They must agree with the label order in drawStepGrid, where 0
    // is Kick, 1 Snare, 4 Closed Hat and 5 Open Hat.
    constexpr int bdRow = 0, snRow = 1, chRow = 4, ohRow = 5;

    juce::Colour colour (Role role)   { return OverlayLook::get (role); }

    juce::Colour towardText (juce::Colour fill, float amount)
    {
        // The text colour takes on the fill's alpha first, so the blend shifts the colour and
        // leaves the opacity as it was.
        return fill.interpolatedWith (colour (Role::text).withAlpha (fill.getFloatAlpha()), amount);
    }

    // Keeps the divisions by the step count valid and the column index at 31 or below: 0 steps are
    // drawn as 1, 64 as 32.
    int clampedSteps (int stepCount)   { return juce::jlimit (1, 32, stepCount); }

    /** The big grid of the preview: six labelled rows, the step numbers below. */
    void drawStepGrid (juce::Graphics& g, juce::Rectangle<int> area, const PatternBrowserEntry& entry)
    {
        static const char* labels[] { "Kick", "Snare", "Drum 1", "Drum 2", "Closed Hat", "Open Hat" };
        const int n = clampedSteps (entry.stepCount);
        // 16 px stay free under the rows for the step numbers. An area 172 px high gives (172 -
        // 16) / 6 = 26, the largest pitch; one of 100 px gives 14.
        const int pitch = juce::jmin ((area.getHeight() - 16) / 6, 26);
        const int gap = n < 17 ? 3 : 2;
        // The labels' column takes 78 px and the gaps come off before the division: 443 px with 16
        // steps leaves 443 - 78 - 45 = 320, so 20 px a cell.
        const float cellWidth = (float) (area.getWidth() - 78 - (n - 1) * gap) / (float) n;

        // Cells are drawn 6 px lower than the pitch, so a pitch of 6 or less would leave them no
        // height.
        if (pitch <= 6 || cellWidth <= 0.0f)
            return;

        for (int row = 0; row < 6; ++row)
        {
            const int top = area.getY() + row * pitch;
            // Found before the label is drawn, because a row without a hit gets a dimmer label.
            bool anyHit = false;
            for (int s = 0; s < n; ++s)
                anyHit = anyHit || entry.stepVelocities[(size_t) row][(size_t) s] > 0;

            g.setColour (anyHit ? colour (Role::text) : colour (Role::subtext0));
            g.setFont (OverlayLook::font (11.5f));
            g.drawText (labels[row], area.getX(), top, 70, pitch, juce::Justification::centredLeft, true);

            for (int s = 0; s < n; ++s)
            {
                const int velocity = entry.stepVelocities[(size_t) row][(size_t) s];
                // Of the empty cells, every fourth from the first takes surface1, which lines up
                // with the numbers printed under the grid.
                g.setColour (velocity > 0 ? ostrel::theme::velocityColour (velocity)
                                          : colour (s % 4 == 0 ? Role::surface1 : Role::surface0));
                g.fillRoundedRectangle ((float) area.getX() + 78.0f + (float) s * (cellWidth + (float) gap), (float) top + 3.0f,
                                        cellWidth, (float) pitch - 6.0f, 2.0f);
            }
        }

        g.setColour (colour (Role::subtext0));
        g.setFont (OverlayLook::font (10.5f));
        // Numbers count from 1 and stand under every fourth cell: 1, 5, 9 and 13 for 16 steps. The
        // x position repeats the cells' formula, so the two must change together.
        for (int s = 0; s < n; s += 4)
            g.drawText (juce::String (s + 1), juce::roundToInt ((float) area.getX() + 78.0f + (float) s * (cellWidth + (float) gap)),
                        area.getY() + 6 * pitch + 2, 30, 16, juce::Justification::centredLeft, false);
    }

    /** Three lanes of a row's small preview: kick, snare and the louder hat per step. */
    void drawMiniPreview (juce::Graphics& g, juce::Rectangle<float> area, const PatternBrowserEntry& entry, bool selected)
    {
        const int n = clampedSteps (entry.stepCount);
        const float gap = n < 17 ? 2.0f : 1.0f;
        // In the 94 px a wide row offers, 16 steps give (94 - 30) / 16 = 4 px a cell; 32 steps use
        // 1 px gaps and come to just under 2 px.
        const float cellWidth = (area.getWidth() - (float) (n - 1) * gap) / (float) n;

        for (int lane = 0; lane < 3; ++lane)
            for (int s = 0; s < n; ++s)
            {
                const auto& v = entry.stepVelocities;
                // The two hats share the third lane, where the higher velocity wins: closed 90 and
                // open 110 show as 110.
                const int velocity = lane == 0 ? v[bdRow][(size_t) s]
                                   : lane == 1 ? v[snRow][(size_t) s]
                                               : std::max (v[chRow][(size_t) s], v[ohRow][(size_t) s]);
                juce::Colour c;

                if (velocity == 0)
                    c = selected ? colour (Role::surface2).withMultipliedAlpha (0.55f) : colour (Role::surface1);
                else if (selected)
                    c = ostrel::theme::velocityColour (velocity);
                else
                    c = colour (Role::subtext0).withMultipliedAlpha (velocity >= 120 ? 1.0f : (velocity >= 100 ? 0.72f : 0.45f));

                g.setColour (c);
                // Lanes start 5 px apart and are 3 px high, so the three end at 13 px, the height
                // paintButton passes in.
                g.fillRoundedRectangle (area.getX() + (float) s * (cellWidth + gap), area.getY() + (float) lane * 5.0f, cellWidth, 3.0f, 1.0f);
            }
    }
}

//==============================================================================
PresetSelectOverlay::PatternButton::PatternButton (const PatternBrowserEntry& e)
    : juce::TextButton (e.name), entry (e)
{
    // Rows leave the keyboard focus where it is, so a click doesn't take it from the search field
    // and typing can go on.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetSelectOverlay::PatternButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // a right press opens a user pattern's menu and is otherwise ignored: no press, no click
        if (entry.isUser && onUserMenuRequested)
        {
            // Remembers the press, so that mouseUp can swallow its release even if the modifiers
            // no longer report a popup click by then.
            rightPressOpenedMenu = true;
            // The call goes through a copy because a rebuild clears the row's own member, possibly
            // while the request is still running.
            const auto request = onUserMenuRequested;
            request();
        }
        return;
    }

    juce::TextButton::mouseDown (e);
}

void PresetSelectOverlay::PatternButton::mouseUp (const juce::MouseEvent& e)
{
    // Either sign of a right press keeps the release from TextButton, which never saw the press
    // and must not turn it into a click.
    if (e.mods.isPopupMenu() || rightPressOpenedMenu)
    {
        rightPressOpenedMenu = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}

void PresetSelectOverlay::PatternButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A left double click loads the pattern: rebuildList's handler selects this row first and then
    // calls loadSelected.
    if (! e.mods.isPopupMenu())
        if (const auto chosen = onChosen)   // a copy: the call may rebuild the list
            chosen();
}

void PresetSelectOverlay::PatternButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    ostrel::clipToViewportVisibleArea (g, *this, 4.0f);
    const auto bounds = getLocalBounds().toFloat();
    const auto accent = OverlayLook::accent();

    // Selected outranks current when a row is both. Hover tints only unselected rows, but a press
    // darkens or lightens any row, on top of the hover tint if there is one.
    auto fill = isSelected ? colour (Role::surface1)
              : isCurrent  ? colour (Role::surface0).overlaidWith (accent.withAlpha (0.1f))
                           : colour (Role::surface0);
    if (highlighted && ! isSelected)
        fill = towardText (fill, 0.06f);
    if (down)
        fill = towardText (fill, 0.16f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds.reduced (0.5f), 4.0f);

    if (isSelected)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 6.5f, 3.0f, std::max (bounds.getHeight() - 13.0f, 0.0f), 1.5f);
    }

    g.setColour (isSelected ? accent : (isCurrent ? colour (Role::overlay2) : colour (Role::surface1)));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, isSelected ? 1.4f : 1.0f);

    const int w = getWidth(), h = getHeight();
    const float previewWidth = (float) std::min (94, std::max (w - 24, 0));
    // A 300 px row has room, so the preview starts at 300 - 12 - 94 = 194. An 80 px row shrinks it
    // to 56 px and centres it at 12.
    const float previewX = w - 24 >= 94 ? (float) w - 12.0f - 94.0f : ((float) w - previewWidth) / 2.0f;
    drawMiniPreview (g, { previewX, (float) (h - 13) / 2.0f, previewWidth, 13.0f }, entry, isSelected);

    // What the preview leaves for text, less a 10 px gap: a 300 px row gives 276, then 182, then
    // 172. Each subtraction is capped by what remains, so the width can't go below 0.
    int textWidth = std::max (w - 24, 0);
    textWidth -= std::min (textWidth, 94);
    textWidth -= std::min (textWidth, 10);

    if (entry.isUser && textWidth >= 40)
    {
        // The badge takes the right end of the text space, and the name then gives up 48 px: its
        // 40 and a gap of 8. With 172 px the badge covers 144 to 184 and the text ends at 136.
        const juce::Rectangle<float> badge ((float) (12 + textWidth - 40), (float) (h - 18) / 2.0f, 40.0f, 18.0f);
        const auto blue = colour (Role::blue);
        g.setColour (blue.withAlpha (0.16f));
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (blue.withAlpha (0.78f));
        g.drawRoundedRectangle (badge, 4.0f, 1.1f);
        g.setColour (OverlayLook::ensureContrast (blue, fill, 4.5f));
        g.setFont (OverlayLook::font (8.5f, true));
        g.drawText ("USER", badge, juce::Justification::centred, false);
        textWidth -= std::min (textWidth, 48);
    }

    // Contrast is measured against the fill behind the text, so the accent name of a current row
    // stays readable with its hover or press tint.
    g.setColour (isSelected ? OverlayLook::ensureContrast (colour (Role::text), colour (Role::surface1), 4.5f)
               : isCurrent  ? OverlayLook::ensureContrast (accent, fill, 4.5f)
                            : colour (Role::text));
    g.setFont (OverlayLook::font (12.5f, isSelected));

    if (showCategory && entry.category.isNotEmpty())
    {
        // The two lines are 17 and 15 px high, 32 together; in a 38 px row they start at 3 and
        // leave 3 below.
        const int top = (h - 32) / 2;
        g.drawFittedText (entry.name, 12, top, textWidth, 17, juce::Justification::bottomLeft, 1, 0.7f);
        g.setColour (colour (Role::subtext0));
        g.setFont (OverlayLook::font (10.5f));
        g.drawFittedText (entry.category, 12, top + 17, textWidth, 15, juce::Justification::topLeft, 1, 0.7f);
    }
    else
    {
        g.drawFittedText (entry.name, 12, 0, textWidth, h, juce::Justification::centredLeft, 1, 0.7f);
    }
}

//==============================================================================
void PresetSelectOverlay::BrowserButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                         bool highlighted, bool down)
{
    // Starts from the button's own colour, not the one passed in, so the only tints are the two
    // applied here.
    auto base = button.findColour (juce::TextButton::buttonColourId);
    if (highlighted)
        base = towardText (base, 0.08f);
    if (down)
        base = towardText (base, 0.16f);

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (base);
    g.fillRoundedRectangle (bounds.reduced (0.5f), 4.0f);

    const auto bar = button.findColour (barColourId);
    // A transparent bar colour stands for no bar and also selects the thinner outline.
    const bool hasBar = ! bar.isTransparent();
    if (hasBar)
    {
        g.setColour (bar);
        g.fillRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 4.5f, 3.0f, std::max (bounds.getHeight() - 9.0f, 0.0f), 1.5f);
    }

    g.setColour (button.findColour (outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, hasBar ? 1.4f : 1.0f);
}

void PresetSelectOverlay::BrowserButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Space kept free at the right for whatever the button paints there. The constructor asks for
    // 18 on categoryButton: at 220 px the text ends at 192 and the chevron starts at 206.
    const int trailing = (int) button.getProperties().getWithDefault ("trailingSpace", 0);
    int width = std::max (button.getWidth() - 20, 0);
    width -= std::min (width, trailing);

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (OverlayLook::font (12.5f));
    g.drawFittedText (button.getButtonText(), 10, 1, width, std::max (button.getHeight() - 2, 0), juce::Justification::centredLeft, 1, 0.7f);
}

void PresetSelectOverlay::CategoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The base paint comes first, since its background fills the whole button and would cover the
    // chevron.
    juce::TextButton::paintButton (g, highlighted, down);

    const float cx = (float) getWidth() - 10.0f, cy = (float) getHeight() / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (colour (Role::subtext1));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PresetSelectOverlay::PreviewPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colour (Role::mantle));
    g.fillRoundedRectangle (bounds.reduced (0.5f), 5.0f);
    g.setColour (colour (Role::surface1));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);

    // Without an entry only the empty frame is drawn, and entry is not read.
    if (! hasEntry)
        return;

    const int w = getWidth(), h = getHeight();
    const int n = clampedSteps (entry.stepCount);
    // The name line gives way in a low panel: 22 px from a height of 50 up, 12 px at 40, none at
    // 28.
    const int nameHeight = std::min (std::max (h - 28, 0), 22);
    g.setColour (colour (Role::text));
    g.setFont (OverlayLook::font (16.0f, true));
    g.drawText (entry.name, 16, 14, std::max (w - 32, 0), nameHeight, juce::Justification::centredLeft, true);

    const auto steps = juce::String (n) + " steps";
    g.setColour (colour (Role::subtext1));
    g.setFont (OverlayLook::font (11.5f));
    g.drawText (entry.category.isNotEmpty() ? entry.category + juce::String::fromUTF8 ("  \xc2\xb7  ") + steps : steps,
                16, 14 + nameHeight, std::max (w - 32, 0), 18, juce::Justification::centredLeft, true);

    // Normally 14 + 22 + 18 + 14 = 68. A panel 300 px high then leaves 300 - 14 - 68 = 218 px for
    // the grid.
    const int gridTop = 14 + nameHeight + 18 + 14;
    drawStepGrid (g, { 16, gridTop, std::max (w - 32, 0), std::max (h - 14 - gridTop, 0) }, entry);
}

//==============================================================================
PresetSelectOverlay::PresetSelectOverlay()
{
    // Focus on the overlay itself is allowed so that its own keyPressed works when the search
    // field doesn't have it.
    setWantsKeyboardFocus (true);
    setVisible (false);

    categoryButton.setComponentID ("pattern-category");
    categoryButton.setLookAndFeel (&browserLookAndFeel);
    categoryButton.getProperties().set ("trailingSpace", 18);
    categoryButton.onClick = [this] { showCategoryMenu(); };
    recentButton.setComponentID ("pattern-recent");
    recentButton.onClick = [this] { showRecent(); };
    cancelButton.setComponentID ("pattern-cancel");
    cancelButton.onClick = [this] { hideOverlay(); };
    loadButton.setComponentID ("pattern-load");
    loadButton.onClick = [this] { loadSelected(); };

    for (auto* button : { static_cast<juce::Button*> (&categoryButton), static_cast<juce::Button*> (&recentButton),
                          static_cast<juce::Button*> (&cancelButton), static_cast<juce::Button*> (&loadButton) })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Keeps focus in the search field after a button click, so the arrow keys still move the
        // selection.
        button->setWantsKeyboardFocus (false);
    }

    searchField.setComponentID ("pattern-search");
    searchField.setMultiLine (false);
    searchField.setReturnKeyStartsNewLine (false);
    searchField.setIndents (10, 0);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setFont (OverlayLook::font (13.0f));
    // JUCE asks key listeners before the component itself, so the arrow keys reach the list before
    // the editor can use them to move its caret.
    searchField.addKeyListener (this);
    searchField.onTextChange = [this] { searchChanged(); };
    // Return and Escape arrive through the editor's callbacks, because the listener overload of
    // keyPressed lets them pass.
    searchField.onReturnKey = [this] { loadSelected(); };
    searchField.onEscapeKey = [this] { hideOverlay(); };

    // The false keeps ownership here: listContent is a member and the viewport must not delete it.
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false);
    emptyLabel.setJustificationType (juce::Justification::centred);
    // The label lies over the viewport with the same bounds, so the mouse has to pass through it.
    emptyLabel.setInterceptsMouseClicks (false, false);

    for (auto* child : std::initializer_list<juce::Component*> { &searchField, &categoryButton, &recentButton, &viewport,
                                                                 &preview, &emptyLabel, &cancelButton, &loadButton })
        addAndMakeVisible (child);

    applyTheme();
}

PresetSelectOverlay::~PresetSelectOverlay()
{
    // Detaches what the child components hold by plain pointer before the members go: this
    // listener, the look and feel, which must outlive its use, and the viewed component.
    searchField.removeKeyListener (this);
    categoryButton.setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
}

bool PatternBrowserEntry::isSamePatternAs (const PatternBrowserEntry& other) const
{
    // An index of -2 equals only another -2, whatever the names are. Elsewhere the index is
    // ignored, so a pattern is recognised after its library has been renumbered; " Beat a" and
    // "beat A" match if category and isUser agree.
    if (libraryIndex == -2 || other.libraryIndex == -2)
        return libraryIndex == other.libraryIndex;

    return isUser == other.isUser
        && name.trim().equalsIgnoreCase (other.name.trim())
        && patternCategory.trim().equalsIgnoreCase (other.patternCategory.trim());
}

//==============================================================================
void PresetSelectOverlay::show (std::vector<PatternBrowserCategory> newCategories, int currentIndex,
                                const juce::String& context, std::vector<PatternBrowserEntry> newRecent)
{
    const auto query = searchField.getText().trim();
    categories = std::move (newCategories);
    recentEntries = std::move (newRecent);
    currentLibraryIndex = currentIndex;
    contextName = context;

    // Three cases: a search text left in the field stays in force and ends the recent view;
    // without one, a recent view that still has entries is kept; otherwise the list opens on all
    // patterns with the current one selected.
    if (query.isNotEmpty())
        showingRecent = false;
    else if (! (showingRecent && ! recentEntries.empty()))
    {
        selectedLibraryIndex = currentLibraryIndex;
        selectedCategoryIndex = -1;
        showingRecent = false;
    }

    // The category is kept by position here, so a shorter list may no longer have it; -1 means all
    // patterns.
    if (selectedCategoryIndex >= (int) categories.size())
        selectedCategoryIndex = -1;

    updateCategoryButtonText();
    rebuildList();
    recentButton.setEnabled (! recentEntries.empty());
    updateRecentButton();

    setVisible (true);
    toFront (true);
    // Has to come before scrollToSelection, which reads the viewport's height and the rows'
    // bounds. It is called directly because the overlay's size may not have changed.
    resized();
    scrollToSelection();
    if (searchField.isShowing())
        searchField.grabKeyboardFocus();
    repaint();
}

void PresetSelectOverlay::updateLists (std::vector<PatternBrowserCategory> newCategories, int currentIndex,
                                       std::vector<PatternBrowserEntry> newRecent)
{
    // The category's name, the selected entry and the scroll position are taken before the move
    // below, as the old indices mean nothing in the new lists.
    const auto categoryName = selectedCategoryIndex >= 0 && selectedCategoryIndex < (int) categories.size()
                                ? std::optional<juce::String> (categories[(size_t) selectedCategoryIndex].name) : std::nullopt;
    const auto selected = selectedIndex >= 0 && selectedIndex < rows.size()
                            ? std::optional<PatternBrowserEntry> (rows[selectedIndex]->entry) : std::nullopt;
    const int viewY = viewport.getViewPositionY();

    categories = std::move (newCategories);
    recentEntries = std::move (newRecent);
    currentLibraryIndex = currentIndex;

    // The category is found again by its exact name. If it is gone, the index stays -1 and the
    // list shows all patterns.
    selectedCategoryIndex = -1;
    for (size_t i = 0; categoryName && i < categories.size(); ++i)
        if (categories[i].name == *categoryName)
            selectedCategoryIndex = (int) i;

    if (showingRecent && recentEntries.empty())
        showingRecent = false;

    // The selection follows its pattern to its new index: the entry with its content first
    // (of case twins, the one it showed), else the first of its identity. A gone one falls
    // back as at show.
    selectedLibraryIndex = -1;
    // Once an index is stored, the test for -1 turns down later entries, so the second, looser
    // pass matters only if the first found nothing. In both passes recent entries are tried before
    // the categories.
    for (const bool sameContent : { true, false })
    {
        const auto follow = [&] (const std::vector<PatternBrowserEntry>& entries)
        {
            for (const auto& entry : entries)
                if (selected && selectedLibraryIndex == -1 && entry.isSamePatternAs (*selected)
                    && (! sameContent || entry.content == selected->content))
                    selectedLibraryIndex = entry.libraryIndex;
        };
        follow (recentEntries);
        for (const auto& category : categories)
            follow (category.entries);
    }

    updateCategoryButtonText();
    rebuildList();
    recentButton.setEnabled (! recentEntries.empty());
    updateRecentButton();
    // Keeps the reader's place instead of jumping to the selection, within the new length: at 600
    // in content now 880 px high, a 400 px view moves to 480. Must follow rebuildList, which sets
    // that height.
    viewport.setViewPosition (0, juce::jlimit (0, std::max (0, listContent.getHeight() - viewport.getViewHeight()), viewY));
    repaint();
}

void PresetSelectOverlay::selectCategoryIndex (int index)
{
    // -1 is valid and means all patterns; any other index outside the list leaves everything as it
    // was.
    if (index != -1 && (index < 0 || index >= (int) categories.size()))
        return;

    showingRecent = false;
    selectedCategoryIndex = index;
    // Forgets the old choice, so that syncSelection picks the current pattern if it is listed here
    // and the first row if not.
    selectedLibraryIndex = -1;
    updateCategoryButtonText();
    updateRecentButton();
    rebuildList();
    viewport.setViewPosition (0, 0);
    scrollToSelection();
    repaint();
}

void PresetSelectOverlay::selectCategory (const juce::String& name)
{
    // The name must match exactly, including case. The first match is taken, and an unknown name
    // changes nothing.
    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i].name == name)
        {
            selectCategoryIndex ((int) i);
            return;
        }
}

void PresetSelectOverlay::hideOverlay()
{
    setVisible (false);
}

void PresetSelectOverlay::loadSelected()
{
    if (rows.isEmpty())
        return;

    // One attempt to recover a usable row; if that fails too, nothing is loaded and the overlay
    // stays open.
    if (selectedIndex < 0 || selectedIndex >= rows.size())
        syncSelection();
    if (selectedIndex < 0 || selectedIndex >= rows.size())
        return;

    // Copied before anything else runs, because the callback may replace the lists and retire this
    // row. The overlay is already hidden when the callback starts, so the handler is free to show
    // it again.
    const auto chosen = rows[selectedIndex]->entry;
    hideOverlay();

    if (const auto callback = onPatternChosen)
        callback (chosen);
}

void PresetSelectOverlay::moveSelection (int delta)
{
    if (rows.isEmpty())
        return;

    const int count = rows.size();
    // The selection stops at both ends rather than wrapping: up from row 0 stays at 0, down from 9
    // of 10 rows stays at 9. With no valid selection, either key picks the first row.
    selectedIndex = (selectedIndex < 0 || selectedIndex >= count || selectedIndex + delta < 0)
                        ? 0 : std::min (selectedIndex + delta, count - 1);
    selectedLibraryIndex = rows[selectedIndex]->entry.libraryIndex;
    refreshSelection();
    scrollToSelection();
}

void PresetSelectOverlay::scrollToSelection()
{
    if (selectedIndex < 0 || selectedIndex >= rows.size())
        return;

    const auto row = rows[selectedIndex]->getBounds();
    const int viewTop = viewport.getViewPositionY(), viewHeight = viewport.getViewHeight();

    // A row that is wholly in view causes no scrolling, so stepping through visible rows keeps the
    // list still.
    if (row.getY() >= viewTop && row.getBottom() <= viewTop + viewHeight)
        return;

    // Centres the row: at y 880 in a 400 px view the top becomes 880 - 181 = 699. The clamp below
    // keeps rows near either end from scrolling past the content.
    const int top = row.getY() - std::max ((viewHeight - row.getHeight()) / 2, 0);
    viewport.setViewPosition (0, juce::jlimit (0, std::max (0, listContent.getHeight() - viewHeight), top));
}

void PresetSelectOverlay::showCategoryMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    // PopupMenu reports 0 when it is dismissed, so ids start at 1: 1 is all patterns and category
    // i has i + 2. handleCategoryMenuResult undoes this by taking off 2. Nothing is ticked while
    // the recent view is up.
    menu.addItem (1, "All patterns", true, ! showingRecent && selectedCategoryIndex == -1);
    menu.addSeparator();
    for (size_t i = 0; i < categories.size(); ++i)
        menu.addItem ((int) i + 2, categories[i].name, true, ! showingRecent && (int) i == selectedCategoryIndex);

    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (&categoryButton)
                                                                            .withMinimumWidth (categoryButton.getWidth()));
    // The answer comes later, when the overlay may have been deleted; the weak reference then
    // drops it.
    menu.showMenuAsync (options, [weakThis = juce::WeakReference<PresetSelectOverlay> (this)] (int result)
    {
        if (weakThis != nullptr)
            weakThis->handleCategoryMenuResult (result);
    });
}

void PresetSelectOverlay::handleCategoryMenuResult (int result)
{
    // Subtracting 2 turns 1 into -1, all patterns, and 2 into category 0.
    if (result > 0)
        selectCategoryIndex (result - 2);
}

void PresetSelectOverlay::showUserPatternMenu (int libraryIndex)
{
    // Looks the row up by library index; if the list no longer holds that pattern, no menu opens.
    int row = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->entry.libraryIndex == libraryIndex)
        {
            row = i;
            break;
        }

    if (row < 0)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (1, "Rename");
    menu.addItem (2, "Delete");

    // The row is selected before the menu shows, so highlight and preview belong to the pattern
    // that Rename or Delete will act on.
    selectedIndex = row;
    selectedLibraryIndex = libraryIndex;
    refreshSelection();

    // the answer is for the pattern this row shows, whatever the list holds by then
    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (rows[row]));
    menu.showMenuAsync (options, [weakThis = juce::WeakReference<PresetSelectOverlay> (this), entry = rows[row]->entry] (int result)
    {
        if (weakThis != nullptr)
            weakThis->handleUserPatternMenuResult (result, entry);
    });
}

void PresetSelectOverlay::handleUserPatternMenuResult (int result, const PatternBrowserEntry& row)
{
    // copies: a handler may rebuild the lists that hold the callbacks' argument
    if (result == 1)
    {
        if (const auto callback = onRenameUserPattern)
            callback (PatternBrowserEntry (row));
    }
    else if (result == 2)
    {
        if (const auto callback = onDeleteUserPattern)
            callback (PatternBrowserEntry (row));
    }
}

void PresetSelectOverlay::showRecent()
{
    if (recentEntries.empty())
    {
        searchField.grabKeyboardFocus();
        return;
    }

    // Cleared without a notification, since onTextChange would run searchChanged and end the
    // recent view being opened.
    searchField.setText ({}, false);
    showingRecent = true;
    selectedLibraryIndex = -1;
    updateRecentButton();
    rebuildList();
    viewport.setViewPosition (0, 0);
    scrollToSelection();
    repaint();
}

void PresetSelectOverlay::searchChanged()
{
    // Typing leaves the recent view but keeps the chosen category, so the query searches within
    // it. The selection starts afresh, as the old row may be filtered out.
    showingRecent = false;
    selectedLibraryIndex = -1;
    updateRecentButton();
    rebuildList();
    scrollToSelection();
    repaint();
}

void PresetSelectOverlay::rowClicked (int row)
{
    if (row < 0 || row >= rows.size())
        return;

    selectedIndex = row;
    selectedLibraryIndex = rows[row]->entry.libraryIndex;
    refreshSelection();
}

//==============================================================================
void PresetSelectOverlay::rebuildList()
{
    // A row may be running its own handler right now (a click or a menu that led here):
    // the old rows leave the list at once but are deleted after this message.
    if (! rows.isEmpty())
    {
        auto retired = std::make_shared<juce::OwnedArray<PatternButton>>();
        retired->swapWith (rows);
        // With its handlers cleared, a retired row can't call back with an index that belonged to
        // the old list.
        for (auto* row : *retired)
        {
            row->onClick = nullptr;
            row->onChosen = nullptr;
            row->onUserMenuRequested = nullptr;
        }
        // Only detaches the buttons: their owner is the retired array.
        listContent.removeAllChildren();
        // The empty lambda exists for its capture: it holds the last reference once this function
        // returns, and the rows are deleted when the message has been delivered.
        juce::MessageManager::callAsync ([retired] {});
    }

    visibleEntries.clear();
    const auto query = searchField.getText().trim();

    // Recent entries are listed in the order given, with neither the category nor the query
    // applied.
    if (showingRecent)
    {
        for (const auto& entry : recentEntries)
            visibleEntries.push_back (&entry);
    }
    else
    {
        // Library indices already listed. A pattern found in several categories gets one row, at
        // its first place.
        std::set<int> listed;
        const auto consider = [&] (const PatternBrowserCategory& category)
        {
            for (const auto& entry : category.entries)
                if ((query.isEmpty() || (entry.category + " " + entry.name).containsIgnoreCase (query))
                    && listed.insert (entry.libraryIndex).second)
                    visibleEntries.push_back (&entry);
        };

        if (selectedCategoryIndex >= 0 && selectedCategoryIndex < (int) categories.size())
            consider (categories[(size_t) selectedCategoryIndex]);
        else
            for (const auto& category : categories)
                consider (category);
    }

    for (size_t i = 0; i < visibleEntries.size(); ++i)
    {
        // rows owns the button and listContent only displays it.
        auto* row = rows.add (new PatternButton (*visibleEntries[i]));
        // Capturing the position is enough for click and double click, because the handlers are
        // cleared as soon as this list is replaced. The menu handler takes the library index,
        // which showUserPatternMenu looks up.
        const int index = (int) i;
        row->setComponentID ("pattern-row-" + juce::String (index));
        if (row->entry.isUser)
            row->onUserMenuRequested = [this, library = row->entry.libraryIndex] { showUserPatternMenu (library); };
        row->onClick = [this, index] { rowClicked (index); };
        row->onChosen = [this, index] { rowClicked (index); loadSelected(); };
        listContent.addAndMakeVisible (row);
    }

    // Sets selectedIndex for the new rows, which refreshSelection then reads; showCategoryOnRows
    // must be set before that call too.
    syncSelection();
    // Rows name their category only where the list can mix several.
    showCategoryOnRows = showingRecent || selectedCategoryIndex == -1;
    refreshSelection();
    emptyLabel.setVisible (rows.isEmpty());
    layoutList();
}

void PresetSelectOverlay::syncSelection()
{
    selectedIndex = -1;

    // Tries the remembered selection, then the current pattern. With nothing remembered, current 7
    // and rows for 3, 7 and 9, row 1 is selected; if neither is listed, the first row is.
    for (const int wanted : { selectedLibraryIndex, currentLibraryIndex })
    {
        for (int i = 0; i < rows.size() && selectedIndex < 0; ++i)
            if (rows[i]->entry.libraryIndex == wanted)
                selectedIndex = i;
        if (selectedIndex >= 0)
            break;
    }

    if (selectedIndex < 0 && ! rows.isEmpty())
        selectedIndex = 0;

    // Writes the result back so that both forms of the selection agree again; an empty list gives
    // -1 for both.
    selectedLibraryIndex = selectedIndex >= 0 ? rows[selectedIndex]->entry.libraryIndex : -1;
}

void PresetSelectOverlay::refreshSelection()
{
    // Pushes the selection state into the rows and the preview, which keep their own copies of the
    // flags. Needed after any change to selectedIndex or currentLibraryIndex.
    for (int i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        row.isSelected = (i == selectedIndex);
        row.isCurrent = (row.entry.libraryIndex == currentLibraryIndex);
        row.showCategory = showCategoryOnRows;
        row.repaint();
    }

    preview.hasEntry = selectedIndex >= 0 && selectedIndex < rows.size();
    if (preview.hasEntry)
        preview.entry = rows[selectedIndex]->entry;
    preview.repaint();
}

void PresetSelectOverlay::layoutList()
{
    // Leaves 14 px at the right for the scroll bar, so a 370 px viewport has rows of 356; at least
    // 1 px is kept.
    const int width = std::max (1, viewport.getWidth() - 14);

    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, i * rowPitch, width, rowHeight);

    // Ten rows need 10 * 44 - 6 = 434 px. A shorter list still fills the viewport's height.
    listContent.setSize (width, std::max (viewport.getHeight(), rows.isEmpty() ? 0 : rows.size() * rowPitch - 6));
}

void PresetSelectOverlay::updateCategoryButtonText()
{
    categoryButton.setButtonText (selectedCategoryIndex >= 0 && selectedCategoryIndex < (int) categories.size()
                                      ? categories[(size_t) selectedCategoryIndex].name : juce::String ("All patterns"));
}

void PresetSelectOverlay::updateRecentButton()
{
    const auto fill = colour (showingRecent ? Role::surface1 : Role::surface0);
    // The active state has a lighter or darker fill of its own, so its text is checked for
    // contrast against that fill; "on" and "off" colours are kept equal.
    const auto text = showingRecent ? OverlayLook::ensureContrast (colour (Role::text), fill, 4.5f) : colour (Role::subtext1);
    recentButton.setColour (juce::TextButton::buttonColourId, fill);
    recentButton.setColour (juce::TextButton::buttonOnColourId, fill);
    recentButton.setColour (juce::TextButton::textColourOffId, text);
    recentButton.setColour (juce::TextButton::textColourOnId, text);
}

juce::String PresetSelectOverlay::getHeading() const
{
    // The recent view outranks a search text in the heading, as it does in rebuildList.
    return showingRecent ? "RECENT" : (searchField.getText().trim().isNotEmpty() ? "RESULTS" : "PATTERNS");
}

juce::String PresetSelectOverlay::getCountText() const
{
    return juce::String (rows.size()) + (rows.size() == 1 ? " pattern" : " patterns");
}

//==============================================================================
bool PresetSelectOverlay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Serves as the search field's listener and claims only the plain arrow keys. False hands the
    // rest, including arrows with a modifier, on to the editor for typing and text selection.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::downKey)   { moveSelection (1);  return true; }
    if (key.getKeyCode() == juce::KeyPress::upKey)     { moveSelection (-1); return true; }
    return false;
}

bool PresetSelectOverlay::keyPressed (const juce::KeyPress& key)
{
    // Handles keys when the overlay has the focus or a focused child has passed them up. Here
    // Return and Escape are included, as no editor callback covers that case.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)   { hideOverlay();      return true; }
    if (code == juce::KeyPress::returnKey)   { loadSelected();     return true; }
    if (code == juce::KeyPress::downKey)     { moveSelection (1);  return true; }
    if (code == juce::KeyPress::upKey)       { moveSelection (-1); return true; }
    return false;
}

void PresetSelectOverlay::lookAndFeelChanged()
{
    // Colours set on a component are stored values, so a theme change reaches the buttons and
    // labels only when applyTheme sets them again.
    applyTheme();
}

void PresetSelectOverlay::applyTheme()
{
    ostrel::theme::applyPaletteToLookAndFeel (browserLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);

    categoryButton.setColour (juce::TextButton::buttonColourId, colour (Role::surface0));
    categoryButton.setColour (juce::TextButton::buttonOnColourId, colour (Role::surface0));
    categoryButton.setColour (juce::TextButton::textColourOffId, colour (Role::text));
    categoryButton.setColour (juce::TextButton::textColourOnId, colour (Role::text));
    categoryButton.setColour (outlineColourId, colour (Role::surface2));
    // Transparent turns off the bar in drawButtonBackground and gives this button its thin
    // outline.
    categoryButton.setColour (barColourId, juce::Colours::transparentBlack);
    // These colours depend on showingRecent as well as on the theme, so they have a method of
    // their own.
    updateRecentButton();

    cancelButton.setColour (juce::TextButton::buttonColourId, colour (Role::surface0));
    cancelButton.setColour (juce::TextButton::buttonOnColourId, colour (Role::surface1));
    cancelButton.setColour (juce::TextButton::textColourOffId, colour (Role::subtext1));
    cancelButton.setColour (juce::TextButton::textColourOnId, colour (Role::subtext1));
    loadButton.setColour (juce::TextButton::buttonColourId, colour (Role::surface0));
    loadButton.setColour (juce::TextButton::buttonOnColourId, colour (Role::surface1));
    loadButton.setColour (juce::TextButton::textColourOffId, OverlayLook::readableAccentText());
    loadButton.setColour (juce::TextButton::textColourOnId, OverlayLook::readableAccentText());

    OverlayLook::applyToTextEditor (searchField);
    searchField.setTextToShowWhenEmpty ("Search patterns...", colour (Role::subtext0));
    emptyLabel.setColour (juce::Label::textColourId, colour (Role::subtext1));
    repaint();
}

//==============================================================================
juce::Rectangle<int> PresetSelectOverlay::getListArea() const
{
    // 65 is the panel's 40 px inset plus a 25 px margin, and 130 is both sides. At 1000 by 700 the
    // list area is 370 wide and 460 high, from 148 to 608.
    const int c = std::max (0, getWidth() - 130);
    return { 65, 148, std::min (c, 370), std::max (0, getHeight() - 240) };
}

void PresetSelectOverlay::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = std::max (0, W - 130);
    // The panel's height, 0 when the window can't hold the 40 px insets. From here on widths and
    // heights are cut to what is left, so a tiny window gives empty bounds, not negative ones.
    const int p = H < 81 ? 0 : H - 80;

    // The tools' height: they start 50 px into the 96 px header, which leaves 46, capped at 34. A
    // panel only 70 px high gives them 20.
    const int e = std::min (std::max (std::min (p, 96) - 50, 0), 34);
    const int recentWidth = std::min (c, 82);
    // Placed from the right, and the search field gets the rest. At a width of 1000, c is 870:
    // recent starts at 853, category at 625, and the field runs from 65 to 615.
    recentButton.setBounds (65 + c - recentWidth, 90, recentWidth, e);
    const int r = c - recentWidth - std::min (c - recentWidth, 8);
    const int categoryWidth = std::min (r, 220);
    categoryButton.setBounds (65 + r - categoryWidth, 90, categoryWidth, e);
    searchField.setBounds (65, 90, r - categoryWidth - std::min (r - categoryWidth, 10), e);

    // The footer gets what the panel has beyond its header, up to 52 px. At a height of 700, p is
    // 620 and the buttons span 618 to 650, 10 px above the panel's edge.
    const int f = std::min (p - std::min (p, 96), 52);
    const int footerY = p + 50 - f, footerHeight = std::max (f - 20, 0);
    const int loadWidth = std::min (c, 124);
    loadButton.setBounds (65 + c - loadWidth, footerY, loadWidth, footerHeight);
    // Cancel stands 8 px left of Load: with c at 870, Load starts at 811 and Cancel covers 719 to
    // 803.
    const int r2 = c - loadWidth - std::min (c - loadWidth, 8);
    const int cancelWidth = std::min (r2, 84);
    cancelButton.setBounds (65 + r2 - cancelWidth, footerY, cancelWidth, footerHeight);

    const auto list = getListArea();
    // The top 22 px belong to the heading and count that paint draws, so the rows begin at 170,
    // level with the preview.
    viewport.setBounds (list.withTrimmedTop (std::min (22, list.getHeight())));
    emptyLabel.setBounds (viewport.getBounds());
    // 451 is 65 + 370 + 16, the list at full width plus a gap, and 386 is that same 370 + 16. The
    // height equals the viewport's: 438 at 700.
    preview.setBounds (451, 170, std::max (0, c - 386), std::max (0, H - 262));
    // Comes after the viewport's bounds, from which the rows take their width.
    layoutList();
}

void PresetSelectOverlay::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int c = std::max (0, W - 130);
    const juce::Rectangle<int> panel (40, 40, W - 80, H - 80);

    OverlayPanel::paintBackdrop (g, getLocalBounds());
    OverlayPanel::paintPanel (g, panel, 96);

    const auto titleFont = OverlayLook::font (24.0f, true);
    g.setColour (colour (Role::text));
    g.setFont (titleFont);
    g.drawText ("Dictionary", 65, 40, c, 50, juce::Justification::centredLeft, true);

    bool headingBold = true;
    if (contextName.isNotEmpty())
    {
        // Measured in the title's own font, so the context starts 16 px after it: a 120 px title
        // gives d 136 and x 201. The cap at c keeps the remaining width from going below 0.
        const int d = std::min (c, juce::roundToInt (titleFont.getStringWidthFloat ("Dictionary")) + 16);
        g.setColour (colour (Role::subtext1));
        g.setFont (OverlayLook::font (12.5f));
        g.drawText (contextName, 65 + d, 40, c - d, 50, juce::Justification::centredLeft, true);
        headingBold = false;
    }

    const auto list = getListArea();
    // A 16 px strip at the top of the list area, inside the 22 px that resized keeps clear of
    // rows.
    const auto band = list.withHeight (std::min (16, list.getHeight()));
    g.setColour (colour (Role::subtext1));
    // The heading is bold only if no context name was drawn. The count uses the same font, as none
    // is set in between.
    g.setFont (OverlayLook::font (10.5f, headingBold));
    g.drawText (getHeading(), band, juce::Justification::centredLeft, true);
    g.setColour (colour (Role::subtext0));
    // Ends 18 px short of the list's edge; the rows end 14 px short, so the count sits 4 px inside
    // them.
    g.drawText (getCountText(), band.withTrimmedRight (std::min (18, band.getWidth())), juce::Justification::centredRight, true);

    // Drawn after the header band, which would otherwise cover the line along the top of the
    // panel.
    OverlayPanel::paintOutline (g, panel);
}
