#include "ThemeTestSupport.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

namespace
{

using namespace ostrel::theme;

juce::Colour colourOf (const juce::String& hex)   { return juce::Colour ((juce::uint32) hex.getHexValue64()); }
juce::String hexOf (juce::Colour c)               { return juce::String::toHexString ((juce::int64) c.getARGB()).paddedLeft ('0', 8).toUpperCase(); }

/** Every line of the table worked out by tests/kit/scripts/contrast_table.py from the
    written rules: exact colours, luminances and Lab values to 1e-5. */
TEST_F (ThemeTest, ContrastFunctionsMatchTheIndependentTable)
{
    const auto lines = juce::StringArray::fromLines (juce::File (KADRO_TEST_FIXTURES "/theme/contrast-expected.txt").loadFileAsString());
    int checked = 0;
    juce::StringArray mismatches;

    const auto expectColour = [&] (const juce::String& line, juce::Colour actual, const juce::String& expected)
    {
        ++checked;
        if (hexOf (actual) != expected.toUpperCase())
            mismatches.add (line + "  (got " + hexOf (actual) + ")");
    };

    const auto expectNumber = [&] (const juce::String& line, double actual, const juce::String& expected)
    {
        ++checked;
        if (std::abs (actual - expected.getDoubleValue()) > 1e-5 * std::max (1.0, std::abs (actual)))
            mismatches.add (line + "  (got " + juce::String (actual, 9) + ")");
    };

    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;

        auto tokens = juce::StringArray::fromTokens (line, " ", {});

        if (tokens[0] == "theme")
        {
            useVariant (tokens[1].getIntValue(), tokens[2].getIntValue());
            tokens.removeRange (0, 3);
        }

        const auto& fn = tokens[0];
        const auto& last = tokens[tokens.size() - 1];

        if (fn == "luminance")                       expectNumber (line, relativeLuminance (colourOf (tokens[1])), last);
        else if (fn == "ratio")                      expectNumber (line, contrastRatio (colourOf (tokens[1]), colourOf (tokens[2])), last);
        else if (fn == "distance")                   expectNumber (line, colourDistance (colourOf (tokens[1]), colourOf (tokens[2])), last);
        else if (fn == "lab")
        {
            const auto lab = srgbToLab (colourOf (tokens[1]));
            for (int i = 0; i < 3; ++i)
                expectNumber (line, lab[(size_t) i], tokens[2 + i]);
        }
        else if (fn == "ensureContrast")             expectColour (line, ensureContrast (colourOf (tokens[1]), colourOf (tokens[2]), tokens[3].getFloatValue()), last);
        else if (fn == "ensureContrastAgainstAll")
        {
            juce::Array<juce::Colour> backgrounds;
            if (tokens[2] != "-")
                for (const auto& hex : juce::StringArray::fromTokens (tokens[2], ",", {}))
                    backgrounds.add (colourOf (hex));
            expectColour (line, ensureContrastAgainstAll (colourOf (tokens[1]), backgrounds, tokens[3].getFloatValue()), last);
        }
        else if (fn == "alphaForVisibleOverlay")
            expectColour (line, alphaForVisibleOverlay (colourOf (tokens[1]), colourOf (tokens[2]), tokens[3].getFloatValue(), tokens[4].getFloatValue()), last);
        else if (fn == "accent")                     expectColour (line, current().accent, last);
        else if (fn == "highlight")                  expectColour (line, highlightColour(), last);
        else if (fn == "accentTextColour")           expectColour (line, accentTextColour(), last);
        else if (fn == "focusRingColour")            expectColour (line, focusRingColour(), last);
        else if (fn == "selectedRowTextColour")      expectColour (line, selectedRowTextColour (tokens[1] == "1"), last);
        else if (fn == "subtleOverlay")              expectColour (line, subtleOverlay (tokens[1] == "1", colourOf (tokens[2]), colourOf (tokens[3])), last);
        else if (fn == "readableTextColour")         expectColour (line, readableTextColour (colourOf (tokens[1])), last);
        else if (fn == "contrastingForeground")      expectColour (line, contrastingForeground (colourOf (tokens[1]), tokens[2].getFloatValue()), last);
        else if (fn == "readableOnButtonStates")     expectColour (line, readableOnButtonStates (colourOf (tokens[1])), last);
        else if (fn == "ensureContrastOnSelection")  expectColour (line, ensureContrastOnSelection (colourOf (tokens[1])), last);
        else if (fn == "tintTowardText")
            expectColour (line, tintTowardText (colourOf (tokens[1]), colourOf (tokens[2]), tokens[3].getFloatValue(), tokens[4] == "1"), last);
        else if (fn == "buttonStateColour")
            expectColour (line, buttonStateColour (colourOf (tokens[1]), tokens[2] == "1", tokens[3] == "1", tokens[4] == "1", colourOf (tokens[5])), last);
        else
            ADD_FAILURE() << "unknown line: " << line;
    }

