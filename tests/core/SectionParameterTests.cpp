#include <gtest/gtest.h>

#include "core/PatternEngine.h"
#include "core/SectionParameter.h"
#include "data/KitTestFolder.h"

namespace
{
    class SectionParameterTest : public ::testing::Test
    {
    protected:
        void setSectionNames (std::vector<juce::String> names)
        {
            auto project = engine.getProject();
            project.sections.clear();

            for (const auto& name : names)
            {
                SongMode::Section section;
                section.name = name;
                project.sections.push_back (section);
            }

            engine.setProject (project);
        }

        KitTestFolder folder;
        PatternEngine engine;
        SectionParameter parameter { engine, juce::ParameterID { "activeChainSlot", 1 }, "Section" };
    };
}

TEST_F (SectionParameterTest, OneSectionHasTwoSteps)
{
    setSectionNames ({ "" });
    EXPECT_EQ (parameter.getNumSteps(), 2);
    EXPECT_EQ (parameter.getText (0.0f, 3), "Section 1") << "the maximum length is ignored";
    EXPECT_EQ (parameter.getText (1.0f, 100), "Auto-Advance");
    EXPECT_EQ (parameter.getAllValueStrings(), juce::StringArray ({ "Section 1", "Auto-Advance" }));
    EXPECT_EQ (parameter.getDefaultValue(), 0.0f);
    EXPECT_FALSE (parameter.isDiscrete()) << "a host is given no step grid to snap to";
    EXPECT_EQ (parameter.getParameterID(), "activeChainSlot");
    EXPECT_EQ (parameter.getName (100), "Section");
}

TEST_F (SectionParameterTest, IndexRoundsHalvesToEven)
{
    setSectionNames ({ "Intro", "Verse", "Chorus", "Outro" });

    struct Case { float value; int index; };
    for (const auto& c : { Case { 0.2f, 1 }, Case { 0.375f, 2 }, Case { 0.625f, 2 }, Case { 1.0f, 4 },
                           Case { -3.0f, 0 }, Case { 7.0f, 4 }, Case { NAN, 0 }, Case { INFINITY, 0 } })
    {
        parameter.setValue (c.value);
        if (! std::isnan (c.value))
        {
            EXPECT_EQ (parameter.getValue(), c.value) << "stored as given";
        }
        EXPECT_EQ (parameter.getIndex(), c.index) << c.value;
    }
}

TEST_F (SectionParameterTest, TextsGiveValues)
{
    setSectionNames ({ "Intro", "Verse", "", "Outro" });

    struct Case { const char* text; float value; };
    const Case cases[] = {
        { "auto-advance", 1.0f }, { "  VERSE ", 0.25f }, { "Outro", 0.75f }, { "5", 1.0f }, { "9", 1.0f },
        { "2", 0.25f }, { "3 bars", 0.5f }, { "", 0.0f }, { "Bridge", 0.0f }, { "0", 0.0f }, { "-2", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter.getValueForText (c.text), c.value) << c.text;

    EXPECT_EQ (parameter.getText (0.5f, 0), "Section 3") << "an empty name shows its number";
}

TEST_F (SectionParameterTest, ValueIsNotRescaledWhenSectionsChange)
{
    setSectionNames ({ "A", "B", "C", "D" });
    parameter.setValue (sectionParameterValue (parameter, 2));
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.5f);
    parameter.setValue (1.0f);
    EXPECT_EQ (parameter.getIndex(), 4);

    setSectionNames ({ "A", "B", "C", "D", "E" });
    EXPECT_EQ (parameter.getIndex(), 5) << "1.0 stays on Auto-Advance";
    parameter.setValue (0.5f);
    EXPECT_EQ (parameter.getIndex(), 2) << "5 x 0.5 = 2.5 goes to the even index";

    EXPECT_FLOAT_EQ (sectionParameterValue (parameter, 99), 1.0f);
    EXPECT_FLOAT_EQ (sectionParameterValue (parameter, -1), 0.0f);
}
