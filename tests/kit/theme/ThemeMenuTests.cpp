/*
 * Checks the theme menu from both ends: the modes and families it lists, and what follows when an
 * item id comes back. A choice runs from handleMenuResult to the process-wide theme, the settings
 * file and the button's text, and the tests look at all three. Ids 1 to 3 are modes and 100 to 109
 * are families; a variant row is twice the family index, plus one when the mode resolves to light.
 * A second fixture draws single items into an image and reads the pixels back. Theme and desktop
 * overrides outlive a test, so each test has to leave them reset.
 */
#include "ThemeTestSupport.h"

#include "data/KitTestFolder.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"
#include "kit/theme/ThemeMenu.h"
#include "kit/theme/TranslucentPopups.h"

namespace
{

using namespace ostrel;
using namespace ostrel::theme;

struct ThemeMenuTest : public ThemeTest
{
    KitTestFolder folder;

    void TearDown() override
    {
        // Without these resets a forced desktop state would decide how system mode resolves in
        // whichever test runs next.
        setSystemIsDarkForTesting (std::nullopt);
        setTranslucentPopupsForTesting (std::nullopt);
        ThemeTest::TearDown();
    }

    struct Entry
    {
        int id;
        juce::String text;
        bool ticked, separator, breakAfter;
    };

    // Copies the fields out of each item, so the result stays valid when the menu is a temporary,
    // as in entries (menu.buildMenu (false)).
    static std::vector<Entry> entries (const juce::PopupMenu& menu)
    {
        std::vector<Entry> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            result.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.shouldBreakAfter });
        }
        return result;
    }

    juce::File settingsFile() const   { return SettingsStore ("OSTREL/Kadro").getSettingsFile(); }
};

TEST_F (ThemeMenuTest, ListsModesAndFamiliesWithTheActiveOnesTicked)
{
    // The dark desktop passed here must not matter, because the mode is light: family 3 gives row
    // 7, Gruvbox Light.
    setCurrent ({ 3, ThemeMode::light }, true);
    ThemeMenu menu ("OSTREL/Kadro");

    EXPECT_EQ (menu.getName(), "Colour theme");
    EXPECT_EQ (menu.getButtonText(), "Gruvbox Light");
    EXPECT_TRUE (menu.getWantsKeyboardFocus());
    EXPECT_FALSE (menu.getMouseClickGrabsKeyboardFocus());

    const auto one = entries (menu.buildMenu (false));
    // 3 modes, 1 separator and 10 families. ASSERT stops the test here, since the fixed indices
    // below would run past a shorter list.
    ASSERT_EQ (one.size(), 14u);
    EXPECT_EQ (one[0].text, "Dark");
    EXPECT_EQ (one[1].text, "Light");
    EXPECT_EQ (one[2].text, "Follow system");
    EXPECT_TRUE (one[3].separator);

    for (size_t i = 0; i < one.size(); ++i)
    {
        if (one[i].separator)
            continue;
        // Two ticks at once, one per group: 2 is the light mode and 103 is 100 plus family 3.
        const bool shouldTick = one[i].id == 2 || one[i].id == 103;
        EXPECT_EQ (one[i].ticked, shouldTick) << one[i].text;
        EXPECT_FALSE (one[i].breakAfter);
    }

    EXPECT_EQ (one[4].id, 100);
    EXPECT_EQ (one[4].text, "Catppuccin");
    EXPECT_EQ (one[13].id, 109);

    // The two-column form: no separator, a column break after the modes.
    const auto two = entries (menu.buildMenu (true));
    ASSERT_EQ (two.size(), 13u);
    EXPECT_TRUE (two[2].breakAfter);
    EXPECT_EQ (two[3].id, 100);

    // The button text follows the theme.
    setCurrent ({ 1, ThemeMode::dark }, true);
    // Nothing is called on the menu in between, so it has to pick up the change by itself. Family
    // 1 in dark is row 2.
    EXPECT_EQ (menu.getButtonText(), displayNameOf (variants()[2]));
}

