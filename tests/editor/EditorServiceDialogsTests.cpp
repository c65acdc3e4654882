#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "editor/EditorHarness.h"
#include "kit/platform/SafeJson.h"

namespace
{
    void clickCentre (EditorHarness& h, juce::Component& c)
    {
        h.click (c, c.getLocalBounds().getCentre().toFloat());
        h.pumpPending();
    }
}

/** The front-most child of the canvas below the popup host (always on top, empty unless a
    menu or picker is open). */
static juce::Component* frontMost (juce::Component& canvas)
{
    juce::Component* front = nullptr;
    for (auto* child : canvas.getChildren())
        if (! child->isAlwaysOnTop())
            front = child;
    return front;
}

TEST (EditorServiceDialogs, TheWelcomeCardCoversTheFirstEditorUntilContinue)
{
    EditorHarness h (0.75f, true);
    auto& card = h.editor->getWelcomeDialog();

    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (frontMost (h.editor->getContent()), &card) << "in front of the canvas";
    EXPECT_FALSE (card.getConsentToggle().getToggleState());

    // no key and no click reaches the editor behind it
    EXPECT_TRUE (h.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (h.editor->keyPressed (juce::KeyPress (' ')));
    clickCentre (h, h.editor->getKitButton());
    EXPECT_FALSE (h.editor->getKitOverlay().isVisible());

    auto& helpPanel = h.editor->getHelp().getHelpComponent();
    EXPECT_FALSE (helpPanel.getContent().consentSwitch.getToggleState());

    clickCentre (h, card.getConsentToggle());
    clickCentre (h, card.getContinueButton());
    EXPECT_FALSE (card.isVisible());
    EXPECT_TRUE (h.processor().telemetryClient.isEnabled());
    EXPECT_TRUE (helpPanel.getContent().consentSwitch.getToggleState());   // the panel shows what was stored
    EXPECT_TRUE (helpPanel.isVisible());   // "Use ? for details": the panel comes next

    // the next editor of this user does not ask again
    h.editor->removeFromDesktop();
    h.processor().editorBeingDeleted (h.editor.get());
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (h.processor().createEditorIfNeeded()));
    EXPECT_FALSE (h.editor->getWelcomeDialog().isVisible());
}

TEST (EditorServiceDialogs, TheSupportFormOpensOverTheCanvasWithTheProjectSnapshot)
{
    EditorHarness h;
    auto& form = h.editor->getSupportDialog();
    ASSERT_FALSE (form.isVisible());

    // the help panel's Email icon asks for the form; closing the form brings the panel back
    auto& helpPanel = h.editor->getHelp().getHelpComponent();
    h.editor->getHelp().showHelpDialog();
    ASSERT_TRUE (helpPanel.onSupportRequested != nullptr);
    helpPanel.onSupportRequested();
    EXPECT_FALSE (helpPanel.isVisible());
    ASSERT_TRUE (form.isVisible());
    EXPECT_EQ (form.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (frontMost (h.editor->getContent()), &form);
    EXPECT_TRUE (form.hasBackdrop());
    EXPECT_EQ (form.getReplyEmailEditor().getText(), "");

    ASSERT_TRUE (form.getProjectSnapshot != nullptr);
    juce::var snapshot;
    ASSERT_TRUE (SafeJson::parse (form.getProjectSnapshot(), snapshot).wasOk());
    EXPECT_EQ (snapshot["name"].toString(), "Kadro Support Snapshot");
    EXPECT_EQ (SafeJson::toJsonText (snapshot["project"], false),
               SafeJson::toJsonText (h.processor().getPortableProject(), false));

    h.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    h.pumpPending();
    EXPECT_FALSE (form.isVisible());
    EXPECT_TRUE (helpPanel.isVisible());
}
