#pragma once

#include <gtest/gtest.h>

#include <string>

class KadroAudioProcessorEditor;

/** A grid row's change marks as a person reads them, e.g. "added 7 removed 4 changed 9" ("none"). */
std::string gridMarks (KadroAudioProcessorEditor& editor, int row);

/** The change marks show what Revert would change, read off the editor's views: the song
    row's dots stand on the tiles of the shown section whose pattern differs from the edit
    baseline's, and the grid marks the shown pattern's steps that differ from the baseline's
    same pattern; without an open edit nothing is marked. While the chaotic fill is on the
    grid marks are the fill's, and only the dots are checked. */
::testing::AssertionResult marksShowWhatRevertWouldChange (KadroAudioProcessorEditor& editor);
