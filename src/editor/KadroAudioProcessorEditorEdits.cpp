#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/EditorShortcuts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// Project edits as the editor shows them (ProjectEditSession keeps them), and the keys
// (EditorShortcuts decides what a key does).

void KadroAudioProcessorEditor::continueProcessorEdit()
{
    // A reopened editor continues the processor's open edit and keeps its unsaved state;
    // only the first editor of a song takes the song as saved.
    ensureChainNotEmpty();
    editSession.editBaseline = kadroProcessor.dirtyBaseline;
    if (kadroProcessor.projectDirty && editSession.editBaseline.has_value())
        refreshProjectEditState();
    if (! kadroProcessor.projectRecord.hasSavedReference())
        markProjectSaved();
    else
        editSession.refreshUnsavedState();
    editSession.getHistory().reset (editSession.makeSnapshot());
    // an editor opened on a song shows it at once, not only after the first change
    refreshViews();
}

void KadroAudioProcessorEditor::writeProjectChanges()
{
    editSession.writeProjectChanges();
    showTransientStatus ("Status: Project changes written", statusColour ("green"));
}

void KadroAudioProcessorEditor::revertProjectChanges (bool showStatusText)
{
    editSession.revertProjectChanges();

    if (showStatusText)
        showTransientStatus ("Status: Project changes reverted", statusColour ("peach"));
}

void KadroAudioProcessorEditor::refreshAfterProjectChange()
{
    lastProjectChangeCount = kadroProcessor.projectChangeCounter.load();
    editSession.refreshAfterProjectChange();
    if (patternBrowser != nullptr)
        patternBrowser->projectReplaced();

    updateParameterLabels();
    updateKitButtonText();
    updateMuteIcons();
    syncFillButton();

    rebuildRowHeaders();

    grid.repaint();
    layoutContent();
    editSession.getHistory().reset (editSession.makeSnapshot());
}

bool KadroAudioProcessorEditor::undo()
{
    if (! editSession.undo())
        return false;

    showTransientStatus ("Status: Pattern undone", ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    return true;
}

bool KadroAudioProcessorEditor::redo()
{
    if (! editSession.redo())
        return false;

    showTransientStatus ("Status: Pattern redone", ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    return true;
}

//==============================================================================
// Keys

bool KadroAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    using EditorShortcuts::Action;
    EditorShortcuts::Context context;
    context.welcomeVisible = welcomeDialog != nullptr && welcomeDialog->isVisible();
    // a menu or a modal question gets every key first (JUCE sends it there); what it leaves
    // climbs to here and must not act behind it
    context.menuOrModalOpen = juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    context.kitOverlayVisible = kitOverlay != nullptr && kitOverlay->isVisible();
    context.otherOverlayVisible = isAnyOverlayVisible() || isThemePickerOpen();

    // a click on the project panel's buttons leaves the focus here: its keys still reach it
    if (! context.menuOrModalOpen && projectLibrary != nullptr && projectLibrary->keyPressed (key))
        return true;

    context.kitButtonFocusedAndClickable = kitButton.hasKeyboardFocus (false) && kitButton.isEnabled()
                                        && ! kitButton.isCurrentlyBlockedByAnotherModalComponent();
    context.projectEdited = kadroProcessor.projectDirty;

    switch (EditorShortcuts::decide (key, context))
    {
        case Action::toKitOverlay:   return kitOverlay->keyPressed (key);
        case Action::toOpenDialog:   return keyToFrontDialog (key);
        case Action::swallow:        return true;
        case Action::clickKitButton: kitButton.triggerClick(); return true;
        case Action::releaseFocus:   giveAwayKeyboardFocus(); return false;
        case Action::write:          writeProjectChanges(); return true;
        case Action::revert:         revertProjectChanges (true); return true;
        case Action::undo:           undo(); return true;
        case Action::redo:           redo(); return true;
        case Action::notConsumed:    break;
    }

    return false;
}
