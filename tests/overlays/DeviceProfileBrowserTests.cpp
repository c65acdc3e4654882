/*
 * Drives the kit browser through its public calls, its search field and a real window, and checks
 * which kits it lists, which one is selected and what it reports. setKits supplies the data;
 * category and search text then narrow it, and the selection adjusts to what is left.
 * onKitSelected and onKitActivated are recorded so that the tests can count reports as well as
 * read the final state. Text, focus and key events need pump before their effect can be checked.
 */
#include <gtest/gtest.h>

#include "overlays/DeviceProfileBrowser.h"
#include "overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace
{
    DeviceProfiles::DeviceProfile kit (const juce::String& id, const juce::String& name, const juce::String& vendor,
                                       bool factory, bool legacy = false)
    {
        DeviceProfiles::DeviceProfile k;
        k.id = id;
        k.name = name;
        k.vendor = vendor;
        k.isFactory = factory;
        k.legacyFactory = legacy;
        return k;
    }

    // The provider's order, as the kit library sorts it.
    std::vector<DeviceProfiles::DeviceProfile> sampleKits()
    {
        // Chosen to pull the rules apart: user kits stand between factory ones, user_a has no
        // vendor, and old_808 is the one legacy kit, sharing "808" with user_b and its vendor with
        // tr8s.
        return { kit ("gm_standard", "General MIDI", "Standard", true),
                 kit ("old_808", "Old 808 Map", "Roland", true, true),
                 kit ("tr8s", "Roland TR-8S", "Roland", true),
                 kit ("user_b", "Basement 808", "Me", false),
                 kit ("xo", "XLN Audio XO", "XLN Audio", true),
                 kit ("user_a", "Attic Kit", "", false) };
    }

    // Reads the ids from the buttons in display order, so comparing the result checks order as
    // well as content.
    std::vector<juce::String> listed (const DeviceProfileBrowser& browser)
    {
        std::vector<juce::String> ids;
        for (int i = 0; i < browser.getNumKitButtons(); ++i)
            ids.push_back (browser.getKitButton (i)->getKitId());
        return ids;
    }

    // The field reports text changes asynchronously, as typing does.
    void type (DeviceProfileBrowser& browser, const juce::String& text)
    {
        browser.getSearchField().setText (text, true);
        // The list still shows the old filter until the pending text change has been delivered.
        pump();
    }

    // Takes over both callbacks of the browser. The lambdas hold this, so a Recorder must not be
    // copied or moved, and must live as long as the browser can still report.
    struct Recorder
    {
        explicit Recorder (DeviceProfileBrowser& b)
        {
            b.onKitSelected = [this] (const juce::String& id) { selected.push_back (id); };
            b.onKitActivated = [this] (const juce::String& id) { activated.push_back (id); };
        }

        std::vector<juce::String> selected, activated;
    };
}

