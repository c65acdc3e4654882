#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ServiceAddresses.h"
#include "kit/settings/SettingsStore.h"
#include "kit/theme/Theme.h"

#if defined (__SANITIZE_ADDRESS__)
 #define KADRO_LEAK_CHECKED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define KADRO_LEAK_CHECKED 1
 #endif
#endif

namespace
{

ostrel::SettingsStore kadroSettings()   { return ostrel::SettingsStore ("OSTREL/Kadro"); }

TEST (EditorHelpPanel, TheQuestionMarkShowsThePanelWithTheInstanceId)
{
    EditorHarness h;
    auto& help = h.editor->getHelp();
    auto& panel = help.getHelpComponent();
    const auto id = h.processor().getMcpInstanceId();

    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (help.getHelpButton().getButtonText(), "?");
    EXPECT_EQ (help.getHelpButton().getTooltip(), "Open Help & Privacy dialog");
    EXPECT_EQ (panel.getContent().idLabel.getText(), id);
    EXPECT_EQ (panel.getContent().copyIdButton.isEnabled(), id.isNotEmpty());

    h.click (help.getHelpButton(), help.getHelpButton().getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (h.pumpUntil ([&] { return panel.isVisible(); }));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_TRUE (panel.getContent().latestVersion.isEmpty());   // no update offered

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());

    // The button's colours follow a theme change.
    ostrel::theme::setCurrent ({ 3, 1 }, true);
    EXPECT_EQ (help.getHelpButton().findColour (juce::TextButton::buttonColourId), ostrel::theme::current().surface0);
    EXPECT_EQ (help.getHelpButton().findColour (juce::TextButton::textColourOffId), ostrel::theme::current().text);
    ostrel::theme::setCurrent ({ 0, 0 }, true);
}

// Under "Third-party notices" the attribution credits the pattern collection after JUCE,
// and its link goes to the address the build names (hidden without one).
TEST (EditorHelpPanel, TheNoticesCreditThePatternCollection)
{
    EditorHarness h;
    auto& panel = h.editor->getHelp().getHelpComponent();
    const auto& config = panel.getConfig();

    EXPECT_EQ (config.creditText, "The built-in patterns refer to a public collection of drum patterns.");
    EXPECT_EQ (config.creditLinkText, "Drum pattern collection");
    EXPECT_EQ (config.creditLinkUrl, ServiceAddresses::patternCollection());

    auto& link = panel.getContent().creditLink;
    EXPECT_EQ (link.getButtonText(), "Drum pattern collection");
    EXPECT_EQ (link.getAddress(), ServiceAddresses::patternCollection());
    EXPECT_EQ (link.isVisible(), ServiceAddresses::patternCollection().isNotEmpty());
}

TEST (EditorHelpPanel, TheConsentSwitchStoresTheConsentAndShowsWhatWasStored)
{
    EditorHarness h;
    auto& telemetry = h.processor().telemetryClient;
    auto& consentSwitch = h.editor->getHelp().getHelpComponent().getContent().consentSwitch;
    ASSERT_FALSE (telemetry.isEnabled());
    EXPECT_FALSE (consentSwitch.getToggleState());

    consentSwitch.triggerClick();
    ASSERT_TRUE (h.pumpUntil ([&] { return telemetry.isEnabled(); }));
    EXPECT_TRUE (consentSwitch.getToggleState());
    const auto state = telemetry.loadState();
    EXPECT_TRUE (state.telemetryEnabled);
    EXPECT_TRUE (state.installId.isNotEmpty());   // made when consent is given

    consentSwitch.triggerClick();
    ASSERT_TRUE (h.pumpUntil ([&] { return ! telemetry.isEnabled(); }));
    EXPECT_FALSE (consentSwitch.getToggleState());
    EXPECT_FALSE (telemetry.loadState().telemetryEnabled);

    // A new editor shows the stored consent.
    consentSwitch.triggerClick();
    ASSERT_TRUE (h.pumpUntil ([&] { return telemetry.isEnabled(); }));
    h.editor->removeFromDesktop();
    h.driver.processor->editorBeingDeleted (h.editor.get());
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (h.driver.processor->createEditorIfNeeded()));
    EXPECT_TRUE (h.editor->getHelp().getHelpComponent().getContent().consentSwitch.getToggleState());
}

TEST (EditorScale, TheWindowFollowsTheStoredScaleAndACornerResizeIsRemembered)
{
    struct Case { double stored; int width, height; };
    for (const auto& c : { Case { 0.5, 480, 259 }, Case { 1.0, 960, 518 }, Case { 2.0, 1920, 1036 } })
    {
        SCOPED_TRACE (c.stored);
        BlockDriver driver;
        ASSERT_TRUE (kadroSettings().set ("ui", "scale", c.stored));
        std::unique_ptr<KadroAudioProcessorEditor> editor (dynamic_cast<KadroAudioProcessorEditor*> (driver.processor->createEditorIfNeeded()));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_DOUBLE_EQ (editor->getDisplay().getScale(), c.stored);
        EXPECT_EQ (editor->getContent().getTransform(), juce::AffineTransform::scale ((float) c.width / 960.0f));
        EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 480);
        EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1920);

        // The host (or the corner) resizes: the scale follows and is saved when the editor closes.
        editor->setSize (1200, 647);
        EXPECT_DOUBLE_EQ (editor->getDisplay().getScale(), 1.25);
        driver.processor->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (kadroSettings().get ("ui", "scale"), juce::var (1.25));
    }
}


