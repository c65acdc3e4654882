#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

class PatternEngine;

/** The header left of one grid row: a drop-down that shows the row's sound in the active
    kit and picks another sound of the row or the row's MIDI channel. A pick goes straight
    into the engine; onChange then tells the editor, which records the edit.

    Thread: message only.
*/
class InstrumentRowComponent : public juce::Component
{
public:
    /** Paints the row's sound name in place of the selected item's text. */
    class InstrumentSelectorComboBox : public juce::ComboBox
    {
    public:
        InstrumentSelectorComboBox() = default;
        void paint (juce::Graphics& g) override;

        juce::String rowName;
        juce::Colour nameColour;
    };

    InstrumentRowComponent (int row, PatternEngine& engine);

    std::function<void()> onChange;

    /** Name, tooltip, items and selection again from the engine. */
    void rebuild();
    /** rebuild, only when the row's sound, note, channel or kit moved since the last one
        (an open menu of the row stays open otherwise). */
    void refresh();

    /** The row's sound as the header shows it: the selected variant's label, its note's
        name when unlabelled, or "Row n" without a kit mapping for the row. */
    juce::String rowDisplayName() const;

    InstrumentSelectorComboBox& getSelector() noexcept   { return selector; }
    const std::vector<int>& getItemNotes() const noexcept { return itemNotes; }

    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int firstChannelItemId = 1001;

    /** The selector's arrow colour on a background: subtext0 made visible at alpha 0.9. */
    static juce::Colour arrowColourFor (juce::Colour background);

private:
    void applyColours();
    void selectionChanged();

    int row;
    PatternEngine* engine;
    std::vector<int> itemNotes;
    juce::String builtForKitId;
    int builtForNote = -1, builtForChannel = -1;
    InstrumentSelectorComboBox selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentRowComponent)
};