TEST (DeviceProfileBrowser, ListsKitsByCategoryAndSearchWords)
{
    struct Case
    {
        const char* label;
        int category;
        const char* query;
        const char* activeKit;
        std::vector<juce::String> expected;
    };

    // Categories are 0 for all, 1 for user kits and 2 for included ones. "  rol   8S " splits into
    // two words that both occur in "Roland TR-8S". For "808" among the included kits only old_808
    // would match, and as it is neither a user kit nor active, the list stays empty.
    const Case cases[] {
        { "all: user kits first, legacy hidden", 0, "", "gm_standard", { "user_b", "user_a", "gm_standard", "tr8s", "xo" } },
        { "all: the active legacy kit is listed", 0, "", "old_808", { "user_b", "user_a", "gm_standard", "old_808", "tr8s", "xo" } },
        { "my kits keep the provider's order", 1, "", "gm_standard", { "user_b", "user_a" } },
        { "included kits keep the provider's order", 2, "", "gm_standard", { "gm_standard", "tr8s", "xo" } },
        { "padded words match name and vendor in any case", 0, "  rol   8S ", "gm_standard", { "tr8s" } },
        { "every word must occur", 0, "808 ME", "gm_standard", { "user_b" } },
        { "a word matching a legacy kit does not list it", 2, "808", "gm_standard", {} },
        { "nothing matches", 0, "zzz", "gm_standard", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new browser for each case, so that no category, search text or selection carries over.
        DeviceProfileBrowser browser;
        browser.setBounds (0, 0, 760, 345);
        browser.resetForLibrary ("", c.activeKit);
        browser.setKits (sampleKits(), c.activeKit);
        browser.chooseCategory (c.category);
        type (browser, c.query);

        EXPECT_EQ (listed (browser), c.expected);
        EXPECT_EQ (browser.getEmptyLabel().isVisible(), c.expected.empty());
    }
}

TEST (DeviceProfileBrowser, EmptyListExplainsItselfByCategoryAndQuery)
{
    DeviceProfileBrowser browser;
    browser.setBounds (0, 0, 760, 345);
    // Sets the category before the text and returns the message after the text change has arrived.
    const auto textFor = [&] (int category, const juce::String& query)
    {
        browser.chooseCategory (category);
        type (browser, query);
        return browser.getEmptyLabel().getText();
    };

    browser.setKits ({}, {});
    EXPECT_EQ (textFor (0, ""), "No kits available.");
    EXPECT_EQ (textFor (1, ""), "No saved kits yet.\nCreate a kit to learn your own MIDI notes.");
    EXPECT_EQ (textFor (2, ""), "No included kits available.");
    // A search text takes precedence: the same category gave the advice on creating a kit while
    // the field was empty.
    EXPECT_EQ (textFor (1, "x"), "No matching kits.\nTry another name or maker.");
    EXPECT_TRUE (browser.getEmptyLabel().isVisible());
}

TEST (DeviceProfileBrowser, FilteringOutTheSelectionSelectsTheFirstMatchAndACategoryWithoutItReportsNone)
{
    DeviceProfileBrowser browser;
    browser.setBounds (0, 0, 760, 345);
    Recorder recorder (browser);
    browser.setKits (sampleKits(), "gm_standard");
    ASSERT_EQ (browser.getSelectedKitId(), "gm_standard");

    // Only xo matches, so the selected gm_standard drops out of the list and the first match takes
    // its place, with one report.
    type (browser, "xln");
    EXPECT_EQ (browser.getSelectedKitId(), "xo");
    EXPECT_EQ (recorder.selected, (std::vector<juce::String> { "xo" }));

    type (browser, {});
    EXPECT_EQ (browser.getSelectedKitId(), "xo") << "a kit still listed stays selected";

    browser.chooseCategory (1);
    // Unlike a search, a category that lacks the selected kit clears the selection, even though
    // two user kits are listed. The change is reported as an empty id.
    EXPECT_EQ (browser.getSelectedKitId(), "");
    EXPECT_EQ (recorder.selected.back(), "");
    // The two reports are "xo" and the empty id, which also proves that clearing the search text
    // reported nothing.
    EXPECT_EQ (recorder.selected.size(), 2u);

    browser.chooseCategory (1);
    EXPECT_EQ (recorder.selected.size(), 2u) << "the chosen category again does nothing";
}

TEST (DeviceProfileBrowser, ArrowKeysMoveThroughTwoColumnsAndStopAtTheEdges)
{
    // Five kits: rows 0 1, 2 3, 4.
    std::vector<DeviceProfiles::DeviceProfile> kits;
    for (int i = 0; i < 5; ++i)
        kits.push_back (kit ("k" + juce::String (i), "Kit " + juce::String (i), "", true));

    struct Case { int from; int key; int to; };
    // Left and right move by 1, up and down by 2. Down from 3 would reach 5, which does not exist,
    // so it lands on the last kit, 4. Up from 1 has no row above and stays at 1 instead of sliding
    // to 0. From -1, no selection, up and left both pick the first kit.
    const Case cases[] {
        { 3, juce::KeyPress::downKey, 4 },  { 4, juce::KeyPress::downKey, 4 },  { 4, juce::KeyPress::rightKey, 4 },
        { 1, juce::KeyPress::leftKey, 0 },  { 1, juce::KeyPress::upKey, 1 },    { 0, juce::KeyPress::rightKey, 1 },
        { 2, juce::KeyPress::upKey, 0 },    { 1, juce::KeyPress::downKey, 3 },  { -1, juce::KeyPress::upKey, 0 },
        { -1, juce::KeyPress::leftKey, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " key " + juce::String (c.key));
        DeviceProfileBrowser browser;
        browser.setBounds (0, 0, 760, 345);
        // An empty id leaves nothing selected, which is the starting point of the -1 rows.
        browser.setKits (kits, c.from >= 0 ? "k" + juce::String (c.from) : juce::String());

        // The key is passed as coming from the search field, where the focus is while typing. True
        // means the browser used it up, which also holds at an edge where the selection does not
        // move.
        EXPECT_TRUE (browser.keyPressed (juce::KeyPress (c.key), &browser.getSearchField()));
        EXPECT_EQ (browser.getSelectedKitId(), "k" + juce::String (c.to));
    }

    DeviceProfileBrowser browser;
    browser.setBounds (0, 0, 760, 345);
    browser.setKits (kits, "k0");
    // Arrows with a modifier are refused, so the text field can still use them for its own
    // editing. The selection must not move either.
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey, mods, 0), &browser.getSearchField()));
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress ('a'), &browser.getSearchField()));
    EXPECT_EQ (browser.getSelectedKitId(), "k0");

    browser.setKits ({}, {});
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &browser.getSearchField())) << "arrows are kept with no kits";
}

