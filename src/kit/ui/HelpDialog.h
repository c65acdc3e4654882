#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"
#include "kit/ui/LinkButton.h"
#include "kit/ui/SmoothViewport.h"

#include <functional>
#include <vector>

namespace ostrel
{

/** The maker's "Help & Privacy" panel, shared by its plug-ins: it covers the whole
    editor, dims it and shows a card with a header (title, icon links, Close), a scrolling
    body and a footer with the version. The body shows an update notice when a newer
    version exists, the product's help sections, the assistant block with the instance id
    and "Copy ID", the privacy block with the telemetry consent switch, and the
    third-party notices.

    Every address is the product's configuration; a link or icon without one is hidden,
    except Email, which asks the owner for a support request. Addresses open through the
    kit's Launcher only. The third-party notices open a document shipped with the plug-in
    when there is one, so they stay reachable without any web address.

    Built once by its owner, hidden until shown, hidden again by Close or Escape.
    Thread: message thread only.
*/
class HelpDialog : public juce::Component
{
public:
    struct Item
    {
        juce::String label, text;
    };

    struct Section
    {
        juce::String title;
        juce::String body;          // lines separated by "\n"
        std::vector<Item> items;    // a two-column table
    };

    struct Config
    {
        juce::String productName;
        juce::String version;
        juce::String guideUrl;            // empty hides the guide icon
        std::vector<Section> sections;
        juce::String mcpDescription;      // empty hides the whole assistant block
        juce::String creditText;
        juce::String creditLinkText, creditLinkUrl;

        // The maker's pages: each empty one hides its link or icon.
        juce::String websiteUrl, communityUrl, contactUrl, mcpSetupUrl, termsUrl, thirdPartyNoticesUrl;
        /** The notices shipped with the plug-in; preferred over thirdPartyNoticesUrl when it exists. */
        juce::File thirdPartyNoticesFile;
    };

    /** The dialog's look: the palette's colours, quiet buttons with a focus outline. */
    class LookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
    {
    public:
        void applyTheme();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    /** The scrolling body. */
    class Content : public juce::Component,
                    private juce::Timer
    {
    public:
        explicit Content (HelpDialog& owner);

        void paint (juce::Graphics&) override;

        /** Lays everything out for a width and takes the height it needs. */
        void layout (int width);

        /** A word-wrapped block kept for painting; returns its height. */
        int addTextBlock (const juce::String& text, int x, int y, int width, float fontHeight, juce::Colour colour, bool bold);

        juce::String latestVersion;   // empty: no update notice
        juce::String instanceId;

        LinkButton downloadLink { "Download update", {} };
        juce::ToggleButton consentSwitch;
        juce::TextButton copyIdButton { "Copy ID" };
        juce::Label idLabel;

        LinkButton mcpSetupLink, termsLink, noticesLink, creditLink;

        juce::Rectangle<int> updateBox, assistantBox;

    private:
        struct TextBlock
        {
            juce::TextLayout layout;
            juce::Rectangle<float> area;
        };

        HelpDialog& owner;
        std::vector<TextBlock> blocks;

        void copyInstanceId();
        /** Ends the "Copied" feedback; the timer goes with the dialog, so a closed one
            leaves nothing queued. */
        void timerCallback() override;
    };

    explicit HelpDialog (Config config);
    ~HelpDialog() override;

    std::function<void()> onClose;
    std::function<void()> onSupportRequested;
    std::function<void (bool consent)> onTelemetryConsentChanged;

    /** The bridge instance id: shown, and copied by "Copy ID" (disabled while empty). */
    void setInstanceId (const juce::String& id);
    /** The notice shows the version only when the address is not empty. */
    void setUpdateInfo (const juce::String& latestVersion, const juce::String& downloadUrl);
    /** The switch follows the stored consent; no callback. */
    void setTelemetryConsent (bool consent);

    /** The card for a dialog size: margin min(min(w, h) / 12, 40), at most 880 x 680, centred. */
    static juce::Rectangle<int> cardBounds (int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;

    /** Recolours the look, the links and the icons. */
    void refreshTheme();

    const Config& getConfig() const noexcept         { return config; }
    Content& getContent() noexcept                   { return content; }
    juce::Viewport& getViewport() noexcept           { return viewport; }
    juce::TextButton& getCloseButton() noexcept      { return closeButton; }
    juce::DrawableButton& getIconButton (int index)  { return *iconButtons[(size_t) index]; }

    enum Icon { website, community, email, documentation, numIcons };

    static constexpr int copiedFeedbackMs = 1200;

private:
    LookAndFeel lookAndFeel;
    Config config;
    Content content;
    SmoothViewport viewport;
    juce::TextButton closeButton { "Close" };
    std::array<std::unique_ptr<juce::DrawableButton>, numIcons> iconButtons;
    juce::TooltipWindow tooltipWindow { this, 700 };
    bool destroying = false;

    void close();
    void iconClicked (int icon);
    juce::String addressOf (int icon) const;
    bool shouldShowIcon (int icon) const;

    JUCE_DECLARE_NON_COPYABLE (HelpDialog)
};

} // namespace ostrel
