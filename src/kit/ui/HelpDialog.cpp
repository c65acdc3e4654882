/*
 * Shows a help card over the dimmed editor: a header with icon buttons, a scrolling column of
 * text, links and the consent switch, and a footer with the version. paint and resized both start
 * from cardBounds, and resized passes the available width to Content::layout, which measures the
 * text, places the controls and sets the content's height for the viewport. Content's paint only
 * draws what layout stored, so a change of text, width or colour needs a new layout. A change of
 * look arrives through lookAndFeelChanged, which recolours the controls and lays out again. What
 * the user does leaves through the owner's callbacks or the Launcher.
 */
#include "kit/ui/HelpDialog.h"

#include "kit/platform/Launcher.h"
#include "kit/services/TelemetryClient.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/PaletteColours.h"

namespace ostrel
{

namespace
{

// 24 x 24 outline icons; the placeholder colour is replaced by the theme's.
constexpr const char* placeholderColour = "#CAD3F5";
// The stroke settings here apply to every body below; makeIcon adds the closing tag.
constexpr const char* iconHead = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#CAD3F5" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)";

// One index runs through this table, iconNames, the constructor's tooltips and addressOf, so an
// added or moved icon has to change at the same position in all of them.
constexpr const char* iconBodies[] = {
    // a globe
    R"(<circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" rx="4" ry="9"/><path d="M3 12h18M4.6 7.5h14.8M4.6 16.5h14.8"/>)",
    // the community service's mascot: a rounded head with two eyes
    R"(<path d="M7 6.8c3.2-1.3 6.8-1.3 10 0 1.7 2.7 2.6 5.8 2.5 9.2-1.4 1.1-2.9 1.8-4.4 2.2l-1-1.8c-1.7.5-3.5.5-5.2 0l-1 1.8c-1.5-.4-3-1.1-4.4-2.2-.1-3.4.8-6.5 2.5-9.2z"/><circle cx="9.4" cy="12.6" r="1.2" fill="#CAD3F5" stroke="none"/><circle cx="14.6" cy="12.6" r="1.2" fill="#CAD3F5" stroke="none"/>)",
    // an envelope
    R"(<rect x="3" y="5.5" width="18" height="13" rx="2"/><path d="M3.5 7l8.5 6.2L20.5 7"/>)",
    // an open book
    R"(<path d="M12 6.6C10 5.1 6.6 4.6 3 5.1v13c3.6-.5 7 0 9 1.5 2-1.5 5.4-2 9-1.5v-13c-3.6-.5-7 0-9 1.5zM12 6.6v13"/>)",
};

constexpr const char* iconNames[] = { "Website", "Discord", "Email", "Documentation" };

// Replaces each occurrence of the placeholder, the filled eyes of the second icon included. The
// colour goes in as six hex digits without its alpha, so a translucent colour comes out opaque.
// Gives null when the SVG can't be parsed, which refreshTheme checks for.
std::unique_ptr<juce::Drawable> makeIcon (int icon, juce::Colour colour)
{
    const auto svg = (juce::String (iconHead) + iconBodies[icon] + "</svg>")
                         .replace (placeholderColour, "#" + colour.toDisplayString (false));

    if (const auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}

juce::Colour dimmedBackground()
{
    const auto& t = theme::current();
    // The veil is made differently by theme: a dark one uses its mantle almost opaque, a light one
    // its text colour at about half that strength.
    return t.isDark ? t.mantle.withAlpha (0.85f) : t.text.withAlpha (0.42f);
}

} // namespace

//==============================================================================
void HelpDialog::LookAndFeel::applyTheme()
{
    const auto& t = theme::current();
    // The general palette goes in first, so that the dialog's own choices below have the last
    // word.
    theme::applyPaletteToLookAndFeel (*this);
    setColour (juce::TextButton::buttonColourId, t.surface0);
    setColour (juce::TextButton::textColourOffId, t.text);
    setColour (juce::TextButton::textColourOnId, t.text);
    setColour (juce::ToggleButton::textColourId, t.text);
    setColour (juce::ToggleButton::tickColourId, theme::readableTextColour (t.accent));
}

void HelpDialog::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool isHighlighted, bool isDown)
{
    const auto& t = theme::current();
    auto fill = t.surface0;
    // Takes over surface0's alpha, so that blending towards the text colour shifts the colour but
    // leaves the opacity alone.
    const auto toward = t.text.withAlpha (t.surface0.getFloatAlpha());

    // A pressed button is normally highlighted too, so the pressed state is tested first.
    if (isDown)
        fill = fill.interpolatedWith (toward, 0.16f);
    else if (isHighlighted)
        fill = fill.interpolatedWith (toward, 0.08f);

    // The half-unit inset puts the one-unit outline on whole pixels: for a 68 x 24 button the line
    // is centred at 0.5 and 67.5 and covers 0 to 1 and 67 to 68. A button without size gives an
    // empty area instead of a negative one.
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                       juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (button.hasKeyboardFocus (true) ? t.accent : t.surface2.withAlpha (0.6f));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Font HelpDialog::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return EmbeddedFonts::font (13.0f);
}

