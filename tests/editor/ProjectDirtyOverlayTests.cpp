#include <gtest/gtest.h>

#include "editor/ProjectDirtyOverlay.h"
#include "overlays/OverlayTestSupport.h"
#include "support/TextPixels.h"

using namespace overlaytest;

namespace
{
    struct PromptOnDesktop
    {
        PromptOnDesktop()   { canvas.addChildComponent (prompt); }

        /** Shows the question with recording continuations; save answers come from the two texts. */
        void ask (const juce::String& name, bool inPlace, const juce::String& copy = "Untitled Project")
        {
            prompt.show (name, inPlace, copy, "notes",
                         [this] { calls.add ("save"); return saveAnswer; },
                         [this] (const juce::String& n, const juce::String& d) { calls.add ("copy:" + n + "|" + d); return copyAnswer; },
                         [this] { calls.add ("discard"); });
        }

        void key (int code)
        {
            window.peer().handleKeyPress (juce::KeyPress (code));
            pump();
        }

        juce::Component canvas;
        ProjectDirtyOverlay prompt;
        DesktopWindow window { canvas };
        Mouse mouse { window };
        juce::StringArray calls;
        juce::String saveAnswer, copyAnswer;
    };
}

TEST (ProjectDirtyOverlay, AsksWithOrWithoutACurrentFile)
{
    PromptOnDesktop o;

    o.ask ("", false);
    EXPECT_EQ (o.prompt.getTitle(), "Unsaved Project");
    EXPECT_EQ (o.prompt.getMessageLabel().getText(), "Save this unsaved project before loading another project?");
    EXPECT_FALSE (o.prompt.getSaveAndLoadButton().isVisible());
    EXPECT_TRUE (o.prompt.getSaveAsButton().isVisible());
    EXPECT_TRUE (o.prompt.getDiscardAndLoadButton().isVisible());
    EXPECT_TRUE (o.prompt.getDiscardAndLoadButton().getProperties()["kadroAccentLabel"]);

    o.ask ("Night Drive", true, "Night Drive Copy");
    EXPECT_EQ (o.prompt.getMessageLabel().getText(), "Save changes to \"Night Drive\" before loading another project?");
    ASSERT_TRUE (o.prompt.getSaveAndLoadButton().isVisible());

    struct Case { const char* what; juce::Rectangle<int> actual, expected; };
    const Case choice[] = {
        { "panel",   o.prompt.getPanelBounds(),                        { 135, 149, 690, 220 } },
        { "cancel",  o.prompt.getCancelButton().getBounds(),           { 718, 284, 82, 32 } },
        { "discard", o.prompt.getDiscardAndLoadButton().getBounds(),   { 572, 284, 136, 32 } },
        { "save as", o.prompt.getSaveAsButton().getBounds(),           { 458, 284, 104, 32 } },
        { "save",    o.prompt.getSaveAndLoadButton().getBounds(),      { 330, 284, 118, 32 } },
        { "error",   o.prompt.getErrorLabel().getBounds(),             { 160, 329, 640, 22 } },
    };
    for (const auto& c : choice)
        EXPECT_EQ (c.actual, c.expected) << c.what << ": " << c.actual.toString();

    // Return does nothing in the choice; a failed save keeps the question with its error
    o.key (juce::KeyPress::returnKey);
    EXPECT_TRUE (o.calls.isEmpty());
    o.saveAnswer = "Project changed outside Kadro. Reload it before saving.";
    o.mouse.click (o.prompt.getSaveAndLoadButton());
    EXPECT_EQ (o.prompt.getErrorLabel().getText(), o.saveAnswer);
    EXPECT_TRUE (o.prompt.isVisible());
    o.saveAnswer = {};
    o.mouse.click (o.prompt.getSaveAndLoadButton());
    EXPECT_FALSE (o.prompt.isVisible());
    EXPECT_EQ (o.calls, juce::StringArray ("save", "save"));

    // Escape cancels and forgets the continuations
    o.ask ("Night Drive", true);
    o.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (o.prompt.isVisible());
    o.prompt.saveAndLoad();
    o.prompt.discardAndLoad();
    EXPECT_EQ (o.calls.size(), 2);

    // Discard hides first, then loads
    o.ask ("Night Drive", true);
    o.mouse.click (o.prompt.getDiscardAndLoadButton());
    EXPECT_FALSE (o.prompt.isVisible());
    EXPECT_EQ (o.calls[2], "discard");
}

