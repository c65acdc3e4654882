/*
 * Checks what a host sees of KadroAudioProcessor: its fixed answers and single output bus, the
 * layouts it accepts, and that a processed block comes out silent. Each fixture test builds a
 * fresh processor in its body, so nothing carries over to the next. The wrapper check calls a
 * static function and needs neither a processor nor a kit folder.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"

using Set = juce::AudioChannelSet;

namespace
{
    /** Every processor here reads kits from a temporary per-user folder, never the real one. */
    class KadroAudioProcessorTest : public ::testing::Test
    {
    protected:
        // Built before the test body runs and destroyed after it, so the folder outlives the
        // processor that is local to the body.
        KitTestFolder folder;
    };
}

TEST_F (KadroAudioProcessorTest, AnswersTheHostsFixedQuestions)
{
    KadroAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Kadro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "Default");

    // An assertion, because the lines below dereference bus 0, and getBus returns null when there
    // is no such bus.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

TEST_F (KadroAudioProcessorTest, OutputLayouts)
{
    KadroAudioProcessor processor;

    struct Case { const char* label; Set output; bool supported; };
    const Case cases[] = {
        { "stereo",   Set::stereo(),        true  },
        { "mono",     Set::mono(),          true  },
        { "5.1",      Set::create5point1(), false },
        { "disabled", Set::disabled(),      false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }

    // Differs from the disabled case above, which does have one output bus, though without
    // channels.
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})) << "no output bus at all";
}

// Has a suite name of its own, since GoogleTest fails a suite that mixes TEST with TEST_F.
TEST (KadroAudioProcessor, MidiEffectWrappersHaveNoAudio)
{
    using P = juce::AudioProcessor;
    for (auto type : { P::wrapperType_Undefined, P::wrapperType_VST3, P::wrapperType_AudioUnit,
                       P::wrapperType_AudioUnitv3, P::wrapperType_Standalone })
        EXPECT_FALSE (KadroAudioProcessor::isMidiEffectWrapper (type)) << (int) type;

    for (auto type : { P::wrapperType_VST, P::wrapperType_AAX, P::wrapperType_Unity, P::wrapperType_LV2 })
        EXPECT_TRUE (KadroAudioProcessor::isMidiEffectWrapper (type)) << (int) type;
}

TEST_F (KadroAudioProcessorTest, OutputIsAlwaysCleared)
{
    KadroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    // Both channels start at 0.5, so a processBlock that left either one untouched would give a
    // magnitude of 0.5.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.5f, 64);

    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 64), 0.0f);
}
