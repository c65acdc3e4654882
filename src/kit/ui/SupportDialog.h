#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "kit/services/SupportRequestClient.h"
#include "kit/ui/DialogLookAndFeels.h"

namespace ostrel
{

/** The in-editor form through which the user writes to the maker's support: a reply
    address, a description and, when the user ticks it, a snapshot of the current project.
    It covers the editor's whole canvas (a dimmed picture of the editor behind a centred
    card) and sends through its own SupportRequestClient.

    States: hidden, editing (open, or after a failed check or an error answer), sending
    (controls disabled), sent (buttons "Close" and "Sent"). Closing in any state cancels a
    request in flight; an answer that still arrives only changes the hidden form, and one
    that arrives after the dialog is gone reaches nothing.

    Thread: message thread only; the request runs on the client's thread.
*/
class SupportDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String productId;
        juce::String productName;
        juce::String version;
        juce::String pluginFormat;
        juce::String includeProjectLabel;
        juce::String endpointUrl;                 // empty: a send fails at once with "could not reach"
        std::function<juce::String()> dawName;    // may be empty: "Unknown"
    };

    /** The project's JSON text; empty means no snapshot could be made. */
    std::function<juce::String()> getProjectSnapshot;
    /** Called after the dialog hid itself. */
    std::function<void()> onClose;

    explicit SupportDialog (Config config);
    ~SupportDialog() override;

    /** Starts from a clean form (the earlier request's answer is dropped) with the reply
        address filled in, over a picture of the parent taken now, and takes the focus. */
    void open (const juce::String& replyAddress);
    void close();

    /** Checks the form and starts the request; the form's own errors go to the status line. */
    void sendRequest();
    void handleResponse (const SupportResponse& response);

    /** The one-line e-mail check: an "@" after the first character, the last "." after
        the character that follows the "@", and no "." at the end. */
    static bool isPlausibleEmail (const juce::String& text);

    juce::Rectangle<int> getCardBounds() const;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // For tests: the form and its state.
    juce::TextEditor& getReplyEmailEditor() noexcept        { return replyEmailEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept       { return descriptionEditor; }
    juce::ToggleButton& getIncludeProjectToggle() noexcept  { return includeProjectToggle; }
    juce::TextButton& getCancelButton() noexcept            { return cancelButton; }
    juce::TextButton& getSendButton() noexcept              { return sendButton; }
    const juce::String& getStatusText() const noexcept      { return statusText; }
    bool isStatusError() const noexcept                     { return statusIsError; }
    bool hasBackdrop() const noexcept                       { return backdrop.isValid(); }
    bool isSending() const                                  { return client.isThreadRunning(); }

    class DialogButtonLookAndFeel : public ostrel::DialogButtonLookAndFeel
    {
    public:
        DialogButtonLookAndFeel() : ostrel::DialogButtonLookAndFeel (Style {}) {}
    };

    class ToggleLookAndFeel : public DialogToggleLookAndFeel
    {
    public:
        ToggleLookAndFeel() : DialogToggleLookAndFeel (Style {}) {}
    };

    class RoundedInputLookAndFeel : public DialogInputLookAndFeel {};

private:
    void applyTheme();
    void showStatus (const juce::String& text, bool isError);
    void setFormEnabled (bool enabled);

    const Config config;
    SupportRequestClient client;

    DialogButtonLookAndFeel buttonLookAndFeel;
    ToggleLookAndFeel toggleLookAndFeel;
    RoundedInputLookAndFeel inputLookAndFeel;

    juce::TextEditor replyEmailEditor { "Reply email" };
    juce::TextEditor descriptionEditor { "Problem description" };
    juce::ToggleButton includeProjectToggle;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton sendButton { "Send to OSTREL" };

    juce::String statusText;
    bool statusIsError = false;
    bool sent = false;
    juce::Image backdrop;

    juce::Rectangle<int> replyLabelArea, descriptionLabelArea, privacyNoteArea, statusArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SupportDialog)
    JUCE_DECLARE_NON_COPYABLE (SupportDialog)
};

} // namespace ostrel
