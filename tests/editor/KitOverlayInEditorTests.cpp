/*
 * Runs the kit overlay inside the real editor, where opening it, loading a kit and answering its
 * questions involve the engine, the header button and the shared confirmation dialog. Controls are
 * found by component id and clicked at their centre, with pending messages pumped after each
 * click. The overlay has two modes, library and kit editor, and the tests follow the switches
 * between them. The steps of a test build on each other: the kit created first is the one later
 * edited and deleted.
 */
#include <gtest/gtest.h>

#include "editor/EditorHarness.h"
#include "support/FindComponents.h"

namespace
{
    using findcomponents::byId;

    // Pumps after the click so that work the click posted has a chance to run before the caller
    // checks anything.
    void clickCentre (EditorHarness& h, juce::Component& c)
    {
        h.click (c, c.getLocalBounds().getCentre().toFloat());
        h.pumpPending();
    }
}

TEST (KitOverlayInEditor, TheKitButtonOpensTheLibraryAndLoadingAKitUpdatesTheEditor)
{
    EditorHarness h (1.0f);
    auto& overlay = h.editor->getKitOverlay();
    ASSERT_FALSE (overlay.isVisible());

    clickCentre (h, h.editor->getKitButton());
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.isLibraryMode());
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (overlay.getParentComponent(), &h.editor->getContent());
    // In front of the canvas; only the popup host (always on top, empty unless a menu is open) is above.
    juce::Component* frontMost = nullptr;
    // JUCE lists children from back to front, so the last one kept is the frontmost.
    for (auto* child : h.editor->getContent().getChildren())
        if (! child->isAlwaysOnTop())
            frontMost = child;
    EXPECT_EQ (frontMost, &overlay) << "in front of the canvas";

    auto& kit = byId (overlay, "kit-choice-multi_channel");
    // byId returns a reference and cannot signal a miss with null, so the id is checked before the
    // component is used.
    ASSERT_EQ (kit.getComponentID(), "kit-choice-multi_channel");
    // The click goes to a position in the window, so the entry has to be revealed first.
    DeviceProfileBrowser::reveal (kit);
    clickCentre (h, kit);
    clickCentre (h, byId (overlay, "profile-open-kit"));

    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (h.processor().patternEngine.getActiveProfileId(), "multi_channel");
    EXPECT_EQ (h.editor->getKitButton().getButtonText(), "Generic Multi-Channel (Ch 1-6)");

    // Keys reach the overlay only while it is open.
    EXPECT_FALSE (h.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    clickCentre (h, h.editor->getKitButton());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_FALSE (h.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0))) << "the library leaves undo alone";
    clickCentre (h, byId (overlay, "profile-close"));
    EXPECT_FALSE (overlay.isVisible());
}

TEST (KitOverlayInEditor, TheKitEditorsQuestionsAreAskedOnTheEditorsMessageBox)
{
    EditorHarness h (1.0f);
    auto& overlay = h.editor->getKitOverlay();
    auto& dialog = h.editor->getConfirmationOverlay();

    clickCentre (h, h.editor->getKitButton());
    clickCentre (h, byId (overlay, "kit-new"));
    ASSERT_FALSE (overlay.isLibraryMode());
    clickCentre (h, byId (overlay, "profile-save-draft"));
    EXPECT_EQ (overlay.getStatusText(), "Created and activated: New kit");
    // Remembered because the name alone does not identify the kit; the id is compared again after
    // the discard and after the deletion.
    const auto created = h.processor().patternEngine.getActiveProfileId();
    ASSERT_TRUE (created.startsWith ("user_"));
    EXPECT_EQ (h.editor->getKitButton().getButtonText(), "New kit");

    // Cancel with unsaved edits asks first; "Keep Editing" keeps the draft.
    clickCentre (h, byId (overlay, "profile-map-learn"));
    ASSERT_FALSE (overlay.isLibraryMode());
    clickCentre (h, byId (overlay, "profile-variant-select-1"));
    ASSERT_TRUE (overlay.hasChanges());
    clickCentre (h, byId (overlay, "profile-close"));
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Unsaved kit changes");
    // The answer that keeps the draft may be on either button, so the test clicks the secondary
    // one if it is shown and Cancel otherwise.
    clickCentre (h, dialog.getSecondaryButton().isVisible() ? dialog.getSecondaryButton() : dialog.getCancelButton());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (overlay.isLibraryMode());

    // The draft still has its changes, so closing asks a second time.
    clickCentre (h, byId (overlay, "profile-close"));
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), "Discard Changes");
    clickCentre (h, dialog.getPrimaryButton());
    ASSERT_TRUE (overlay.isLibraryMode());
    // Discarding returns to the library with the new kit selected, and the delete below relies on
    // that selection.
    ASSERT_EQ (overlay.getSelectedKit()->id, created);

    clickCentre (h, byId (overlay, "profile-delete"));
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.isMessageBox());
    EXPECT_EQ (dialog.getTitle(), "Delete kit?");
    EXPECT_EQ (dialog.getMessageLabel().getText(), "Delete \"New kit\"? This cannot be undone.");
    EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), "Delete");
    clickCentre (h, dialog.getPrimaryButton());

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (overlay.getStatusText(), "Kit deleted.");
    // The deleted kit was the active one, so the engine has to move to another kit and the header
    // button has to follow.
    EXPECT_NE (h.processor().patternEngine.getActiveProfileId(), created);
    EXPECT_NE (h.editor->getKitButton().getButtonText(), "New kit");
}
