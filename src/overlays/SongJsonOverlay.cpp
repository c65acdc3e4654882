/*
 * Turns the JSON text in the field into a project, a chain or a pattern and hands it to the
 * matching callback. showDocument() fills the field and shows the panel, apply() classifies the
 * text by its keys, and finishApply() either hides the panel or shows the refusal. Pasting from
 * the clipboard goes through the stricter isRecognizedJson() and only replaces the text, so
 * apply() still has to follow. The status label's text doubles as the error state: the field's
 * outline colour is derived from it, so updateEditorOutline() must run after each change to that
 * text.
 */
#include "overlays/SongJsonOverlay.h"

#include "data/PatternJson.h"
#include "data/SectionsJson.h"
#include "kit/platform/SafeJson.h"
#include "kit/theme/EmbeddedFonts.h"
#include "overlays/OverlayLook.h"
#include "overlays/OverlayPanel.h"

namespace
{
    using Role = OverlayLook::Role;

    // A clipboard: a board from (4, 5) to (20, 21), its clip on top, two lines of text.
    const char* pasteIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="{stroke}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
        R"(<rect x="4" y="5" width="16" height="16" rx="2" ry="2"/>)"
        R"(<rect x="8" y="2" width="8" height="4" rx="1" ry="1"/>)"
        R"(<line x1="8" y1="12" x2="16" y2="12"/><line x1="8" y1="16" x2="13" y2="16"/></svg>)";

    // Red adjusted against surface0 because paint() fills the strip behind the status label with
    // that colour. 4.5 is the contrast ratio asked for.
    juce::Colour errorColour()
    {
        return OverlayLook::ensureContrast (OverlayLook::get (Role::red), OverlayLook::get (Role::surface0), 4.5f);
    }

    // The var must hold an object, since getDynamicObject() is dereferenced unchecked; callers
    // test SafeJson::isObject() first. Only the presence of the key counts, so "sections": null
    // still selects the project path.
    bool hasKey (const juce::var& object, const char* key)
    {
        return object.getDynamicObject()->hasProperty (key);
    }

    /** Typing and Ctrl+V into the field: the text stays within the size Apply takes. A refused
        insert leaves the field's text as it was and says why. */
    class BoundedInput : public juce::TextEditor::InputFilter
    {
    public:
        BoundedInput (int maxChars, std::function<void()> refused) : limit (maxChars), onRefused (std::move (refused)) {}

        juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
        {
            // Characters that remain once the insert has replaced the selection. With a limit of
            // 4194304, a text of 4194300 and 10 selected, kept is 4194290 and up to 14 new
            // characters fit. The sum is 64-bit, so a huge insert cannot overflow it.
            const auto kept = (juce::int64) editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();

            if (kept + newInput.length() <= limit)
                return newInput;

            if (onRefused)
                onRefused();
            return editor.getHighlightedText();   // put back what the insert would have replaced
        }

    private:
        const juce::int64 limit;
        std::function<void()> onRefused;
    };

    const char* tooLargeMessage = "JSON text is too large (over 4 MB).";

    // As many as the editor lets a song grow to; more could not be saved or sent back, and
    // every undo step would copy them all.
    constexpr auto maxSections = (size_t) SongMode::maxSections;
}

