#include "ThemeTestSupport.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/RoundedShapes.h"
#include "kit/theme/TranslucentPopups.h"

namespace
{

using namespace ostrel::theme;
using Rounded = RoundedShapes<juce::LookAndFeel_V4>;

/** Look-and-feels drawn with a software Graphics into an image: no window, no display. */
struct LookAndFeelTest : public ThemeTest
{
    void TearDown() override
    {
        setTranslucentPopupsForTesting (std::nullopt);
        ThemeTest::TearDown();
    }

    template <typename Draw>
    static juce::Image render (int width, int height, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** The same drawing done by ours and by JUCE's own look-and-feel, both given the palette. */
    template <typename Draw>
    static std::pair<juce::Image, juce::Image> renderBoth (int width, int height, Draw&& draw)
    {
        Rounded ours;
        juce::LookAndFeel_V4 juces;
        applyPaletteToLookAndFeel (ours);
        applyPaletteToLookAndFeel (juces);
        return { render (width, height, [&] (juce::Graphics& g) { draw (g, static_cast<juce::LookAndFeel_V4&> (ours)); }),
                 render (width, height, [&] (juce::Graphics& g) { draw (g, juces); }) };
    }
};

const auto popupBackground = [] (juce::Graphics& g, juce::LookAndFeel_V4& lf)
{
    lf.drawPopupMenuBackgroundWithOptions (g, 120, 80, juce::PopupMenu::Options());
};

const auto highlightedItem = [] (juce::Graphics& g, juce::LookAndFeel_V4& lf)
{
    lf.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, true, true, true, false, "Item", {}, nullptr, nullptr);
};

const auto disabledHighlightedItem = [] (juce::Graphics& g, juce::LookAndFeel_V4& lf)
{
    lf.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, false, true, false, false, "Item", {}, nullptr, nullptr);
};

const auto scrollArrows = [] (juce::Graphics& g, juce::LookAndFeel_V4& lf)
{
    lf.drawPopupMenuUpDownArrowWithOptions (g, 120, 14, true, juce::PopupMenu::Options());
    g.setOrigin (0, 20);
    lf.drawPopupMenuUpDownArrowWithOptions (g, 120, 14, false, juce::PopupMenu::Options());
};

const auto resizableFrame = [] (juce::Graphics& g, juce::LookAndFeel_V4& lf)
{
    lf.drawResizableFrame (g, 120, 80, juce::BorderSize<int> (4));
};

// Without translucent windows the popup background is opaque, and every popup element
// is drawn exactly as JUCE draws it: square, no black corners.
TEST_F (LookAndFeelTest, OpaquePopupBackgroundDrawsAsJuceDoes)
{
    setTranslucentPopupsForTesting (false);
    useVariant (6);

    Rounded probe;
    applyPaletteToLookAndFeel (probe);
    ASSERT_TRUE (probe.findColour (juce::PopupMenu::backgroundColourId).isOpaque());

    const std::pair<const char*, std::function<void (juce::Graphics&, juce::LookAndFeel_V4&)>> drawings[] = {
        { "background", popupBackground }, { "highlighted item", highlightedItem }, { "arrows", scrollArrows }, { "frame", resizableFrame },
    };

    for (const auto& [name, draw] : drawings)
    {
        const auto [ours, juces] = renderBoth (120, 80, draw);
        EXPECT_TRUE (samePixels (ours, juces)) << name;
    }
}

