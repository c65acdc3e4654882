/*
 * Places, paints and colours the overlay in its two modes, and keeps one hovered MIDI note in step
 * across the row chips, the sound cards and the keyboard. resized() stores the rectangles that
 * paint() later fills, so painting relies on an earlier layout. Mouse input enters through
 * trackHover() or handleKeyHover(); both record the hovered note, row and card and hand over to
 * updateHover(), which checks them against what is on show and passes the marks out. With
 * libraryMode at 1, layout, painting and hover tracking all stop before the editing parts.
 */
#include "overlays/DeviceProfileOverlay.h"

#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"
#include "overlays/KitTooltipWindow.h"
#include "overlays/OverlayPanel.h"

// The overlay's look: the geometry of both modes, the painted panel, the theme colours of
// its controls, and the hover help that ties one note to every place showing it.

using OverlayLook::Role;
using KitRowStyle::numRows;

// The spare space is halved on each axis, so an overlay smaller than the panel gives a negative
// origin and the panel runs over both edges evenly. Only the height depends on the mode.
juce::Rectangle<int> DeviceProfileOverlay::panelBounds() const
{
    const auto height = libraryMode == 1 ? libraryPanelHeight : editingPanelHeight;
    return { (getWidth() - panelWidth) / 2, (getHeight() - height) / 2, panelWidth, height };
}