SongJsonOverlay::SongJsonOverlay()
    : clipboardReader ([] { return juce::SystemClipboard::getTextFromClipboard(); })
{
    setVisible (false);

    jsonEditor.setComponentID ("json-text");
    jsonEditor.setMultiLine (true, false);   // JUCE wraps a long word in time quadratic in its length
    jsonEditor.setReturnKeyStartsNewLine (true);
    jsonEditor.setScrollbarsShown (true);
    jsonEditor.setCaretVisible (true);
    jsonEditor.setFont (ostrel::EmbeddedFonts::monospaced (14.0f));
    jsonEditor.onEscapeKey = [this] { setVisible (false); };
    // The editor owns the filter and deletes it (the true argument). Capturing this is sound
    // because the editor is a member and does not outlive the panel.
    jsonEditor.setInputFilter (new BoundedInput ((int) maxPastedBytes, [this] { showError (tooLargeMessage); }), true);

    applyButton.setComponentID ("json-apply");
    closeButton.setComponentID ("json-close");
    pasteButton.setComponentID ("json-paste");
    applyButton.onClick = [this] { apply(); };
    closeButton.onClick = [this] { setVisible (false); };
    pasteButton.onClick = [this] { pasteFromClipboard(); };
    pasteButton.onStateChange = [this] { updatePasteHint(); };
    pasteButton.setEdgeIndent (2);
    pasteButton.setTooltip ("Paste recognized Kadro JSON from clipboard");

    for (auto* button : std::initializer_list<juce::Button*> { &applyButton, &closeButton, &pasteButton })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    pasteHintLabel.setJustificationType (juce::Justification::centred);
    pasteHintLabel.setFont (OverlayLook::font (12.0f));
    statusLabel.setFont (OverlayLook::font (14.0f, true));

    for (auto* child : std::initializer_list<juce::Component*> { &jsonEditor, &applyButton, &closeButton, &pasteButton, &statusLabel })
        addAndMakeVisible (child);
    // Added without being made visible, unlike the others: updatePasteHint() shows it only while
    // the mouse is on the paste button.
    addChildComponent (pasteHintLabel);

    applyTheme();
}

SongJsonOverlay::~SongJsonOverlay() = default;

void SongJsonOverlay::setClipboardReader (std::function<juce::String()> reader)
{
    clipboardReader = std::move (reader);
}

void SongJsonOverlay::setMode (int newMode)
{
    // The mode picks only the painted title, hence the repaint; apply() ignores it and goes by the
    // keys in the text.
    mode = newMode;
    repaint();
}

juce::String SongJsonOverlay::getTitle() const
{
    return mode == 2 ? "JSON Project" : (mode == 1 ? "JSON Patterns" : "JSON Pattern");
}

void SongJsonOverlay::showDocument (int newMode, const juce::String& text)
{
    mode = newMode;
    jsonEditor.setText (text, false);
    // Cleared before updateEditorOutline(), which reads this label; in the other order a red
    // outline from an earlier failure would stay.
    statusLabel.setText ({}, juce::dontSendNotification);
    updateEditorOutline();
    OverlayPanel::showOverParent (*this, &jsonEditor);
}

//==============================================================================
void SongJsonOverlay::apply()
{
    const auto text = jsonEditor.getText();
    juce::var root;

    // Checked before parsing, and in UTF-8 bytes, while the field's input filter counts
    // characters. One character can take up to four bytes, so text that the filter let through can
    // still be refused here.
    if (text.getNumBytesAsUTF8() > maxPastedBytes)
    {
        showError (tooLargeMessage);
        return;
    }

    if (SafeJson::parse (text, root).failed() || root.isVoid())
    {
        showError ("Invalid JSON syntax.");
        return;
    }

    if (! SafeJson::isObject (root))
    {
        showError ("Root JSON must be an object.");
        return;
    }

    juce::String error;

    // Tested before "sequence", so text with both keys is a project. Once a key has selected a
    // branch, a failure there ends the call and no other reading is tried.
    if (hasKey (root, "sections"))
    {
        SongMode::SectionedProject project;

        if (! parseSectionsJson (project, text, error))
        {
            showError ("Project Error: " + error);
            return;
        }

        // The limit comes from SongMode::maxSections, but the number in the message is written out
        // and has to be changed along with it.
        if (project.sections.size() > maxSections)
        {
            showError ("Project Error: A song holds at most 32 sections.");
            return;
        }

        // An unset callback counts as success, so the panel closes.
        finishApply (onApplyProject ? onApplyProject (project) : juce::Result::ok());
        return;
    }

    // The singular "section" key names the target of a chain or pattern; a project returns above
    // and never uses it.
    const auto sectionName = SafeJson::toText (root["section"]).trim();

    if (hasKey (root, "sequence"))
    {
        SongMode::SongChain chain;

        if (! parseSequenceJson (chain, text, error))
        {
            showError ("Sequence Error: " + error);
            return;
        }

        finishApply (onApplySequence ? onApplySequence (chain, sectionName) : juce::Result::ok());
        return;
    }

    Kadro::PatternData pattern;

    // Covers validation and parsing only. The callback runs after the block, so an exception from
    // it is not reported as a schema failure.
    try
    {
        if (const auto check = validatePatternProbabilities (root); check.failed())
        {
            showError (check.getErrorMessage());
            return;
        }

        pattern = parsePatternJson (root);
    }
    catch (...)
    {
        showError ("Failed to parse pattern schema.");
        return;
    }

    finishApply (onApplyPattern ? onApplyPattern (pattern, sectionName) : juce::Result::ok());
}