TEST (EditorRendering, SoftwareByDefaultAndAStoredChoiceWins)
{
    unsetenv ("OSTREL_OPENGL");
    {
        EditorHarness h;
        EXPECT_FALSE (h.editor->getDisplay().getRendering().isRenderingEnabled());
        EXPECT_EQ (h.editor->getDisplay().getRendering().getContext(), nullptr);
    }

   #if defined (KADRO_LEAK_CHECKED)
    // JUCE 7.0.5's X11 context never frees the visual it asks the X server for, and Mesa's
    // context memory (allocated on JUCE's render thread, from a driver unloaded by exit)
    // hangs off it: a library leak no suppression can name, so a leak-checked build stops here.
    GTEST_SKIP() << "OpenGL rendering is not attached in a leak-checked build: JUCE's X11 context leaks its visual";
   #else
    BlockDriver driver;
    ASSERT_TRUE (kadroSettings().set ("ui", "openGL", true));
    std::unique_ptr<KadroAudioProcessorEditor> editor (dynamic_cast<KadroAudioProcessorEditor*> (driver.processor->createEditorIfNeeded()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (editor->getDisplay().getRendering().isRenderingEnabled());
    EXPECT_NE (editor->getDisplay().getRendering().getContext(), nullptr);
    editor->removeFromDesktop();
    driver.processor->editorBeingDeleted (editor.get());
    editor.reset();   // detaches before the window goes
    EXPECT_EQ (kadroSettings().get ("ui", "openGL"), juce::var (true));
   #endif
}

} // namespace

namespace
{

TEST (EditorDisplayMenu, TheButtonsSitInTheStatusRowAndThePickerOpensInTheCanvas)
{
    EditorHarness h (1.5f);
    auto& display = h.editor->getDisplay();
    auto& displayButton = display.getDisplayMenu();
    auto& themeButton = displayButton.getThemeButton();
    auto& canvas = h.editor->getContent();

    EXPECT_TRUE (displayButton.isVisible());
    EXPECT_EQ (displayButton.getParentComponent(), &canvas);
    EXPECT_EQ (themeButton.getParentComponent(), &canvas);
    EXPECT_EQ (displayButton.getRight(), 938);
    EXPECT_LT (themeButton.getRight(), displayButton.getX());
    EXPECT_FALSE (display.getScaling().isVisible());
    EXPECT_FALSE (display.getThemeMenu().isVisible());
    EXPECT_FALSE (display.getRendering().isVisible());
    EXPECT_EQ (display.getThemeMenu().getComponentID(), "themeMenu");

    // A preset from the Display popup resizes the window.
    displayButton.handleMenuResult (1100);
    EXPECT_EQ (h.editor->getWidth(), 960);
    EXPECT_EQ (h.editor->getContent().getTransform(), juce::AffineTransform::scale (1.0f));

    h.click (themeButton, themeButton.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (h.pumpUntil ([&] { return themeButton.getPicker() != nullptr; }));
    auto& picker = *themeButton.getPicker();
    EXPECT_EQ (picker.getParentComponent(), &canvas);   // scaled with the canvas
    EXPECT_TRUE (canvas.getLocalBounds().contains (picker.getBounds()));

    picker.selectFamily (2);
    picker.getApplyButton().triggerClick();
    ASSERT_TRUE (h.pumpUntil ([&] { return themeButton.getPicker() == nullptr; }));
    EXPECT_EQ (ostrel::SettingsStore ("OSTREL/Kadro").get ("ui", "theme"),
               juce::var (ostrel::theme::families()[2].id));
    ostrel::theme::setCurrent ({ 0, 0 }, true);
}

} // namespace

namespace
{

TEST (EditorDisplayMenu, ThePopupOpensRightAboveItsButtonInsideTheWindow)
{
    EditorHarness h;
    auto& canvas = h.editor->getContent();
    auto& displayButton = h.editor->getDisplay().getDisplayMenu();

    // JUCE closes popups at once while none of the plug-in's windows has the focus.
    h.editor->toFront (true);
    h.editor->grabKeyboardFocus();
    h.pumpPending();

    displayButton.showMenu();
    juce::Component* popup = nullptr;
    ASSERT_TRUE (h.pumpUntil ([&]
    {
        for (auto* child : canvas.getChildren())
            if (child->isAlwaysOnTop() && child->getNumChildComponents() > 0)
                popup = child->getChildComponent (0);
        return popup != nullptr && popup->isVisible();
    }));

    const auto area = canvas.getLocalArea (popup, popup->getLocalBounds());
    EXPECT_TRUE (canvas.getLocalBounds().contains (area)) << area.toString();
    EXPECT_LE (area.getBottom(), displayButton.getY());
    EXPECT_GE (area.getBottom(), displayButton.getY() - 8) << "right above the button, not at the window's corner";
    EXPECT_GT (area.getRight(), displayButton.getX());

    juce::PopupMenu::dismissAllActiveMenus();
    h.pumpUntil ([&] { return ! displayButton.isMenuOpen(); });
}

} // namespace
