/*
 * Keeps undo and redo as two bounded stacks with the current state held apart from them. Undo and
 * redo are one step with the stacks swapped, and neither updates current: the caller applies the
 * result and then calls setCurrent, or the next push would compare against and file a stale state.
 */
#include "editor/EditorHistory.h"

void EditorHistory::pushBounded (std::deque<EditorSnapshot>& stack, EditorSnapshot snapshot)
{
    stack.push_back (std::move (snapshot));

    while (stack.size() > maxEntries)
        stack.pop_front();
}

void EditorHistory::push (EditorSnapshot snapshot)
{
    if (! initialised)
    {
        current = std::move (snapshot);
        initialised = true;
        return;
    }

    // Returning before the redo stack is cleared lets a repeated recording keep the redo entries.
    if (snapshot == current)
        return;

    pushBounded (undoStack, std::move (current));
    redoStack.clear();
    current = std::move (snapshot);
}

bool EditorHistory::undo (EditorSnapshot live, EditorSnapshot& result)
{
    return step (undoStack, redoStack, std::move (live), result);
}

bool EditorHistory::redo (EditorSnapshot live, EditorSnapshot& result)
{
    return step (redoStack, undoStack, std::move (live), result);
}

bool EditorHistory::step (std::deque<EditorSnapshot>& from, std::deque<EditorSnapshot>& to, EditorSnapshot live,
                          EditorSnapshot& result)
{
    if (from.empty())
        return false;

    // With undo holding A, B and live C, result becomes B, undo keeps A and redo gains C.
    result = std::move (from.back());
    from.pop_back();

    if (live != result)
        pushBounded (to, std::move (live));

    return true;
}

void EditorHistory::reset (EditorSnapshot snapshot)
{
    undoStack.clear();
    redoStack.clear();
    current = std::move (snapshot);
    initialised = true;
}

void EditorHistory::setCurrent (EditorSnapshot snapshot)
{
    current = std::move (snapshot);
    initialised = true;
}

bool EditorHistory::popUndoIfEqual (const EditorSnapshot& snapshot)
{
    if (undoStack.empty() || undoStack.back() != snapshot)
        return false;

    undoStack.pop_back();
    return true;
}
