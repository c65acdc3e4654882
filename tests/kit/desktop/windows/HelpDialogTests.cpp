#include <gtest/gtest.h>

#include "kit/theme/Contrast.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/Theme.h"
#include "kit/ui/HelpDialog.h"
#include "support/MessagePump.h"

#include <cstdlib>

namespace
{

using ostrel::HelpDialog;

/** A fake "xdg-open" first on PATH that records each argument as a line. */
struct RecordingOpener
{
    RecordingOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record().getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);
        const auto* path = getenv ("PATH");
        oldPath = path != nullptr ? path : "";
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~RecordingOpener()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File record() const   { return folder.getChildFile ("opened.txt"); }

    juce::StringArray waitForLines (int count) const
    {
        juce::StringArray lines;
        pumpMessagesUntil ([&]
        {
            lines = juce::StringArray::fromLines (record().loadFileAsString());
            lines.removeEmptyStrings();
            return lines.size() >= count;
        }, 10000);
        return lines;
    }

    juce::File folder { juce::File::createTempFile ("kadro-help-opener") };
    juce::String oldPath;
};

HelpDialog::Config tallConfig()
{
    HelpDialog::Config config;
    config.productName = "Kadro";
    config.version = "1.3.8";
    config.mcpDescription = "Connect an AI assistant. Copy this instance ID so it can find your plugin.";

    for (int i = 0; i < 6; ++i)
        config.sections.push_back ({ "Section " + juce::String (i), "First line of the body.\nSecond line of the body.",
                                     { { "Click", "Normal hit" }, { "Right-click", "Remove hit" } } });
    return config;
}

HelpDialog::Config withAddresses (HelpDialog::Config config)
{
    config.websiteUrl = "https://example.org/";
    config.communityUrl = "https://chat.example.org/invite/abc";
    config.contactUrl = "https://example.org/contact/";
    config.guideUrl = "https://example.org/kadro/guide/";
    config.mcpSetupUrl = "https://example.org/mcp/";
    config.termsUrl = "https://example.org/terms/";
    config.thirdPartyNoticesUrl = "https://example.org/terms/#third-party-notices";
    return config;
}

struct HelpDialogTest : public ::testing::Test
{
    juce::Component window;

    void SetUp() override
    {
        ostrel::theme::setSystemIsDarkForTesting (true);
        ostrel::theme::setCurrent ({ 0, 0 }, true);
        window.setBounds (0, 0, 960, 518);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 5000);
    }

    void TearDown() override
    {
        ostrel::theme::setCurrent ({ 0, 0 }, true);
        ostrel::theme::setSystemIsDarkForTesting (std::nullopt);
    }

    std::unique_ptr<HelpDialog> open (HelpDialog::Config config, int width = 960, int height = 518)
    {
        auto dialog = std::make_unique<HelpDialog> (std::move (config));
        window.setSize (width, height);
        window.addAndMakeVisible (*dialog);
        dialog->setBounds (0, 0, width, height);
        return dialog;
    }

    static std::vector<juce::Rectangle<int>> shownIcons (HelpDialog& dialog)
    {
        std::vector<juce::Rectangle<int>> icons;
        for (int i = 0; i < HelpDialog::numIcons; ++i)
            if (dialog.getIconButton (i).isVisible())
                icons.push_back (dialog.getIconButton (i).getBounds());
        return icons;
    }
};

TEST_F (HelpDialogTest, CardViewportAndIconsAtTheEditorSize)
{
    auto dialog = open (withAddresses (tallConfig()));

    EXPECT_EQ (HelpDialog::cardBounds (960, 518), juce::Rectangle<int> (40, 40, 880, 438));
    EXPECT_EQ (dialog->getViewport().getBounds(), juce::Rectangle<int> (50, 105, 860, 325));
    EXPECT_EQ (dialog->getContent().getWidth(), 848);
    EXPECT_EQ (dialog->getCloseButton().getBounds(), juce::Rectangle<int> (827, 55, 68, 24));

    const std::vector<juce::Rectangle<int>> all { { 695, 55, 24, 24 }, { 725, 55, 24, 24 }, { 755, 55, 24, 24 }, { 785, 55, 24, 24 } };
    EXPECT_EQ (shownIcons (*dialog), all);

    // Without a guide the other three start one step further right; without any address
    // only Email (the support request) is left.
    auto noGuide = withAddresses (tallConfig());
    noGuide.guideUrl = {};
    dialog = open (noGuide);
    const std::vector<juce::Rectangle<int>> three { { 725, 55, 24, 24 }, { 755, 55, 24, 24 }, { 785, 55, 24, 24 } };
    EXPECT_EQ (shownIcons (*dialog), three);

    dialog = open (tallConfig());
    const std::vector<juce::Rectangle<int>> emailOnly { { 785, 55, 24, 24 } };
    EXPECT_EQ (shownIcons (*dialog), emailOnly);
    EXPECT_TRUE (dialog->getIconButton (HelpDialog::email).isVisible());
}