void SongJsonOverlay::finishApply (const juce::Result& result)
{
    if (result.failed())
    {
        showError (result.getErrorMessage());
        return;
    }

    setVisible (false);
}

// Stricter than apply(): {} has none of the three keys and is refused here, whereas apply() goes
// on to read it as a pattern. The size test comes first so that oversized text is never parsed.
bool SongJsonOverlay::isRecognizedJson (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > maxPastedBytes)
        return false;

    juce::var root;

    if (SafeJson::parse (text, root).failed() || ! SafeJson::isObject (root))
        return false;

    juce::String error;

    if (hasKey (root, "sections"))
    {
        SongMode::SectionedProject project;
        return parseSectionsJson (project, text, error) && ! project.sections.empty()
            && project.sections.size() <= maxSections;
    }

    if (hasKey (root, "sequence"))
    {
        SongMode::SongChain chain;
        return parseSequenceJson (chain, text, error) && ! chain.patterns.empty();
    }

    if (SafeJson::isObject (root["instruments"]))
        return validatePatternProbabilities (root).wasOk() && ! parsePatternJson (root).instruments.empty();

    return false;
}

void SongJsonOverlay::pasteFromClipboard()
{
    const auto text = clipboardReader ? clipboardReader() : juce::String();

    if (isRecognizedJson (text))
    {
        statusLabel.setText ({}, juce::dontSendNotification);
        updateEditorOutline();
        // The size is already bounded: at most maxPastedBytes bytes also means at most that many
        // characters, the limit the input filter uses.
        jsonEditor.setText (text, false);
        jsonEditor.grabKeyboardFocus();
    }
    else
    {
        statusLabel.setText ("Clipboard JSON is not recognized by Kadro.", juce::dontSendNotification);
        updateEditorOutline();
        jsonEditor.grabKeyboardFocus();
    }

    resized();
    repaint();
}

void SongJsonOverlay::showError (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    updateEditorOutline();
    resized();
    repaint();
}

// Keeps no flag of its own: any non-empty status text means error.
void SongJsonOverlay::updateEditorOutline()
{
    // the field keeps the focus after a failed apply: its focused outline turns red too
    const bool error = statusLabel.getText().isNotEmpty();
    jsonEditor.setColour (juce::TextEditor::outlineColourId, error ? errorColour() : OverlayLook::get (Role::overlay2));
    jsonEditor.setColour (juce::TextEditor::focusedOutlineColourId, error ? errorColour() : OverlayLook::focusRing());
    jsonEditor.repaint();
}

void SongJsonOverlay::updatePasteHint()
{
    // the button's own state: over or pressed means the mouse is on it (the pointer
    // itself may not have been looked up yet when the state changes)
    const bool over = pasteButton.getState() != juce::Button::buttonNormal;
    // The hint lies over the right end of the status label, so it must also come to the front;
    // false leaves the keyboard focus where it is.
    pasteHintLabel.setVisible (over);

    if (over)
        pasteHintLabel.toFront (false);
}

