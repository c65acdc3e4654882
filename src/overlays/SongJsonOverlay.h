#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

/** The JSON panel over the editor: the project (or a chain, or a pattern) as JSON text to
    read, edit or paste over, and Apply, which hands the parsed record to the editor.

    The panel only reads and classifies text: "sections" makes it a project, else
    "sequence" a section's chain, else the object is read as one pattern. Every text goes
    through the guarded parser (deeply nested text is refused, never recursed into), and
    pasted text longer than 4 MiB is not taken. A failure leaves the panel open with the
    reason under the field and the field outlined in red; nothing reaches the editor. What
    the editor refuses (what a project file could not hold) fails the same way. The
    same 4 MiB bound holds for Apply and for what is typed or pasted into the field, and a
    project of more than 32 sections is refused.

    Thread: message only. A child of the editor, hidden until shown, given the whole
    canvas while visible.
*/
class SongJsonOverlay : public juce::Component
{
public:
    /** The largest pasted or applied text taken, in bytes of UTF-8. */
    static constexpr size_t maxPastedBytes = 4 * 1024 * 1024;

    SongJsonOverlay();
    ~SongJsonOverlay() override;

    /** Each takes what was read, or refuses it with a reason that the panel shows. */
    std::function<juce::Result (const Kadro::PatternData&, const juce::String& sectionName)> onApplyPattern;
    std::function<juce::Result (const SongMode::SongChain&, const juce::String& sectionName)> onApplySequence;
    std::function<juce::Result (const SongMode::SectionedProject&)> onApplyProject;

    /** 2 "JSON Project", 1 "JSON Patterns", any other "JSON Pattern". */
    void setMode (int newMode);
    int getMode() const noexcept                { return mode; }
    juce::String getTitle() const;

    /** What the editor's "{}" command does: the text and mode in, no error, then shown over
        the parent with the keyboard focus in the field. */
    void showDocument (int newMode, const juce::String& text);

    /** Apply: classifies the field's text and hands it on, or shows why not. */
    void apply();
    /** The paste button: recognised clipboard text replaces the field; otherwise the field
        keeps its text and the reason is shown. */
    void pasteFromClipboard();
    /** Text the paste button takes: at most maxPastedBytes, and a project with sections, a
        chain with patterns, or a pattern with at least one readable row. */
    static bool isRecognizedJson (const juce::String& text);
    void showError (const juce::String& text);
    void applyTheme();

    /** Where pasted text comes from; the system clipboard by default. */
    void setClipboardReader (std::function<juce::String()> reader);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    /** Escape hides the panel as it does in the field (a click on the panel leaves the
        focus outside the field); other keys are not consumed. */
    bool keyPressed (const juce::KeyPress& key) override;

    // For tests and tools
    juce::TextEditor& getEditor() noexcept          { return jsonEditor; }
    juce::TextButton& getApplyButton() noexcept     { return applyButton; }
    juce::TextButton& getCloseButton() noexcept     { return closeButton; }
    juce::DrawableButton& getPasteButton() noexcept { return pasteButton; }
    juce::Label& getPasteHint() noexcept            { return pasteHintLabel; }
    juce::Label& getStatusLabel() noexcept          { return statusLabel; }

private:
    /** Closes after the editor took the record, else shows its reason. */
    void finishApply (const juce::Result& result);
    void updateEditorOutline();
    void updatePasteHint();
    juce::Rectangle<int> bottomRow() const;

    juce::TextEditor jsonEditor;
    juce::TextButton applyButton { "Apply" }, closeButton { "Close" };
    juce::DrawableButton pasteButton { "Paste", juce::DrawableButton::ImageFitted };
    juce::Label pasteHintLabel { {}, "Paste from clipboard" };
    juce::Label statusLabel;
    int mode = 1;
    std::unique_ptr<juce::Drawable> pasteIcon;
    std::function<juce::String()> clipboardReader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongJsonOverlay)
};
