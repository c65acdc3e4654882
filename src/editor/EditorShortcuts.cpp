/*
 * Maps a key press to an action by testing what is open first and the key itself last, so the
 * first match wins and an earlier layer hides the later ones.
 */
#include "editor/EditorShortcuts.h"

namespace EditorShortcuts
{

Action decide (const juce::KeyPress& key, const Context& context)
{
    if (context.welcomeVisible)
        return Action::swallow;

    if (context.menuOrModalOpen)
        return Action::notConsumed;

    if (context.kitOverlayVisible)
        return Action::toKitOverlay;

    if (context.otherOverlayVisible)
        return Action::toOpenDialog;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Tested before the modifiers, so Space acts the same with Ctrl or Alt held.
    if (code == juce::KeyPress::spaceKey)
        return context.kitButtonFocusedAndClickable ? Action::clickKitButton : Action::releaseFocus;

    if (! mods.isCtrlDown() || mods.isAltDown())
        return Action::notConsumed;

    // Both cases are accepted, so the letter's case in the key code does not matter.
    if (code == 'S' || code == 's')
    {
        if (! context.projectEdited)
            return Action::swallow;
        return mods.isShiftDown() ? Action::revert : Action::write;
    }

    if (code == 'Z' || code == 'z')
        return mods.isShiftDown() ? Action::redo : Action::undo;

    return Action::notConsumed;
}

} // namespace EditorShortcuts