//==============================================================================
HelpDialog::Content::Content (HelpDialog& o)
    : mcpSetupLink ("Set up Ostrel MCP", o.config.mcpSetupUrl),
      termsLink ("Terms & Privacy", o.config.termsUrl),
      noticesLink ("Third-party notices", o.config.thirdPartyNoticesUrl),
      creditLink (o.config.creditLinkText, o.config.creditLinkUrl),
      owner (o)
{
    const auto& productName = owner.config.productName;

    addChildComponent (downloadLink);

    consentSwitch.setButtonText ("Help improve " + productName);
    consentSwitch.setTooltip (TelemetryClient::consentDescription);
    consentSwitch.onClick = [this]
    {
        // Looked up at the moment of the click, so the owner can set or replace the handler after
        // construction.
        if (owner.onTelemetryConsentChanged)
            owner.onTelemetryConsentChanged (consentSwitch.getToggleState());
    };
    addAndMakeVisible (consentSwitch);

    copyIdButton.setTooltip ("Copy this " + productName + " MCP instance ID");
    copyIdButton.onClick = [this] { copyInstanceId(); };
    // There is nothing to copy until setInstanceId brings an id that isn't empty.
    copyIdButton.setEnabled (false);
    addAndMakeVisible (copyIdButton);

    idLabel.setFont (EmbeddedFonts::font (13.0f));
    idLabel.setBorderSize ({});
    idLabel.setTitle ("Current instance ID");
    addAndMakeVisible (idLabel);

    // The notices: the shipped document when there is one, else the maker's page.
    if (owner.config.thirdPartyNoticesFile.existsAsFile())
    {
        // The link now opens the file through onClick, so its web address is cleared. layout
        // therefore tests for the file as well, since an empty address alone would hide the link.
        noticesLink.setAddress ({});
        noticesLink.onClick = [file = owner.config.thirdPartyNoticesFile] { Launcher::openDocument (file); };
        noticesLink.setTooltip (owner.config.thirdPartyNoticesFile.getFullPathName());
    }

    // The links start hidden; layout decides for each whether it has something to open.
    for (auto* link : { &downloadLink, &mcpSetupLink, &termsLink, &noticesLink, &creditLink })
    {
        link->setFont (EmbeddedFonts::font (14.0f, true), false, juce::Justification::centredLeft);
        link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addChildComponent (*link);
    }
}

void HelpDialog::Content::copyInstanceId()
{
    if (instanceId.isEmpty())
        return;

    juce::SystemClipboard::copyTextToClipboard (instanceId);
    copyIdButton.setButtonText ("Copied");

    // Another click while the button still says "Copied" starts the period afresh.
    startTimer (copiedFeedbackMs);
}

void HelpDialog::Content::timerCallback()
{
    // The timer would otherwise repeat; one tick is enough to restore the text.
    stopTimer();
    copyIdButton.setButtonText ("Copy ID");
}

// Wraps the text to the width, keeps the finished layout for paint and returns the height it took,
// so that the caller can move its y down by it. Nothing is drawn here.
int HelpDialog::Content::addTextBlock (const juce::String& text, int x, int y, int width, float fontHeight,
                                       juce::Colour colour, bool bold)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::topLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (text, EmbeddedFonts::font (fontHeight, bold), colour);

    TextBlock block;
    const float layoutWidth = (float) juce::jmax (width, 1);
    block.layout.createLayout (string, layoutWidth);
    // Rounded up, so a text 18.3 high counts as 19 and the next block can't overlap its last line.
    const int height = (int) std::ceil (block.layout.getHeight());
    block.area = { (float) x, (float) y, layoutWidth, (float) height };
    blocks.push_back (std::move (block));
    return height;
}

