/*
 * Draws the buttons, toggles, text fields and card of the dialogs with the active theme's colours.
 * Theme colours are read from theme::current() during each paint, so a theme change shows at the
 * next repaint. The style structs set sizes, alphas and whether disabled controls dim. The card is
 * painted in two calls, body first and outline later.
 */
#include "kit/ui/DialogLookAndFeels.h"

#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/Theme.h"

namespace ostrel
{

namespace
{
    /** a blended toward b by amount, keeping a's alpha. */
    juce::Colour blendToward (juce::Colour a, juce::Colour b, float amount)
    {
        // Giving b the alpha of a first keeps the mix from changing opacity. Otherwise a fill at
        // alpha 0.5, blended by 0.16 toward opaque text, would rise to 0.58.
        return a.interpolatedWith (b.withAlpha (a.getFloatAlpha()), amount);
    }
}

//==============================================================================
void DialogButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                    bool isMouseOverButton, bool isButtonDown)
{
    const auto& t = theme::current();
    auto fill = backgroundColour;

    // Pressed is tested before hover because a pressed button is usually hovered as well; the
    // stronger blend then replaces the weaker one instead of adding to it.
    if (isButtonDown)
        fill = blendToward (backgroundColour, t.text, 0.16f);
    else if (isMouseOverButton)
        fill = blendToward (backgroundColour, t.text, 0.08f);

    // Dimming comes after the state blend and scales whatever alpha the fill has, so an opaque
    // fill ends at 0.45. The outline below keeps its strength.
    if (style.dimWhenDisabled && ! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.45f);

    // The half-pixel inset puts a 1 px stroke exactly on the outer pixels: an 80 x 24 button gives
    // an area from 0.5 to 79.5 across.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 6.0f);

    juce::Colour outline;
    // With primaryOutline, a button without the "isPrimary" property counts as not primary.
    if (style.primaryOutline)
        outline = (bool) button.getProperties().getWithDefault ("isPrimary", false) ? t.accent : t.surface2;
    else
        outline = t.surface2.withAlpha (isMouseOverButton ? 0.7f : 0.42f);

    g.setColour (outline);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    if (button.hasKeyboardFocus (false))
    {
        const auto ring = style.focusColour != nullptr ? style.focusColour() : t.accent;
        const auto bounds = button.getLocalBounds().toFloat();
        // The cap stops the ring at the button's centre: at a height of 24 an inset of 16 becomes
        // 12. The jmax below keeps a negative inset from pushing the ring outside.
        const auto inset = juce::jmin (style.focusInset, bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f);
        g.setColour (ring.withAlpha (style.focusAlpha));
        g.drawRoundedRectangle (bounds.reduced (juce::jmax (inset, 0.0f)), style.focusCorner, 1.0f);
    }
}

void DialogButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    if (style.dimWhenDisabled && ! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.48f);

    g.setColour (colour);
    g.setFont (EmbeddedFonts::font (style.textHeight, true));
    const auto margin = juce::roundToInt (style.textMargin);
    g.drawText (button.getButtonText(), button.getLocalBounds().withTrimmedLeft (margin).withTrimmedRight (margin),
                juce::Justification::centred, false);
}

//==============================================================================
void DialogToggleLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown)
{
    const auto& t = theme::current();
    const bool dim = style.dimWhenDisabled && ! button.isEnabled();
    const auto bounds = button.getLocalBounds().toFloat();

    const float strip = juce::jmin (bounds.getWidth(), 20.0f);
    // At a height of 24 the box sits at x 2.5 and y 5. The text starts 4 px after the strip, at x
    // 24.
    const juce::Rectangle<float> box ((strip - 15.0f) / 2.0f, (bounds.getHeight() - 15.0f) / 2.0f + 0.5f, 15.0f, 15.0f);

    auto fill = t.surface0;
    if (isMouseOverButton)
        fill = blendToward (fill, t.text, 0.08f);
    // Unlike the button fill, this blend is added on top of the hover blend, and it goes toward
    // the accent.
    if (isButtonDown)
        fill = blendToward (fill, t.accent, 0.14f);

    g.setColour (dim ? fill.withMultipliedAlpha (0.5f) : fill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (dim ? t.overlay2.withMultipliedAlpha (0.5f) : t.overlay2);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.0f, box.getY() + 7.5f);
        tick.lineTo (box.getX() + 6.5f, box.getY() + 11.8f);
        tick.lineTo (box.getX() + 12.4f, box.getY() + 3.2f);
        g.setColour (dim ? t.text.withMultipliedAlpha (0.5f) : t.text);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    if (dim)
        textColour = textColour.withMultipliedAlpha (0.48f);

    g.setColour (textColour);
    g.setFont (EmbeddedFonts::font (style.textHeight, true));
    g.drawText (button.getButtonText(), bounds.withTrimmedLeft (strip + 4.0f), juce::Justification::centredLeft, false);

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (t.accent.withAlpha (0.72f));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    }
}