// R is the height still free. Each block takes the smaller of its wish and R, so a low panel
// shrinks blocks towards zero height instead of giving them negative sizes. In library mode the
// method returns after the browser, which leaves the editing rectangles at their last values.
void DeviceProfileOverlay::resized()
{
    const auto panel = panelBounds();
    const int x0 = panel.getX(), y0 = panel.getY(), H = panel.getHeight();
    const bool library = libraryMode == 1;

    closeButton.setBounds (x0 + 712, y0 + 14, 68, 27);
    int titleWidth = 308;

    if (library)
    {
        // An empty rectangle takes the button out of this mode's header; its visibility is not
        // touched here.
        saveButton.setBounds ({});
        deleteButton.setBounds (x0 + 628, y0 + 14, 76, 27);
        loadKitButton.setBounds (x0 + 524, y0 + 14, 88, 27);
        editKitButton.setBounds (x0 + 432, y0 + 14, 84, 27);
        newKitButton.setBounds (x0 + 328, y0 + 14, 96, 27);
    }
    else
    {
        saveButton.setBounds (x0 + 628, y0 + 14, 76, 27);
        redoButton->setBounds (x0 + 588, y0 + 14, 28, 27);
        undoButton->setBounds (x0 + 556, y0 + 14, 28, 27);
        titleWidth = 536;
    }

    titleLabel.setBounds (x0 + 20, y0 + 14, titleWidth, 27);

    // 75 is the 65 px above the content plus 10 px below it. While editing, the name band and its
    // gap take 40 + 10 more, so with enough room top becomes y0 + 115 and R becomes H - 125.
    int R = juce::jmax (H - 75, 0);
    int rowY = y0;

    if (! library)
    {
        const int n = juce::jmin (40, R);
        nameBand = { x0 + 20, y0 + 65, 760, n };
        kitNameEditor->setBounds (x0 + 32, y0 + 71, 728, juce::jmax (n - 12, 0));
        R -= n;
        const int gap = juce::jmin (10, R);
        R -= gap;
        rowY += n + gap;
    }
    else
    {
        nameBand = {};
        kitNameEditor->setBounds ({});
    }

    const int top = rowY + 65;

    if (library && statusLabel.isVisible())
    {
        const int s = juce::jmin (26, R);
        statusLabel.setBounds (x0 + 20, top + R - s, 760, s);
        R -= s;
        R -= juce::jmin (4, R);
    }
    else
    {
        statusLabel.setBounds ({});
    }

    if (library)
    {
        browser.setBounds (x0 + 20, top, 760, R);
        return;
    }

    const int k = juce::jmin (78, R);
    R -= k;
    const int L = R - juce::jmin (8, R);
    // With the full 78 px keyboard, b is min (37, 28) = 28, and c + 65 is the keyboard's middle
    // line. The up button ends at c + 63 and the down button starts at c + 67, which centres the
    // pair on the keyboard with 4 px between them.
    const int b = juce::jmin ((k - 4) / 2, 28);
    const int c = k / 2 + R + rowY;
    octaveUpButton.setBounds (x0 + 756, c - b + 63, 24, b);
    octaveDownButton.setBounds (x0 + 756, c + 67, 24, b);
    const juce::Rectangle<int> keyboardBounds (x0 + 20, rowY + R + 65, 732, k);
    // Moving the keyboard puts other keys under a resting mouse, so a hover from the old layout is
    // dropped before the bounds change.
    if (keyboardBounds != auditionKeyboard->getBounds() && (hoveredNote >= 0 || hoveredRow >= 0 || hoveredCard >= 0))
        clearHover();
    auditionKeyboard->setBounds (keyboardBounds);
    // 21 white keys across the 732 px make three octaves.
    auditionKeyboard->setKeyWidth (732.0f / 21.0f);

    instrumentsArea = { x0 + 20, top, 300, L };
    soundsArea = { x0 + 334, top, 446, L };

    int a = juce::jmax (L - 20, 0);
    // The band at the foot of the sounds column is shared by the instructions, the prompt and the
    // status. It has height only while the prompt or the status is visible, so a change of their
    // visibility needs a new layout.
    const int band = juce::jmin (a, capturePromptLabel.isVisible() || statusLabel.isVisible() ? 26 : 0);
    const int bandY = top + 10 + juce::jmax (L - 20, 0) - band;
    instructionsLabel.setBounds (x0 + 348, bandY, 418, band);
    capturePromptLabel.setBounds (x0 + 348, bandY, 418, band);
    if (statusLabel.isVisible())
        statusLabel.setBounds (x0 + 348, bandY, 418, band);
    a -= band;

    // the sounds column from the top: up to wanted px of what is left above the band
    int y = top + 10;
    // Cuts the next strip off the column and moves both a and y, so the calls below must stay in
    // top to bottom order. Once a reaches 0, later strips come out with zero height. The fixed
    // strips use 16 + 24 + 8 + 24 + 4 = 76 px and the list gets the rest.
    const auto take = [&a, &y, x = x0 + 348] (int wanted)
    {
        const juce::Rectangle<int> taken (x, y, 418, juce::jmin (wanted, a));
        a -= taken.getHeight();
        y += taken.getHeight();
        return taken;
    };

    soundsHeaderLabel.setBounds (take (16));
    const auto line = take (24);
    // Only the selected row's box is placed, so after a change of selection the new row's box
    // stands here once the layout has run again.
    rows[(size_t) selectedRow]->channelBox.setBounds (x0 + 712, line.getY(), 54, line.getHeight());
    channelLabel.setBounds (line.withWidth (356));
    take (8);
    soundsLabel.setBounds (take (24));
    take (4);
    soundListViewport.setBounds (take (a));
    // The cards take their width from the viewport, so its bounds have to be set first.
    layoutSoundCards();

    const int x1 = x0 + 20;
    instrumentsLabel.setBounds (x1 + 10, top + 10, 280, juce::jmin (18, juce::jmax (L - 20, 0)));
    // What remains for the rows after the 18 px label and its 6 px gap. It can start below zero;
    // the clamps in the loop turn that into rows of height 0.
    int left = juce::jmax (L - 20, 0) - 18 - 6;
    int rowTop = top + 34;

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        const int q = juce::jmax (0, juce::jmin (38, left));
        rowAreas[(size_t) r] = { x1 + 10, rowTop, 280, q };
        row.selectButton.setBounds (x1 + 15, rowTop + 3, 241, juce::jmax (q - 6, 0));
        row.auditionButton.setBounds (x1 + 256, rowTop + 3, 29, juce::jmax (q - 6, 0));
        // These coordinates are relative to the select button. At its width of 241 the count takes
        // 6 to 56, and the chips get 241 - 12 - 54 = 175 px from x = 60.
        row.noteCountLabel.setBounds (6, 18, juce::jmin (juce::jmax (row.selectButton.getWidth() - 12, 0), 50), 14);
        layoutRowNoteChips (r, { 60, 18, row.selectButton.getWidth() - 12 - 54, 14 });
        left -= q;
        const int rowGap = juce::jmax (0, juce::jmin (4, left));
        left -= rowGap;
        rowTop += q + rowGap;
    }
}

