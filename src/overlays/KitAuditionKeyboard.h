#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "overlays/DeviceProfileOverlay.h"

/** The kit editor's 36-key keyboard: which notes the draft's rows use (row-coloured
    marks), the selected row's default note, the note under the mouse or a hovered sound,
    and the notes arriving at the plug-in's input (lit keys).

    A left press plays a held preview note through onKeyDown; a drag moves it, and release,
    exit, focus loss or a drag off the keys end it through onKeyUp. Only notes 0..127 ever
    index the mark and lit arrays. It takes no keyboard focus, so the base class's computer
    keys stay inactive.

    Thread: message only.
*/
class DeviceProfileOverlay::AuditionKeyboard : public juce::MidiKeyboardComponent,
                                               public juce::TooltipClient
{
public:
    explicit AuditionKeyboard (juce::MidiKeyboardState& stateToShow);

    std::function<void (int note)> onKeyDown;
    std::function<void (int note)> onKeyHover;    // -1: no key
    std::function<void()> onKeyUp;

    std::array<uint8_t, 128> rowMarks {};        // bit r: row r uses the note (bit 2 for both drums)
    std::array<bool, 128> lit {};
    std::array<juce::String, 6> rowNames;
    int defaultNote = -1;
    int markedNote = -1;
    int heldNote = -1;

    /** Ends the held note: the keyboard state's keys are released, then onKeyUp. */
    void releaseHeldNote();
    /** The key under a point (black keys first), or -1. */
    int keyAt (juce::Point<float> position) const;

    static juce::Colour rowColourOfBit (int bit);

    juce::String getTooltip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;

protected:
    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int note, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int note, const juce::MouseEvent&) override;
    juce::String getWhiteNoteText (int note) override;

private:
    void updateHoverKey (const juce::MouseEvent&);

    const juce::Font numberFont;
    void drawMarks (int note, juce::Graphics&, juce::Rectangle<float> area, bool black);
};
