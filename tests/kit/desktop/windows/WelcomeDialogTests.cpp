#include <gtest/gtest.h>

#include "DialogWindow.h"
#include "data/KitTestFolder.h"
#include "kit/ui/WelcomeDialog.h"

using ostrel::TelemetryClient;
using ostrel::WelcomeDialog;

namespace
{
    TelemetryClient::Config telemetryConfig (const juce::String& productName = "Kadro")
    {
        TelemetryClient::Config c;
        c.productId = "kadro";
        c.productName = productName;
        c.version = "1.3.8";
        c.settingsFolder = "OSTREL/WelcomeTest";   // no endpoint: nothing is ever sent
        c.pluginFormat = "vst3";
        c.consentVersion = "consent-2";
        c.welcomeVersion = "welcome-7";
        return c;
    }

    const char* const description = "Kadro turns drum patterns into editable song sections. MIDI only. "
                                     "Place it before an instrument. Use ? for details.";

    struct Card
    {
        explicit Card (const juce::String& productName = "Kadro", const juce::String& terms = {})
            : telemetry (telemetryConfig (productName)),
              dialog (telemetry, { description, terms }),
              window (dialog)
        {
            dialog.onTelemetryConsentChanged = [this] (bool c) { consents.push_back (c); };
            dialog.onDismissed = [this] (bool c) { dismissals.push_back (c); };
        }

        TelemetryClient telemetry;
        WelcomeDialog dialog;
        DialogWindow window;
        std::vector<bool> consents, dismissals;
    };
}

TEST (WelcomeDialog, FirstRunAsksAndStoresTheAnswer)
{
    // consent is the user's act: Continue without touching the switch stores "no"
    struct Case { bool turnSwitchOn; };
    for (const auto c : { Case { false }, Case { true } })
    {
        SCOPED_TRACE (c.turnSwitchOn ? "switch turned on" : "switch untouched");
        KitTestFolder folder;
        Card card;

        EXPECT_FALSE (card.dialog.isVisible());
        ASSERT_TRUE (card.dialog.showIfDue());
        EXPECT_TRUE (card.dialog.isVisible());
        EXPECT_FALSE (card.dialog.getConsentToggle().getToggleState());

        if (c.turnSwitchOn)
            card.window.click (card.dialog.getConsentToggle());
        EXPECT_EQ (card.dialog.getConsentToggle().getToggleState(), c.turnSwitchOn);
        EXPECT_TRUE (card.consents.empty());   // nothing is stored before Continue

        card.window.click (card.dialog.getContinueButton());
        EXPECT_FALSE (card.dialog.isVisible());
        EXPECT_EQ (card.consents, std::vector<bool> { c.turnSwitchOn });
        EXPECT_EQ (card.dismissals, std::vector<bool> { c.turnSwitchOn });

        const auto state = card.telemetry.loadState();
        EXPECT_EQ (state.telemetryEnabled, c.turnSwitchOn);
        EXPECT_EQ (state.consentVersion, "consent-2");
        EXPECT_EQ (state.welcomeVersion, "welcome-7");
        EXPECT_EQ (state.installId.isNotEmpty(), c.turnSwitchOn);
        EXPECT_EQ (card.telemetry.isEnabled(), c.turnSwitchOn);

        // the same welcome version: not again, in this editor or the next
        EXPECT_FALSE (card.dialog.showIfDue());
        Card next;
        EXPECT_FALSE (next.dialog.showIfDue());
        EXPECT_FALSE (next.dialog.isVisible());
    }
}

TEST (WelcomeDialog, ShowsAgainWhenTheAnswerCouldNotBeStored)
{
    KitTestFolder folder;
    folder.base.getChildFile ("OSTREL").replaceWithText ("a file where the settings folder belongs");

    Card card;
    ASSERT_TRUE (card.dialog.showIfDue());
    card.window.click (card.dialog.getContinueButton());
    EXPECT_FALSE (card.dialog.isVisible());
    EXPECT_TRUE (card.dialog.showIfDue());
}

TEST (WelcomeDialog, NamesTheProductAndLaysOutTheCard)
{
    KitTestFolder folder;

    {
        Card unnamed ("   ");
        EXPECT_EQ (unnamed.dialog.getName(), "Welcome to Product");
        EXPECT_EQ (unnamed.dialog.getConsentToggle().getButtonText(), "Help improve Product");
        EXPECT_FALSE (unnamed.dialog.getTermsLink().isVisible());   // no address, no link
    }

    Card card ("Kadro", "https://example.org/terms/");
    ASSERT_TRUE (card.dialog.showIfDue());
    EXPECT_EQ (card.dialog.getName(), "Welcome to Kadro");
    EXPECT_TRUE (card.dialog.getTermsLink().isVisible());

    const int d = WelcomeDialog::measureWrappedTextHeight (description, 504);
    const int c = WelcomeDialog::measureWrappedTextHeight (TelemetryClient::consentDescription, 504);
    EXPECT_GT (d, 18);   // two lines at this width
    EXPECT_GT (c, 18);

    const auto cardBounds = card.dialog.getCardBounds();
    const int height = std::max (d, 18) + c + 151;
    EXPECT_EQ (cardBounds, juce::Rectangle<int> (210, (510 - height) / 2 + 4, 540, height));

    const int footerTop = cardBounds.getBottom() - 40;
    EXPECT_EQ (card.dialog.getContinueButton().getBounds(), juce::Rectangle<int> (210 + 18 + 504 - 88, footerTop + 6, 88, 28));
    EXPECT_EQ (card.dialog.getTermsLink().getBounds(), juce::Rectangle<int> (228, footerTop + 6, 144, 28));
    EXPECT_EQ (card.dialog.getConsentToggle().getBounds(), juce::Rectangle<int> (228, cardBounds.getY() + 45 + 10 + d + 6 + 18, 504, 22));

    // a window too small for the card: nothing negative, the card fills what there is
    card.dialog.setBounds (0, 0, 100, 60);
    EXPECT_EQ (card.dialog.getCardBounds(), juce::Rectangle<int> (12, 4, 76, 52));
    EXPECT_GE (card.dialog.getConsentToggle().getHeight(), 0);
}
