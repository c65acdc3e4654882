#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/ParameterLayout.h"

namespace
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
                  alt = juce::ModifierKeys::altModifier;

    /** The editor's clock, moved by the test. */
    struct TestClock
    {
        explicit TestClock (EditorHarness& h)
        {
            h.editor->setClockForTesting ([this] { return time; });
        }

        uint32_t time = 50000;
    };
}

TEST (EditorEdits, KeyTableAtThePeer)
{
    EditorHarness h;
    TestClock clock (h);   // the status texts below hold until the clock moves
    auto& p = h.processor();
    h.editor->grabKeyboardFocus();

    EXPECT_TRUE (h.key ('s', ctrl)) << "Ctrl+S without an edit is swallowed";
    EXPECT_FALSE (p.projectDirty);

    h.clickCell (BD, 1);
    ASSERT_TRUE (p.projectDirty);
    const auto edited = p.patternEngine.getProject();
    EXPECT_FALSE (h.key ('s', ctrl | alt)) << "Ctrl+Alt+S is not ours";
    EXPECT_TRUE (p.projectDirty);

    EXPECT_TRUE (h.key ('s', ctrl));
    EXPECT_FALSE (p.projectDirty) << "written";
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project changes written");
    EXPECT_EQ (p.patternEngine.getProject(), edited);

    h.clickCell (BD, 2);
    EXPECT_TRUE (h.key ('S', ctrl | shift));
    EXPECT_FALSE (p.projectDirty) << "reverted";
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project changes reverted");
    EXPECT_FALSE (p.patternEngine.isStepAdded (BD, 2));
    EXPECT_EQ (p.patternEngine.getProject(), edited);

    h.clickCell (SN, 3);
    EXPECT_TRUE (h.key ('z', ctrl));
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern undone");
    EXPECT_EQ (p.patternEngine.getLiveRow (SN).velocity[3], 0);
    EXPECT_TRUE (h.key ('Z', ctrl | shift));
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Pattern redone");
    EXPECT_GT (p.patternEngine.getLiveRow (SN).velocity[3], 0);

    // Space clicks the kit button only when it has the focus; elsewhere the key is the host's
    EXPECT_FALSE (h.key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_FALSE (h.editor->getKitOverlay().isVisible());
    h.editor->getKitButton().grabKeyboardFocus();
    EXPECT_TRUE (h.key (juce::KeyPress::spaceKey, 0, ' '));
    h.pumpUntil ([&] { return h.editor->getKitOverlay().isVisible(); });
    EXPECT_TRUE (h.editor->getKitOverlay().isVisible());
}

TEST (EditorEdits, WriteAndRevertButtons)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& write = h.editor->getWriteButton();
    auto& revert = h.editor->getRevertButton();
    ASSERT_TRUE (write.isShowing());

    h.clickCell (BD, 1);
    h.click (revert, revert.getLocalBounds().getCentre().toFloat());
    h.pumpUntil ([&] { return ! p.projectDirty; });
    EXPECT_FALSE (p.patternEngine.isStepAdded (BD, 1));

    h.clickCell (BD, 1);
    h.click (write, write.getLocalBounds().getCentre().toFloat());
    h.pumpUntil ([&] { return ! p.projectDirty; });
    EXPECT_GT (p.patternEngine.getLiveRow (BD).velocity[1], 0) << "the edit stays";
}

