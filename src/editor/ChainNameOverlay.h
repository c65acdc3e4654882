#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "data/PortableProjectValidation.h"
#include "overlays/OverlayDialog.h"

/** The editor's name dialog: a panel over the dimmed canvas asking for a name, or for a
    name and a category (user patterns). Hidden between questions.

    Answers come only through onNameEntered / onNameAndCategoryEntered, after the overlay has
    hidden itself, with the texts trimmed and not empty. A name that goes into the project
    is shown with the project's own rule for it (NameCheck): a name the rule refuses is
    answered in the panel with the reason, and the dialog stays open. Showing clears both callbacks, so a
    caller that sets none never runs an earlier caller's; set yours after showing (or pass
    it to the show call). Cancel, Escape and a click on the scrim answer nothing. The panel
    widens for a title that its header cannot hold whole beside the buttons.

    Thread: message only.
*/
class ChainNameOverlay : public OverlayDialog
{
public:
    using NameCallback = std::function<void (const juce::String& name)>;
    using NameAndCategoryCallback = std::function<void (const juce::String& name, const juce::String& category)>;
    /** The rule the trimmed, non-empty name must keep (sectionNameRule, patternNameRule). */
    using NameCheck = std::function<NameRule (const juce::String& name)>;

    ChainNameOverlay();

    NameCallback onNameEntered;
    NameAndCategoryCallback onNameAndCategoryEntered;

    /** A name only: title, button text, field label and the text to start from. */
    void showForName (const juce::String& title, const juce::String& confirmText, const juce::String& fieldLabel,
                      const juce::String& initialText, NameCallback callback = {}, NameCheck check = {});
    /** A name and a category chosen from categories (blank entries skipped) or typed. */
    void showForNameAndCategory (const juce::String& title, const juce::String& confirmText, const juce::String& name,
                                 const juce::String& category, const juce::StringArray& categories,
                                 NameAndCategoryCallback callback = {}, NameCheck check = {});

    /** The panel's message for a name the rule refuses; empty for NameRule::kept. */
    static juce::String refusalFor (NameRule rule, const juce::String& name);

    /** Validates; an empty name (or category), or one the check refuses, shows its message
        and keeps the dialog open. */
    void submit();
    void cancel();

    /** The panel's bounds inside the overlay (162 x 460 for a name, 192 after an error,
        265 with the category row, at the editor's size). */
    juce::Rectangle<int> panelBounds() const;

    // For tests and the screenshot tool.
    juce::TextEditor& getNameEditor() noexcept        { return nameEditor; }
    juce::ComboBox& getCategoryBox() noexcept         { return categoryBox; }
    juce::Label& getErrorLabel() noexcept             { return errorLabel; }
    juce::TextButton& getConfirmButton() noexcept     { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept      { return cancelButton; }
    const juce::String& getTitle() const noexcept     { return titleText; }
    bool isCategoryMode() const noexcept              { return categoryMode; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void applyColours();

private:
    void escapePressed() override    { cancel(); }
    bool returnPressed() override    { submit(); return true; }
    void showOverlay();

    juce::String titleText { "Add Pattern" };
    juce::String captionText { "PATTERN" };
    bool categoryMode = false;
    NameCheck nameCheck;
    juce::Label categoryLabel, nameLabel, errorLabel;
    juce::ComboBox categoryBox;
    juce::TextEditor nameEditor;
    juce::TextButton confirmButton { "Add" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainNameOverlay)
};
