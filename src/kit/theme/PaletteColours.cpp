/*
 * Copies the current theme's colours into JUCE colour ids, either for a whole look-and-feel or for
 * single widgets. The look-and-feel gets a base scheme and then a table of explicit ids; the
 * widget functions set ids on the widget itself, which win over the look-and-feel's. The colours
 * are stored by value, so a theme change shows only after these functions run again. Where a
 * colour must stand out from a known fill, it goes through ensureContrast with that fill.
 */
#include "kit/theme/PaletteColours.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"
#include "kit/theme/TranslucentPopups.h"

namespace ostrel::theme
{

namespace
{

// Shared by both public text editor functions, which differ only in the outline passed in. The
// focused outline is the same for both, so keyboard focus looks alike whichever was used.
void applyToTextEditor (juce::TextEditor& editor, juce::Colour outline)
{
    const auto& theme = current();
    editor.setColour (juce::TextEditor::backgroundColourId, theme.mantle);
    editor.setColour (juce::TextEditor::textColourId, theme.text);
    editor.setColour (juce::TextEditor::outlineColourId, outline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, focusRingColour());
    // Mostly transparent, so the editor's background shows through the selection and the selected
    // text can keep the normal text colour.
    editor.setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.24f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, theme.text);
    editor.setColour (juce::CaretComponent::caretColourId, theme.text);
    // TextEditor stores a colour with each stretch of text, so changing textColourId alone would
    // leave existing text in the old theme's colour.
    editor.applyColourToAllText (theme.text, true);
}

} // namespace