TEST (DeviceProfileBrowser, ReturnActivatesTheSelectedOrFirstKit)
{
    DeviceProfileBrowser browser;
    DesktopWindow window (browser, 760, 345);
    Recorder recorder (browser);

    // The selection starts empty, so Return has to fall back on the list order. User kits come
    // first, which makes that user_b and not the provider's first kit, gm_standard.
    browser.setKits (sampleKits(), {});
    browser.getSearchField().grabKeyboardFocus();
    pump();
    // The key below goes in through the window's peer and reaches whatever has the focus, so the
    // test means nothing unless the field holds it.
    ASSERT_TRUE (browser.getSearchField().hasKeyboardFocus (false));
    window.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (recorder.activated, (std::vector<juce::String> { "user_b" })) << "no selection: the first listed kit";

    browser.setSelectedKit ("xo");
    window.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (recorder.activated.back(), "xo");

    browser.setKits ({}, {});
    window.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    // Still the two activations from before: with no kits there is nothing to fall back on, and
    // Return reports nothing.
    EXPECT_EQ (recorder.activated.size(), 2u);
}

TEST (DeviceProfileBrowser, MouseSelectsActivatesAndAsksForTheMenuWithoutSelecting)
{
    DeviceProfileBrowser browser;
    DesktopWindow window (browser, 760, 345);
    Mouse mouse (window);
    Recorder recorder (browser);
    std::vector<juce::String> menus;
    // The checks in here run only if a menu is asked for; the comparison of menus after the right
    // click proves that it was.
    browser.onKitMenuRequested = [&] (const juce::String& id, juce::Rectangle<int> area)
    {
        menus.push_back (id);
        EXPECT_EQ (area.getWidth(), 1);
        EXPECT_EQ (area.getHeight(), 1);
    };
    browser.setKits (sampleKits(), "gm_standard");

    mouse.click (*findById (browser, "kit-choice-tr8s"));
    EXPECT_EQ (browser.getSelectedKitId(), "tr8s");
    // Exactly one report for one click, which the count after the right click builds on.
    EXPECT_EQ (recorder.selected, (std::vector<juce::String> { "tr8s" }));

    mouse.click (*findById (browser, "kit-choice-xo"), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (menus, (std::vector<juce::String> { "xo" }));
    EXPECT_EQ (browser.getSelectedKitId(), "tr8s") << "a right press does not select";
    EXPECT_EQ (recorder.selected.size(), 1u) << "nor click";

    // user_a was not selected before, so the double click has to select it as well as activate it,
    // and activate it just once.
    mouse.doubleClick (*findById (browser, "kit-choice-user_a"));
    EXPECT_EQ (recorder.activated, (std::vector<juce::String> { "user_a" }));
    EXPECT_EQ (browser.getSelectedKitId(), "user_a");
}

TEST (DeviceProfileBrowser, GeometryFollowsTheRowPitch)
{
    DeviceProfileBrowser browser;
    browser.setBounds (0, 0, 760, 345);
    browser.setKits (sampleKits(), {});

    // The three tabs fill 3 * 90 = 270 pixels. The search field starts 14 further on, at 284, and
    // its 476 pixels reach the right edge at 760. The viewport starts 13 below the 32 pixel top
    // row, at 45, and its 300 pixels end at the full height of 345.
    EXPECT_EQ (findById (browser, "kit-category-all")->getBounds(), juce::Rectangle<int> (0, 0, 90, 32));
    EXPECT_EQ (findById (browser, "kit-category-user")->getBounds(), juce::Rectangle<int> (90, 0, 90, 32));
    EXPECT_EQ (findById (browser, "kit-category-included")->getBounds(), juce::Rectangle<int> (180, 0, 90, 32));
    EXPECT_EQ (browser.getSearchField().getBounds(), juce::Rectangle<int> (284, 0, 476, 32));
    EXPECT_EQ (browser.getViewport().getBounds(), juce::Rectangle<int> (0, 45, 760, 300));

    // 752 usable pixels: columns of 371, 8 apart, rows of 28 on a 34 pitch.
    EXPECT_EQ (browser.getKitButton (0)->getBounds(), juce::Rectangle<int> (0, 0, 371, 28));
    EXPECT_EQ (browser.getKitButton (1)->getBounds(), juce::Rectangle<int> (379, 0, 371, 28));
    // Index 4 is the first kit of the third row, so its top is 2 * 34 = 68.
    EXPECT_EQ (browser.getKitButton (4)->getBounds(), juce::Rectangle<int> (0, 68, 371, 28));
    // The star is a square as high as the row and ends at 342 + 28 = 370, one pixel short of the
    // button's right edge.
    EXPECT_EQ (browser.getKitButton (0)->getStar().getBounds(), juce::Rectangle<int> (342, 0, 28, 28));
}
