#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ProjectLibraryController.h"
#include "overlays/OverlayDialog.h"
#include "overlays/WrappedLabel.h"

/** The "Unsaved Project" question asked before another project replaces unsaved work:
    Save & Load (only when the project has a file), Save As... (a name and description for a
    copy, then Save Copy & Load), Discard & Load, or Cancel.

    The outcome goes out through the three continuations given to show; a failed save keeps
    the question open with the error. Escape always cancels; Return submits only the
    save-as form.

    Thread: message only. A hidden child of the editor's canvas, shown in front of the
    project library panel.
*/
class ProjectDirtyOverlay : public OverlayDialog,
                            public UnsavedProjectPrompt
{
public:
    ProjectDirtyOverlay();
    ~ProjectDirtyOverlay() override;

    void show (const juce::String& currentName, bool canSaveInPlace,
               const juce::String& copyName, const juce::String& description,
               std::function<juce::String()> saveAndLoad,
               std::function<juce::String (const juce::String&, const juce::String&)> saveCopyAndLoad,
               std::function<void()> discardAndLoad) override;

    void saveAndLoad();
    void enterSaveAs();
    void submitSaveAs();
    void discardAndLoad();
    void dismiss();
    void applyTheme();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // For tests and tools
    int getMode() const noexcept                          { return mode; }
    juce::String getTitle() const                         { return mode == 1 ? "Save Project As" : "Unsaved Project"; }
    juce::Rectangle<int> getPanelBounds() const;
    WrappedLabel& getMessageLabel() noexcept              { return messageLabel; }
    juce::Label& getErrorLabel() noexcept                 { return errorLabel; }
    juce::TextEditor& getNameEditor() noexcept            { return nameEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept     { return descriptionEditor; }
    juce::TextButton& getSaveAndLoadButton() noexcept     { return saveAndLoadButton; }
    juce::TextButton& getSaveAsButton() noexcept          { return saveAsButton; }
    juce::TextButton& getSaveCopyAndLoadButton() noexcept { return saveCopyAndLoadButton; }
    juce::TextButton& getDiscardAndLoadButton() noexcept  { return discardAndLoadButton; }
    juce::TextButton& getCancelButton() noexcept          { return cancelButton; }

private:
    void escapePressed() override    { dismiss(); }
    bool returnPressed() override;
    void updateVisibility();
    void clearCallbacks();
    void clearErrorWhileSavingAs();

    int mode = 0;                       // 0 choice, 1 save-as
    bool canSaveInPlace = false;
    juce::String copyName { "Untitled Project" }, copyDescription;
    WrappedLabel messageLabel { 0 };   // the whole project name, the panel growing for it
    juce::Label nameLabel { {}, "Name" };
    juce::TextEditor nameEditor;
    juce::Label descriptionLabel { {}, "Description" };
    juce::TextEditor descriptionEditor;
    juce::Label errorLabel;
    juce::TextButton saveAndLoadButton { "Save & Load" }, saveAsButton { "Save As..." },
                     saveCopyAndLoadButton { "Save Copy & Load" }, discardAndLoadButton { "Discard & Load" },
                     cancelButton { "Cancel" };
    std::function<juce::String()> onSaveAndLoad;
    std::function<juce::String (const juce::String&, const juce::String&)> onSaveCopyAndLoad;
    std::function<void()> onDiscardAndLoad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDirtyOverlay)
};