// Works from top to bottom, with y as the next free position and o as the width between margins of
// 20: 360 for a w of 400. The stored blocks and boxes are rebuilt on each call, so it can be run
// again after any change of width, text or theme.
void HelpDialog::Content::layout (int w)
{
    const auto& t = theme::current();
    const auto& help = owner.config;
    const auto accentText = theme::readableTextColour (t.accent);
    const auto quietText = theme::readableTextColour (t.subtext1);
    const int o = juce::jmax (w - 40, 1);

    blocks.clear();
    updateBox = {};
    assistantBox = {};
    downloadLink.setVisible (latestVersion.isNotEmpty());

    int y = 20;

    if (latestVersion.isNotEmpty())
    {
        // In a narrow card the link moves below the text and the box grows from 64 to 90 to hold
        // it.
        const bool narrow = o < 480;
        updateBox = { 20, 20, o, narrow ? 90 : 64 };
        // For a w of 600 the text is 392 wide and runs from 32 to 424, and the link follows from
        // 430 to 568, inside a box that ends at 580. When narrow, the text may use w - 64, because
        // the link is no longer beside it.
        const int textWidth = w - 208 + (narrow ? 144 : 0);
        const int first = addTextBlock ("Update available: v" + latestVersion, 32, 30, textWidth, 15.0f, t.text, true);
        addTextBlock ("Download the latest " + help.productName + " version.", 32, 34 + first, textWidth, 13.0f, quietText, false);
        downloadLink.setBounds (narrow ? 32 : w - 170, narrow ? 78 : 40, 138, 24);
        // The box starts at 20, so this leaves 24 free below it.
        y = updateBox.getHeight() + 44;
    }

    // Labels get two fifths of the width, at most 220: an o of 500 gives 200, an o of 600 would
    // give 240 and is held at 220.
    const int labelColumn = juce::jmin (2 * o / 5, 220);

    for (const auto& section : help.sections)
    {
        if (section.title.isNotEmpty())
            y += addTextBlock (section.title, 20, y, o, 18.0f, accentText, true) + 8;

        if (section.body.isNotEmpty())
            y += addTextBlock (section.body, 20, y, o, 14.0f, quietText, false) + 12;

        for (const auto& item : section.items)
        {
            const int labelHeight = addTextBlock (item.label, 20, y, juce::jmax (labelColumn - 12, 1), 14.0f, t.text, false);
            const int textHeight = addTextBlock (item.text, labelColumn + 20, y, juce::jmax (o - labelColumn, 1), 14.0f, t.text, false);
            // Both columns start at the same y, so the taller one sets the row's height, with 22
            // as the least.
            y += juce::jmax (22, labelHeight, textHeight) + 2;
        }

        y += 12;
    }

    // Without a description the whole section is left out. Its controls must then be hidden
    // explicitly, as they would otherwise stay where an earlier layout put them.
    const bool withAssistant = help.mcpDescription.isNotEmpty();
    copyIdButton.setVisible (withAssistant);
    idLabel.setVisible (withAssistant);
    mcpSetupLink.setVisible (withAssistant && mcpSetupLink.getAddress().isNotEmpty());

    if (withAssistant)
    {
        const bool narrow = o < 420;
        y += addTextBlock ("Ostrel MCP", 20, y, o, 18.0f, accentText, true) + 8;
        y += addTextBlock (help.mcpDescription, 20, y, o, 14.0f, quietText, false) + 12;
        assistantBox = { 20, y, o, narrow ? 88 : 58 };
        addTextBlock ("Current instance ID", 32, y + 8, w - 64, 12.0f, t.subtext0, true);
        // For an o of 560 the id runs from 32 to 480 and the button from 492 to 568. In a narrow
        // box the button drops to a row of its own, and the id may use the full width inside the
        // padding.
        idLabel.setBounds (32, y + 28, o - (narrow ? 24 : 112), 18);
        copyIdButton.setBounds (w - 108, y + (narrow ? 56 : 17), 76, 24);
        mcpSetupLink.setBounds (20, y + assistantBox.getHeight() + 8, 190, 24);
        // The 56 is made up of the gap of 8 above the setup link, its height of 24 and 24 below
        // it. The room is kept even when the link is hidden.
        y += assistantBox.getHeight() + 56;
    }

    y += addTextBlock ("Privacy", 20, y, o, 18.0f, accentText, true) + 8;
    consentSwitch.setBounds (20, y, o, 24);
    const juce::String consentText (TelemetryClient::consentDescription);
    // The text starts 8 below the 24 high switch. Adding 92 to its height places the terms link,
    // at y - 48, 12 below the text and leaves 24 between the link and the next heading. Without a
    // text, 80 puts the link 8 below the switch.
    if (consentText.isNotEmpty())
        y += addTextBlock (consentText, 20, y + 32, o, 14.0f, quietText, false) + 92;
    else
        y += 80;
    termsLink.setBounds (20, y - 48, 160, 24);
    termsLink.setVisible (termsLink.getAddress().isNotEmpty());

    y += addTextBlock ("Third-party notices", 20, y, o, 18.0f, accentText, true) + 8;
    y += addTextBlock (help.creditText.isNotEmpty() ? "Built with JUCE. " + help.creditText : juce::String ("Built with JUCE."),
                       20, y, o, 14.0f, quietText, false) + 12;

    creditLink.setVisible (creditLink.getAddress().isNotEmpty());
    // A hidden credit link takes no room, and the notices link moves up into its place.
    if (creditLink.isVisible())
    {
        creditLink.setBounds (20, y, o, 24);
        y += 32;
    }

    noticesLink.setBounds (20, y, 180, 24);
    noticesLink.setVisible (noticesLink.getAddress().isNotEmpty() || help.thirdPartyNoticesFile.existsAsFile());

    // This height is what the viewport scrolls over: the last link's 24 plus a margin of 20.
    setSize (w, y + 44);
    // Needed because setSize does nothing when the size is unchanged, while texts or colours may
    // still differ.
    repaint();
}

