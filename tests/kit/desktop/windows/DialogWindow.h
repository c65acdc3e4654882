#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"

/** A 960 x 518 window standing in for the editor's canvas, with one dialog as its child:
    keys and clicks go in at the window's peer, so focus and hit-testing are JUCE's own. */
class DialogWindow : public juce::Component
{
public:
    explicit DialogWindow (juce::Component& dialog, juce::Colour background = juce::Colours::darkorange)
        : colour (background)
    {
        setSize (960, 518);
        addChildComponent (dialog);
        dialog.setBounds (getLocalBounds());
        addToDesktop (0);
        setVisible (true);
        pumpPendingMessages();
    }

    ~DialogWindow() override
    {
        removeFromDesktop();
        pumpPendingMessages();
    }

    void paint (juce::Graphics& g) override   { g.fillAll (colour); }

    void key (const juce::KeyPress& k)
    {
        getPeer()->handleKeyPress (k);
        pumpPendingMessages();
    }

    void click (juce::Component& target)
    {
        const auto centre = getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        auto* peer = getPeer();
        time += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, left, 0.0f, 0.0f, time + 10);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f, time + 20);
        pumpPendingMessages();
    }

private:
    juce::Colour colour;
    juce::int64 time = 0;
};
