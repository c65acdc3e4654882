/*
 * Checks the plugin's parameter layout and its two-state parameter type without starting an
 * engine. The layout test builds a value tree on a stub processor, which registers the parameters
 * with that processor, then walks the processor's own list against a table in host order. The
 * toggle test uses a free-standing parameter and checks that raw values and typed text both end up
 * as 0 or 1.
 */
#include <gtest/gtest.h>

#include "core/ParameterLayout.h"
#include "core/ToggleParameter.h"

namespace
{
    // A bare processor to hold the tree, so the layout is tested without the engines.
    struct HoldingProcessor : juce::AudioProcessor
    {
        // Empty bus properties are enough because no audio is rendered here; the other overrides
        // exist because the base class declares them pure virtual.
        HoldingProcessor() : juce::AudioProcessor (BusesProperties()) {}
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}

TEST (Parameters, LayoutHoldsTheElevenTreeParametersInHostOrder)
{
    HoldingProcessor processor;
    // The tree keeps a reference to the processor, so the processor has to be declared first and
    // destroyed last.
    juce::AudioProcessorValueTreeState tree (processor, nullptr, "KadroAPVTS", createParameterLayout());

    // Minimum, maximum and default are in the parameter's own units, not on the host's 0 to 1
    // scale.
    struct Expected { const char* id; const char* name; float minimum, maximum, interval, defaultValue; const char* defaultText; };
    const Expected expected[] = {
        { "humanize", "Humanize",     0, 1, 0.01f, 0, "0.00" },
        { "drift",    "Drift",        0, 1, 0.01f, 0, "0.00" },
        { "chaos",    "Chaos",        0, 1, 0.01f, 0, "0.00" },
        { "speed",    "Speed",        0, 4, 1.0f,  2, "2" },
        { "fillMode", "Chaotic Fill", 0, 1, 1.0f,  0, "Off" },
        { "muteBD",   "Mute Kick",    0, 1, 1.0f,  0, "Off" },
        { "muteSN",   "Mute Snare",   0, 1, 1.0f,  0, "Off" },
        { "muteD1",   "Mute Drum 1",  0, 1, 1.0f,  0, "Off" },
        { "muteD2",   "Mute Drum 2",  0, 1, 1.0f,  0, "Off" },
        { "muteCH",   "Mute Cl. Hat", 0, 1, 1.0f,  0, "Off" },
        { "muteOH",   "Mute Op. Hat", 0, 1, 1.0f,  0, "Off" },
    };

    const auto& parameters = processor.getParameters();
    // A wrong count must stop the test here, because the loop indexes both lists up to 10.
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        // The processor hands out base-class pointers, while the ID and the range need the ranged
        // type.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (64), e.name);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default comes back normalised, so it is mapped to real units first: for speed, 0.5
        // on the 0 to 4 range gives 2.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), e.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_NE (tree.getRawParameterValue (e.id), nullptr);
    }
}

TEST (Parameters, ToggleReadsAndShowsTwoStates)
{
    ToggleParameter toggle ({ "fillMode", 1 }, "Chaotic Fill");
    EXPECT_EQ (toggle.getNumSteps(), 2);
    EXPECT_TRUE (toggle.isDiscrete());
    EXPECT_TRUE (toggle.isBoolean());

    struct SetCase { float given, stored; const char* text; };
    // The switch point is 0.5 inclusive: 0.49 is stored as 0 and 0.5 as 1. A value beyond the
    // range, such as 7, still reads back as exactly 1.
    for (const auto& c : { SetCase { 0.49f, 0.0f, "Off" }, SetCase { 0.5f, 1.0f, "On" }, SetCase { 0.0f, 0.0f, "Off" }, SetCase { 7.0f, 1.0f, "On" } })
    {
        SCOPED_TRACE (c.given);
        toggle.setValue (c.given);
        EXPECT_EQ (toggle.getValue(), c.stored);
        EXPECT_EQ (toggle.getText (toggle.getValue(), 100), c.text);
    }

    // The second argument is a maximum length, so "On" is cut to one character.
    EXPECT_EQ (toggle.getText (1.0f, 1), "O");

    struct TextCase { const char* text; float value; };
    // Words match in any case and with blanks around them, numbers use the same 0.5 switch point,
    // and empty or unknown text falls back to off.
    const TextCase texts[] = {
        { "YES", 1 }, { " on ", 1 }, { "True", 1 }, { "off", 0 }, { "No", 0 }, { "FALSE", 0 },
        { "0.7", 1 }, { "0.49", 0 }, { "", 0 }, { "maybe", 0 },
    };
    for (const auto& c : texts)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (toggle.getValueForText (c.text), c.value);
    }
}
