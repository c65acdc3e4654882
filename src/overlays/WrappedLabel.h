#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label that draws its whole text, wrapped over as many lines as it takes: between words,
    and inside a word too wide for a line (a long name without blanks), never cut short with
    an ellipsis. heightFor tells the layout how tall that is; a text of one line sits in the
    middle of the label, more lines fill it from the top.

    Used where a name must be shown whole: the dialogs' questions and status lines.

    Thread: message only.
*/
class WrappedLabel : public juce::Label
{
public:
    /** minimumHeight: the height of a label of one line. */
    explicit WrappedLabel (int minimumHeight);

    /** minimumHeight, or the height of the whole text wrapped at width if that is taller. */
    int heightFor (int width) const;

    void paint (juce::Graphics&) override;

private:
    /** The text's glyphs wrapped at width, the first line's top at 0; returns its height. */
    float arrange (juce::GlyphArrangement& glyphs, float width) const;

    const int minimumHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedLabel)
};