TEST_F (HelpDialogTest, NarrowDialogShrinksIconsAndPutsTheDownloadUnderTheNotice)
{
    auto dialog = open (withAddresses (tallConfig()), 300, 518);
    const auto card = HelpDialog::cardBounds (300, 518);
    EXPECT_EQ (card.getX(), 25);
    EXPECT_EQ (card.getWidth(), 250);

    const auto icons = shownIcons (*dialog);
    ASSERT_EQ (icons.size(), 4u);
    EXPECT_EQ (icons[0].getWidth(), 20);
    EXPECT_EQ (icons[1].getX() - icons[0].getX(), 24);

    dialog->setUpdateInfo ("2.0.0", "https://example.org/download/");
    auto& content = dialog->getContent();
    EXPECT_EQ (content.latestVersion, "2.0.0");
    EXPECT_EQ (content.updateBox.getHeight(), 90);
    EXPECT_TRUE (content.downloadLink.isVisible());
    EXPECT_EQ (content.downloadLink.getPosition(), juce::Point<int> (32, 78));

    dialog->setBounds (0, 0, 960, 518);   // wide: beside the texts
    EXPECT_EQ (content.updateBox.getHeight(), 64);
    EXPECT_EQ (content.downloadLink.getPosition(), juce::Point<int> (848 - 170, 40));

    dialog->setUpdateInfo ("2.0.0", {});  // no address, no notice
    EXPECT_TRUE (content.latestVersion.isEmpty());
    EXPECT_TRUE (content.updateBox.isEmpty());
    EXPECT_FALSE (content.downloadLink.isVisible());
}

TEST_F (HelpDialogTest, EscapeClosesAndOtherKeysScroll)
{
    auto dialog = open (tallConfig());
    int closed = 0;
    dialog->onClose = [&] { ++closed; };
    ASSERT_GT (dialog->getContent().getHeight(), dialog->getViewport().getHeight());

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    pumpPendingMessages();   // the scroll bar tells the viewport asynchronously
    EXPECT_GT (dialog->getViewport().getViewPositionY(), 0);
    EXPECT_EQ (closed, 0);
    EXPECT_TRUE (dialog->isVisible());

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (closed, 1);

    dialog->setVisible (true);
    dialog->getCloseButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return closed == 2; }));
    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (HelpDialogTest, TheWheelOverTheBodyScrollsIt)
{
    auto dialog = open (tallConfig());
    auto& viewport = dialog->getViewport();
    ASSERT_GT (dialog->getContent().getHeight(), viewport.getHeight());

    // a notch through the window's peer, over the body's text, as a user's wheel comes in
    const auto at = window.getLocalPoint (&viewport, juce::Point<float> (100.0f, 100.0f));
    juce::MouseWheelDetails notch { 0.0f, -0.5f, false, false, false };
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, 1000);
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, 1010, notch);
    pumpPendingMessages();
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_EQ (viewport.getViewPositionX(), 0);

    notch.deltaY = 50.0f;   // far past the top: the view stops there
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, 1020, notch);
    pumpPendingMessages();
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST_F (HelpDialogTest, CopyIdPutsTheIdOnTheClipboardWithBriefFeedback)
{
    auto dialog = open (tallConfig());
    auto& copy = dialog->getContent().copyIdButton;
    EXPECT_FALSE (copy.isEnabled());

    dialog->setInstanceId ("kadro-4f2a9c");
    EXPECT_TRUE (copy.isEnabled());
    EXPECT_EQ (dialog->getContent().idLabel.getText(), "kadro-4f2a9c");

    copy.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return copy.getButtonText() == "Copied"; }));
    pumpMessagesUntil ([] { return false; }, 300);
    copy.triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (copy.getButtonText(), "Copied");

    // Back after the first click's time (JUCE's timers may fire somewhat early, so no lower bound).
    EXPECT_TRUE (pumpMessagesUntil ([&] { return copy.getButtonText() == "Copy ID"; }, 10000));

    // Another program reads it while we answer on the message thread.
    juce::ChildProcess xclip;
    ASSERT_TRUE (xclip.start (juce::StringArray { "xclip", "-selection", "clipboard", "-o" }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! xclip.isRunning(); }));
    EXPECT_EQ (xclip.readAllProcessOutput(), "kadro-4f2a9c");

    // An empty id copies nothing.
    dialog->setInstanceId ({});
    EXPECT_FALSE (copy.isEnabled());
}

