#include "editor/PatternBrowserController.h"

#include "core/KadroAudioProcessor.h"
#include "editor/ChainCommands.h"
#include "editor/PatternBrowserLists.h"
#include "editor/ProjectEditSession.h"

PatternBrowserController::PatternBrowserController (KadroAudioProcessor& p, ChainCommands& c, ProjectEditSession& s)
    : processor (p), commands (c), session (s)
{
}

void PatternBrowserController::open (int target, int preselected, const juce::String& title)
{
    if (clearHovers)
        clearHovers();

    // each open answers for its own target; the callbacks of the last open are replaced
    overlay.onPatternChosen = [this, target] (int libraryIndex)
    {
        if (clearHovers)
            clearHovers();
        commands.applyBrowserPattern (libraryIndex, target);
    };
    overlay.onDeleteUserPattern = [this, target, title] (int libraryIndex)
    {
        commands.confirmDeleteUserPattern (libraryIndex, target, title);
    };
    overlay.onRenameUserPattern = [this, target, title] (int libraryIndex)
    {
        commands.showRenameUserPatternDialog (libraryIndex, target, title);
    };

    overlay.setBounds (0, 0, canvasWidth, canvasHeight);

    const auto& engine = processor.patternEngine;
    auto recent = PatternBrowserLists::buildRecentEntries (engine, processor.recentPresets.list());
    if (preselected < 0 && preselected != ChainCommands::initEntry)
        preselected = commands.activeLibraryPatternIndex();

    overlay.show (PatternBrowserLists::buildCategories (engine), preselected, title, std::move (recent));

    // Opened from a mouse press, the editor's focus listener takes the focus back after the
    // press handler: typing must still reach the search field.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetSelectOverlay> (&overlay)]
    {
        if (safe != nullptr && safe->isShowing() && ! safe->hasKeyboardFocus (true))
            safe->getSearchField().grabKeyboardFocus();
    });
}

void PatternBrowserController::showCategory (const juce::String& name)
{
    if (overlay.isVisible())
        overlay.selectCategory (name);
}

void PatternBrowserController::projectReplaced()
{
    commands.setPendingChoice (-1, false);
    pendingChoiceSnapshot.reset();

    if (overlay.isVisible())
        overlay.setVisible (false);
}

void PatternBrowserController::rememberPendingChoice()
{
    pendingChoiceSnapshot = session.makeSnapshot();
}

void PatternBrowserController::mergePendingChoiceUndo()
{
    if (pendingChoiceSnapshot.has_value())
        session.getHistory().popUndoIfEqual (*pendingChoiceSnapshot);

    pendingChoiceSnapshot.reset();
}