TEST_F (LookAndFeelTest, TranslucentPopupsAreRoundedAndOpaqueInside)
{
    setTranslucentPopupsForTesting (true);
    useVariant (1);

    Rounded probe;
    applyPaletteToLookAndFeel (probe);
    ASSERT_EQ (probe.findColour (juce::PopupMenu::backgroundColourId), current().mantle.withAlpha ((juce::uint8) 254));

    const auto [background, juceBackground] = renderBoth (120, 80, popupBackground);
    EXPECT_EQ (background.getPixelAt (0, 0).getAlpha(), 0);          // outside the rounded corner
    EXPECT_EQ (background.getPixelAt (119, 79).getAlpha(), 0);
    EXPECT_EQ (background.getPixelAt (60, 40), current().mantle);    // 254 drawn as opaque
    EXPECT_EQ (background.getPixelAt (60, 0).getAlpha(), 255);       // the outline
    EXPECT_FALSE (samePixels (background, juceBackground));

    // A highlighted item gets an inset rounded highlight and the highlighted text colour.
    const auto [item, juceItem] = renderBoth (120, 24, highlightedItem);
    EXPECT_EQ (item.getPixelAt (0, 12).getAlpha(), 0);
    EXPECT_EQ (item.getPixelAt (60, 2), current().surface1);
    EXPECT_FALSE (samePixels (item, juceItem));

    // A disabled item is JUCE's, highlighted or not.
    const auto [disabled, juceDisabled] = renderBoth (120, 24, disabledHighlightedItem);
    EXPECT_TRUE (samePixels (disabled, juceDisabled));

    // Arrows are clipped to the popup's outer corners.
    const auto [arrows, juceArrows] = renderBoth (120, 34, scrollArrows);
    EXPECT_EQ (arrows.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (arrows.getPixelAt (1, 33).getAlpha(), 0);
    EXPECT_FALSE (samePixels (arrows, juceArrows));
}

TEST_F (LookAndFeelTest, TextEditorsAreRoundedWithAnOutlineWhileEnabled)
{
    Rounded ours;
    juce::LookAndFeel_V4 juces;

    for (auto* lf : { static_cast<juce::LookAndFeel*> (&ours), static_cast<juce::LookAndFeel*> (&juces) })
        applyPaletteToLookAndFeel (*lf);

    const auto draw = [] (juce::LookAndFeel& lf, juce::TextEditor& editor)
    {
        return render (100, 30, [&] (juce::Graphics& g)
        {
            auto& methods = dynamic_cast<juce::TextEditor::LookAndFeelMethods&> (lf);
            methods.fillTextEditorBackground (g, 100, 30, editor);
            methods.drawTextEditorOutline (g, 100, 30, editor);
        });
    };

    juce::TextEditor plain;
    applyPaletteToTextEditor (plain);
    const auto rounded = draw (ours, plain);
    EXPECT_EQ (rounded.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (rounded.getPixelAt (50, 15), current().mantle);
    EXPECT_EQ (rounded.getPixelAt (50, 0), current().overlay2);   // the one-unit outline of an unfocused editor

    plain.setEnabled (false);
    EXPECT_NE (draw (ours, plain).getPixelAt (50, 0), current().overlay2);   // no outline when disabled
}

TEST_F (LookAndFeelTest, PaletteSetsEveryColourIdOfTheTable)
{
    setTranslucentPopupsForTesting (true);

    for (const int row : { 0, 7, 11, 17 })
    {
        SCOPED_TRACE (variants()[(size_t) row].id);
        useVariant (row, Role::teal);
        const auto& t = current();
        const auto highlight = highlightColour();
        const juce::Colour transparent (0x00000000);

        const std::pair<int, juce::Colour> expected[] = {
            { 0x1005700, t.base }, { 0x1005701, t.text }, { 0x1001800, t.base }, { 0x1001810, t.text },
            { 0x1001820, t.surface2 }, { 0x1000100, t.surface0 }, { 0x1000101, t.surface1 }, { 0x1000102, t.text },
            { 0x1000103, t.text }, { 0x1006501, t.text }, { 0x1006502, t.mauve }, { 0x1006503, t.overlay0 },
            { 0x1001F00, readableTextColour (t.blue) }, { 0x1000281, t.text }, { 0x1000280, transparent },
            { 0x1000282, transparent }, { 0x1000284, t.text }, { 0x1000283, t.mantle },
            { 0x1000285, ensureContrast (highlight, t.mantle, 3.0f) }, { 0x1000200, t.mantle }, { 0x1000201, t.text },
            { 0x1000202, t.overlay2.withAlpha (0.3f) }, { 0x1000203, t.text }, { 0x1000205, t.surface2 },
            { 0x1000206, highlight }, { 0x1000207, transparent }, { 0x1000204, ensureContrast (t.rosewater, t.mantle, 3.0f) },
            { 0x1000B00, t.surface0 }, { 0x1000D00, t.surface0 }, { 0x1000A00, t.text }, { 0x1000C00, t.overlay2 },
            { 0x1000E00, t.subtext0 }, { 0x1000F00, highlight }, { 0x1000700, t.mantle.withAlpha ((juce::uint8) 254) },
            { 0x1000600, t.text }, { 0x1000601, t.subtext0 }, { 0x1000900, t.surface1 },
            { 0x1000800, ensureContrast (t.text, t.surface1, 4.5f) }, { 0x1000400, t.overlay2 }, { 0x1000401, transparent },
            { 0x1000300, transparent }, { 0x1002800, t.mantle }, { 0x1002810, t.surface2 }, { 0x1002820, t.text },
            { 0x1001B00, t.mantle }, { 0x1001C00, t.text }, { 0x1001C10, t.surface2 }, { 0x1001200, t.surface1 },
            { 0x1001310, t.mauve }, { 0x1001300, highlight }, { 0x1001311, t.mauve }, { 0x1001312, t.surface1 },
            { 0x1001400, t.text }, { 0x1001500, t.mantle }, { 0x1001600, t.overlay2.withAlpha (0.3f) },
            { 0x1001700, t.surface2 }, { 0x1005400, t.surface2 }, { 0x1005410, t.subtext1 }, { 0x1004010, t.text },
            { 0x1004013, t.text },
        };

        Rounded lookAndFeel;
        applyPaletteToLookAndFeel (lookAndFeel);

        for (const auto& [id, colour] : expected)
            EXPECT_EQ (lookAndFeel.findColour (id), colour) << juce::String::toHexString (id);

        // The V4 scheme under the explicit ids.
        const auto scheme = lookAndFeel.getCurrentColourScheme();
        EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::menuBackground), t.mantle);
        EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultFill), t.mauve);
    }
}

TEST_F (LookAndFeelTest, WidgetPaletteFunctions)
{
    useVariant (5, Role::teal);
    const auto& t = current();

    juce::TextButton button;
    applyPaletteToTextButton (button);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), ensureContrast (t.text, t.surface1, 4.5f));

    juce::TextEditor editor;
    editor.setText ("old colour");
    applyPaletteToTextEditorSoft (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), t.surface2);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), focusRingColour());
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), t.accent.withAlpha (0.24f));
    applyPaletteToTextEditor (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), t.overlay2);

    juce::Slider slider;
    juce::Label label;
    applyAccentToSlider (slider, label, t.peach);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), t.peach);
    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderOutlineColourId), t.surface2);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), ensureContrast (t.peach, t.surface0, 4.5f));

    // A look-and-feel that is not a V4 gets the explicit ids only.
    juce::LookAndFeel_V3 v3;
    applyPaletteToLookAndFeel (v3);
    EXPECT_EQ (v3.findColour (juce::ListBox::backgroundColourId), t.mantle);
}

TEST_F (LookAndFeelTest, TextComesFromTheEmbeddedFonts)
{
    Rounded lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName(), "DejaVu Sans");
    const auto bold = lookAndFeel.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold));
    EXPECT_EQ (bold->getName(), "DejaVu Sans");
    EXPECT_EQ (bold->getStyle(), "Bold");
}

} // namespace
