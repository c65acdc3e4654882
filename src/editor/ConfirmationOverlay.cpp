/*
 * Asks a question in a panel over the editor and passes the answer to a callback, either as a
 * plain confirmation or as a modal message box. showMessageBox builds on showConfirmation and then
 * switches the panel to its modal form. Buttons and keys end in confirm, chooseSecondary or
 * cancel, which share answer and, through it, dismiss. messageBoxMode and the second button's
 * visibility steer the geometry, so they must be settled before a layout.
 */
#include "editor/ConfirmationOverlay.h"

#include <algorithm>

#include "editor/DialogColours.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/EmbeddedFonts.h"
#include "overlays/OverlayPanel.h"

ConfirmationOverlay::ConfirmationOverlay()
{
    setComponentID ("kadro-confirmation");
    // Keeps Tab moving among this overlay's own buttons.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    messageLabel.setComponentID ("confirmation-message");
    messageLabel.setFont (EmbeddedFonts::font (14.0f, true));
    primaryButton.setComponentID ("confirmation-primary");
    cancelButton.setComponentID ("confirmation-cancel");

    for (auto* button : { &primaryButton, &secondaryButton, &cancelButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (true);
        button->addKeyListener (this);   // Return answers at once, not through an async click
    }

    primaryButton.onClick = [this] { confirm(); };
    secondaryButton.onClick = [this] { chooseSecondary(); };
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (messageLabel);
    addAndMakeVisible (primaryButton);
    // Added hidden; showConfirmation decides for each question whether it appears.
    addChildComponent (secondaryButton);
    addAndMakeVisible (cancelButton);

    applyColours();
}

// The buttons hold a plain pointer to this listener, so it is taken off while both sides still
// exist.
ConfirmationOverlay::~ConfirmationOverlay()
{
    for (auto* button : { &primaryButton, &secondaryButton, &cancelButton })
        button->removeKeyListener (this);
}

void ConfirmationOverlay::showConfirmation (const juce::String& title, const juce::String& message, const juce::String& primaryText,
                                            std::function<void()> confirmCallback, const juce::String& secondaryText,
                                            std::function<void()> secondaryCallback)
{
    // A message box still waiting hears "Cancel" before its question is replaced.
    if (auto pending = std::exchange (onCancel, {}))
    {
        if (isCurrentlyModal (false))
            exitModalState (0);
        pending();
    }

    messageBoxMode = false;
    focusReturn = nullptr;

    cancelButton.setButtonText ("Cancel");
    messageLabel.setFont (EmbeddedFonts::font (14.0f, true));

    titleText = title;
    messageLabel.setText (message, juce::dontSendNotification);
    primaryButton.setButtonText (primaryText);
    secondaryButton.setButtonText (secondaryText);
    // Set before the overlay is shown, because panelBounds, headerButtonsWidth and resized all
    // read this visibility.
    secondaryButton.setVisible (secondaryText.isNotEmpty() && secondaryCallback != nullptr);

    onConfirm = std::move (confirmCallback);
    onSecondary = std::move (secondaryCallback);
    OverlayPanel::showOverParent (*this, this);
}

void ConfirmationOverlay::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    // Taken before showConfirmation, which shows the overlay with itself as the focus target. A
    // weak reference, since the component may be deleted while the question waits.
    const juce::WeakReference<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    // Shared because the confirm and the cancel callback both need the one function; whichever
    // answers first, dismiss drops the other.
    auto shared = std::make_shared<std::function<void (int)>> (std::move (onResult));

    showConfirmation (options.getTitle(), options.getMessage(), options.getNumButtons() > 0 ? options.getButtonText (0) : juce::String(),
                      [shared] { if (*shared) (*shared) (1); });

    // These follow showConfirmation because it resets the mode and focusReturn. An onCancel stored
    // before it would count as a waiting question and be answered with 0 at once.
    messageBoxMode = true;
    focusReturn = focused;
    onCancel = [shared] { if (*shared) (*shared) (0); };
    cancelButton.setButtonText (options.getNumButtons() > 1 ? options.getButtonText (1) : juce::String());

    messageLabel.setFont (EmbeddedFonts::font (14.0f));
    setName (options.getTitle());
    resized();
    enterModalState (true, nullptr, false);

    // Cancel gets the focus, so a Return pressed without looking answers 0, not 1.
    if (isShowing())
        cancelButton.grabKeyboardFocus();

    repaint();
}