TEST (ProjectDirtyOverlay, SaveAsProposesACopyAndChecksTheName)
{
    PromptOnDesktop o;
    o.ask ("Night Drive", true, "Night Drive Copy");
    o.mouse.click (o.prompt.getSaveAsButton());

    ASSERT_EQ (o.prompt.getMode(), 1);
    EXPECT_EQ (o.prompt.getTitle(), "Save Project As");
    EXPECT_EQ (o.prompt.getNameEditor().getText(), "Night Drive Copy");
    EXPECT_EQ (o.prompt.getDescriptionEditor().getText(), "notes");
    EXPECT_FALSE (o.prompt.getDiscardAndLoadButton().isVisible());
    EXPECT_EQ (o.prompt.getPanelBounds(), juce::Rectangle<int> (200, 69, 560, 380));
    EXPECT_EQ (o.prompt.getCancelButton().getBounds(), juce::Rectangle<int> (653, 398, 82, 32));
    EXPECT_EQ (o.prompt.getSaveCopyAndLoadButton().getBounds(), juce::Rectangle<int> (485, 398, 158, 32));

    o.prompt.getNameEditor().setText ("   ", false);
    o.mouse.click (o.prompt.getSaveCopyAndLoadButton());
    EXPECT_EQ (o.prompt.getErrorLabel().getText(), "Project name required.");
    EXPECT_TRUE (o.calls.isEmpty());

    o.prompt.getNameEditor().setText (" Copy ", true);
    pump();
    EXPECT_EQ (o.prompt.getErrorLabel().getText(), "") << "typing clears the error";

    o.copyAnswer = "Project already exists.";
    o.prompt.getNameEditor().grabKeyboardFocus();
    o.key (juce::KeyPress::returnKey);
    EXPECT_EQ (o.calls, juce::StringArray ("copy:Copy|notes"));
    EXPECT_EQ (o.prompt.getErrorLabel().getText(), "Project already exists.");
    EXPECT_TRUE (o.prompt.isVisible());

    o.copyAnswer = {};
    o.mouse.click (o.prompt.getSaveCopyAndLoadButton());
    EXPECT_FALSE (o.prompt.isVisible());

    // a new question starts in the choice again
    o.ask ("", false);
    EXPECT_EQ (o.prompt.getMode(), 0);
}

// The question names the project whole, however long: the panel grows for the wrapped name,
// whose very end is drawn, and the buttons stay below it.
TEST (ProjectDirtyOverlay, ALongProjectNameIsAskedAboutWhole)
{
    PromptOnDesktop o;
    const auto name = juce::String::repeatedString ("Live at the harbour festival, second set ", 4) + "take one";
    o.ask (name, true);

    auto& label = o.prompt.getMessageLabel();
    const auto text = label.getText();
    ASSERT_EQ (text, "Save changes to \"" + name + "\" before loading another project?");

    const auto panel = o.prompt.getPanelBounds();
    EXPECT_GT (panel.getHeight(), 220);
    EXPECT_TRUE (panel.contains (label.getBounds()));
    EXPECT_GE (label.getHeight(), label.heightFor (label.getWidth()));
    EXPECT_LE (label.getBottom(), o.prompt.getCancelButton().getY());

    const auto drawing = [&label] (const juce::String& t)
    {
        label.setText (t, juce::dontSendNotification);
        return label.createComponentSnapshot (label.getLocalBounds());
    };
    EXPECT_FALSE (textpixels::samePixels (drawing (text), drawing (text.replace ("take one", "take ono"))));
}
