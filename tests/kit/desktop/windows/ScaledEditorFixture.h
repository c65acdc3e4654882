#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessagePump.h"

/** The least processor an editor needs: no buses, no state. */
class SilentProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override                          { return "Silent"; }
    void prepareToPlay (double, int) override                            {}
    void releaseResources() override                                     {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                         { return 0.0; }
    bool acceptsMidi() const override                                    { return false; }
    bool producesMidi() const override                                   { return false; }
    juce::AudioProcessorEditor* createEditor() override                  { return nullptr; }
    bool hasEditor() const override                                      { return false; }
    int getNumPrograms() override                                        { return 1; }
    int getCurrentProgram() override                                     { return 0; }
    void setCurrentProgram (int) override                                {}
    const juce::String getProgramName (int) override                     { return {}; }
    void changeProgramName (int, const juce::String&) override           {}
    void getStateInformation (juce::MemoryBlock&) override               {}
    void setStateInformation (const void*, int) override                 {}
};

/** An editor with a resize corner whose resized() runs an owner hook first, as a
    product's editor runs its scaling duty. */
class PlainEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setResizable (true, false);
        corner = std::make_unique<juce::ResizableCornerComponent> (this, getConstrainer());
        addAndMakeVisible (*corner);
        setSize (960, 518);
    }

    void resized() override
    {
        if (onResized)
            onResized();
        corner->setBounds (getWidth() - 18, getHeight() - 18, 18, 18);
    }

    /** Puts the editor on the desktop as a host's window at the top left. */
    void open()
    {
        setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);
        pumpMessagesUntil ([this] { return getPeer() != nullptr && isShowing(); }, 5000);
        pumpPendingMessages();
    }

    /** A left-button event at a point of a child, sent through the window's peer. */
    void mouseAt (juce::Component& c, juce::Point<float> local, juce::ModifierKeys buttons)
    {
        auto* peer = getPeer();
        const auto position = peer->globalToLocal (c.localPointToGlobal (local));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    std::function<void()> onResized;
    std::unique_ptr<juce::ResizableCornerComponent> corner;
};
