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

    if (snapshot == current)
        return;

    pushBounded (undoStack, std::move (current));
    redoStack.clear();
    current = std::move (snapshot);
}

bool EditorHistory::undo (EditorSnapshot live, EditorSnapshot& result)
{
    if (undoStack.empty())
        return false;

    result = std::move (undoStack.back());
    undoStack.pop_back();

    if (live != result)
        pushBounded (redoStack, std::move (live));

    return true;
}

bool EditorHistory::redo (EditorSnapshot live, EditorSnapshot& result)
{
    if (redoStack.empty())
        return false;

    result = std::move (redoStack.back());
    redoStack.pop_back();

    if (live != result)
        pushBounded (undoStack, std::move (live));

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
