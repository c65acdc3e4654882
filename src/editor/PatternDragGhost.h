#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"

/** The tile that follows the pointer while a song-row pattern is dragged over the section
    strip. It lies on top of the editor's canvas and never takes the mouse.

    Thread: message only.
*/
class PatternDragGhost : public juce::Component
{
public:
    PatternDragGhost();

    /** The trimmed name, or "Pattern" when blank. */
    static juce::String labelFor (const Kadro::PatternData& pattern);

    void paint (juce::Graphics& g) override;

    Kadro::PatternData pattern;
};