//==============================================================================
void SongJsonOverlay::applyTheme()
{
    OverlayLook::applyToTextEditor (jsonEditor);
    // After applyToTextEditor(), so that the outline colours set here win and an error on show
    // survives a theme change.
    updateEditorOutline();

    const auto surface0 = OverlayLook::get (Role::surface0), surface1 = OverlayLook::get (Role::surface1);

    for (auto* button : { &applyButton, &closeButton })
    {
        const auto text = button == &applyButton ? OverlayLook::readableAccentText() : OverlayLook::get (Role::subtext1);
        button->setColour (juce::TextButton::buttonColourId, surface0);
        button->setColour (juce::TextButton::buttonOnColourId, surface1);
        button->setColour (juce::TextButton::textColourOffId, text);
        button->setColour (juce::TextButton::textColourOnId, text);
    }

    statusLabel.setColour (juce::Label::textColourId, errorColour());
    pasteHintLabel.setColour (juce::Label::backgroundColourId, surface0);
    pasteHintLabel.setColour (juce::Label::outlineColourId, OverlayLook::get (Role::overlay2));
    pasteHintLabel.setColour (juce::Label::textColourId, OverlayLook::get (Role::text));

    // toDisplayString (false) leaves out the alpha, giving six hex digits that form an SVG colour
    // such as #A1B2C3. If parsing or building the drawable fails, the earlier icon stays.
    const auto svg = juce::String (pasteIconSvg).replace ("{stroke}", "#" + OverlayLook::get (Role::subtext1).toDisplayString (false).toUpperCase());

    if (auto xml = juce::XmlDocument::parse (svg))
        if (auto icon = juce::Drawable::createFromSVG (*xml))
        {
            pasteIcon = std::move (icon);
            pasteButton.setImages (pasteIcon.get());
        }

    repaint();
}

void SongJsonOverlay::lookAndFeelChanged()
{
    applyTheme();
}

// Must give the same strip that resized() cuts from the bottom of the body. At 800 x 600 the panel
// is (40, 40, 720, 520), the body (65, 111, 670, 433) and the row (65, 512, 670, 32).
juce::Rectangle<int> SongJsonOverlay::bottomRow() const
{
    const auto body = juce::Rectangle<int> (40, 40, getWidth() - 80, getHeight() - 80).withTrimmedTop (55).reduced (25, 16);
    return body.withTop (body.getBottom() - juce::jmin (32, body.getHeight()));
}

void SongJsonOverlay::resized()
{
    const juce::Rectangle<int> panel (40, 40, getWidth() - 80, getHeight() - 80);

    auto header = panel.withHeight (55).reduced (25, 16);
    closeButton.setBounds (header.removeFromRight (64));
    header.removeFromRight (10);
    applyButton.setBounds (header.removeFromRight (72));

    auto body = panel.withTrimmedTop (55).reduced (25, 16);
    // Cut from the bottom first, so the editor takes the height that is left: at 800 x 600, 433 -
    // 32 - 8 = 393.
    auto row = body.removeFromBottom (32);
    body.removeFromBottom (8);
    jsonEditor.setBounds (body);

    const auto cell = row.removeFromRight (28);
    pasteButton.setBounds (cell.withSizeKeepingCentre (22, 22));
    row.removeFromRight (8);
    statusLabel.setBounds (row.reduced (8, 0));

    const auto paste = pasteButton.getBounds();
    // Left of the button with a 6 pixel gap (118 - 112) and centred on its height. At 800 x 600
    // the button is at (710, 517), so the hint spans x 592 to 704.
    pasteHintLabel.setBounds (paste.getX() - 118, paste.getY() + paste.getHeight() / 2 - 11, 112, 22);
}

bool SongJsonOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    setVisible (false);
    return true;
}

void SongJsonOverlay::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> panel (40, 40, getWidth() - 80, getHeight() - 80);
    OverlayPanel::paintBackdrop (g, getLocalBounds());
    OverlayPanel::paintPanel (g, panel);

    // Painted beneath the child components, so the status text and the paste button appear on this
    // strip.
    const auto row = bottomRow();
    g.setColour (OverlayLook::get (Role::surface0));
    g.fillRoundedRectangle (row.toFloat(), 5.0f);
    g.setColour (OverlayLook::get (Role::overlay2));
    g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 5.0f, 1.0f);

    OverlayPanel::paintTitle (g, getTitle(), { 65, 40, getWidth() - 130, 55 }, 24.0f);
    OverlayPanel::paintOutline (g, panel);
}
