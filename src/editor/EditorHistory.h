#pragma once

#include <deque>

#include "editor/EditorSnapshot.h"

/** The editor's undo and redo: two stacks of whole snapshots around the current state,
    at most 64 entries each (the oldest goes first).

    A push equal to the current state is ignored, so recording the same state twice costs
    nothing. The history dies with the editor; nothing of it is saved.

    Thread: message only. Memory: up to 129 snapshots of the whole project.
*/
class EditorHistory
{
public:
    static constexpr size_t maxEntries = 64;

    /** The first push only sets the current state; later ones move the current state onto
        the undo stack (dropping the oldest beyond 64) and empty the redo stack. */
    void push (EditorSnapshot snapshot);
    /** False when there is nothing to undo. Else result = the top of the undo stack; live
        goes onto the redo stack unless it equals result. */
    bool undo (EditorSnapshot live, EditorSnapshot& result);
    /** The mirror of undo. */
    bool redo (EditorSnapshot live, EditorSnapshot& result);
    /** Empties both stacks; snapshot becomes the current state. */
    void reset (EditorSnapshot snapshot);
    /** The current state without touching the stacks (after an undo or redo was applied). */
    void setCurrent (EditorSnapshot snapshot);
    /** Removes the top undo entry when it equals snapshot (a previewed choice taken back). */
    bool popUndoIfEqual (const EditorSnapshot& snapshot);

    size_t getNumUndo() const noexcept                 { return undoStack.size(); }
    size_t getNumRedo() const noexcept                 { return redoStack.size(); }
    bool isInitialised() const noexcept                { return initialised; }
    const EditorSnapshot& getCurrent() const noexcept  { return current; }

private:
    static void pushBounded (std::deque<EditorSnapshot>& stack, EditorSnapshot snapshot);
    /** Undo and redo: the newest entry of from becomes result, and live goes onto to unless
        it equals that entry. False when from is empty. */
    static bool step (std::deque<EditorSnapshot>& from, std::deque<EditorSnapshot>& to, EditorSnapshot live,
                      EditorSnapshot& result);

    std::deque<EditorSnapshot> undoStack;   // oldest first
    std::deque<EditorSnapshot> redoStack;
    EditorSnapshot current;
    bool initialised = false;
};
