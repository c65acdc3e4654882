#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "editor/EmbeddedFonts.h"

KadroAudioProcessorEditor::KadroAudioProcessorEditor (KadroAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (logicalWidth, logicalHeight);
}

KadroAudioProcessorEditor::~KadroAudioProcessorEditor() = default;

void KadroAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e2e));
    g.setColour (juce::Colour (0xffcdd6f4));
    g.setFont (EmbeddedFonts::font (28.0f, true));
    g.drawText ("Kadro", getLocalBounds(), juce::Justification::centred);
}

// The processor creates its editor here, so the core never includes editor headers.
juce::AudioProcessorEditor* KadroAudioProcessor::createEditor()
{
    return new KadroAudioProcessorEditor (*this);
}
