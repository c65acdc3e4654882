/*
 * Checks two pieces of editor logic that work on plain values, with no window open.
 * EditorShortcuts::decide maps a key press and a description of what is open, focused and edited
 * to one action. PlayheadFollower::step is called once per tick and returns a section and pattern
 * to select only when the playing pair has changed and the editor is free; it keeps the followed
 * pair between calls, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "editor/EditorShortcuts.h"
#include "editor/PlayheadFollower.h"

using EditorShortcuts::Action;

TEST (EditorShortcuts, KeyTable)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    // The text character is 0 in every press, so the decision has to come from the key code and
    // the modifiers.
    const auto key = [] (int code, int mods) { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); };

    struct Case
    {
        const char* what;
        juce::KeyPress press;
        EditorShortcuts::Context context;
        Action expected;
    };

    // The blocked contexts also carry the flags that would otherwise trigger something: dialog and
    // menu have an edit to write, and menu has the kit button focused. Without them, a missing
    // check for the dialog or menu could go unnoticed in those cases.
    EditorShortcuts::Context plain, edited, welcome, kit, dialog, kitFocused, menu, menuOverKit;
    edited.projectEdited = true;
    welcome.welcomeVisible = true;
    kit.kitOverlayVisible = true;
    dialog.otherOverlayVisible = true;
    dialog.projectEdited = true;
    kitFocused.kitButtonFocusedAndClickable = true;
    menu.menuOrModalOpen = true;
    menu.projectEdited = true;
    menu.kitButtonFocusedAndClickable = true;
    // Copied only after all of menu's flags are set. With both the menu and the kit overlay open,
    // Ctrl+Z must give notConsumed and not toKitOverlay, so the menu has to be tested first.
    menuOverKit = menu;
    menuOverKit.kitOverlayVisible = true;

    const std::vector<Case> cases {
        { "Ctrl+S without an edit swallows", key ('S', ctrl), plain, Action::swallow },
        { "Ctrl+S writes", key ('S', ctrl), edited, Action::write },
        { "Ctrl+s writes", key ('s', ctrl), edited, Action::write },
        { "Ctrl+Shift+S reverts", key ('S', ctrl | shift), edited, Action::revert },
        { "Ctrl+Shift+S without an edit", key ('S', ctrl | shift), plain, Action::swallow },
        { "Ctrl+Alt+S is not ours", key ('S', ctrl | alt), edited, Action::notConsumed },
        { "S alone", key ('S', 0), edited, Action::notConsumed },
        { "Ctrl+Z undoes", key ('Z', ctrl), plain, Action::undo },
        { "Ctrl+Shift+Z redoes", key ('Z', ctrl | shift), plain, Action::redo },
        { "Ctrl+Alt+Z is not ours", key ('z', ctrl | alt), plain, Action::notConsumed },
        { "Space on the kit button", key (juce::KeyPress::spaceKey, 0), kitFocused, Action::clickKitButton },
        { "Space elsewhere goes to the host", key (juce::KeyPress::spaceKey, 0), plain, Action::releaseFocus },
        { "welcome card swallows", key ('Z', ctrl), welcome, Action::swallow },
        { "kit overlay takes keys", key ('Z', ctrl), kit, Action::toKitOverlay },
        { "no undo behind a dialog: the dialog has it", key ('Z', ctrl), dialog, Action::toOpenDialog },
        { "no write behind a dialog", key ('S', ctrl), dialog, Action::toOpenDialog },
        { "no space click behind a dialog", key (juce::KeyPress::spaceKey, 0), dialog, Action::toOpenDialog },
        { "Escape goes to the dialog", key (juce::KeyPress::escapeKey, 0), dialog, Action::toOpenDialog },
        { "no undo behind a menu: it had the key", key ('Z', ctrl), menu, Action::notConsumed },
        { "no write behind a menu", key ('S', ctrl), menu, Action::notConsumed },
        { "no revert behind a modal question", key ('S', ctrl | shift), menu, Action::notConsumed },
        { "no kit button click behind a menu", key (juce::KeyPress::spaceKey, 0), menu, Action::notConsumed },
        { "no kit undo behind a menu over the kit overlay", key ('Z', ctrl), menuOverKit, Action::notConsumed },
        { "other keys", key ('A', ctrl), plain, Action::notConsumed },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorShortcuts::decide (c.press, c.context), c.expected) << c.what;
}

TEST (PlayheadFollower, SelectsEachNewPairOnceAndWaitsWhileBusy)
{
    PlayheadFollower follower;
    PlayheadFollower::Inputs in;
    in.autoAdvance = true;
    in.playing = true;
    in.playingSection = 1;
    in.playingPattern = 2;
    in.sectionCount = 2;
    // Section 1 has patterns 0 to 2, so the starting pair (1, 2) is the last valid one and pattern
    // 5 further down is out of range.
    in.patternCount = [] (int section) { return section == 1 ? 3 : 1; };

    EXPECT_EQ (follower.step (in), std::make_optional (std::make_pair (1, 2)));
    EXPECT_FALSE (follower.step (in).has_value()) << "once per change of the pair";

    in.playingPattern = 0;
    in.busy = true;   // a drag on the grid, or an overlay open
    EXPECT_FALSE (follower.step (in).has_value());
    // Being busy clears the followed pair instead of keeping (1, 2). The next free step therefore
    // sees a change whatever is playing by then.
    EXPECT_EQ (follower.getFollowed(), std::make_pair (-1, -1));
    in.busy = false;
    EXPECT_EQ (follower.step (in), std::make_optional (std::make_pair (1, 0))) << "the first free tick catches up";

    in.playingPattern = 5;   // beyond the chain: remembered, never selected
    EXPECT_FALSE (follower.step (in).has_value());
    EXPECT_FALSE (follower.step (in).has_value());
    // The out-of-range pair is stored although it was not returned, so later ticks see no change.
    EXPECT_EQ (follower.getFollowed(), std::make_pair (1, 5));

    in.playing = false;
    EXPECT_FALSE (follower.step (in).has_value());
    in.playing = true;
    // Pattern 1 is in range and differs from the remembered 5, so only the switched-off
    // autoAdvance holds the selection back. Switching it off also clears the followed pair.
    in.playingPattern = 1;
    in.autoAdvance = false;
    EXPECT_FALSE (follower.step (in).has_value());
    EXPECT_EQ (follower.getFollowed(), std::make_pair (-1, -1));
}
