#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "kit/theme/Theme.h"
#include "kit/ui/BrandTitle.h"
#include "kit/ui/KeyboardNavigationFocus.h"

namespace
{

using namespace ostrel;

struct PaintCounter : public juce::Component
{
    int paints = 0;
    void paint (juce::Graphics&) override   { ++paints; }
};

/** A root (the editor's stand-in) on the desktop with a focusable child, a text field and
    the tracker and click listener the editor installs. Input goes in through the peer. */
struct FocusWindow : public ::testing::Test
{
    PaintCounter root, button;
    juce::TextEditor field;
    std::unique_ptr<KeyboardNavigationFocus::Tracker> tracker;
    std::unique_ptr<KeyboardFocusMouseListener> clicks;
    juce::int64 time = 1000;

    void SetUp() override
    {
        KeyboardNavigationFocus::setActive (false);
        root.setWantsKeyboardFocus (true);
        button.setWantsKeyboardFocus (true);
        root.addAndMakeVisible (button);
        root.addAndMakeVisible (field);
        button.setBounds (10, 10, 80, 30);
        field.setBounds (10, 60, 160, 30);
        root.setSize (200, 120);
        tracker = std::make_unique<KeyboardNavigationFocus::Tracker> (root);
        clicks = std::make_unique<KeyboardFocusMouseListener> (root);
        root.addMouseListener (clicks.get(), true);
        root.addToDesktop (0);
        root.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return root.isShowing(); }));
        // the window's own focus change is handled before a test moves the focus
        ASSERT_TRUE (DisplayEvents::takeFocus (*root.getPeer()));
    }

    void TearDown() override
    {
        root.removeMouseListener (clicks.get());
        tracker.reset();
        root.removeFromDesktop();
        KeyboardNavigationFocus::setActive (false);
    }

    void click (juce::Component& c)
    {
        const auto at = root.getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        auto* peer = root.getPeer();
        time += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 1.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 1.0f, 0.0f, time + 2);
    }

    void tab()   { root.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)); }
};

TEST_F (FocusWindow, TabShowsFocusRingsUntilTheNextClick)
{
    button.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return button.hasKeyboardFocus (false); }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return button.paints > 0; }));   // the first paint is done
    const int before = button.paints;

    tab();
    EXPECT_TRUE (KeyboardNavigationFocus::isActive());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return root.paints > 0 && juce::Component::getCurrentlyFocusedComponent() != nullptr; }));

    // Further Tabs leave the flag on; a click anywhere hides the rings again.
    tab();
    EXPECT_TRUE (KeyboardNavigationFocus::isActive());
    click (button);
    EXPECT_FALSE (KeyboardNavigationFocus::isActive());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button.paints > before; }));
}

TEST_F (FocusWindow, AClickTakesTheFocusFromATextFieldButNotInIt)
{
    click (field);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return field.hasKeyboardFocus (true); }));

    click (field);   // a second click into the field keeps the caret there
    pumpPendingMessages();
    EXPECT_TRUE (field.hasKeyboardFocus (true));

    click (button);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return root.hasKeyboardFocus (false); }));
    EXPECT_FALSE (field.hasKeyboardFocus (true));
}

TEST (BrandTitleWindow, CarriesTheNamesIgnoresTheMouseAndRepaintsOnThemeChanges)
{
    theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);

    BrandTitle title ("Kadro");
    EXPECT_EQ (title.getName(), "OSTREL title");
    EXPECT_EQ (title.getTitle(), "OSTREL Kadro");
    EXPECT_EQ (title.productName, "Kadro");
    EXPECT_EQ (title.backgroundRole, theme::Role::base);

    bool clicksSelf = true, clicksChildren = true;
    title.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);

    int paints = 0;
    juce::Colour seenBase;
    title.onPaint = [&] (juce::Graphics&, BrandTitle&) { ++paints; seenBase = theme::current().base; };
    title.setSize (200, 30);
    title.addToDesktop (0);
    title.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return paints > 0; }));

    const int before = paints;
    theme::setCurrent ({ 3, theme::ThemeMode::light }, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return paints > before && seenBase == theme::current().base; }));

    title.removeFromDesktop();
    theme::setCurrent ({ 0, theme::ThemeMode::dark }, true);
}

} // namespace
