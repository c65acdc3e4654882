#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ui/SmoothViewport.h"
#include "overlays/OverlayDialog.h"
#include "overlays/ProjectLibraryView.h"
#include "overlays/WrappedLabel.h"

/** The "Project Library" panel over the editor: name and description of the project to
    save, the list of saved projects with the current one marked (and a dot while it has
    unsaved changes), Load, Delete after an inline question, and a link to the folder.
    Long names agreeing at the start look alike in the list: each row's tooltip and the
    questions show the whole name.

    It never touches a file. The editor's project flows fill it (ProjectLibraryView) and
    receive the user's intents through the four on... callbacks; it never hides itself
    after raising one. An unset callback is simply not called.

    Thread: message only. A child of the editor, hidden until shown, given the whole
    canvas while visible.
*/
class ProjectLibraryOverlay : public OverlayDialog,
                              public ProjectLibraryView
{
public:
    ProjectLibraryOverlay();
    ~ProjectLibraryOverlay() override;

    std::function<void (const juce::String& name, const juce::String& description)> onSave;
    std::function<void (const juce::File&)> onLoad;
    std::function<void (const juce::File&)> onDelete;
    std::function<void()> onOpenFolder;

    // ProjectLibraryView
    void show (std::vector<ProjectListEntry> entries) override;
    void showWithSelection (std::vector<ProjectListEntry> entries, const juce::File& currentFile) override;
    void setStatus (const juce::String& text, bool isError) override;
    void setCurrentProject (const juce::File& file, bool dirty) override;
    void refreshAndSelect (std::vector<ProjectListEntry> entries, const juce::File& file) override;
    void refreshKeepingSelection (std::vector<ProjectListEntry> entries) override;
    void confirmOverwrite (const juce::String& name, std::function<void()> onConfirm) override;
    void close() override;

    /** Runs the pending action after the question strip is gone. */
    void confirm();
    void cancelConfirmation();
    void applyTheme();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // For tests and tools
    int getSelectedIndex() const noexcept                 { return selectedIndex; }
    bool isConfirming() const noexcept                    { return confirming; }
    const std::vector<ProjectListEntry>& getEntries() const noexcept   { return entries; }
    juce::TextButton& getRowButton (int index)            { return *rowButtons[index]; }
    juce::Label& getRowDot (int index)                    { return *rowDots[index]; }
    juce::TextEditor& getNameEditor() noexcept            { return nameEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept     { return descriptionEditor; }
    juce::TextButton& getSaveButton() noexcept            { return saveButton; }
    juce::TextButton& getLoadButton() noexcept            { return loadButton; }
    juce::TextButton& getDeleteButton() noexcept          { return deleteButton; }
    juce::TextButton& getConfirmButton() noexcept         { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept          { return cancelButton; }
    juce::TextButton& getCloseButton() noexcept           { return closeButton; }
    juce::HyperlinkButton& getOpenFolderLink() noexcept   { return openFolderLink; }
    juce::Label& getStatusLabel() noexcept                { return statusLabel; }
    juce::Label& getConfirmMessageLabel() noexcept        { return confirmMessageLabel; }
    juce::Label& getEmptyListLabel() noexcept             { return emptyListLabel; }
    juce::Viewport& getListViewport() noexcept            { return listViewport; }
    /** The panel rectangle of the current size. */
    juce::Rectangle<int> getPanelBounds() const;

private:
    void escapePressed() override;
    bool returnPressed() override;
    void setEntries (std::vector<ProjectListEntry> newEntries, const juce::String& selectPath);
    void showEntries (std::vector<ProjectListEntry> newEntries, const juce::String& selectPath);
    void showSelectedEntry();
    void rebuildRows();
    void layoutRows();
    void rowClicked (int index);
    void updateButtons();
    void updateRowColours();
    void applyConfirmColours();
    void showConfirmation (const juce::String& message, const juce::String& confirmText,
                           std::function<void()> action, bool destructive);
    void saveClicked();
    void loadSelected();
    void deleteSelected();
    bool isCurrentRow (int index) const;
    bool hasValidSelection() const;
    bool selectionReady();

    const juce::String title { "Project Library" };
    juce::Label nameLabel { {}, "Name" };
    juce::TextEditor nameEditor;
    juce::Label descriptionLabel { {}, "Description" };
    juce::TextEditor descriptionEditor;
    juce::TextButton saveButton { "Save" };
    ostrel::SmoothViewport listViewport { "project-list" };
    juce::Component listContent;
    juce::OwnedArray<juce::TextButton> rowButtons;
    juce::OwnedArray<juce::Label> rowDots;
    juce::HyperlinkButton openFolderLink { "Open Projects Folder", juce::URL() };
    juce::Label emptyListLabel { {}, "No saved projects" };
    juce::TextButton loadButton { "Load" }, deleteButton { "Delete" };
    WrappedLabel confirmMessageLabel { 30 };   // the whole name asked about, however long
    juce::TextButton confirmButton { "Confirm" }, cancelButton { "Cancel" };
    WrappedLabel statusLabel { 22 };
    juce::TextButton closeButton { "Close" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;   // a row's whole name, which its button may cut

    std::vector<ProjectListEntry> entries;
    int selectedIndex = -1;
    juce::String currentProjectPath;
    bool currentProjectDirty = false;
    bool confirming = false;
    bool confirmIsDestructive = false;
    bool statusIsError = false;
    std::function<void()> pendingConfirmAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLibraryOverlay)
};