void ConfirmationOverlay::confirm()           { answer (onConfirm); }
void ConfirmationOverlay::chooseSecondary()   { answer (onSecondary); }
void ConfirmationOverlay::cancel()            { answer (onCancel); }

// The callback leaves its slot first because dismiss empties all slots, and it runs last because a
// question it opens would otherwise be hidden by dismiss. An empty slot, as for Cancel in a
// confirmation, just closes.
void ConfirmationOverlay::answer (std::function<void()>& slot)
{
    auto callback = std::exchange (slot, {});
    dismiss();
    if (callback)
        callback();
}

void ConfirmationOverlay::dismiss()
{
    // The argument false also finds this overlay modal when another modal component lies on top of
    // it.
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
    onConfirm = {};
    onSecondary = {};
    onCancel = {};
    messageBoxMode = false;

    if (auto* previous = focusReturn.get(); previous != nullptr && previous->isShowing())
        previous->grabKeyboardFocus();

    focusReturn = nullptr;
}

namespace
{
    // the message's room in a panel of the usual height
    int usualMessageHeight (bool messageBox)   { return messageBox ? 88 : 54; }

    // a confirmation's header buttons, from the right: Cancel, the second answer, the first
    constexpr int headerCancelWidth = 82, answerWidth = 150, buttonGap = 8;
}

// Used both for measuring the title in panelBounds and for drawing it in paint, which must agree.
float ConfirmationOverlay::titleHeight() const
{
    return messageBoxMode ? 21.0f : 23.0f;
}

int ConfirmationOverlay::headerButtonsWidth() const
{
    // a message box has its buttons below the message
    if (messageBoxMode)
        return 0;

    // 82 + 8 + 150 = 240 with two buttons, 398 with the second answer.
    return headerCancelWidth + buttonGap + answerWidth + (secondaryButton.isVisible() ? buttonGap + answerWidth : 0);
}

int ConfirmationOverlay::messageHeight (int width) const
{
    return std::max (usualMessageHeight (messageBoxMode), messageLabel.heightFor (width));
}

juce::Rectangle<int> ConfirmationOverlay::panelBounds() const
{
    const int W = getWidth(), H = getHeight();
    const int usual = messageBoxMode ? 480 : (secondaryButton.isVisible() ? 690 : 500);
    // the panel grows for a title that its header cannot hold whole beside the buttons
    const int c = std::max (usual, OverlayPanel::headerWidthFor (titleText, titleHeight(), headerButtonsWidth()));
    const int w = std::min (std::max (W - 80, 340), c);
    // The width has to be fixed first, since it decides how the message wraps. A confirmation
    // whose text needs 94 units instead of 54 is 40 higher: 190 + 40 = 230, if the overlay has
    // room.
    const int longer = messageHeight (std::max (w - 50, 0)) - usualMessageHeight (messageBoxMode);
    const int h = std::min (std::max (H - 80, 170), (messageBoxMode ? 216 : 190) + longer);
    return juce::Rectangle<int> (w, h).withCentre (getLocalBounds().getCentre());
}

