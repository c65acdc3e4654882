#include <gtest/gtest.h>

#include "kit/platform/UserAppData.h"

namespace
{
struct UserAppDataTest : public ::testing::Test
{
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kadro-app-data-" + juce::Uuid().toString());

    void SetUp() override      { ostrel::setUserAppDataBaseForTesting (base); }
    void TearDown() override   { ostrel::setUserAppDataBaseForTesting ({}); }
};
} // namespace

TEST_F (UserAppDataTest, SplitsAtEitherSeparatorAndSkipsEmptyPieces)
{
    const auto shared = base.getChildFile ("OSTREL").getChildFile ("Shared");

    struct Case { const char* path; juce::File expected; };
    const Case cases[] = {
        { "OSTREL/Shared",          shared },
        { "/OSTREL/Shared",         shared },
        { "OSTREL/Shared/",         shared },
        { "OSTREL//Shared",         shared },
        { "OSTREL\\Shared",         shared },
        { "\\\\OSTREL\\/Shared\\",  shared },
        { "OSTREL/./Shared",        shared },
        { "OSTREL/../Shared",       shared },
        { "../../OSTREL/Shared",    shared },
        { "",                       base },
        { "/",                      base },
        { "OSTREL/Kadro/settings.json", base.getChildFile ("OSTREL/Kadro/settings.json") },
        { "~x/y",                   base.getFullPathName() + "/~x/y" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (ostrel::userAppDataFile (c.path), c.expected);
    }

    EXPECT_FALSE (base.exists());   // nothing is made on disk
}

TEST_F (UserAppDataTest, EmptyBaseRestoresTheRealFolder)
{
    ostrel::setUserAppDataBaseForTesting ({});
    EXPECT_EQ (ostrel::userAppDataFile (""), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_EQ (ostrel::userAppDataFile ("OSTREL/Kadro"),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OSTREL/Kadro"));
}