void applyPaletteToLookAndFeel (juce::LookAndFeel& lookAndFeel)
{
    const auto& t = current();
    const auto highlight = highlightColour();
    const auto transparent = juce::Colour (0x00000000);

    // Must come before the table below: setColourScheme sets LookAndFeel_V4's colour ids afresh
    // from the scheme and would overwrite the explicit ones. The nine colours go by position:
    // window, widget and menu background, outline, default text, default fill, highlighted text,
    // highlighted fill, menu text.
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&lookAndFeel))
        v4->setColourScheme ({ t.base, t.surface0, t.mantle, t.surface2, t.text, t.mauve, t.text, t.surface1, t.text });

    // Colours that are contrast-checked name the fill they lie on, so change both together:
    // highlighted popup text is checked against surface1, which is also the highlighted row's
    // background. Outlines and the caret pass 3.0 to ensureContrast, text passes 4.5. In the popup
    // background, the cast to uint8 picks withAlpha's 0 to 255 overload; the selection colours'
    // 0.3f uses the 0 to 1 one.
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, t.base },
        { juce::DocumentWindow::textColourId, t.text },
        { juce::AlertWindow::backgroundColourId, t.base },
        { juce::AlertWindow::textColourId, t.text },
        { juce::AlertWindow::outlineColourId, t.surface2 },
        { juce::TextButton::buttonColourId, t.surface0 },
        { juce::TextButton::buttonOnColourId, t.surface1 },
        { juce::TextButton::textColourOffId, t.text },
        { juce::TextButton::textColourOnId, t.text },
        { juce::ToggleButton::textColourId, t.text },
        { juce::ToggleButton::tickColourId, t.mauve },
        { juce::ToggleButton::tickDisabledColourId, t.overlay0 },
        { juce::HyperlinkButton::textColourId, readableTextColour (t.blue) },
        { juce::Label::textColourId, t.text },
        { juce::Label::backgroundColourId, transparent },
        { juce::Label::outlineColourId, transparent },
        { juce::Label::textWhenEditingColourId, t.text },
        { juce::Label::backgroundWhenEditingColourId, t.mantle },
        { juce::Label::outlineWhenEditingColourId, ensureContrast (highlight, t.mantle, 3.0f) },
        { juce::TextEditor::backgroundColourId, t.mantle },
        { juce::TextEditor::textColourId, t.text },
        { juce::TextEditor::highlightColourId, t.overlay2.withAlpha (0.3f) },
        { juce::TextEditor::highlightedTextColourId, t.text },
        { juce::TextEditor::outlineColourId, t.surface2 },
        { juce::TextEditor::focusedOutlineColourId, highlight },
        { juce::TextEditor::shadowColourId, transparent },
        { juce::CaretComponent::caretColourId, ensureContrast (t.rosewater, t.mantle, 3.0f) },
        { juce::ComboBox::backgroundColourId, t.surface0 },
        { juce::ComboBox::buttonColourId, t.surface0 },
        { juce::ComboBox::textColourId, t.text },
        { juce::ComboBox::outlineColourId, t.overlay2 },
        { juce::ComboBox::arrowColourId, t.subtext0 },
        { juce::ComboBox::focusedOutlineColourId, highlight },
        { juce::PopupMenu::backgroundColourId, translucentPopupsAvailable() ? t.mantle.withAlpha ((juce::uint8) 254) : t.mantle },
        { juce::PopupMenu::textColourId, t.text },
        { juce::PopupMenu::headerTextColourId, t.subtext0 },
        { juce::PopupMenu::highlightedBackgroundColourId, t.surface1 },
        { juce::PopupMenu::highlightedTextColourId, ensureContrast (t.text, t.surface1, 4.5f) },
        { juce::ScrollBar::thumbColourId, t.overlay2 },
        { juce::ScrollBar::trackColourId, transparent },
        { juce::ScrollBar::backgroundColourId, transparent },
        { juce::ListBox::backgroundColourId, t.mantle },
        { juce::ListBox::outlineColourId, t.surface2 },
        { juce::ListBox::textColourId, t.text },
        { juce::TooltipWindow::backgroundColourId, t.mantle },
        { juce::TooltipWindow::textColourId, t.text },
        { juce::TooltipWindow::outlineColourId, t.surface2 },
        { juce::Slider::backgroundColourId, t.surface1 },
        { juce::Slider::trackColourId, t.mauve },
        { juce::Slider::thumbColourId, highlight },
        { juce::Slider::rotarySliderFillColourId, t.mauve },
        { juce::Slider::rotarySliderOutlineColourId, t.surface1 },
        { juce::Slider::textBoxTextColourId, t.text },
        { juce::Slider::textBoxBackgroundColourId, t.mantle },
        { juce::Slider::textBoxHighlightColourId, t.overlay2.withAlpha (0.3f) },
        { juce::Slider::textBoxOutlineColourId, t.surface2 },
        { juce::GroupComponent::outlineColourId, t.surface2 },
        { juce::GroupComponent::textColourId, t.subtext1 },
        { juce::DrawableButton::textColourId, t.text },
        { juce::DrawableButton::textColourOnId, t.text },
    };

    // Replaces whatever the look-and-feel held for these ids. A widget that set an id on itself
    // keeps its own colour, because Component::findColour looks there first.
    for (const auto& [id, colour] : colours)
        lookAndFeel.setColour (id, colour);
}

// Repeats the table's button colours on the button itself, except that the text of a switched-on
// button is checked against surface1, the fill it is drawn on in that state.
void applyPaletteToTextButton (juce::TextButton& button)
{
    const auto& theme = current();
    button.setColour (juce::TextButton::buttonColourId, theme.surface0);
    button.setColour (juce::TextButton::buttonOnColourId, theme.surface1);
    button.setColour (juce::TextButton::textColourOffId, theme.text);
    button.setColour (juce::TextButton::textColourOnId, ensureContrast (theme.text, theme.surface1, 4.5f));
}

void applyPaletteToTextEditor (juce::TextEditor& editor)       { applyToTextEditor (editor, current().overlay2); }
void applyPaletteToTextEditorSoft (juce::TextEditor& editor)   { applyToTextEditor (editor, current().surface2); }

// The accent goes unchanged on the rotary fill and the thumb, but as text it may be adjusted to
// stay readable. That check takes surface0 as the label's background, so a label placed on another
// colour needs its own. The slider's trackColourId is left alone, so a linear track keeps the
// look-and-feel's colour.
void applyAccentToSlider (juce::Slider& slider, juce::Label& valueLabel, juce::Colour accentColour)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, accentColour);
    slider.setColour (juce::Slider::thumbColourId, accentColour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, current().surface2);
    valueLabel.setColour (juce::Label::textColourId, ensureContrast (accentColour, current().surface0, 4.5f));
}

} // namespace ostrel::theme