void ConfirmationOverlay::resized()
{
    const auto P = panelBounds();
    const int x0 = P.getX() + 25, w0 = std::max (P.getWidth() - 50, 0);

    if (messageBoxMode)
    {
        const int hh = std::min (P.getHeight(), 46);
        // At the usual height of 216 this is 134: 30 for the button row, 16 for the gap above it
        // and 88 for the message, the figure in usualMessageHeight.
        const int f = std::max (P.getHeight() - hh - 36, 0);
        const int rowHeight = std::min (f, 30);
        const int rowY = P.getY() + hh + 18 + f - rowHeight;

        const int primaryWidth = std::min (w0, primaryButton.getButtonText().length() <= 8 ? 96 : 154);
        primaryButton.setBounds (x0 + w0 - primaryWidth, rowY, primaryWidth, rowHeight);
        const int cancelWidth = std::min (std::max (w0 - primaryWidth - 10, 0), 120);
        cancelButton.setBounds (primaryButton.getX() - 10 - cancelWidth, rowY, cancelWidth, rowHeight);
        secondaryButton.setBounds ({});

        const int r = f - rowHeight;
        messageLabel.setBounds (x0, P.getY() + hh + 18, w0, r - std::min (r, 16));
        return;
    }

    const int header = std::min (P.getHeight(), 55);
    const int y = P.getY() + 16, hb = std::max (header - 32, 0);
    int right = x0 + w0;
    int room = w0;

    // Places buttons from right to left, so a narrow panel squeezes the last one first. With 290
    // units, Cancel gets 82, the second answer 150 and the first the remaining 42.
    const auto place = [&] (juce::Button& button, int wanted)
    {
        const int width = std::min (std::max (room, 0), wanted);
        button.setBounds (right - width, y, width, hb);
        right -= width + buttonGap;
        room -= width + buttonGap;
    };

    place (cancelButton, headerCancelWidth);
    if (secondaryButton.isVisible())
        place (secondaryButton, answerWidth);
    place (primaryButton, answerWidth);

    const int f = std::max (P.getHeight() - header - 36, 0);
    messageLabel.setBounds (x0, P.getY() + header + 18 + std::min (f, 18), w0, std::min (f - std::min (f, 18), messageHeight (w0)));
}

void ConfirmationOverlay::paint (juce::Graphics& g)
{
    const auto panel = panelBounds();
    // The header heights 46 and 55 repeat those in resized and must change together with them.
    OverlayPanel::paintDialog (g, getLocalBounds(), panel, std::min (panel.getHeight(), messageBoxMode ? 46 : 55), titleText,
                               titleHeight(), messageBoxMode ? 0 : primaryButton.getX());
    OverlayPanel::paintOutline (g, panel);
}

bool ConfirmationOverlay::keyPressed (const juce::KeyPress& key)
{
    // a message box is modal: it keeps every key but Tab from the editor behind it
    return OverlayDialog::keyPressed (key) || (messageBoxMode && key.getKeyCode() != juce::KeyPress::tabKey);
}

bool ConfirmationOverlay::returnPressed()
{
    // in a message box Return answers with the focused button
    if (messageBoxMode && ! primaryButton.hasKeyboardFocus (false))
        cancel();
    else
        confirm();
    return true;
}

// Called for keys pressed on the three buttons. Unmodified Return and Escape go to the overlay's
// own handling; false leaves other keys, such as Space, to the button.
bool ConfirmationOverlay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
        return keyPressed (key);
    return false;
}

void ConfirmationOverlay::lookAndFeelChanged()
{
    applyColours();
}

void ConfirmationOverlay::applyColours()
{
    const auto& p = ostrel::theme::current();
    messageLabel.setColour (juce::Label::textColourId, p.text);
    OverlayPanel::applyButtonColours (primaryButton, p.red, DialogColours::dangerButtonTextColour());
    primaryButton.getProperties().set ("kadroAccentLabel", true);
    OverlayPanel::applyButtonColours (secondaryButton, p.surface0, ostrel::theme::accentTextColour());
    secondaryButton.setColour (juce::TextButton::buttonOnColourId, p.surface1);
    OverlayPanel::applyButtonColours (cancelButton, p.surface0, p.text);
    repaint();
}