//==============================================================================
void DialogInputLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f), 6.0f);
}

void DialogInputLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // true also counts focus held by a child of the editor, whereas the buttons ask only about
    // themselves.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f),
                            6.0f, focused ? 2.0f : 1.0f);
}

//==============================================================================
void fillRectWithRoundedEnds (juce::Graphics& g, juce::Rectangle<float> area, float corner, bool roundTop, bool roundBottom)
{
    juce::Path shape;
    // The four flags are top left, top right, bottom left and bottom right.
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                               roundTop, roundTop, roundBottom, roundBottom);
    g.fillPath (shape);
}

namespace
{
    juce::Rectangle<float> cardShape (juce::Rectangle<int> card)
    {
        // Fill and outline share this shape so that their edges coincide. A 300 x 200 card at (10,
        // 20) gives 299 x 199 at (10.5, 20.5).
        return card.toFloat().translated (0.5f, 0.5f)
                   .withSize (juce::jmax ((float) card.getWidth() - 1.0f, 0.0f), juce::jmax ((float) card.getHeight() - 1.0f, 0.0f));
    }
}

void paintDialogCard (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> card,
                      const juce::String& title, const DialogCardStyle& style)
{
    const auto& t = theme::current();
    // The backdrop has to darken in both modes, so light themes use their dark text colour.
    g.setColour (t.isDark ? t.mantle.withAlpha (0.85f) : t.text.withAlpha (0.42f));
    g.fillRect (area);

    g.setColour (t.base);
    g.fillRoundedRectangle (cardShape (card), 6.0f);

    // The header takes its height first and the footer gets what is left: with 40 and 44 wanted, a
    // card 60 high gives 40 and 20.
    const int header = juce::jmin (card.getHeight(), style.headerHeight);
    const int footer = juce::jmin (card.getHeight() - header, style.footerHeight);

    g.setColour (t.mantle);
    fillRectWithRoundedEnds (g, card.withHeight (header).toFloat(), 6.0f, true, false);
    g.setColour (t.text);
    g.setFont (EmbeddedFonts::font (style.titleHeight, true));
    g.drawText (title, card.getX() + style.titleMargin, card.getY(), card.getWidth() - 2 * style.titleMargin, header,
                juce::Justification::centredLeft, false);

    const auto footerArea = card.withTop (card.getBottom() - footer);
    g.setColour (t.mantle.withAlpha (style.footerAlpha));
    fillRectWithRoundedEnds (g, footerArea.toFloat(), 6.0f, false, true);
    g.setColour (t.surface2.withAlpha (style.ruleAlpha));
    // The rule is drawn after the footer band, or the band would cover it.
    g.fillRect ((float) card.getX() + style.ruleInset, (float) footerArea.getY(),
                juce::jmax ((float) card.getWidth() - 2.0f * style.ruleInset, 0.0f), 1.0f);
}

void paintDialogCardOutline (juce::Graphics& g, juce::Rectangle<int> card)
{
    // Call this after paintDialogCard, whose header and footer bands reach the card's edges and
    // would paint over the stroke.
    g.setColour (theme::current().overlay2);
    g.drawRoundedRectangle (cardShape (card), 6.0f, 2.0f);
}

} // namespace ostrel
