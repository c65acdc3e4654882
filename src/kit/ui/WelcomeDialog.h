#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "kit/services/TelemetryClient.h"
#include "kit/ui/DialogLookAndFeels.h"
#include "kit/ui/LinkButton.h"

namespace ostrel
{

/** The first-run card: "Welcome to <product>", the product's one-line description and the
    question about anonymous usage data, answered with a switch and "Continue", the card's
    only way out. It shows whenever the welcome version stored in the settings differs from
    the telemetry client's, and Continue stores the answer and the welcome version through
    the client.

    The switch starts off: consent is given by the user turning it on, never by leaving a
    ticked box alone. A card closed with the editor, or whose answer could not be stored,
    shows again next time.

    Thread: message thread only (the telemetry calls read and write the settings file).
*/
class WelcomeDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String description;
        juce::String termsUrl;   // empty: no "Terms & Privacy" link
    };

    /** Called by Continue with the consent given, after it was stored. */
    std::function<void (bool consent)> onTelemetryConsentChanged;
    /** Called right after onTelemetryConsentChanged, once the card is hidden. */
    std::function<void (bool consent)> onDismissed;

    WelcomeDialog (TelemetryClient& telemetry, Config config);
    ~WelcomeDialog() override;

    /** When the welcome is due: the switch off, the card shown, true. Else false (hidden). */
    bool showIfDue();

    /** Stores the switch's state as the consent and the welcome as seen, hides the card
        and tells the owner. */
    void continueClicked();

    juce::Rectangle<int> getCardBounds() const;

    /** Height of text laid out in the card's plain 13.5 font with 2 pixels of extra line
        spacing, wrapped to width (at least 1): rounded up, at least 1. */
    static int measureWrappedTextHeight (const juce::String& text, int width);

    /** The link's hover colour: lavender where the accent is mauve in a family whose
        highlight is lavender (not Retro, not native), else the accent a little toward text. */
    static juce::Colour linkHoverColour();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String productName;
    const juce::String description;

    // For tests and the editor.
    juce::ToggleButton& getConsentToggle() noexcept   { return consentToggle; }
    juce::TextButton& getContinueButton() noexcept    { return continueButton; }
    juce::HyperlinkButton& getTermsLink() noexcept    { return termsLink; }

    /** "Terms & Privacy" (opened through the kit's launcher), painted in the card's font. */
    class LinkButton : public ostrel::LinkButton
    {
    public:
        LinkButton();
        void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
    };

    class DialogButtonLookAndFeel : public ostrel::DialogButtonLookAndFeel
    {
    public:
        DialogButtonLookAndFeel();
    };

    class ToggleLookAndFeel : public DialogToggleLookAndFeel
    {
    public:
        ToggleLookAndFeel() : DialogToggleLookAndFeel (Style { false, 13.5f }) {}
    };

private:
    void applyTheme();
    static void drawWrappedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour);

    TelemetryClient& telemetry;
    DialogButtonLookAndFeel buttonLookAndFeel;
    ToggleLookAndFeel toggleLookAndFeel;

    juce::ToggleButton consentToggle;
    LinkButton termsLink;
    juce::TextButton continueButton { "Continue" };

    juce::Rectangle<int> descriptionArea, privacyHeadingArea, consentTextArea;

    JUCE_DECLARE_NON_COPYABLE (WelcomeDialog)
};

} // namespace ostrel
