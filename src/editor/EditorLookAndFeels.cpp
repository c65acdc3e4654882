/*
 * Paints the editor's controls from the colours set on each component and the current theme. Most
 * shapes start from insetHalf, which keeps outlines crisp and inside the component. State is
 * layered in a fixed order: the toggle state picks the base colour, hover and press tint it, and
 * the disabled state lowers its alpha last. The objects store nothing between paints, so a changed
 * colour or theme shows at the next repaint.
 */
#include "editor/EditorLookAndFeels.h"

#include <algorithm>
#include <cmath>

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/EmbeddedFonts.h"
#include "kit/ui/BrandTitle.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
    // Moves the edge to pixel centres so that a one-pixel stroke fills whole pixels: 100 by 26 at
    // the origin becomes 99 by 25 at 0.5, 0.5, and the stroke ends exactly at 100 and 26. Empty
    // bounds give a zero size, never a negative one.
    juce::Rectangle<float> insetHalf (juce::Rectangle<int> bounds)
    {
        return { (float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f,
                 (float) std::max (bounds.getWidth() - 1, 0), (float) std::max (bounds.getHeight() - 1, 0) };
    }
}

//==============================================================================
void EditorButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                    bool highlighted, bool down)
{
    ostrel::clipToViewportVisibleArea (g, button, 4.0f);   // a tile half scrolled out of the song row

    const bool on = button.getToggleState();
    auto fill = on ? button.findColour (juce::TextButton::buttonOnColourId) : background;

    // Only text buttons have a label colour to hand to the tint; other buttons pass transparent
    // black.
    juce::Colour reference = juce::Colours::transparentBlack;
    if (dynamic_cast<juce::TextButton*> (&button) != nullptr)
        reference = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    // An opt-in property set on the single button; when it is absent the tint is called with
    // strict off.
    const bool strict = (bool) button.getProperties().getWithDefault ("kadroAccentLabel", false);

    // The two tints stack: a button pressed under the mouse is tinted by 0.08 and that result
    // again by 0.16.
    if (highlighted)
        fill = ostrel::theme::tintTowardText (fill, reference, 0.08f, strict);
    if (down)
        fill = ostrel::theme::tintTowardText (fill, reference, 0.16f, strict);

    fill = fill.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.48f);

    const auto r = insetHalf (button.getLocalBounds());
    juce::Path path;
    // A corner stays round only when neither of its two sides joins a neighbour. A button
    // connected on the left gets square left corners and round right ones, so a row of joined
    // buttons reads as one bar.
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 4.0f, 4.0f,
                              ! (button.isConnectedOnLeft() || button.isConnectedOnTop()),
                              ! (button.isConnectedOnRight() || button.isConnectedOnTop()),
                              ! (button.isConnectedOnLeft() || button.isConnectedOnBottom()),
                              ! (button.isConnectedOnRight() || button.isConnectedOnBottom()));
    g.setColour (fill);
    g.fillPath (path);

    // The off outline derives from the already faded fill, the on outline from the unfaded colour.
    // With opaque colours a disabled button therefore gets an outline alpha of about 0.16 when off
    // (0.48 times 0.34) and 0.34 when on.
    auto outline = on ? button.findColour (juce::TextButton::buttonOnColourId)
                      : fill.interpolatedWith (ostrel::theme::current().text.withAlpha (fill.getFloatAlpha()), 0.35f);
    outline = outline.withMultipliedAlpha (button.isEnabled() ? 0.7f : 0.34f);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (on ? 1.4f : 1.0f));
}

void EditorButtonLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool highlighted, bool down)
{
    // The clip must be set before the stock drawing, so that the background and the image are both
    // cut to the rounded corners.
    juce::Path clip;
    clip.addRoundedRectangle (button.getLocalBounds().toFloat(), 4.0f);
    g.reduceClipRegion (clip);
    juce::LookAndFeel_V2::drawDrawableButton (g, button, highlighted, down);
}

void EditorButtonLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // An alpha of exactly 254 is drawn as fully opaque; other values are kept. The test comes
    // before the disabled fade, which would change the alpha it looks for.
    if (colour.getAlpha() == 254)
        colour = colour.withAlpha ((uint8_t) 255);
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.48f);

    g.setColour (colour);
    g.fillRoundedRectangle (insetHalf ({ 0, 0, width, height }), 4.0f);
}

void EditorButtonLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    const bool focused = editor.hasKeyboardFocus (true);
    auto colour = editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId);
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.42f);

    g.setColour (colour);
    g.drawRoundedRectangle (insetHalf ({ 0, 0, width, height }), 4.0f, focused ? 1.5f : 1.0f);
}

void EditorButtonLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                          const juce::Rectangle<float>& body)
{
    // The smallest limit wins: a body of 120 by 30 gives 24, 6 and 15, so the arrow base is 6
    // wide.
    const float arrowBase = std::min ({ body.getWidth() * 0.2f, body.getHeight() * 0.2f, 15.0f });
    const auto inner = body.reduced (0.5f);
    juce::Path path;
    // JUCE draws the arrow only when the tip lies within the maximum area, so that area is the
    // body widened to include the tip.
    path.addBubble (inner, inner.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 4.0f, arrowBase);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void EditorButtonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = insetHalf ({ 0, 0, width, height });
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The arrow is centred in a strip of up to 20 pixels at the right edge, whatever button
    // rectangle JUCE passes. A box of 100 by 26 puts the centre at 90, 13; a box narrower than 20
    // uses its whole width as the strip.
    const int strip = std::min (width, 20);
    const int cx = width - strip + strip / 2;
    const int cy = height / 4 + (height - 2 * (height / 4)) / 2;
    juce::Path arrow;
    arrow.startNewSubPath ((float) cx - 4.0f, (float) cy - 2.0f);
    arrow.lineTo ((float) cx, (float) cy + 4.0f);
    arrow.lineTo ((float) cx + 4.0f, (float) cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::PopupMenu::Options EditorButtonLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return ostrel::placeMenuTarget (juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label));
}

void EditorButtonLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);
    const auto outline = label.findColour (juce::Label::outlineColourId);

    // Plain labels without fill or outline keep the stock drawing; the rounded frame is for labels
    // that set at least one of the two.
    if (background.isTransparent() && outline.isTransparent())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (background);
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), 4.0f);

    // During editing the label's text editor shows the text, and drawing it here as well would
    // double it.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // As many lines as fit whole, but at least one: an area 40 high with a font height of 15
        // allows two.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          std::max (1, (int) ((float) area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    }

    g.setColour (outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (insetHalf (label.getLocalBounds()), 4.0f, 1.0f);
}

//==============================================================================
void FillModeButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const auto r = insetHalf (button.getLocalBounds());
    const auto base = button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    const auto reference = on ? button.findColour (juce::TextButton::textColourOnId) : juce::Colours::transparentBlack;
    auto fill = ostrel::theme::buttonStateColour (base, on, highlighted, down, reference);
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.48f);

    const auto& p = ostrel::theme::current();
    // The shadow is the same shape one pixel lower and must be drawn first, so that the fill
    // leaves only its lower edge showing.
    g.setColour (ostrel::theme::current().isDark ? juce::Colours::black.withAlpha (0.2f) : p.text.withAlpha (0.09f));
    g.fillRoundedRectangle (r.translated (0.0f, 1.0f), 4.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (ostrel::theme::subtleOverlay (on, fill, reference));
    // The gloss covers the upper part, one pixel inside the edge: a button 26 high has r 25 high
    // and a band of 9.25. The clamps keep tiny buttons from producing negative sizes.
    g.fillRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, std::max (r.getWidth() - 2.0f, 0.0f),
                            std::max ((r.getHeight()) * 0.45f - 2.0f, 0.0f), 3.0f);

    // The id is the editor's own, so JUCE has no default for it: the colour must be set before the
    // first paint.
    auto outline = button.findColour (fillButtonOutlineColourId);
    if (highlighted || on)
        outline = outline.interpolatedWith (p.text, 0.1f);
    if (! button.isEnabled())
        outline = outline.withMultipliedAlpha (0.55f);

    g.setColour (outline);
    g.drawRoundedRectangle (r, 4.0f, on ? 1.6f : 1.2f);
}

void FillModeButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.52f);

    // The text area loses 12 pixels in width and 2 in height, so below 13 by 3 nothing would be
    // left to draw in.
    if (button.getWidth() < 13 || button.getHeight() < 3)
        return;

    g.setColour (colour);
    g.setFont (EmbeddedFonts::font (13.0f, true));
    g.drawFittedText (button.getButtonText(), 6, 1, button.getWidth() - 12, button.getHeight() - 2,
                      juce::Justification::centred, 1);
}

//==============================================================================
int SpeedSliderLookAndFeel::speedTick (double value)
{
    // Rounding comes before the clamp: 2.4 gives 2, 2.5 gives 3 and 7 gives 4.
    return std::clamp ((int) std::lround (value), 0, 4);
}

void SpeedSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                               float startAngle, float endAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);

    const int step = speedTick (slider.getValue());
    // Repeats the geometry of JUCE's V4 knob (10 pixel margin, line at most 8) so that the ticks
    // sit just outside its arc; the two must stay in step. For 80 by 80 the radius is 30, the arc
    // 26 and the ticks start at 31.76; the longest ends at 38.26, still within the 40 available.
    const float radius = (float) std::min (std::max (width - 20, 0), std::max (height - 20, 0)) / 2.0f;
    const float line = std::min (radius / 2.0f, 8.0f);
    const float arc = radius - line / 2.0f;
    const float cx = (float) x + 10.0f + (float) (width - 20) / 2.0f;
    const float cy = (float) y + 10.0f + (float) (height - 20) / 2.0f;
    const float inner = arc + 0.72f * line;

    for (int i = 0; i <= 4; ++i)
    {
        const float angle = startAngle + (float) i * (endAngle - startAngle) / 4.0f;
        const bool current = i == step;
        const float length = current ? 6.5f : 4.5f;
        // JUCE measures rotary angles clockwise from the top, hence sine for x and negative cosine
        // for y.
        const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
        const auto from = juce::Point<float> (cx, cy) + direction * inner;
        const auto to = juce::Point<float> (cx, cy) + direction * (inner + length);

        g.setColour (current ? slider.findColour (juce::Slider::thumbColourId)
                             : ostrel::theme::current().subtext0.withAlpha (0.72f));
        g.drawLine ({ from, to }, current ? 2.0f : 1.25f);
    }
}
