/*
 * Runs a support form from opening to the answer. open() resets the fields and takes a picture of
 * the parent as the background; sendRequest() validates the input, gathers the product and host
 * details and hands them to the client; handleResponse() then either unlocks the form for another
 * try or leaves it locked as sent. The client's running state and the sent flag together block a
 * second submission, and open() is what clears the flag. Colours are set in applyTheme(), which
 * runs at construction and again on each look-and-feel change.
 */
#include "kit/ui/SupportDialog.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

namespace ostrel
{

namespace
{
    constexpr int requestTimeoutMs = 10000;

    const char* const privacyNote =
        "Product, version, operating system, plugin format, and DAW are included. Project JSON is sent only when selected.";

    void styleDialogTextEditor (juce::TextEditor& editor, const juce::String& placeholder)
    {
        const auto& t = theme::current();
        editor.setTextToShowWhenEmpty (placeholder, t.overlay1);
        editor.setColour (juce::TextEditor::backgroundColourId, t.mantle);
        editor.setColour (juce::TextEditor::outlineColourId, t.overlay2);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, t.accent.withAlpha (0.84f));
        editor.setColour (juce::TextEditor::highlightColourId, t.accent.withAlpha (0.24f));
        editor.setColour (juce::TextEditor::highlightedTextColourId, t.text);
        editor.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        editor.setColour (juce::TextEditor::textColourId, t.text);
        editor.setColour (juce::CaretComponent::caretColourId, t.text);
        // The text colour set above applies to text entered later, so what is already in the field
        // has to be recoloured separately.
        editor.applyColourToAllText (t.text, true);
    }
}