void DeviceProfileOverlay::paint (juce::Graphics& g)
{
    const auto panel = panelBounds();
    OverlayPanel::paintBackdrop (g, getLocalBounds());
    OverlayPanel::paintPanel (g, panel);

    // The half pixel offset centres the 1 px line on whole pixels, so it is drawn sharp. The name
    // band's outline below uses this same colour.
    g.setColour (OverlayLook::get (Role::overlay2));
    g.drawRoundedRectangle ((float) panel.getX() + 0.5f, (float) panel.getY() + 0.5f, 799.0f,
                            (float) juce::jmax (panel.getHeight() - 1, 0), 6.0f, 1.0f);

    // The row and sound areas still hold the last editing layout in library mode, so painting them
    // would draw boxes behind the browser.
    if (libraryMode == 1)
        return;

    g.drawRoundedRectangle (nameBand.toFloat(), 5.0f, 1.0f);
    g.setColour (OverlayLook::get (Role::mantle));
    g.fillRoundedRectangle (soundsArea.toFloat(), 5.0f);
    g.fillRoundedRectangle (instrumentsArea.toFloat(), 5.0f);

    for (int r = 0; r < numRows; ++r)
    {
        const bool selected = r == selectedRow;
        const auto area = rowAreas[(size_t) r].toFloat();
        g.setColour (selected ? KitRowStyle::rowColour (r).withMultipliedAlpha (0.13f) : OverlayLook::get (Role::mantle));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (selected ? KitRowStyle::rowColour (r) : OverlayLook::get (Role::surface2));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    }
}

// General colours go on first and special ones after: load, save and delete follow the loop over
// themedButtons, while the overflow, prompt and status labels follow the loop over themedLabels.
// Moving a loop further down would overwrite the special colour of any control that is also in its
// list.
void DeviceProfileOverlay::applyTheme()
{
    titleLabel.setColour (juce::Label::textColourId, OverlayLook::get (Role::text));

    for (auto& button : themedButtons)
        if (button != nullptr)
            OverlayLook::applyToTextButton (*button);

    const auto accentText = OverlayLook::readableAccentText();
    loadKitButton.setColour (juce::TextButton::textColourOffId, accentText);
    loadKitButton.setColour (juce::TextButton::textColourOnId, accentText);
    saveButton.setColour (juce::TextButton::textColourOffId, accentText);
    saveButton.setColour (juce::TextButton::textColourOnId, accentText);
    const auto redText = OverlayLook::ensureContrast (OverlayLook::get (Role::red), OverlayLook::get (Role::surface0), 4.5f);
    deleteButton.setColour (juce::TextButton::textColourOffId, redText);
    deleteButton.setColour (juce::TextButton::textColourOnId, redText);

    for (auto& label : themedLabels)
        if (label != nullptr)
            label->setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1));

    OverlayLook::applyToTextEditor (*kitNameEditor);

    for (int r = 0; r < numRows; ++r)
    {
        auto& row = *rows[(size_t) r];
        OverlayLook::applyToTextEditor (row.soundNameEditor);
        row.soundNameEditor.setTextToShowWhenEmpty (KitRowStyle::instrumentRowName (r), OverlayLook::get (Role::subtext1));
        OverlayLook::applyToTextEditor (row.midiNoteEditor);
        row.midiNoteEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        row.midiNoteEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        row.midiNoteEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        // A TextEditor's text colour applies to text entered later, so what is already in the
        // field has to be recoloured as well.
        row.midiNoteEditor.applyColourToAllText (OverlayLook::get (Role::subtext1));
        row.channelBox.setColour (juce::ComboBox::backgroundColourId, OverlayLook::get (Role::mantle));
        row.channelBox.setColour (juce::ComboBox::textColourId, OverlayLook::get (Role::text));
        row.channelBox.setColour (juce::ComboBox::outlineColourId, OverlayLook::get (Role::surface2));
        row.channelBox.setColour (juce::ComboBox::buttonColourId, OverlayLook::get (Role::surface0));
        row.channelBox.setColour (juce::ComboBox::arrowColourId, accentText);
        row.channelBox.setColour (juce::ComboBox::focusedOutlineColourId, OverlayLook::focusRing());
        row.overflowChip.setColour (juce::Label::textColourId, KitRowStyle::rowColour (r));
    }

    const bool dark = OverlayLook::isDark();
    // The text colour is the light one in a dark theme, so the roles switch with the theme to keep
    // the white keys lighter than the black ones.
    const auto whiteKeys = OverlayLook::get (dark ? Role::text : Role::base);
    auto& keyboard = *auditionKeyboard;
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, whiteKeys);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, OverlayLook::get (dark ? Role::surface0 : Role::text));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, OverlayLook::get (Role::surface2));
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, OverlayLook::contrastingForeground (whiteKeys, 4.5f));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, OverlayLook::accent().withMultipliedAlpha (0.2f));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, OverlayLook::accent().withMultipliedAlpha (0.4f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, OverlayLook::get (Role::surface0));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, OverlayLook::get (Role::text));

    for (auto& card : soundCards)
    {
        OverlayLook::applyToTextEditor (card->nameEditor);
        card->nameEditor.setTextToShowWhenEmpty ("Optional sound name", OverlayLook::get (Role::subtext1));
    }

    capturePromptLabel.setColour (juce::Label::textColourId, accentText);
    statusLabel.setColour (juce::Label::textColourId, KitRowStyle::statusColour (statusIsError));
    tooltipWindow->applyTheme();
    browser.applyTheme();
    repaint();
}