TEST_F (ThemeMenuTest, AChoiceIsSavedAndAppliedOnlyWhenItChangesSomething)
{
    // Fixes the desktop as light, so that choosing system mode below has one known outcome on
    // every machine.
    setSystemIsDarkForTesting (false);
    ThemeMenu menu ("OSTREL/Kadro");
    SettingsStore store ("OSTREL/Kadro");

    // The rows form a chain: each starts from the theme the row before it left. Item 104 changes
    // only the family and keeps the light mode chosen just before, giving 4 * 2 + 1 = 9.
    // Reordering the rows changes the expected values.
    const struct
    {
        int itemId;
        ThemeChoice expected;
        int variant;
        bool writes;
    } cases[] = {
        { 0,   { 0, ThemeMode::dark },   0,  false },   // dismissed
        { 1,   { 0, ThemeMode::dark },   0,  false },   // already active: nothing written
        { 100, { 0, ThemeMode::dark },   0,  false },
        { 2,   { 0, ThemeMode::light },  1,  true },
        { 104, { 4, ThemeMode::light },  9,  true },
        { 3,   { 4, ThemeMode::system }, 9,  true },    // the desktop is light
        { 1,   { 4, ThemeMode::dark },   8,  true },
        { 110, { 4, ThemeMode::dark },   8,  false },   // not an item
    };

    for (const auto& c : cases)
    {
        // With the old file gone, a file found after the call can only come from this choice.
        settingsFile().deleteFile();
        menu.handleMenuResult (c.itemId);

        EXPECT_EQ (current().family, c.expected.family) << c.itemId;
        EXPECT_EQ (current().mode, c.expected.mode) << c.itemId;
        EXPECT_EQ (current().variant, c.variant) << c.itemId;
        EXPECT_EQ (settingsFile().existsAsFile(), c.writes) << c.itemId;

        if (c.writes)
        {
            // Reads the setting back through the test's own store, so the check covers what was
            // saved and not just what the menu remembers.
            EXPECT_EQ (ThemeAttachment::readThemeSetting (store), c.expected) << c.itemId;
            EXPECT_TRUE (menu.didLastSaveSucceed());
        }
    }

    EXPECT_EQ (menu.getButtonText(), displayNameOf (variants()[8]));
}

TEST_F (ThemeMenuTest, AFailedSaveStillAppliesTheTheme)
{
    const auto settingsFolder = settingsFile().getParentDirectory();
    ASSERT_TRUE (settingsFolder.getParentDirectory().createDirectory());
    // An ordinary file now holds the folder's name, so the settings file cannot be created inside
    // it. The parent directory has to exist first, or this write would fail itself.
    ASSERT_TRUE (settingsFolder.replaceWithText ("a file where the folder should be"));

    ThemeMenu menu ("OSTREL/Kadro");
    // 106 is family 6, and the mode is still the dark one from SetUp, hence row 12 below.
    menu.handleMenuResult (106);

    EXPECT_FALSE (menu.didLastSaveSucceed());
    EXPECT_EQ (current().family, 6);
    EXPECT_EQ (menu.getButtonText(), displayNameOf (variants()[12]));
}

TEST_F (ThemeMenuTest, APopupTooTallForItsParentGoesToTwoColumns)
{
    ThemeMenu menu ("OSTREL/Kadro");
    menu.getMenuLookAndFeel().prepareFor (menu);

    // Returns the column count for a parent of the given height, taking a break after any item as
    // the sign of two columns. The options point at the local parent, so they must not leave the
    // lambda.
    const auto columnsFor = [&menu] (int parentHeight)
    {
        juce::Component parent;
        parent.setSize (600, parentHeight);
        const auto options = juce::PopupMenu::Options().withParentComponent (&parent).withStandardItemHeight (24);
        bool broken = false;
        for (const auto& e : entries (menu.buildMenuFor (options)))
            broken = broken || e.breakAfter;
        return broken ? 2 : 1;
    };

    // At 24 pixels each, the 13 choices alone need 312 pixels: they fit in 800 but not in 200.
    EXPECT_EQ (columnsFor (800), 1);
    EXPECT_EQ (columnsFor (200), 2);

    // Without a parent the popup is free to use the screen.
    bool broken = false;
    for (const auto& e : entries (menu.buildMenuFor (juce::PopupMenu::Options())))
        broken = broken || e.breakAfter;
    EXPECT_FALSE (broken);
}

