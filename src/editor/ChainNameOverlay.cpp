/*
 * Runs a small dialog that asks for a name, or for a name and a category, and hands the answer to
 * a callback. A show method loads the texts, the callback and the check, sets categoryMode and
 * puts the panel up; the confirm button or Return then leads to submit, which either hides the
 * panel and calls back or writes a refusal into errorLabel. panelBounds derives the panel from
 * categoryMode, the title and the error text, and both resized and paint read it, so a change to
 * any of these needs a new layout and a repaint.
 */
#include "editor/ChainNameOverlay.h"

#include <algorithm>

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/EmbeddedFonts.h"
#include "overlays/OverlayPanel.h"

namespace
{
    // panelBounds measures the title at this height and paint draws it at the same one; with two
    // different values the width chosen for a long title would not match what is drawn.
    constexpr float titleHeight = 24.0f;
    // the header's buttons, from the right: Cancel, then the confirming one
    constexpr int cancelWidth = 76, confirmWidth = 64, buttonGap = 8;
}

ChainNameOverlay::ChainNameOverlay()
{
    categoryLabel.setText ("Category", juce::dontSendNotification);
    nameLabel.setText ("Name", juce::dontSendNotification);
    for (auto* label : { &categoryLabel, &nameLabel, &errorLabel })
        label->setFont (EmbeddedFonts::font (12.0f, true));

    categoryBox.setEditableText (true);

    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (10, 5);
    nameEditor.setFont (EmbeddedFonts::font (16.0f));
    // With the caret in the field, TextEditor takes Return and Escape itself, so both are passed
    // on from here.
    nameEditor.onReturnKey = [this] { submit(); };
    nameEditor.onEscapeKey = [this] { cancel(); };

    for (auto* button : { &confirmButton, &cancelButton })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    confirmButton.onClick = [this] { submit(); };
    cancelButton.onClick = [this] { cancel(); };

    // The list's type is spelled out because the children are of different classes, from which no
    // common pointer type would be deduced.
    for (auto* child : std::initializer_list<juce::Component*> { &categoryLabel, &categoryBox, &nameLabel, &nameEditor,
                                                                 &errorLabel, &confirmButton, &cancelButton })
        addAndMakeVisible (child);

    applyColours();
}

void ChainNameOverlay::showForName (const juce::String& title, const juce::String& confirmText, const juce::String& fieldLabel,
                                    const juce::String& initialText, NameCallback callback, NameCheck check)
{
    // One callback is stored and the other emptied, so a callback left from an earlier question in
    // the other mode cannot linger.
    onNameEntered = std::move (callback);
    onNameAndCategoryEntered = {};
    nameCheck = std::move (check);
    titleText = title;
    captionText = {};
    categoryMode = false;
    categoryLabel.setVisible (false);
    categoryBox.setVisible (false);
    nameLabel.setText (fieldLabel, juce::dontSendNotification);
    confirmButton.setButtonText (confirmText);
    nameEditor.setText (initialText, false);
    errorLabel.setText ({}, juce::dontSendNotification);
    showOverlay();
}

void ChainNameOverlay::showForNameAndCategory (const juce::String& title, const juce::String& confirmText, const juce::String& name,
                                               const juce::String& category, const juce::StringArray& categories,
                                               NameAndCategoryCallback callback, NameCheck check)
{
    onNameEntered = {};
    onNameAndCategoryEntered = std::move (callback);
    nameCheck = std::move (check);
    titleText = title;
    captionText = "USER PATTERN";
    categoryMode = true;
    nameLabel.setText ("Name", juce::dontSendNotification);
    confirmButton.setButtonText (confirmText);
    nameEditor.setText (name, false);
    errorLabel.setText ({}, juce::dontSendNotification);

    categoryBox.clear (juce::dontSendNotification);
    // Ids start at 1 because ComboBox reserves 0 for "nothing selected". Blank entries use up no
    // id: "Kick", " ", "Snare" become items 1 and 2.
    int id = 1;
    for (const auto& entry : categories)
        if (entry.trim().isNotEmpty())
            categoryBox.addItem (entry.trim(), id++);
    // Selects the item with this text if there is one; otherwise the box simply shows the text, as
    // if it had been typed.
    categoryBox.setText (category.trim(), juce::dontSendNotification);

    categoryLabel.setVisible (true);
    categoryBox.setVisible (true);
    showOverlay();
}