//==============================================================================
// Hover help

void DeviceProfileOverlay::clearHover()
{
    hoveredNote = hoveredRow = hoveredCard = -1;
    updateHover();
}

// Turns a mouse event from the sound list or a row's select button into a hovered note. The chips
// do not intercept the mouse, so the event comes from what lies under them and its position is
// compared with bounds instead. Events from other components are ignored, which leaves a hover set
// by the keyboard alone.
void DeviceProfileOverlay::trackHover (const juce::MouseEvent& event)
{
    if (libraryMode == 1)
        return;

    // updateHover() walks 128 chip slots per row, so a mouse move that changes nothing stops here.
    const auto setState = [this] (int note, int row, int card)
    {
        if (note == hoveredNote && row == hoveredRow && card == hoveredCard)
            return;
        hoveredNote = note;
        hoveredRow = row;
        hoveredCard = card;
        updateHover();
    };

    auto* source = event.eventComponent;

    if (source == &soundListContent || soundListContent.isParentOf (source))
    {
        const auto p = event.getEventRelativeTo (&soundListContent).getPosition();
        const auto visible = soundListViewport.getViewArea();

        // The point and the view area are both in the content's coordinates. Cards scrolled out of
        // view keep their bounds, so without this test a point outside the viewport could hit one.
        if (visible.contains (p))
            for (int k = 0; k < (int) soundCards.size(); ++k)
            {
                auto& card = *soundCards[(size_t) k];
                if (! card.isVisible() || ! card.getBounds().contains (p))
                    continue;

                // The chip shows the sound's note even when it is no MIDI note: 300 has only
                // digits but is not below 128, and -5 fails on its sign. Such a card clears the
                // hover instead of setting it.
                const int note = card.noteChip.getText().getIntValue();
                const bool valid = card.noteChip.getText().containsOnly ("0123456789") && juce::isPositiveAndBelow (note, 128);
                return setState (valid ? note : -1, -1, valid ? k : -1);
            }
    }
    else
    {
        for (int r = 0; r < numRows; ++r)
        {
            auto& row = *rows[(size_t) r];
            if (source != &row.selectButton && ! row.selectButton.isParentOf (source))
                continue;

            const auto p = event.getEventRelativeTo (&row.selectButton).getPosition();
            for (const auto note : row.notes)
                if (auto& chip = row.noteChips[(size_t) note]; chip != nullptr && chip->isVisible() && chip->getBounds().contains (p))
                    return setState (note, r, -1);
            // The event belongs to this row but hit no visible chip, so it goes on to the reset at
            // the end.
            break;
        }

        const bool fromRow = std::any_of (rows.begin(), rows.end(), [source] (const auto& row)
        {
            return source == &row->selectButton || row->selectButton.isParentOf (source);
        });
        if (! fromRow)
            return;
    }

    if (hoveredNote >= 0 || hoveredRow >= 0 || hoveredCard >= 0)
        setState (-1, -1, -1);
}

