/*
 * Shows a welcome card with a product description and a telemetry consent toggle, and passes the
 * answer to the telemetry client. The client decides whether the card is due; Continue stores the
 * answer, hides the card and then tells the callbacks. The card's size comes from measuring the
 * wrapped texts, and layout repeats those measurements to place what painting later draws, so the
 * fixed heights in these steps must agree. The client is held by reference and must outlive the
 * dialog.
 */
#include "kit/ui/WelcomeDialog.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "kit/theme/ThemeVariants.h"

namespace ostrel
{

namespace
{
    constexpr float bodyTextHeight = 13.5f;

    // A name that is empty or only spaces becomes "Product", so the title and the toggle label
    // never end in a blank.
    juce::String nameOrFallback (const juce::String& name)
    {
        const auto trimmed = name.trim();
        return trimmed.isEmpty() ? juce::String ("Product") : trimmed;
    }

    // Measuring and drawing both build their text here, so font, spacing and wrapping agree and a
    // measured height fits what is drawn.
    juce::AttributedString wrappedText (const juce::String& text, juce::Colour colour)
    {
        juce::AttributedString s;
        s.append (text, EmbeddedFonts::font (bodyTextHeight), colour);
        s.setLineSpacing (2.0f);
        s.setWordWrap (juce::AttributedString::byWord);
        return s;
    }

    // Passed to the button style as a function pointer, so each call gives the text colour of the
    // theme current at that time.
    juce::Colour focusRingText()   { return theme::current().text; }

    bool activeVariantStartsWith (const char* prefix)
    {
        const auto& all = theme::variants();
        // The index is limited to the table before use. The test is on the start of the id, so one
        // prefix covers all variants that share it.
        return juce::String (all[(size_t) juce::jlimit (0, theme::numVariants - 1, theme::current().variant)].id).startsWith (prefix);
    }
}

//==============================================================================
WelcomeDialog::DialogButtonLookAndFeel::DialogButtonLookAndFeel()
    : ostrel::DialogButtonLookAndFeel (Style { false, true, 13.5f, 6.0f, &focusRingText, 0.82f, 2.5f, 4.0f })
{
}

WelcomeDialog::LinkButton::LinkButton()
    : ostrel::LinkButton ("Terms & Privacy", {})
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void WelcomeDialog::LinkButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    auto colour = findColour (juce::HyperlinkButton::textColourId);
    // The pressed shade applies only while the mouse is over the link; otherwise the colour set by
    // applyTheme() is used.
    if (isMouseOverButton)
        colour = linkHoverColour().withAlpha (isButtonDown ? 0.95f : 0.88f);

    g.setColour (colour);
    g.setFont (EmbeddedFonts::font (13.5f, true));
    g.drawText (getButtonText(), getLocalBounds().reduced (1, 0), juce::Justification::centredLeft, true);
}

//==============================================================================
WelcomeDialog::WelcomeDialog (TelemetryClient& client, Config config)
    : productName (nameOrFallback (client.getConfig().productName)),
      description (config.description.trim()),
      telemetry (client)
{
    setName ("Welcome to " + productName);
    // The dialog takes clicks itself as well as through its children, so a click beside the card
    // does not reach what lies beneath.
    setInterceptsMouseClicks (true, true);

    consentToggle.setButtonText ("Help improve " + productName);
    consentToggle.setClickingTogglesState (true);
    // Consent starts off and has to be switched on by the user.
    consentToggle.setToggleState (false, juce::dontSendNotification);
    consentToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    consentToggle.setTooltip (TelemetryClient::consentDescription);
    consentToggle.setLookAndFeel (&toggleLookAndFeel);
    addAndMakeVisible (consentToggle);

    termsLink.setAddress (config.termsUrl.trim());
    // Added hidden, then shown only when the trimmed address is not empty.
    addChildComponent (termsLink);
    termsLink.setVisible (termsLink.getAddress().isNotEmpty());   // no address, no link

    continueButton.getProperties().set ("isPrimary", true);
    continueButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    continueButton.setLookAndFeel (&buttonLookAndFeel);
    continueButton.onClick = [this] { continueClicked(); };
    addAndMakeVisible (continueButton);

    applyTheme();
}