TEST (EditorEdits, OneUndoStepPerKnobDragAndNoneForAutomation)
{
    EditorHarness h;
    auto& history = h.editor->getEditSession().getHistory();
    auto& knob = h.editor->getKnob ("drift");
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    h.press (knob, centre);
    for (int dy = 1; dy <= 100; ++dy)
        h.drag (knob, centre.translated (0.0f, (float) -dy));
    h.release (knob, centre.translated (0.0f, -100.0f));

    EXPECT_TRUE (h.processor().projectDirty);
    EXPECT_EQ (history.getNumUndo(), 1u) << "a drag of 100 values is one undo step";

    // host automation moves the knob but edits nothing
    h.editor->getEditSession().writeProjectChanges();
    const auto steps = history.getNumUndo();
    for (int i = 0; i < 20; ++i)
        h.driver.setParameter (ParameterIds::chaos, (float) i / 20.0f);
    h.waitTicks (2);
    EXPECT_EQ (h.editor->getKnobValueLabel ("chaos").getText(), "95%");
    EXPECT_FALSE (h.processor().projectDirty) << "automation opens no edit";
    EXPECT_EQ (history.getNumUndo(), steps);

    // wheel notches are one step once they go quiet
    TestClock clock (h);
    auto& speed = h.editor->getKnob ("humanize");
    for (int i = 0; i < 4; ++i)
        h.wheel (speed, speed.getLocalBounds().getCentre().toFloat(), 0.2f);
    EXPECT_TRUE (h.processor().projectDirty);
    h.waitTicks (2);
    EXPECT_EQ (history.getNumUndo(), steps) << "still the same burst";
    clock.time += 400;
    h.waitTicks (2);
    EXPECT_EQ (history.getNumUndo(), steps + 1);
}

TEST (EditorEdits, StatusLinePrioritiesInTheEditor)
{
    EditorHarness h;
    TestClock clock (h);
    auto& label = h.editor->getStatusLabel();
    auto& p = h.processor();

    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "");

    h.clickCell (BD, 1);
    h.waitTicks (1);
    h.move (h.editor->getContent(), { 400.0f, 30.0f });   // off every control
    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "Status: Project edited - Write or Revert");

    p.lastMcpChangeMs = clock.time;
    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "Status: Updated by Ostrel MCP");
    clock.time += 2500;
    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "Status: Project edited - Write or Revert");

    // a transient message holds; hovering replaces it at once and leaving does not bring it back
    h.editor->showTransientStatus ("Status: Something happened", juce::Colours::green);
    EXPECT_EQ (label.getText(), "Status: Something happened");
    auto& write = h.editor->getWriteButton();
    h.move (write, write.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (label.getText(), "Write the edited section");
    h.move (h.editor->getContent(), { 400.0f, 30.0f });
    EXPECT_EQ (h.editor->getHoverHint(), "");
    EXPECT_NE (label.getText(), "Status: Something happened") << "leaving does not bring the message back";

    // over a dialog no hint shows (the message's hold is over)
    clock.time += 2000;
    h.move (write, write.getLocalBounds().getCentre().toFloat());
    h.editor->getChainNameOverlay().showForName ("Rename Section", "Rename", "SECTION NAME", "x");
    h.waitTicks (1);
    EXPECT_EQ (h.editor->getHoverHint(), "");
    EXPECT_EQ (label.getText(), "Status: Project edited - Write or Revert");
}

TEST (EditorEdits, AReopenedEditorKeepsTheEditAndTheUnsavedState)
{
    EditorHarness h;
    auto& p = h.processor();
    h.clickCell (BD, 1);
    h.editor->writeProjectChanges();
    h.clickCell (SN, 2);
    ASSERT_TRUE (p.projectDirty);
    const auto baseline = p.dirtyBaseline;

    p.editorBeingDeleted (h.editor.get());
    h.editor->removeFromDesktop();
    h.editor.reset();

    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (p.createEditorIfNeeded()));
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);
    h.waitTicks (1);

    EXPECT_TRUE (p.projectDirty);
    EXPECT_EQ (p.dirtyBaseline, baseline);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project edited - Write or Revert");
    h.editor->writeProjectChanges();
    EXPECT_TRUE (h.editor->isProjectDirty()) << "still unsaved: the new editor did not take the song as saved";

    // Revert in the reopened editor goes back to the processor's baseline
    h.clickCell (OH, 4);
    h.editor->revertProjectChanges (false);
    EXPECT_FALSE (p.patternEngine.isStepAdded (OH, 4));
}