// A negative note means that no key is under the mouse. It is ignored while a row or card holds
// the hover; otherwise a late exit from the keyboard would wipe the hover the mouse has just
// gained elsewhere.
void DeviceProfileOverlay::handleKeyHover (int note)
{
    if (note < 0 && (hoveredRow >= 0 || hoveredCard >= 0))
        return;

    if (note >= 128)
        note = -1;

    if (note != hoveredNote || hoveredRow != -1 || hoveredCard != -1)
    {
        hoveredNote = note;
        hoveredRow = hoveredCard = -1;
        updateHover();
    }
}

// The hovered row or card may have changed its note or hidden its chip since the mouse last moved,
// so the state is checked before it is shown. Chips and cards are then repainted only where their
// flag changes.
void DeviceProfileOverlay::updateHover()
{
    if (hoveredCard >= 0)
    {
        const bool valid = hoveredCard < (int) soundCards.size() && soundCards[(size_t) hoveredCard]->noteChip.isVisible()
                           && soundCards[(size_t) hoveredCard]->noteChip.getText().getIntValue() == hoveredNote;
        if (! valid)
            hoveredNote = hoveredCard = -1;
    }

    if (hoveredRow >= 0)
    {
        const auto& row = *rows[(size_t) hoveredRow];
        const bool listed = std::find (row.notes.begin(), row.notes.end(), hoveredNote) != row.notes.end();
        // listed is tested first. Notes in the list are 0 to 127, so a hoveredNote of -1 never
        // reaches the array index.
        if (! listed || row.noteChips[(size_t) hoveredNote] == nullptr || ! row.noteChips[(size_t) hoveredNote]->isVisible())
            hoveredNote = hoveredRow = -1;
    }

    auditionKeyboard->markedNote = hoveredNote;

    for (auto& row : rows)
    {
        bool hiddenHovered = false;

        // Goes over all slots and not just row->notes, because the chip of a note that has left
        // the list still exists and must lose its mark.
        for (int note = 0; note < 128; ++note)
        {
            auto& chip = row->noteChips[(size_t) note];
            if (chip == nullptr)
                continue;

            const bool hovered = note == hoveredNote && std::find (row->notes.begin(), row->notes.end(), note) != row->notes.end();
            if (chip->isHovered != hovered)
            {
                chip->isHovered = hovered;
                chip->repaint();
            }
            // A hovered note whose own chip did not fit in the row lights the overflow chip
            // instead.
            hiddenHovered = hiddenHovered || (hovered && ! chip->isVisible());
        }

        if (row->overflowChip.isHovered != hiddenHovered)
        {
            row->overflowChip.isHovered = hiddenHovered;
            row->overflowChip.repaint();
        }
    }

    for (auto& card : soundCards)
    {
        const auto text = card->noteChip.getText();
        // An empty text converts to 0 and would otherwise match MIDI note 0.
        const bool matches = hoveredNote >= 0 && text.isNotEmpty() && text.containsOnly ("0123456789") && text.getIntValue() == hoveredNote;
        const bool chipHovered = card->noteChip.isVisible() && matches;
        const bool cardHovered = card->isVisible() && matches;

        if (card->noteChip.isHovered != chipHovered)
        {
            card->noteChip.isHovered = chipHovered;
            card->noteChip.repaint();
        }
        if (card->hovered != cardHovered)
        {
            card->hovered = cardHovered;
            card->repaint();
        }
    }

    updateKeyboardStatus (auditionKeyboard->lit);
    auditionKeyboard->repaint();
}