struct ThemeMenuLookAndFeelTest : public ThemeMenuTest
{
    static juce::Image renderItem (ThemeMenuLookAndFeel& look, const juce::PopupMenu::Item& item, int width = 240)
    {
        // The image starts cleared to transparent, which lets a test tell an unpainted pixel by
        // its zero alpha. The software type keeps the pixels in plain memory on every platform.
        juce::Image image (juce::Image::ARGB, width, 24, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        look.drawPopupMenuItemWithOptions (g, { 0, 0, width, 24 }, false, item, juce::PopupMenu::Options());
        return image;
    }

    static juce::PopupMenu::Item item (int id, const juce::String& text)
    {
        juce::PopupMenu::Item i (text);
        i.itemID = id;
        return i;
    }
};

TEST_F (ThemeMenuLookAndFeelTest, FamilyItemsShowFiveSwatchesOfTheActiveMode)
{
    // The first two rows set the desktop against the mode, to show that it counts only in system
    // mode.
    const struct
    {
        int mode;
        bool desktopDark;
        bool darkSwatches;
    } cases[] = {
        { ThemeMode::dark, false, true },
        { ThemeMode::light, true, false },
        { ThemeMode::system, true, true },
        { ThemeMode::system, false, false },
    };

    for (const auto& c : cases)
    {
        setSystemIsDarkForTesting (c.desktopDark);
        setCurrent ({ 0, c.mode }, c.desktopDark);

        juce::Component owner;
        juce::LookAndFeel_V4 ownerLook;
        applyPaletteToLookAndFeel (ownerLook);
        owner.setLookAndFeel (&ownerLook);

        ThemeMenuLookAndFeel look;
        look.prepareFor (owner);
        EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId),
                   ownerLook.findColour (juce::PopupMenu::highlightedBackgroundColourId));

        const auto image = renderItem (look, item (102, "Everforest"));
        // Everforest is family 2, so its rows are 4 for dark and 5 for light.
        const auto& palette = variants()[(size_t) (4 + (c.darkSwatches ? 0 : 1))].palette;

        for (int k = 0; k < 5; ++k)
        {
            // The middle of a swatch is sampled because pixels at its edge may be blended with the
            // background.
            const auto centre = ThemeMenuLookAndFeel::swatchBounds ({ 0, 0, 240, 24 }, k).getCentre();
            EXPECT_EQ (image.getPixelAt (centre.x, centre.y), palette.get (ThemeMenuLookAndFeel::swatchRoles[k]))
                << "mode " << c.mode << " swatch " << k;
        }

        // A mode item has no swatches: its right end is the plain background.
        const auto plain = renderItem (look, item (2, "Light"));
        const auto centre = ThemeMenuLookAndFeel::swatchBounds ({ 0, 0, 240, 24 }, 2).getCentre();
        EXPECT_EQ (plain.getPixelAt (centre.x, centre.y).getAlpha(), 0);

        // ownerLook is destroyed before owner, as it was declared later, and a LookAndFeel must
        // not go while a component still uses it.
        owner.setLookAndFeel (nullptr);
    }
}

TEST_F (ThemeMenuLookAndFeelTest, FamilyItemsAreWiderByTheSwatchesAndUseTheOwnersFont)
{
    juce::Component owner;
    ThemeMenuLookAndFeel look;
    look.prepareFor (owner);

    int familyWidth = 0, modeWidth = 0, familyHeight = 0, plainWidth = 0, plainHeight = 0;
    const juce::PopupMenu::Options options;
    // This call passes the text but no item id, so a family can be told from a mode only by its
    // name.
    look.getIdealPopupMenuItemSizeWithOptions ("Dracula", false, 24, familyWidth, familyHeight, options);
    // plainHeight is only a place to put the height here; the next measurement overwrites it
    // before it is compared.
    look.getIdealPopupMenuItemSizeWithOptions ("Dark", false, 24, modeWidth, plainHeight, options);

    RoundedShapes<juce::LookAndFeel_V4> plain;
    plain.getIdealPopupMenuItemSizeWithOptions ("Dracula", false, 24, plainWidth, plainHeight, options);
    // The plain look measures the same text, so the difference of 60 is exactly the room added for
    // the swatches.
    EXPECT_EQ (familyWidth, plainWidth + 60);
    EXPECT_EQ (familyHeight, plainHeight);

    int darkPlainWidth = 0;
    plain.getIdealPopupMenuItemSizeWithOptions ("Dark", false, 24, darkPlainWidth, plainHeight, options);
    EXPECT_EQ (modeWidth, darkPlainWidth);

    EXPECT_EQ (look.getPopupMenuFont().getHeight(), owner.getLookAndFeel().getPopupMenuFont().getHeight());
}

TEST_F (ThemeMenuLookAndFeelTest, TheThemeIconShowsThreeDotsOfTheActiveTheme)
{
    useVariant (2);   // Dracula: its teal is drawn from sky
    juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics before any pixel is read, so all drawing is complete
        // by then.
        juce::Graphics g (image);
        drawThemeSwatchIcon (g, { 4.0f, 0.0f, 30.0f, 20.0f });
    }

    EXPECT_EQ (image.getPixelAt (7, 10), current().base);
    EXPECT_EQ (image.getPixelAt (16, 10), current().mauve);
    // Sky and not teal is expected in the third dot, which shows that the icon applies the
    // family's role substitution.
    EXPECT_EQ (image.getPixelAt (25, 10), current().sky);
}

} // namespace