TEST (EditorEdits, FollowingWaitsForAGestureAndCommitsFirst)
{
    EditorHarness h;
    auto& p = h.processor();
    h.driver.setSections ({ { rowPattern (BD, "x...x...x...x...") },
                            { rowPattern (SN, "....x......."), rowPattern (CH, "x.x.x.x.x.x.x.x.") } });
    p.projectChangeCounter.fetch_add (1);
    h.waitTicks (1);
    p.setSectionPlaybackMode (1);
    ASSERT_TRUE (p.isAutoAdvance());

    // a drag on the grid is under way: following waits
    h.press (h.grid(), h.cell (BD, 2));
    p.playing = true;
    p.sequencer.playingSection = 1;
    p.sequencer.playingPattern = 1;
    h.waitTicks (2);
    EXPECT_EQ (p.patternEngine.getActiveSectionIndex(), 0) << "no follow while the mouse is down on the grid";
    h.release (h.grid(), h.cell (BD, 2));
    ASSERT_TRUE (p.projectDirty);

    h.waitTicks (2);
    EXPECT_EQ (p.patternEngine.getActiveSectionIndex(), 1);
    EXPECT_EQ (p.selectedSongSlotIndex, 1);
    Kadro::PatternData first;
    ASSERT_TRUE (p.patternEngine.getSectionPattern (0, 0, first));
    EXPECT_EQ (stepRowFromPattern (first, BD).velocity[2] > 0, true) << "the edit was committed before following";

    p.playing = false;
    p.sequencer.playingSection = -1;
    p.sequencer.playingPattern = -1;
}

TEST (EditorEdits, HiddenControlsKeepTheirHandlers)
{
    EditorHarness h;
    auto& engine = h.processor().patternEngine;

    for (int i = 0; i < 6; ++i)
        h.editor->shiftOctave (1);
    EXPECT_EQ (engine.getOctaveOffset(), 4);
    EXPECT_EQ (h.editor->getOctaveLabel().getText(), "Oct: +4");
    for (int i = 0; i < 10; ++i)
        h.editor->shiftOctave (-1);
    EXPECT_EQ (h.editor->getOctaveLabel().getText(), "Oct: -4");
    EXPECT_FALSE (h.processor().projectDirty) << "the octave is no project edit";

    // Fill on an empty pattern refuses and says so; Reset returns to the pattern as loaded
    h.editor->toggleFill();
    EXPECT_FALSE (engine.isChaoticFillOn());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Fill needs an active pattern row");

    h.clickCell (BD, 5);
    ASSERT_GT (engine.getLiveRow (BD).velocity[5], 0);
    h.editor->resetPattern();
    EXPECT_EQ (engine.getLiveRow (BD).velocity[5], 0);
    EXPECT_FALSE (h.processor().projectDirty) << "reset back to the baseline ends the edit";

    h.clickCell (BD, 5);
    const auto steps = h.editor->getEditSession().getHistory().getNumUndo();
    h.editor->toggleFill();
    EXPECT_TRUE (engine.isChaoticFillOn());
    EXPECT_EQ (h.editor->getEditSession().getHistory().getNumUndo(), steps + 1);
    EXPECT_TRUE (h.editor->undo());
    EXPECT_FALSE (engine.isChaoticFillOn());
}

TEST (EditorEdits, ASlotChosenFromTheLibraryKeepsItsReferenceWhenTheSessionLoadsIt)
{
    EditorHarness h;
    auto& engine = h.processor().patternEngine;
    auto& commands = h.editor->getChainCommands();

    // a library pattern put into the chain (the empty slot of a fresh project), then one of
    // its steps flipped in the grid
    const int chosen = 5;
    const auto p = *engine.getLibraryPattern (chosen);
    commands.applyBrowserPattern (chosen, ChainCommands::appendTarget);
    const int slot = h.processor().selectedSongSlotIndex;
    ASSERT_GE (slot, 0);

    const int step = 2;
    const bool wasHit = stepRowFromPattern (p, BD).velocity[step] > 0;
    engine.setStepVelocity (BD, step, wasHit ? 0 : 120);
    h.editor->getEditSession().commitGridIfEdited();

    // Write/Revert and following load slots through the session: the step still shows as
    // changed against the chosen pattern, and Reset still has it to go back to
    h.editor->getEditSession().selectChainSlot (slot, false, true, false, false);
    EXPECT_EQ (engine.getReferencePattern().name, p.name);
    EXPECT_TRUE (engine.isStepChanged (BD, step) || engine.isStepAdded (BD, step) || engine.isStepRemoved (BD, step));
}
