#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/RoundedShapes.h"

/** The small "×N" button on a song-row tile: how many passes its pattern plays. A click
    opens a menu of 1 to 8 passes.

    The chosen count goes to the onRepeatChosen of the moment the menu opened, so the
    owner can tell a late answer about a chain that has changed since (its handler
    carries what it needs to check).

    Thread: message only.
*/
class RepeatCountButton : public juce::Button   // a Button is already a SettableTooltipClient
{
public:
    RepeatCountButton();
    ~RepeatCountButton() override;

    std::function<void (int count)> onRepeatChosen;
    int count = 1;   // the pattern's repeat count, 1..8

    /** Shows the menu; tests replace it to answer without a window. */
    std::function<void (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;

    void showRepeatMenu();

    /** The items of the repeat menu: a "Repeat" header, then "×1" .. "×8" with count ticked. */
    static juce::PopupMenu buildRepeatMenu (int currentCount);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Menu items sized to their text: the bold menu font's width + 20, standard height + 6. */
    class RepeatMenuLookAndFeel : public ostrel::theme::RoundedShapes<juce::LookAndFeel_V4>
    {
    public:
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
    };

private:
    RepeatMenuLookAndFeel menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeatCountButton)
};
