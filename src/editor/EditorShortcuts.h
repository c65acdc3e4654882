#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor window's keys as a table: what a key press does given what is open.

    Ctrl+S writes and Ctrl+Shift+S reverts an open project edit (the key is consumed even
    with nothing to write), Ctrl+Z undoes and Ctrl+Shift+Z redoes (not with Alt), Space
    clicks the focused kit button. While the welcome card shows every key is swallowed;
    while a popup menu or a modal question is up it has had the key first and nothing
    else acts on it (not even the kit overlay's undo); while the kit overlay shows keys go
    to it; while any other overlay, dialog or the theme picker shows the keys go to that
    dialog and the editor's own keys do nothing, so nothing changes behind a question.

    Thread: message only. Pure.
*/
namespace EditorShortcuts
{
    enum class Action
    {
        notConsumed,
        swallow,           // consumed, nothing happens
        toKitOverlay,
        toOpenDialog,      // the dialog in front decides; consumed only when it takes the key
        clickKitButton,
        releaseFocus,      // not consumed: the host may use the key
        write,
        revert,
        undo,
        redo
    };

    struct Context
    {
        bool welcomeVisible = false;
        bool menuOrModalOpen = false;      // a popup menu or a modal question anywhere
        bool kitOverlayVisible = false;
        bool otherOverlayVisible = false;  // any other overlay, dialog or the theme picker
        bool kitButtonFocusedAndClickable = false;
        bool projectEdited = false;
    };

    Action decide (const juce::KeyPress& key, const Context& context);
}