void ChainNameOverlay::showOverlay()
{
    OverlayPanel::showOverParent (*this, &nameEditor);
    // Selected whole, so that typing replaces the initial name at once.
    nameEditor.selectAll();
}

// An empty result doubles as "accepted" in submit, so a new rule needs a message here or its
// refusal would pass unnoticed. The length is counted in UTF-8 bytes, not characters: an "é"
// stored as one code point counts as 2.
juce::String ChainNameOverlay::refusalFor (NameRule rule, const juce::String& name)
{
    switch (rule)
    {
        case NameRule::kept:
            return {};
        case NameRule::blank:
            return "Name cannot be empty.";
        case NameRule::surroundingWhitespace:
            return "Name cannot start or end with a space.";
        case NameRule::firstSectionInit:
            return "The first section cannot be named Init.";
        case NameRule::tooLong:
            return "Name is too long: at most " + juce::String (maxPortableNameBytes) + " bytes (this one has "
                 + juce::String ((juce::int64) name.getNumBytesAsUTF8()) + ").";
    }

    return {};
}

// Checks in order: blank name, the caller's rule, blank category. The first failure shows its
// message and returns with the callbacks still in place, so the user can correct the text and
// submit again.
void ChainNameOverlay::submit()
{
    const auto refuse = [this] (const juce::String& message)
    {
        // The message changes what panelBounds returns (in name mode the height goes from 162 to
        // 192), so the children must be laid out again before the repaint.
        errorLabel.setText (message, juce::dontSendNotification);
        resized();
        repaint();
    };

    const auto name = nameEditor.getText().trim();

    if (name.isEmpty())
        return refuse (refusalFor (NameRule::blank, name));

    if (nameCheck)
        if (const auto refusal = refusalFor (nameCheck (name), name); refusal.isNotEmpty())
            return refuse (refusal);

    // Read in both modes, but checked and passed on in category mode alone.
    const auto category = categoryBox.getText().trim();

    if (categoryMode && category.isEmpty())
        return refuse ("Category cannot be empty.");

    setVisible (false);

    // Taken out before the call: an answer may open the dialog again with its own callback.
    if (categoryMode)
    {
        if (auto callback = std::exchange (onNameAndCategoryEntered, {}))
            callback (name, category);
    }
    else if (auto callback = std::exchange (onNameEntered, {}))
    {
        callback (name);
    }
}

// Only hides. The stored callbacks stay until the next show call overwrites both.
void ChainNameOverlay::cancel()
{
    setVisible (false);
}

// The panel keeps 40 units free on each side until its minimum of 320 by 180 takes over, and does
// not grow past the size its content wants. In a 1000 by 600 overlay a short title gives 460 by
// 162; in one 200 high the category panel is cut from 265 to 180.
juce::Rectangle<int> ChainNameOverlay::panelBounds() const
{
    const int W = getWidth(), H = getHeight();
    const int g = categoryMode ? 265 : (errorLabel.getText().isNotEmpty() ? 192 : 162);
    // wider for a title that its header cannot hold whole beside the buttons
    const int usual = std::max (460, OverlayPanel::headerWidthFor (titleText, titleHeight, cancelWidth + buttonGap + confirmWidth));
    const int w = std::min (std::max (W - 80, 320), usual);
    const int h = std::min (std::max (H - 80, 180), g);
    return juce::Rectangle<int> (w, h).withCentre (getLocalBounds().getCentre());
}

