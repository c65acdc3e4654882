#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"

namespace ostrel
{

/** The buttons, switches and text fields of the kit's in-editor dialogs (support form,
    welcome card): rounded shapes in the active theme's colours. The two dialogs differ
    only in a few sizes and in whether disabled controls dim, so each takes a small style.

    No state beyond the style. Thread: message thread only.
*/
class DialogButtonLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
{
public:
    struct Style
    {
        bool dimWhenDisabled = true;      // background alpha x 0.45, text alpha x 0.48
        bool primaryOutline = false;      // accent outline on buttons whose "isPrimary" property is true
        float textHeight = 12.5f;         // bold
        float textMargin = 8.0f;          // left and right
        juce::Colour (*focusColour)() = nullptr;   // ring colour; null: accent
        float focusAlpha = 0.82f;
        float focusInset = 2.0f;
        float focusCorner = 5.0f;
    };

    explicit DialogButtonLookAndFeel (Style s) : style (s) {}

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    const Style style;
};

/** A 15 x 15 rounded box with a tick, then the switch's text. */
class DialogToggleLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
{
public:
    struct Style
    {
        bool dimWhenDisabled = true;
        float textHeight = 12.5f;         // bold
    };

    explicit DialogToggleLookAndFeel (Style s) : style (s) {}

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    const Style style;
};

/** Text fields with a corner of 6: a two-pixel outline in the focused colour while the
    field has the keyboard focus. */
class DialogInputLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

/** Fills a rectangle whose top or bottom corners only are rounded (card headers and footers). */
void fillRectWithRoundedEnds (juce::Graphics&, juce::Rectangle<float> area, float corner, bool roundTop, bool roundBottom);

/** The sizes in which the dialogs' cards differ. */
struct DialogCardStyle
{
    int headerHeight = 40;
    int footerHeight = 42;
    float titleHeight = 20.0f;     // bold
    int titleMargin = 16;          // left and right of the title
    float footerAlpha = 0.78f;     // of the footer band's mantle
    float ruleAlpha = 0.4f;        // of the rule above the footer
    float ruleInset = 0.0f;        // left and right of that rule
};

/** Dims the editor behind a dialog and paints its card: the rounded body, a header band
    holding the title and a footer band under a thin rule. */
void paintDialogCard (juce::Graphics&, juce::Rectangle<int> area, juce::Rectangle<int> card,
                     const juce::String& title, const DialogCardStyle&);

/** The card's outline, drawn over its content. */
void paintDialogCardOutline (juce::Graphics&, juce::Rectangle<int> card);

} // namespace ostrel
