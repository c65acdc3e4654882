#include "editor/PatternBrowserController.h"

#include "core/KadroAudioProcessor.h"
#include "editor/ChainCommands.h"
#include "editor/PatternBrowserLists.h"
#include "editor/ProjectEditSession.h"

namespace
{
    // The editor's timer runs at 30 Hz: a look at the user file about every quarter second,
    // as the instances' shared auto-advance file is watched.
    constexpr int fileLookTicks = 8;

    /** The library index of the entry's pattern now, or -1: the entry itself where it is
        unchanged (of case twins, the one it named), else the first of its identity (its
        content may have changed). */
    int indexOf (const PatternEngine& engine, const PatternBrowserEntry& entry)
    {
        const auto found = PatternBrowserLists::findEntryPattern (engine, entry);
        return found.exact >= 0 ? found.exact : found.identity;
    }
}

PatternBrowserController::PatternBrowserController (KadroAudioProcessor& p, ChainCommands& c, ProjectEditSession& s)
    : processor (p), commands (c), session (s)
{
}

void PatternBrowserController::open (int target, int preselected, const juce::String& title)
{
    if (clearHovers)
        clearHovers();

    // each open answers for its own target; the callbacks of the last open are replaced
    overlay.onPatternChosen = [this, target, title] (const PatternBrowserEntry& row)
    {
        if (clearHovers)
            clearHovers();
        commands.chooseBrowserPattern (row, target, title);
    };
    overlay.onDeleteUserPattern = [this, target, title] (const PatternBrowserEntry& row)
    {
        commands.confirmDeleteUserPattern (row, target, title);
    };
    overlay.onRenameUserPattern = [this, target, title] (const PatternBrowserEntry& row)
    {
        commands.showRenameUserPatternDialog (row, target, title);
    };

    overlay.setBounds (0, 0, canvasWidth, canvasHeight);

    // Another instance may have changed the shared user file: list what it holds now, the
    // preselected pattern followed to its index there.
    auto& engine = processor.patternEngine;
    const auto wanted = preselected >= 0 ? std::optional<PatternBrowserEntry> (PatternBrowserLists::makeEntry (engine, preselected, {}))
                                         : std::nullopt;
    engine.reloadPatternLibrary();

    if (wanted.has_value())
        preselected = indexOf (engine, *wanted);
    if (preselected < 0 && preselected != ChainCommands::initEntry)
        preselected = commands.activeLibraryPatternIndex();

    listedRevision = engine.getLibraryRevision();
    current = preselected >= 0 ? std::optional<PatternBrowserEntry> (PatternBrowserLists::makeEntry (engine, preselected, {}))
                               : std::nullopt;
    ticksUntilFileLook = fileLookTicks;

    auto recent = PatternBrowserLists::buildRecentEntries (engine, processor.recentPresets.list());
    overlay.show (PatternBrowserLists::buildCategories (engine), preselected, title, std::move (recent));

    // Opened from a mouse press, the editor's focus listener takes the focus back after the
    // press handler: typing must still reach the search field.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetSelectOverlay> (&overlay)]
    {
        if (safe != nullptr && safe->isShowing() && ! safe->hasKeyboardFocus (true))
            safe->getSearchField().grabKeyboardFocus();
    });
}

void PatternBrowserController::refresh()
{
    const auto& engine = processor.patternEngine;
    if (! overlay.isVisible() || engine.getLibraryRevision() == listedRevision)
        return;

    listedRevision = engine.getLibraryRevision();
    const int currentIndex = current.has_value() ? indexOf (engine, *current) : overlay.getCurrentLibraryIndex();
    overlay.updateLists (PatternBrowserLists::buildCategories (engine), currentIndex,
                         PatternBrowserLists::buildRecentEntries (engine, processor.recentPresets.list()));
}

void PatternBrowserController::timerTick()
{
    if (! overlay.isVisible())
        return;

    // a look at the file's size, times and identity: reading it waits for a change
    if (--ticksUntilFileLook <= 0)
    {
        ticksUntilFileLook = fileLookTicks;
        processor.patternEngine.reloadPatternLibraryIfFileChanged();
    }

    refresh();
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
