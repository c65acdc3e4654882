/*
 * Draws one text editor's background and outline twice, with RoundedShapes and with plain
 * LookAndFeel_V4, and compares the images pixel by pixel. Both get the same palette first, so a
 * difference can only come from the shapes.
 */
#include <gtest/gtest.h>

#include "kit/theme/PaletteColours.h"
#include "kit/theme/RoundedShapes.h"

namespace
{

using namespace ostrel::theme;

juce::Image drawEditor (juce::LookAndFeel& lookAndFeel, juce::TextEditor& editor)
{
    // Starts fully transparent, so pixels the drawing leaves out keep alpha 0.
    juce::Image image (juce::Image::ARGB, 100, 30, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    auto& methods = dynamic_cast<juce::TextEditor::LookAndFeelMethods&> (lookAndFeel);
    methods.fillTextEditorBackground (g, 100, 30, editor);
    methods.drawTextEditorOutline (g, 100, 30, editor);
    return image;
}

// A text editor inside an AlertWindow keeps JUCE's square background and outline.
TEST (RoundedShapesInAlertWindows, TextEditorsDrawAsJuceDoes)
{
    RoundedShapes<juce::LookAndFeel_V4> ours;
    juce::LookAndFeel_V4 juces;
    applyPaletteToLookAndFeel (ours);
    applyPaletteToLookAndFeel (juces);

    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.addTextEditor ("field", "text");
    auto* editor = alert.getTextEditor ("field");
    ASSERT_NE (editor, nullptr);

    const auto a = drawEditor (ours, *editor);
    const auto b = drawEditor (juces, *editor);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;

    // Equal images could both be rounded; an opaque corner pixel shows that the fill reaches the
    // very edge.
    EXPECT_EQ (a.getPixelAt (0, 0).getAlpha(), 255);   // square
}

} // namespace