TEST_F (HelpDialogTest, LinksOpenTheirExactAddressesAndHideWithoutOne)
{
    RecordingOpener opener;

    {
        auto dialog = open (tallConfig());
        auto& content = dialog->getContent();
        EXPECT_FALSE (content.mcpSetupLink.isVisible());
        EXPECT_FALSE (content.termsLink.isVisible());
        EXPECT_FALSE (content.noticesLink.isVisible());
        EXPECT_FALSE (content.creditLink.isVisible());
    }

    auto config = withAddresses (tallConfig());
    config.creditText = "Patterns refer to a public collection.";
    config.creditLinkText = "Pattern collection";
    config.creditLinkUrl = "https://patterns.example.org/collection?set=1&page=2";
    auto dialog = open (config);
    auto& content = dialog->getContent();
    int supportRequests = 0;
    dialog->onSupportRequested = [&] { ++supportRequests; };

    for (auto* link : { &content.mcpSetupLink, &content.termsLink, &content.noticesLink, &content.creditLink })
    {
        EXPECT_TRUE (link->isVisible()) << link->getButtonText();
        link->triggerClick();
    }
    dialog->getIconButton (HelpDialog::documentation).triggerClick();
    dialog->getIconButton (HelpDialog::email).triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (supportRequests, 1);

    const juce::StringArray expected { config.mcpSetupUrl, config.termsUrl, config.thirdPartyNoticesUrl,
                                       config.creditLinkUrl, config.guideUrl };
    auto lines = opener.waitForLines (expected.size());
    lines.sort (false);
    auto sortedExpected = expected;
    sortedExpected.sort (false);
    EXPECT_EQ (lines, sortedExpected);
}

TEST_F (HelpDialogTest, ShippedNoticesOpenAsADocument)
{
    RecordingOpener opener;
    const auto notices = opener.folder.getChildFile ("third-party notices.txt");
    ASSERT_TRUE (notices.replaceWithText ("JUCE, the VST3 SDK, DejaVu fonts"));

    auto config = tallConfig();   // no web address at all
    config.thirdPartyNoticesFile = notices;
    auto dialog = open (config);
    auto& link = dialog->getContent().noticesLink;
    ASSERT_TRUE (link.isVisible());

    link.triggerClick();
    EXPECT_EQ (opener.waitForLines (1), juce::StringArray (notices.getFullPathName()));
}

TEST_F (HelpDialogTest, TheConsentSwitchReportsClicksButNotTheOwnersSetting)
{
    auto dialog = open (tallConfig());
    std::vector<bool> reported;
    dialog->onTelemetryConsentChanged = [&] (bool consent) { reported.push_back (consent); };
    auto& consentSwitch = dialog->getContent().consentSwitch;
    EXPECT_EQ (consentSwitch.getButtonText(), "Help improve Kadro");

    dialog->setTelemetryConsent (true);
    EXPECT_TRUE (consentSwitch.getToggleState());
    EXPECT_TRUE (reported.empty());

    consentSwitch.triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (reported, std::vector<bool> (1, false));
}

TEST_F (HelpDialogTest, AThemeChangeRecoloursAndLaysOutAgain)
{
    auto dialog = open (withAddresses (tallConfig()));
    auto& content = dialog->getContent();
    const auto* iconBefore = dialog->getIconButton (HelpDialog::website).getNormalImage();

    ostrel::theme::setCurrent ({ 3, 1 }, true);   // a light family
    window.sendLookAndFeelChange();

    const auto& t = ostrel::theme::current();
    EXPECT_FALSE (t.isDark);
    EXPECT_EQ (content.idLabel.findColour (juce::Label::textColourId), t.text);
    EXPECT_EQ (content.termsLink.findColour (juce::HyperlinkButton::textColourId), ostrel::theme::readableTextColour (t.accent));
    EXPECT_NE (dialog->getIconButton (HelpDialog::website).getNormalImage(), iconBefore);
    EXPECT_EQ (content.getWidth(), 848);

    juce::Image image (juce::Image::ARGB, 960, 518, true);
    juce::Graphics g (image);
    dialog->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (600, 45), t.mantle);   // the header band
    EXPECT_EQ (image.getPixelAt (45, 250), t.base);      // the card beside the body
}

} // namespace