void HelpDialog::Content::paint (juce::Graphics& g)
{
    const auto& t = theme::current();

    const auto drawBox = [&g, &t] (juce::Rectangle<int> box, juce::Colour outline)
    {
        // layout leaves a box empty when its section is not shown.
        if (box.isEmpty())
            return;

        g.setColour (t.surface0);
        g.fillRoundedRectangle (box.toFloat(), 6.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 6.0f, 1.0f);
    };

    // The boxes come before the text blocks, which lie on top of them.
    drawBox (updateBox, theme::readableTextColour (t.pink));
    drawBox (assistantBox, t.surface2);

    for (const auto& block : blocks)
        block.layout.draw (g, block.area);
}

//==============================================================================
HelpDialog::HelpDialog (Config configToUse)
    : config (std::move (configToUse)),
      content (*this)
{
    lookAndFeel.applyTheme();

    // The content is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.wheelPermissions.vertical = true;
    viewport.setSingleStepSizes (16, 48);
    viewport.setScrollBarThickness (6);
    addAndMakeVisible (viewport);

    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    const juce::String tooltips[] = { "Open Ostrel website", "Join Ostrel on Discord", "Contact OSTREL support",
                                      "Open " + config.productName + " user guide" };

    for (int icon = 0; icon < numIcons; ++icon)
    {
        auto& button = iconButtons[(size_t) icon];
        button = std::make_unique<juce::DrawableButton> (iconNames[icon], juce::DrawableButton::ImageFitted);
        button->setTooltip (tooltips[icon]);
        button->setEdgeIndent (2);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->onClick = [this, icon] { iconClicked (icon); };
        addChildComponent (*button);
        // The configured addresses don't change after construction, so an icon's visibility is
        // settled here once.
        button->setVisible (shouldShowIcon (icon));
    }

    tooltipWindow.setLookAndFeel (&lookAndFeel);
    tooltipWindow.setOpaque (false);

    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setTitle ("Help & Privacy");
    setLookAndFeel (&lookAndFeel);   // after every child exists: it runs lookAndFeelChanged
    refreshTheme();
}

