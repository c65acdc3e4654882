#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"

/** The colour id of the Fill button's outline, set by the editor's fill sync. */
inline constexpr int fillButtonOutlineColourId = 0x2002101;

/** The base of the editor's look-and-feels: the kit's rounded popups and text fields, text
    in the embedded fonts. The editor applies the theme palette to each of its look-and-feels
    when built and on every theme change. */
using EditorLookAndFeelBase = ostrel::theme::RoundedShapes<juce::LookAndFeel_V4>;

/** Everything in the editor: rounded, theme-coloured buttons, combo boxes, labels, text
    fields and the chance bubble. */
class EditorButtonLookAndFeel : public EditorLookAndFeelBase
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    /** JUCE's options, placed inside the editor's popup host when it has one. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

/** The Fill button: raised, with a shadow and a gloss band. */
class FillModeButtonLookAndFeel : public EditorLookAndFeelBase
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

/** The speed knob: the standard knob with five tick marks, one per speed. */
class SpeedSliderLookAndFeel : public EditorLookAndFeelBase
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;

    /** The tick of a speed value: rounded to the nearest step, 0..4. */
    static int speedTick (double value);
};