void ChainNameOverlay::resized()
{
    const auto P = panelBounds();
    const int x0 = P.getX() + 25, w0 = std::max (P.getWidth() - 50, 0);
    const int header = std::min (P.getHeight(), 55);

    const int hb = std::max (header - 32, 0);
    const int cancel = std::min (w0, cancelWidth);
    cancelButton.setBounds (x0 + w0 - cancel, P.getY() + 16, cancel, hb);
    const int confirm = std::min (std::max (w0 - cancel - buttonGap, 0), confirmWidth);
    confirmButton.setBounds (cancelButton.getX() - buttonGap - confirm, P.getY() + 16, confirm, hb);

    // c is the y where the next row starts and m the height still to be given out. For a plain
    // name, m is 162 - 55 - 32 - 18 = 57, and label, gap and field take 18 + 4 + 34 = 56 of it.
    int c = P.getY() + header + (categoryMode ? 16 : 25);
    int m = std::max (P.getHeight() - header - 32 - (categoryMode ? 0 : 18), 0);

    // Hands out at most what is left, so in a panel that is too low the later rows shrink to
    // nothing instead of running out of it.
    const auto take = [&m] (int wanted)
    {
        const int taken = std::min (m, wanted);
        m -= taken;
        return taken;
    };

    if (captionText.isNotEmpty())
        c += take (20);

    if (errorLabel.getText().isNotEmpty() || categoryMode)
    {
        // The error row is cut from the bottom of the free space before the fields get theirs.
        // Category mode reserves it even without a message, so its fields stay put when one
        // appears.
        const int e = std::min (m, 22);
        errorLabel.setBounds (x0, c + m - e, w0, e);
        m -= e;
        take (8);
    }
    else
    {
        errorLabel.setBounds ({});
    }

    if (categoryMode)
    {
        const int labelHeight = take (18);
        categoryLabel.setBounds (x0, c, w0, labelHeight);
        c += labelHeight;
        c += take (4);
        const int boxHeight = take (34);
        categoryBox.setBounds (x0, c, w0, boxHeight);
        c += boxHeight;
        c += take (12);
    }

    const int labelHeight = take (18);
    nameLabel.setBounds (x0, c, w0, labelHeight);
    c += labelHeight;
    c += take (4);
    nameEditor.setBounds (x0, c, w0, take (34));
}

void ChainNameOverlay::paint (juce::Graphics& g)
{
    const auto& p = ostrel::theme::current();
    const auto panel = panelBounds();
    OverlayPanel::paintDialog (g, getLocalBounds(), panel, std::min (panel.getHeight(), 55), titleText, titleHeight,
                               confirmButton.getX());
    const auto P = panel.toFloat();

    if (captionText.isNotEmpty())
    {
        g.setColour (p.subtext1);
        g.setFont (EmbeddedFonts::font (10.5f, true));
        // Starts at 71 = 55 + 16, the same y as the first row in resized, and is up to 16 high;
        // resized sets aside 20 for it, which leaves a gap of 4.
        const float room = std::min (std::max (std::max (P.getHeight() - 55.0f, 0.0f) - 32.0f, 0.0f), 16.0f);
        g.drawText (captionText, juce::Rectangle<float> (P.getX() + 25.0f, P.getY() + 71.0f, std::max (P.getWidth() - 50.0f, 0.0f), room),
                    juce::Justification::centredLeft, true);
    }

    OverlayPanel::paintOutline (g, panel);
}

void ChainNameOverlay::lookAndFeelChanged()
{
    applyColours();
}

// Colours set on a component override the look and feel, so they are written again whenever
// lookAndFeelChanged reports a new theme.
void ChainNameOverlay::applyColours()
{
    const auto& p = ostrel::theme::current();
    const auto accent = ostrel::theme::current().accent;
    const auto focus = ostrel::theme::focusRingColour();

    nameLabel.setColour (juce::Label::textColourId, p.subtext1);
    categoryLabel.setColour (juce::Label::textColourId, p.subtext1);

    categoryBox.setColour (juce::ComboBox::backgroundColourId, p.mantle);
    categoryBox.setColour (juce::ComboBox::textColourId, p.text);
    categoryBox.setColour (juce::ComboBox::outlineColourId, p.surface2);
    categoryBox.setColour (juce::ComboBox::focusedOutlineColourId, focus);
    categoryBox.setColour (juce::ComboBox::buttonColourId, p.surface0);
    categoryBox.setColour (juce::ComboBox::arrowColourId, ostrel::theme::readableTextColour (accent));

    nameEditor.setColour (juce::TextEditor::backgroundColourId, p.mantle);
    nameEditor.setColour (juce::TextEditor::textColourId, p.text);
    nameEditor.setColour (juce::TextEditor::outlineColourId, p.surface2);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, focus);
    nameEditor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.24f));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, p.text);
    nameEditor.setColour (juce::CaretComponent::caretColourId, p.text);
    // The text colour set above applies to text entered from now on; what is already in the field
    // has to be recoloured separately.
    nameEditor.applyColourToAllText (p.text, true);

    errorLabel.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (p.peach, p.surface0, 4.5));

    OverlayPanel::applyButtonColours (confirmButton, p.surface0, ostrel::theme::accentTextColour());
    confirmButton.setColour (juce::TextButton::buttonOnColourId, p.surface1);
    OverlayPanel::applyButtonColours (cancelButton, p.surface0, p.text);
    repaint();
}