HelpDialog::~HelpDialog()
{
    // Must be set first: taking the look-and-feel off below calls lookAndFeelChanged, which would
    // otherwise recolour and lay out a dialog that is being destroyed.
    destroying = true;
    viewport.setViewedComponent (nullptr, false);
    // Components may not keep a look-and-feel that is about to be destroyed, so both users of the
    // member let go of it here.
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void HelpDialog::setInstanceId (const juce::String& id)
{
    content.instanceId = id;
    content.idLabel.setText (id, juce::dontSendNotification);
    // The box has the same size for any id, so no new layout is needed.
    content.copyIdButton.setEnabled (id.isNotEmpty());
}

void HelpDialog::setUpdateInfo (const juce::String& latestVersion, const juce::String& downloadUrl)
{
    // A version without an address counts as no update, so the box does not appear with a link
    // that leads nowhere. An empty version hides it as well; resized() then runs the layout that
    // shows or removes it.
    content.latestVersion = downloadUrl.isNotEmpty() ? latestVersion : juce::String();
    content.downloadLink.setAddress (downloadUrl);
    resized();
}

void HelpDialog::setTelemetryConsent (bool consent)
{
    // Sent without notification, so that showing a known choice isn't reported back to the owner
    // as a click by the user.
    content.consentSwitch.setToggleState (consent, juce::dontSendNotification);
}

juce::String HelpDialog::addressOf (int icon) const
{
    switch (icon)
    {
        case website:       return config.websiteUrl;
        case community:     return config.communityUrl;
        case email:         return config.contactUrl;
        case documentation: return config.guideUrl;
        default:            return {};
    }
}

bool HelpDialog::shouldShowIcon (int icon) const
{
    // The email icon stays even without an address, because its click may go to the owner's
    // support handler.
    return icon == email || addressOf (icon).isNotEmpty();
}

void HelpDialog::iconClicked (int icon)
{
    // A support handler takes precedence over the contact address. With neither, the click has no
    // effect.
    if (icon == email && onSupportRequested)
    {
        onSupportRequested();
        return;
    }

    if (const auto address = addressOf (icon); address.isNotEmpty())
        Launcher::openUrlInBrowser (address);
}

void HelpDialog::close()
{
    // Hidden before the owner is told, so onClose already finds the dialog invisible.
    setVisible (false);

    if (onClose)
        onClose();
}

//==============================================================================
juce::Rectangle<int> HelpDialog::cardBounds (int width, int height)
{
    // The margin is a twelfth of the shorter side, at most 40, and a card that reaches its largest
    // size is centred in the rest. For 960 x 518 this gives 880 x 438 at (40, 40); for 1200 x 900
    // it gives 880 x 680 at (160, 110).
    const int margin = juce::jmin (juce::jmin (width, height) / 12, 40);
    const int freeWidth = juce::jmax (width - 2 * margin, 0);
    const int freeHeight = juce::jmax (height - 2 * margin, 0);
    const int cardWidth = juce::jmin (freeWidth, 880);
    const int cardHeight = juce::jmin (freeHeight, 680);
    return { margin + (freeWidth - cardWidth) / 2, margin + (freeHeight - cardHeight) / 2, cardWidth, cardHeight };
}

void HelpDialog::paint (juce::Graphics& g)
{
    const auto& t = theme::current();
    const auto card = cardBounds (getWidth(), getHeight());
    const auto area = juce::Rectangle<float> ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f,
                                              juce::jmax (0.0f, (float) card.getWidth() - 1.0f),
                                              juce::jmax (0.0f, (float) card.getHeight() - 1.0f));
    // resized() computes the same two heights; they have to stay equal, or the viewport would no
    // longer sit between the painted bands. On a very low card the header takes its share first
    // and the footer gets what remains.
    const int headerHeight = juce::jmin (card.getHeight(), 55);
    const int footerHeight = juce::jmin (card.getHeight() - headerHeight, 38);

    g.fillAll (dimmedBackground());

    g.setColour (t.base);
    g.fillRoundedRectangle (area, 6.0f);

    juce::Path header;
    header.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), juce::jmin (area.getHeight(), (float) headerHeight),
                                6.0f, 6.0f, true, true, false, false);
    g.setColour (t.mantle);
    g.fillPath (header);

    // The title runs up to the first icon shown (or Close).
    int titleEnd = closeButton.getX();
    for (auto& button : iconButtons)
        if (button->isVisible())
        {
            titleEnd = button->getX();
            break;
        }

    g.setColour (t.text);
    g.setFont (EmbeddedFonts::font (22.0f, true));
    // A title too long for its space is squeezed to as little as 75% of its width; the floor of 1
    // keeps the rectangle valid when the icons leave no room.
    g.drawFittedText ("Help & Privacy", { card.getX() + 25, card.getY(), juce::jmax (titleEnd - (card.getX() + 25) - 8, 1), headerHeight },
                      juce::Justification::centredLeft, 1, 0.75f);

    const float footerTop = (float) (card.getBottom() - footerHeight);
    juce::Path footer;
    footer.addRoundedRectangle (area.getX(), footerTop, area.getWidth(), juce::jmax (0.0f, area.getBottom() - footerTop),
                                6.0f, 6.0f, false, false, true, true);
    g.setColour (t.mantle);
    g.fillPath (footer);
    g.setColour (t.surface2.withAlpha (0.5f));
    g.fillRect ((float) card.getX(), footerTop, (float) card.getWidth(), 1.0f);

    const int versionWidth = juce::jmin (90, juce::jmax (card.getWidth() - 50, 0));
    g.setColour (t.subtext0);
    g.setFont (EmbeddedFonts::font (12.0f));
    g.drawText ("v" + config.version, card.getRight() - 25 - versionWidth, (int) footerTop, versionWidth, footerHeight,
                juce::Justification::centredRight, true);

    // The outline comes last, because the header and footer fills reach the card's edge and would
    // cover it.
    g.setColour (t.overlay2);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void HelpDialog::resized()
{
    const auto card = cardBounds (getWidth(), getHeight());
    const int headerHeight = juce::jmin (card.getHeight(), 55);
    const int footerHeight = juce::jmin (card.getHeight() - headerHeight, 38);

    // Ends 25 before the card's right edge, the same margin as the title's on the left: with a
    // card 880 wide at 40 the button runs from 827 to 895, and the card ends at 920.
    closeButton.setBounds (card.getX() + juce::jmax (card.getWidth() - 50, 0) - 43, card.getY() + 15, 68, 24);

    const bool narrow = card.getWidth() < 560;
    const int size = narrow ? 20 : 24, step = narrow ? 24 : 30;
    int shown = 0;
    // The icons are counted first, since the row is placed from its left end but has to finish
    // just before Close. With four at a step of 30 and Close at 827 it starts at 695, and the last
    // icon ends at 809.
    for (int icon = 0; icon < numIcons; ++icon)
        shown += shouldShowIcon (icon) ? 1 : 0;

    int x = closeButton.getX() - shown * step - 12;
    const int y = closeButton.getBounds().getCentreY() - (narrow ? 10 : 12);

    for (int icon = 0; icon < numIcons; ++icon)
    {
        if (! shouldShowIcon (icon))
            continue;

        iconButtons[(size_t) icon]->setBounds (x, y, size, size);
        x += step;
    }

    viewport.setBounds (card.getX() + 10, card.getY() + headerHeight + 10, juce::jmax (card.getWidth() - 20, 0),
                        juce::jmax (card.getHeight() - headerHeight - footerHeight - 20, 0));
    // The 12 leaves room for the scroll bar whether or not it is shown, so its appearance can't
    // change the wrapping. lookAndFeelChanged has to use the same width.
    content.layout (juce::jmax (viewport.getWidth() - 12, 1));
    repaint();
}