WelcomeDialog::~WelcomeDialog()
{
    // The children must let go of these look-and-feel objects before the dialog's members are
    // destroyed.
    consentToggle.setLookAndFeel (nullptr);
    continueButton.setLookAndFeel (nullptr);
}

bool WelcomeDialog::showIfDue()
{
    if (! telemetry.shouldShowWelcome())
        return false;

    // Clears a tick left from an earlier showing, so each showing asks afresh.
    consentToggle.setToggleState (false, juce::dontSendNotification);
    setVisible (true);
    return true;
}

void WelcomeDialog::continueClicked()
{
    // The answer is copied first, so both callbacks get the same value whatever happens to the
    // toggle. It is stored and the dialog hidden before they run. The first callback must not
    // delete the dialog, because onDismissed is read after it.
    const bool consent = consentToggle.getToggleState();
    telemetry.setConsent (consent);
    telemetry.markWelcomeSeen();
    setVisible (false);

    if (onTelemetryConsentChanged)
        onTelemetryConsentChanged (consent);

    if (onDismissed)
        onDismissed (consent);
}

//==============================================================================
int WelcomeDialog::measureWrappedTextHeight (const juce::String& text, int width)
{
    juce::TextLayout layout;
    // Colour has no effect on the size, so any would do. A width below 1 is raised to 1.
    layout.createLayout (wrappedText (text, juce::Colours::black), (float) juce::jmax (width, 1));
    // Rounds up, so that the last line is not cut: 40.2 becomes 41 while 40.0 stays 40. Empty text
    // still gives at least 1.
    return juce::jmax ((int) (layout.getHeight() + 0.999f), 1);
}

void WelcomeDialog::drawWrappedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour)
{
    juce::TextLayout layout;
    layout.createLayout (wrappedText (text, colour), (float) juce::jmax (area.getWidth(), 1));
    layout.draw (g, area.toFloat());
}

// Lavender is used only when the accent is mauve and the theme is in none of the excluded groups.
// In other cases the accent is moved a fifth of the way towards the text colour, so hovering still
// shows a change.
juce::Colour WelcomeDialog::linkHoverColour()
{
    const auto& t = theme::current();
    const bool highlightIsLavender = ! (activeVariantStartsWith ("rose-pine") || activeVariantStartsWith ("solarized")
                                        || activeVariantStartsWith ("gruvbox") || activeVariantStartsWith ("everforest"));

    if (t.accentRole == theme::Role::mauve && ! activeVariantStartsWith ("retro") && ! theme::isNativeFamily() && highlightIsLavender)
        return theme::readableTextColour (t.lavender);

    return theme::readableTextColour (t.accent.interpolatedWith (t.text, 0.2f));
}

juce::Rectangle<int> WelcomeDialog::getCardBounds() const
{
    // Leaves 12 pixels on each side: a dialog 600 wide gives a 540 card at x = 30, and one 400
    // wide gives a 376 card at x = 12.
    const int availableWidth = juce::jmax (getWidth() - 24, 0);
    const int cardWidth = juce::jmin (availableWidth, 540);
    const int textWidth = juce::jmax (cardWidth - 36, 1);

    const int d = measureWrappedTextHeight (description, textWidth);
    const int c = measureWrappedTextHeight (TelemetryClient::consentDescription, textWidth);

    const int availableHeight = juce::jmax (getHeight() - 8, 0);
    // The 151 is the sum of resized()'s fixed parts: header 45, footer 40, body insets 20, gap 6,
    // heading 18 and toggle 22. With d = 34 and c = 68 the card is 253 high, unless the dialog is
    // too short for it.
    const int cardHeight = juce::jmin (c + juce::jmax (d, 18) + 151, availableHeight);

    return { (availableWidth - cardWidth) / 2 + 12, (availableHeight - cardHeight) / 2 + 4, cardWidth, cardHeight };
}

