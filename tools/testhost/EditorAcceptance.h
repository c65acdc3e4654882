#pragma once

#include <juce_graphics/juce_graphics.h>

/** Opens the hosted plug-in's editor in a real window and uses it as a person would, from
    outside the plug-in: pointer events go through the X server (XTEST) into the plug-in's
    own window, what it shows is read back as pixels, and what it does is heard in the MIDI
    processBlock emits. Prints the findings as JSON; a test judges them.

    layout is the JSON KadroEditorLayout prints: the grid's bounds as fractions of the
    editor, with its columns and rows. clicks are (row, column) cells to click. png, when
    set, receives the window's picture with the edits and a playhead showing. */
struct EditorCheckOptions
{
    juce::File layout, png;
    juce::Array<juce::Point<int>> clicks;   // x = column, y = row
    juce::Array<int> playheadSteps { 3, 11 };
};

int runEditorCheck (const juce::File& bundle, const EditorCheckOptions& options);

/** Starts a standalone program, waits for its top-level window named windowName, checks
    that it stays up for a number of rounds, writes its picture to png (when set) and
    closes it as a window manager would, then reports how the program ended.

    With a layout, the editor is taken to fill the window below its title bar (borders
    alike on the left, right and bottom): its grid must show the layout's empty columns
    and rows, and the clicks must mark their cells. */
struct StandaloneCheckOptions
{
    juce::File program, png, layout;
    juce::Array<juce::Point<int>> clicks;   // x = column, y = row
    juce::String windowName { "Kadro" };
    int rounds = 20;
};

int runStandaloneCheck (const StandaloneCheckOptions& options);
