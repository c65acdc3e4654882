#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/OverlayDialog.h"
#include "overlays/WrappedLabel.h"

/** The editor's questions: a confirmation (Confirm, an optional second answer, Cancel) for
    its own commands, or a message box of up to two answers for the kit editor.

    A question is never dropped unanswered: a new question while a message box waits first
    answers the waiting one with 0 (as Cancel), so whoever asked always hears back.
    Confirmations are not modal; a message box is (the rest of the editor is blocked) and
    gives the keyboard focus back when it closes.

    Every answer takes its callback out, closes the overlay and only then calls it, so an
    answer may ask the next question at once. The message is drawn whole, wrapped, and the
    panel grows for it: a question names what it acts on, however long its name. The panel
    also widens for a title that its header cannot hold whole beside the buttons.

    Thread: message only.
*/
class ConfirmationOverlay : public OverlayDialog,
                            private juce::KeyListener
{
public:
    ConfirmationOverlay();
    ~ConfirmationOverlay() override;

    /** A confirmation. The second button shows only with a text and a callback; Cancel and
        Escape only close. */
    void showConfirmation (const juce::String& title, const juce::String& message, const juce::String& primaryText,
                           std::function<void()> onConfirm, const juce::String& secondaryText = {},
                           std::function<void()> onSecondary = {});

    /** A message box: answer 1 for the first button, 0 for the second button, Escape, or a
        Return that is not on the first button. The icon and a third button are not shown. */
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult);

    void confirm();
    void chooseSecondary();
    void cancel();

    juce::Rectangle<int> panelBounds() const;
    /** The message's height in the panel: its usual room, or its whole text's at width. */
    int messageHeight (int width) const;
    bool isMessageBox() const noexcept               { return messageBoxMode; }

    // For tests and the screenshot tool.
    WrappedLabel& getMessageLabel() noexcept         { return messageLabel; }
    juce::TextButton& getPrimaryButton() noexcept    { return primaryButton; }
    juce::TextButton& getSecondaryButton() noexcept  { return secondaryButton; }
    juce::TextButton& getCancelButton() noexcept     { return cancelButton; }
    const juce::String& getTitle() const noexcept    { return titleText; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;
    void applyColours();

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void escapePressed() override    { cancel(); }
    bool returnPressed() override;
    float titleHeight() const;
    /** The width of the buttons in the header, with the gaps between them (none in a message box). */
    int headerButtonsWidth() const;
    /** Takes the callback out of slot, closes, then calls it. */
    void answer (std::function<void()>& slot);
    void dismiss();

    juce::String titleText { "Confirm" };
    WrappedLabel messageLabel { 0 };
    juce::TextButton primaryButton { "Confirm" }, secondaryButton { "Write & Continue" }, cancelButton { "Cancel" };
    std::function<void()> onConfirm, onSecondary, onCancel;
    juce::WeakReference<juce::Component> focusReturn;
    bool messageBoxMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationOverlay)
};