void WelcomeDialog::resized()
{
    const auto card = getCardBounds();
    // Header and footer are served first and the body gets what is left. The 45 and 40 are also
    // passed to paintDialogCard() and must match there.
    const int header = juce::jmin (card.getHeight(), 45);
    const int footer = juce::jmin (card.getHeight() - header, 40);

    const int columnLeft = card.getX() + 18;
    const int columnWidth = juce::jmax (card.getWidth() - 36, 0);

    const int footerTop = card.getBottom() - footer;
    const int buttonHeight = juce::jmax (footer - 12, 0);
    const int continueWidth = juce::jmin (columnWidth, 88);
    continueButton.setBounds (columnLeft + columnWidth - continueWidth, footerTop + juce::jmin (6, footer), continueWidth, buttonHeight);
    termsLink.setBounds (columnLeft, footerTop + juce::jmin (6, footer), juce::jmax (juce::jmin (columnWidth - continueWidth, 144), 0), buttonHeight);

    // Must be the same width as in getCardBounds(), the card less 36, or the text would wrap
    // differently from the height reserved for it.
    const int textWidth = juce::jmax (columnWidth, 1);
    const int d = measureWrappedTextHeight (description, textWidth);
    const int c = measureWrappedTextHeight (TelemetryClient::consentDescription, textWidth);

    const int rest = card.getHeight() - header;
    // For the 253-high card the body is 253 - 45 - 40 - 20 = 148, exactly 34 + 6 + 18 + 22 + 68.
    juce::Rectangle<int> body (columnLeft, card.getY() + header + juce::jmin (10, rest), columnWidth,
                               juce::jmax (rest - footer - 20, 0));

    // Cuts pieces from the top and never more than remains, so in a short card the consent text at
    // the end shrinks first. Calls whose result is ignored only make a gap.
    auto take = [&body] (int height) { return body.removeFromTop (juce::jmin (height, body.getHeight())); };
    descriptionArea = take (juce::jmax (d, 18));
    take (6);
    privacyHeadingArea = take (18);
    consentToggle.setBounds (take (22));
    consentTextArea = take (c);
}

void WelcomeDialog::paint (juce::Graphics& g)
{
    const auto& t = theme::current();
    const auto card = getCardBounds();
    paintDialogCard (g, getLocalBounds(), card, "Welcome to " + productName,
                                             { 45, 40, 22.0f, 18, 0.72f, 0.38f, 1.0f });

    drawWrappedText (g, description, descriptionArea, t.text);

    g.setColour (theme::readableTextColour (t.accent));
    g.setFont (EmbeddedFonts::font (16.0f, true));
    g.drawText ("Privacy", privacyHeadingArea, juce::Justification::centredLeft, false);

    drawWrappedText (g, TelemetryClient::consentDescription, consentTextArea, theme::ensureContrast (t.subtext1, t.base, 4.5f));

    // Drawn last, so the outline lies over the card's contents.
    paintDialogCardOutline (g, card);
}

void WelcomeDialog::lookAndFeelChanged()
{
    // paint() reads the theme directly, but the children hold copies of its colours, which have to
    // be set again here.
    applyTheme();
    repaint();
}

void WelcomeDialog::applyTheme()
{
    theme::applyPaletteToLookAndFeel (buttonLookAndFeel);
    theme::applyPaletteToLookAndFeel (toggleLookAndFeel);

    const auto& t = theme::current();
    consentToggle.setColour (juce::ToggleButton::textColourId, t.text);
    termsLink.setColour (juce::HyperlinkButton::textColourId, theme::readableTextColour (t.accent));

    // One foreground serves both button states, since the fill set here is the accent for each.
    const auto onAccent = theme::contrastingForeground (t.accent, 4.5f);
    continueButton.setColour (juce::TextButton::buttonColourId, t.accent);
    continueButton.setColour (juce::TextButton::textColourOffId, onAccent);
    continueButton.setColour (juce::TextButton::textColourOnId, onAccent);
}

} // namespace ostrel