bool HelpDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    // Other keys go to the viewport, so the text can be scrolled from the keyboard while the
    // dialog has the focus.
    return viewport.keyPressed (key);
}

void HelpDialog::lookAndFeelChanged()
{
    if (destroying)
        return;

    refreshTheme();

    // The stored text blocks carry their colours, so a new theme needs a new layout. Before the
    // first resized() the viewport has no width, and that call will do the layout.
    if (viewport.getWidth() > 0)
        content.layout (juce::jmax (viewport.getWidth() - 12, 1));

    repaint();
}

void HelpDialog::refreshTheme()
{
    const auto& t = theme::current();
    const auto accentText = theme::readableTextColour (t.accent);

    lookAndFeel.applyTheme();
    // These colours are set on the controls themselves, which makes them win over the
    // look-and-feel, so they have to be renewed with each theme.
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, t.accent);

    for (auto* link : { &content.mcpSetupLink, &content.termsLink, &content.noticesLink, &content.creditLink })
        link->setColour (juce::HyperlinkButton::textColourId, accentText);

    content.downloadLink.setColour (juce::HyperlinkButton::textColourId, theme::readableTextColour (t.pink));
    content.idLabel.setColour (juce::Label::textColourId, t.text);

    for (int icon = 0; icon < numIcons; ++icon)
    {
        auto normal = makeIcon (icon, t.text);
        auto hover = makeIcon (icon, accentText);
        auto down = makeIcon (icon, accentText);

        // If any of the three can't be made, the button keeps the images it had. DrawableButton
        // takes copies, so the local drawables may go at the end of the loop body.
        if (iconButtons[(size_t) icon] != nullptr && normal != nullptr && hover != nullptr && down != nullptr)
            iconButtons[(size_t) icon]->setImages (normal.get(), hover.get(), down.get());
    }
}

} // namespace ostrel
