#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorSnapshot.h"
#include "overlays/PresetSelectOverlay.h"

class ChainCommands;
class KadroAudioProcessor;
class ProjectEditSession;

/** The editor's pattern browser: the overlay over the whole canvas, opened for a target of
    the chain commands (append, a slot, the whole chain, the section waiting for its one
    pattern) with freshly built category and recent lists, and its answers passed back to
    those commands.

    It also keeps the undo state of a section added to wait for its choice, so the add and
    the choice leave one undo entry.

    Thread: message only. The overlay is a hidden child of the canvas until opened.
*/
class PatternBrowserController
{
public:
    static constexpr int canvasWidth = 960;
    static constexpr int canvasHeight = 518;

    PatternBrowserController (KadroAudioProcessor& processor, ChainCommands& commands, ProjectEditSession& session);

    /** The hovers the browser covers (song row, section strip) are cleared before it opens
        and before a choice is applied. */
    std::function<void()> clearHovers;

    /** Shows the browser for target with what the user file holds now (it is read first);
        a preselection that is neither a library index nor "Init / Empty" becomes the shown
        slot's pattern. */
    void open (int target, int preselected, const juce::String& title);
    /** The open browser lists the library anew when it changed since the lists were built. */
    void refresh();
    /** From the editor's timer: while the browser is open, the user file is looked at
        every few ticks and read again when another instance changed it. */
    void timerTick();
    /** The open browser switches to the category of that name. */
    void showCategory (const juce::String& name);
    /** The project was replaced from outside (assistant, library, host): the slot or section
        the browser was opened for may now be another one, so it closes unanswered. */
    void projectReplaced();

    /** The state after adding a section for a choice: the choice's own undo entry replaces it. */
    void rememberPendingChoice();
    /** Drops the add's undo entry under the choice's, when nothing came between them. */
    void mergePendingChoiceUndo();

    PresetSelectOverlay& getOverlay() noexcept      { return overlay; }
    bool isOpen() const                             { return overlay.isVisible(); }

private:
    KadroAudioProcessor& processor;
    ChainCommands& commands;
    ProjectEditSession& session;
    PresetSelectOverlay overlay;
    std::optional<EditorSnapshot> pendingChoiceSnapshot;
    juce::uint64 listedRevision = 0;        // the library revision the open lists show
    std::optional<PatternBrowserEntry> current;   // the pattern marked current in them
    int ticksUntilFileLook = 0;
};
