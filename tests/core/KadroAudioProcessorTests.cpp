#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"

TEST (KadroAudioProcessor, AnswersTheHostsFixedQuestions)
{
    KadroAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Kadro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "Default");
}