// The client takes its URL from config, not from c, which has been moved from by then; this relies
// on config being declared before client.
SupportDialog::SupportDialog (Config c)
    : config (std::move (c)),
      client (config.endpointUrl, requestTimeoutMs)
{
    setName ("Contact OSTREL support");
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    for (auto* editor : { &replyEmailEditor, &descriptionEditor })
    {
        editor->setLookAndFeel (&inputLookAndFeel);
        editor->setFont (EmbeddedFonts::font (13.0f));
        editor->setIndents (8, 5);
        editor->setEscapeAndReturnKeysConsumed (false);   // Escape in a field still closes the form
        addAndMakeVisible (*editor);
    }

    replyEmailEditor.setMultiLine (false);
    replyEmailEditor.setInputRestrictions (254);
    // The field has a single line, so Return is free to move on to the description, where it
    // starts a new line instead.
    replyEmailEditor.onReturnKey = [this] { descriptionEditor.grabKeyboardFocus(); };

    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setScrollbarsShown (true);
    // The editors cap the length of what is typed, which is why sendRequest() tests just the
    // minimum.
    descriptionEditor.setInputRestrictions (4000);

    includeProjectToggle.setButtonText (config.includeProjectLabel);
    includeProjectToggle.setClickingTogglesState (true);
    includeProjectToggle.setToggleState (false, juce::dontSendNotification);
    includeProjectToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    includeProjectToggle.setTooltip ("Optional. Includes a restorable JSON snapshot of the current plugin project.");
    includeProjectToggle.setLookAndFeel (&toggleLookAndFeel);
    addAndMakeVisible (includeProjectToggle);

    for (auto* button : { &cancelButton, &sendButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setLookAndFeel (&buttonLookAndFeel);
        addAndMakeVisible (*button);
    }

    cancelButton.onClick = [this] { close(); };
    sendButton.onClick = [this] { sendRequest(); };

    applyTheme();
}

SupportDialog::~SupportDialog()
{
    // Cancelled before the members are torn down, so no request is left running against a form
    // that is going away.
    client.cancel();

    // The look-and-feel objects are members too; the controls let go of them here so that none is
    // still referenced when it is destroyed.
    for (juce::Component* c : { (juce::Component*) &replyEmailEditor, (juce::Component*) &descriptionEditor,
                                (juce::Component*) &includeProjectToggle, (juce::Component*) &cancelButton,
                                (juce::Component*) &sendButton })
        c->setLookAndFeel (nullptr);
}

//==============================================================================
bool SupportDialog::isPlausibleEmail (const juce::String& text)
{
    const int at = text.indexOfChar ('@');
    const int lastDot = text.lastIndexOfChar ('.');
    return at > 0 && lastDot > at + 1 && ! text.endsWithChar ('.');
}

void SupportDialog::open (const juce::String& replyAddress)
{
    // Comes first, so that the answer to an earlier request does not land in the form being reset
    // below.
    client.cancel();

    replyEmailEditor.setText (replyAddress.trim(), juce::dontSendNotification);
    descriptionEditor.clear();
    includeProjectToggle.setToggleState (false, juce::dontSendNotification);
    statusText.clear();
    statusIsError = false;
    sent = false;

    cancelButton.setButtonText ("Cancel");
    sendButton.setButtonText ("Send to OSTREL");
    setFormEnabled (true);

    // The picture is taken with the dialog hidden, so a second open never shows itself.
    setVisible (false);
    backdrop = {};

    // Without a parent or a size there is nothing to picture; the dialog then stays non-opaque and
    // the live parent shows through.
    if (auto* parent = getParentComponent(); parent != nullptr && ! getBounds().isEmpty() && ! isOnDesktop())
    {
        const auto area = getBounds().getIntersection (parent->getLocalBounds());
        if (! area.isEmpty())
        {
            // Taken at the display's scale so the picture stays sharp: at a factor of 2, an area
            // of 800 x 600 becomes an image of 1600 x 1200. The limits keep the factor between 1
            // and 4.
            const auto scale = juce::jlimit (1.0f, 4.0f, juce::Component::getApproximateScaleFactorForComponent (this));
            backdrop = parent->createComponentSnapshot (area, true, scale);
        }
    }

    // An opaque component promises to fill its whole area, and it is the picture that does so
    // here.
    setOpaque (backdrop.isValid());
    setVisible (true);
    toFront (true);
    // Has to follow setVisible(), since a component that is not showing cannot take the keyboard
    // focus.
    replyEmailEditor.grabKeyboardFocus();
    repaint();
}

void SupportDialog::close()
{
    client.cancel();
    setVisible (false);
    // Frees the image while the dialog is hidden; open() takes a new one. The opaque flag is
    // dropped with it, as the two go together.
    backdrop = {};
    setOpaque (false);

    if (onClose)
        onClose();
}

//==============================================================================
void SupportDialog::sendRequest()
{
    // The Send button is disabled in both cases, but this method is public and can be called
    // without it.
    if (client.isThreadRunning() || sent)
        return;

    // The checks below run on trimmed text, so spaces do not count toward the minimum: "  broken
    // " has 6 characters and is refused. Each failed check returns before the form is locked,
    // leaving the input as it was.
    const auto email = replyEmailEditor.getText().trim();
    const auto message = descriptionEditor.getText().trim();

    if (! isPlausibleEmail (email))
    {
        showStatus ("Enter a valid reply email.", true);
        replyEmailEditor.grabKeyboardFocus();
        return;
    }

    if (message.length() < 10)
    {
        showStatus ("Describe the issue in at least 10 characters.", true);
        descriptionEditor.grabKeyboardFocus();
        return;
    }

    juce::String project;
    // A ticked box is a promise to the user: if no snapshot can be made, sending stops here
    // instead of going out without the project. Unticked, the string stays empty.
    if (includeProjectToggle.getToggleState())
    {
        project = getProjectSnapshot ? getProjectSnapshot().trim() : juce::String();
        if (project.isEmpty())
        {
            showStatus ("The current project could not be captured.", true);
            return;
        }
    }

    auto daw = config.dawName ? config.dawName().trim() : juce::String();
    if (daw.isEmpty())
        daw = "Unknown";

    SupportRequest request;
    request.replyEmail = email;
    request.message = message;
    request.productId = config.productId;
    request.productName = config.productName;
    request.version = config.version;
    request.platform = supportPlatformName();
    request.pluginFormat = config.pluginFormat;
    request.daw = daw;
    // A standalone run has no host whose version could be reported. The comparison ignores case.
    request.dawVersion = daw.equalsIgnoreCase ("Standalone") ? juce::String() : hostApplicationVersion();
    request.projectJson = project;

    // Locked before the request starts, so that unlocking in handleResponse() or in the failure
    // branch below comes afterwards.
    setFormEnabled (false);
    showStatus ("Sending securely...", false);

    // The answer may arrive after the dialog has been deleted; the weak reference is then null and
    // the answer is dropped. A plain this pointer would dangle.
    juce::WeakReference<SupportDialog> weakThis (this);
    const bool started = client.send (request, [weakThis] (const SupportResponse& response)
    {
        if (auto* dialog = weakThis.get())
            dialog->handleResponse (response);
    });

    // The client refused to start, so no answer will come to unlock the form; that has to happen
    // here.
    if (! started)
    {
        setFormEnabled (true);
        showStatus ("A support request is already being sent.", true);
    }
}

void SupportDialog::handleResponse (const SupportResponse& response)
{
    // Unlocks first for either outcome, and the success branch locks again. After a failure the
    // typed text is still there, so the user can correct it and resend.
    setFormEnabled (true);
    // Set before showStatus(), because paint() picks the status colour from it.
    sent = response.ok;

    if (response.ok)
    {
        cancelButton.setButtonText ("Close");
        sendButton.setButtonText ("Sent");
        setFormEnabled (false);

        auto text = juce::String ("Message sent.");
        if (response.requestId.isNotEmpty())
            text << " Reference: " << response.requestId;
        showStatus (text, false);
        return;
    }

    showStatus (response.message, true);
}

void SupportDialog::showStatus (const juce::String& text, bool isError)
{
    statusText = text;
    statusIsError = isError;
    repaint (statusArea);
}

void SupportDialog::setFormEnabled (bool enabled)
{
    // The Cancel button is left out on purpose: it has to keep working while a request runs and
    // after one was sent.
    for (juce::Component* c : { (juce::Component*) &replyEmailEditor, (juce::Component*) &descriptionEditor,
                                (juce::Component*) &includeProjectToggle, (juce::Component*) &sendButton })
        c->setEnabled (enabled);

    // A disabled field drops the focus; the form keeps it, so Escape still closes it.
    if (! enabled && isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

//==============================================================================
bool SupportDialog::keyPressed (const juce::KeyPress& key)
{
    // Just the bare Escape key closes the form; other keys, and Escape with a modifier, are
    // reported as unused so that the parent can have them.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }

    return false;
}

void SupportDialog::lookAndFeelChanged()
{
    applyTheme();

    if (backdrop.isValid())
    {
        // No new picture is taken here. Without one the dialog is no longer opaque, and the parent
        // is drawn behind it in the new colours.
        backdrop = {};   // painted in the old colours
        setOpaque (false);
    }

    repaint();
}

void SupportDialog::applyTheme()
{
    // The three look-and-feel objects belong to this dialog, so a palette change has to be copied
    // into each of them.
    theme::applyPaletteToLookAndFeel (buttonLookAndFeel);
    theme::applyPaletteToLookAndFeel (toggleLookAndFeel);
    theme::applyPaletteToLookAndFeel (inputLookAndFeel);

    styleDialogTextEditor (replyEmailEditor, "name@example.com");
    styleDialogTextEditor (descriptionEditor, "Describe what happened and what you expected.");

    const auto& t = theme::current();
    includeProjectToggle.setColour (juce::ToggleButton::textColourId, t.text);

    cancelButton.setColour (juce::TextButton::buttonColourId, t.surface0);
    cancelButton.setColour (juce::TextButton::textColourOffId, t.text);
    cancelButton.setColour (juce::TextButton::textColourOnId, t.text);

    // Derived from the accent, so the label stays legible whichever accent the theme uses.
    const auto onAccent = theme::contrastingForeground (t.accent, 4.5f);
    sendButton.setColour (juce::TextButton::buttonColourId, t.accent);
    sendButton.setColour (juce::TextButton::textColourOffId, onAccent);
    sendButton.setColour (juce::TextButton::textColourOnId, onAccent);
}

//==============================================================================
juce::Rectangle<int> SupportDialog::getCardBounds() const
{
    // Keeps a margin of 8 on each side and centres the card in the rest. In 800 x 600 the card is
    // 520 x 314 at (140, 143); in 300 x 200 it shrinks to 284 x 184 at (8, 8). Below 16 the size
    // becomes 0, never negative.
    const int w = getWidth() < 16 ? 0 : getWidth() - 16;
    const int h = getHeight() < 16 ? 0 : getHeight() - 16;
    const int cardWidth = juce::jmin (w, 520);
    const int cardHeight = juce::jmin (h, 314);
    return { 8 + (w - cardWidth) / 2, 8 + (h - cardHeight) / 2, cardWidth, cardHeight };
}

void SupportDialog::resized()
{
    auto card = getCardBounds();
    // Header and footer claim their height first, and the footer gets no more than the header
    // leaves, so the column between them cannot become negative.
    const int header = juce::jmin (card.getHeight(), 40);
    const int footer = juce::jmin (card.getHeight() - header, 42);

    auto column = card.withTrimmedTop (header).withTrimmedBottom (footer)
                      .withTrimmedLeft (16).withWidth (juce::jmax (card.getWidth() - 32, 0));
    column.removeFromTop (juce::jmin (8, column.getHeight()));

    // Cuts the next row off the top of the column, or what is left of it. At the full height of
    // 314 the column has 224 after its top gap and the rows use 208. A card of 184 leaves 94: the
    // description shrinks from 68 to 34 and the rows below it get no height.
    auto take = [&column] (int height) { return column.removeFromTop (juce::jmin (height, column.getHeight())); };
    replyLabelArea = take (15);
    replyEmailEditor.setBounds (take (25));
    take (5);
    descriptionLabelArea = take (15);
    descriptionEditor.setBounds (take (68));
    take (5);
    includeProjectToggle.setBounds (take (22));
    take (3);
    privacyNoteArea = take (32);
    statusArea = take (18);

    const auto footerArea = card.withTop (card.getBottom() - footer);
    const int buttonTop = footerArea.getY() + juce::jmin (6, footerArea.getHeight());
    const int buttonHeight = juce::jmax (footerArea.getHeight() - 12, 0);
    const int columnLeft = card.getX() + 16;
    const int columnRight = columnLeft + juce::jmax (card.getWidth() - 32, 0);

    // Laid out from the right edge: with the card at x = 140 and 520 wide, Send spans 528 to 644
    // and Cancel 444 to 520. In a narrow card Send keeps its width longest and Cancel shrinks
    // first, down to 0.
    const int sendWidth = juce::jmin (116, columnRight - columnLeft);
    sendButton.setBounds (columnRight - sendWidth, buttonTop, sendWidth, buttonHeight);
    const int cancelRight = juce::jmax (sendButton.getX() - 8, columnLeft);
    const int cancelWidth = juce::jmin (76, cancelRight - columnLeft);
    cancelButton.setBounds (cancelRight - cancelWidth, buttonTop, cancelWidth, buttonHeight);
}

void SupportDialog::paint (juce::Graphics& g)
{
    const auto& t = theme::current();

    // Drawn first, as the layer beneath the card; everything else is painted over it.
    if (backdrop.isValid())
        g.drawImage (backdrop, getLocalBounds().toFloat());

    const auto card = getCardBounds();
    paintDialogCard (g, getLocalBounds(), card, "Contact support", {});

    g.setColour (theme::ensureContrast (t.subtext1, t.base, 4.5f));
    g.setFont (EmbeddedFonts::font (12.5f, true));
    g.drawText ("Reply email", replyLabelArea, juce::Justification::centredLeft, false);
    g.drawText ("What happened?", descriptionLabelArea, juce::Justification::centredLeft, false);

    g.setColour (t.subtext0);
    g.setFont (EmbeddedFonts::font (11.5f));
    // The note is too long for one line, so it goes through a text layout that wraps at words. The
    // width is kept at 1 or more for the case where the area is still empty.
    juce::AttributedString note;
    note.append (privacyNote, EmbeddedFonts::font (11.5f), t.subtext0);
    note.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout noteLayout;
    noteLayout.createLayout (note, (float) juce::jmax (privacyNoteArea.getWidth(), 1));
    noteLayout.draw (g, privacyNoteArea.toFloat());

    if (statusText.isNotEmpty())
    {
        // An error takes precedence, then success; the accent is what remains for a request still
        // under way.
        const auto colour = statusIsError ? t.red : sent ? t.green : t.accent;
        g.setColour (theme::readableTextColour (colour));
        g.setFont (EmbeddedFonts::font (11.5f, true));
        g.drawText (statusText, statusArea, juce::Justification::centredLeft, true);
    }

    // Comes last so that nothing painted inside the card covers its edge.
    paintDialogCardOutline (g, card);
}

} // namespace ostrel