    EXPECT_GT (checked, 10000);
    EXPECT_TRUE (mismatches.isEmpty()) << mismatches.size() << " mismatches, first ones:\n"
                                       << mismatches.joinIntoString ("\n").substring (0, 4000);
}

TEST_F (ThemeTest, EdgeCasesOfTheSearches)
{
    const juce::Colour white (0xffffffff), black (0xff000000), grey (0xff777777);
    EXPECT_FLOAT_EQ (contrastRatio (black, white), 21.0f);

    // No blend reaches 21 on grey: the pure extreme with the colour's own alpha.
    EXPECT_EQ (ensureContrast (grey.withAlpha ((juce::uint8) 0x40), juce::Colour (0xff767676), 21.0f), juce::Colour (0x40000000));

    // An empty list is met by anything, up to 21.
    EXPECT_EQ (ensureContrastAgainstAll (grey, std::initializer_list<juce::Colour> {}, 21.0f), grey);

    // Alpha 1 or above returns at once.
    EXPECT_EQ (alphaForVisibleOverlay (grey, grey, 1.0f, 21.0f), grey);
    EXPECT_EQ (alphaForVisibleOverlay (grey, grey, 1.5f, 21.0f), grey);

    // Under Redmond Dark white wins over base for any fill white reaches 3 on.
    useVariant (18);
    const auto fill = juce::Colour (0xff0078d4);
    ASSERT_GE (contrastRatio (white, fill), 3.0f);
    EXPECT_EQ (contrastingForeground (fill, 1.0f), white);
}

// What the functions promise, for all twenty variants and both accent roles.
TEST_F (ThemeTest, EveryVariantKeepsItsTextReadable)
{
    for (int row = 0; row < numVariants; ++row)
    {
        for (const int accentRole : { (int) Role::mauve, (int) Role::teal })
        {
            SCOPED_TRACE (juce::String (variants()[(size_t) row].id) + " accent " + juce::String (accentRole));
            useVariant (row, accentRole);
            const auto& t = current();

            // The colours and text roles; a surface colour lying between base and surface0
            // can only be pushed away from one of them.
            for (int role = rosewater; role <= subtext0; ++role)
            {
                const auto readable = readableTextColour (t.get (role));
                EXPECT_GE (contrastRatio (readable, t.base), 4.485f) << role;
                EXPECT_GE (contrastRatio (readable, t.surface0), 4.485f) << role;
            }

            EXPECT_GE (contrastRatio (accentTextColour(), t.surface0), 4.485f);
            EXPECT_GE (contrastRatio (ensureContrast (t.text, t.surface1, 4.5f), t.surface1), 4.485f);   // menu highlight
            EXPECT_GE (contrastRatio (selectedRowTextColour (true), t.mantle.overlaidWith (t.mauve.withAlpha (0.12f))), 4.485f);

            const auto ringBackground = t.surface1.interpolatedWith (t.text, 0.16f);
            const auto ring = focusRingColour();
            EXPECT_TRUE (contrastRatio (ringBackground.overlaidWith (ring), ringBackground) >= 3.25f || ring.getAlpha() == 255);

            // The native families keep white text on fills it reaches 3 on, as their systems do.
            for (const auto fill : { t.surface0, t.mauve, t.red, t.accent })
            {
                const auto foreground = readableOnButtonStates (fill);
                const bool nativeWhite = isNativeFamily() && foreground == juce::Colours::white;
                EXPECT_GE (contrastRatio (foreground, fill), nativeWhite ? 3.0f : 4.485f);
            }
        }
    }
}

} // namespace
