#include <gtest/gtest.h>

#include "kit/ui/EditorScaling.h"
#include "kit/ui/OpenGLRendering.h"

namespace
{

using ostrel::EditorScaling;
using ostrel::OpenGLRendering;

TEST (EditorScalingRules, FitToScreenPicksTheLargestPresetThatFits)
{
    const EditorScaling::Config product { 960, 518, 0.5, 2.0, 1.0, false, 0, 0, 0, 0 };

    struct Case { int width, height; double scale; };
    const Case cases[] = {
        { 1366, 728, 1.0 },   // room 1334 x 656
        { 1024, 600, 1.0 },   // room 992 x 528: 960 x 518 fits exactly enough
        { 992, 590, 1.0 },    // room 960 x 518: the edge fits
        { 991, 590, 0.9 },    // one pixel short
        { 900, 600, 0.9 },    // room 868 x 528: 864 x 466
        { 900, 480, 0.75 },   // room 868 x 408: 90 % is 466 high
        { 640, 400, 0.5 },    // nothing fits: the minimum
        { 0, 0, 1.0 },        // no display: the default
        { 20, 900, 1.0 },     // no room at all counts as no display
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_DOUBLE_EQ (EditorScaling::chooseFitScale (product, { 0, 0, c.width, c.height }), c.scale);
    }

    // A default above the presets is only left for presets below it.
    EXPECT_DOUBLE_EQ (EditorScaling::chooseFitScale ({ 960, 518, 0.5, 2.0, 1.5, false, 0, 0, 0, 0 }, { 0, 0, 1400, 900 }), 1.25);
    // A minimum above the presets that fit wins.
    EXPECT_DOUBLE_EQ (EditorScaling::chooseFitScale ({ 960, 518, 0.95, 2.0, 1.0, false, 0, 0, 0, 0 }, { 0, 0, 900, 600 }), 0.95);
}

TEST (OpenGLRenderingRules, AStoredBooleanWinsElseOnlyExactlyOneSwitchesItOn)
{
    struct Case { juce::var stored; const char* environment; bool on; };
    const Case cases[] = {
        { true, "", true },
        { true, "0", true },
        { false, "1", false },
        { false, "", false },
        { {}, "", false },          // nothing stored, no variable: software
        { {}, "0", false },
        { {}, " 0 ", false },
        { {}, "yes", false },
        { {}, "true", false },
        { {}, "11", false },
        { {}, "1", true },
        { {}, " 1 ", true },
        { {}, "\t1\n", true },
        { "false", "1", true },     // a string is not a stored choice: the variable decides
        { "true", "", false },
        { 1, "", false },           // nor is a number
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.stored).toStdString() + " / '" + c.environment + "'");
        EXPECT_EQ (OpenGLRendering::chooseAtStartUp (c.stored, c.environment), c.on);
    }
}

} // namespace
