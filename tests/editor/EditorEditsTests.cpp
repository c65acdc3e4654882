#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ChangeMarks.h"
#include "EditorHarness.h"
#include "core/ParameterLayout.h"
#include "core/model/InstrumentRow.h"
#include "kit/theme/Theme.h"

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

    /** Write and Revert look and act as an open edit asks: enabled at alpha 1 with one,
        dimmed to 0.45 and deaf to clicks without. */
    void expectEditButtons (KadroAudioProcessorEditor& editor, bool edited, const char* when)
    {
        for (auto* button : { &editor.getWriteButton(), &editor.getRevertButton() })
        {
            EXPECT_EQ (button->isEnabled(), edited) << button->getButtonText() << ", " << when;
            // the component keeps its alpha in a byte
            EXPECT_NEAR (button->getAlpha(), edited ? 1.0f : 0.45f, 0.5f / 255.0f) << button->getButtonText() << ", " << when;
        }
    }

    /** How far a button's pixels stand out from the panel around it: the sum over its area
        of each pixel's largest channel difference from the panel's colour. */
    int inkAgainstPanel (KadroAudioProcessorEditor& editor, juce::Component& button)
    {
        constexpr int margin = 3;
        const auto area = editor.getLocalArea (&button, button.getLocalBounds()).expanded (margin);
        const auto picture = editor.createComponentSnapshot (area, true, 1.0f);
        const auto panel = picture.getPixelAt (0, 0);

        int ink = 0;
        for (int y = margin; y < picture.getHeight() - margin; ++y)
            for (int x = margin; x < picture.getWidth() - margin; ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                ink += std::max ({ std::abs ((int) c.getRed() - (int) panel.getRed()),
                                   std::abs ((int) c.getGreen() - (int) panel.getGreen()),
                                   std::abs ((int) c.getBlue() - (int) panel.getBlue()) });
            }
        return ink;
    }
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

TEST (EditorEdits, WriteAndRevertAreDimmedWhileNoEditIsOpen)
{
    // a new editor, before any message, timer tick or paint
    {
        BlockDriver driver;
        driver.processor->telemetryClient.markWelcomeSeen();
        std::unique_ptr<KadroAudioProcessorEditor> editor (dynamic_cast<KadroAudioProcessorEditor*> (driver.processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getTickCount(), 0u);
        expectEditButtons (*editor, false, "in a new editor");
        driver.processor->editorBeingDeleted (editor.get());
    }

    EditorHarness h;
    auto& p = h.processor();
    auto& write = h.editor->getWriteButton();
    auto& revert = h.editor->getRevertButton();
    expectEditButtons (*h.editor, false, "in an open window");

    h.clickCell (BD, 1);
    expectEditButtons (*h.editor, true, "with an edit open");
    h.click (write, write.getLocalBounds().getCentre().toFloat());
    expectEditButtons (*h.editor, false, "after Write");

    h.clickCell (BD, 2);
    expectEditButtons (*h.editor, true, "with the next edit open");
    h.click (revert, revert.getLocalBounds().getCentre().toFloat());
    expectEditButtons (*h.editor, false, "after Revert");

    h.clickCell (BD, 3);
    h.clickCell (BD, 3, juce::ModifierKeys::rightButtonModifier);
    expectEditButtons (*h.editor, false, "after an edit undone by hand");

    // a clicked dimmed Write commits nothing
    p.patternEngine.setStepVelocity (SN, 6, 100);
    h.click (write, write.getLocalBounds().getCentre().toFloat());
    Kadro::PatternData stored;
    ASSERT_TRUE (p.patternEngine.getActiveSectionPattern (p.selectedSongSlotIndex, stored));
    EXPECT_EQ (stepRowFromPattern (stored, SN).velocity[6], 0);
    p.patternEngine.setStepVelocity (SN, 6, 0);

    // an editor opened on an open edit shows it from its first frame
    h.clickCell (SN, 2);
    p.editorBeingDeleted (h.editor.get());
    h.editor->removeFromDesktop();
    h.editor.reset();
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (p.createEditorIfNeeded()));
    EXPECT_EQ (h.editor->getTickCount(), 0u);
    expectEditButtons (*h.editor, true, "in an editor reopened on an open edit");
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);
}

// Click three steps, Write, Revert, Ctrl+Z: with no edit open Revert does nothing, so the
// undo history is still there and the last step goes.
TEST (EditorEdits, ADimmedRevertKeepsTheUndoHistory)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& write = h.editor->getWriteButton();
    auto& revert = h.editor->getRevertButton();

    for (const int column : { 1, 2, 3 })
        h.clickCell (BD, column);
    h.click (write, write.getLocalBounds().getCentre().toFloat());
    ASSERT_FALSE (p.projectDirty);

    h.click (revert, revert.getLocalBounds().getCentre().toFloat());
    h.pumpPending();
    EXPECT_GT (h.editor->getEditSession().getHistory().getNumUndo(), 0u);

    h.editor->grabKeyboardFocus();
    EXPECT_TRUE (h.key ('z', ctrl));
    EXPECT_EQ (p.patternEngine.getLiveRow (BD).velocity[3], 0) << "the last step is undone";
    EXPECT_GT (p.patternEngine.getLiveRow (BD).velocity[2], 0);
    EXPECT_GT (p.patternEngine.getLiveRow (BD).velocity[1], 0);
}

// Open hi-hat steps 3, 4 and 5 written, then Ctrl+Z: the edit opens again with step 5 gone,
// and the marks show that one difference from the written song (what Revert brings back),
// never the steps the written song holds. Redo and a second Write keep to the same rule.
TEST (EditorEdits, ChangeMarksAfterAnUndoAcrossWriteShowWhatRevertWouldChange)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& editor = *h.editor;
    const auto hit = [&p] (int step) { return p.patternEngine.getLiveRow (OH).velocity[(size_t) step] > 0; };
    const auto dots = [&editor] { return editor.getSongRow().getModifiedSlots(); };
    const std::vector<int> none, shownTile { 0 };

    for (const int column : { 2, 3, 4 })
        h.clickCell (OH, column);
    EXPECT_EQ (gridMarks (editor, OH), "added 2,3,4");

    editor.grabKeyboardFocus();
    ASSERT_TRUE (h.key ('s', ctrl));
    ASSERT_FALSE (p.projectDirty);
    EXPECT_EQ (gridMarks (editor, OH), "none") << "written";
    EXPECT_EQ (dots(), none);

    struct Step { const char* what; int key, mods; bool edited; const char* marks; };
    const Step steps[] {
        { "Ctrl+Z across Write",       'z', ctrl,         true,  "removed 4" },
        { "Ctrl+Z again",              'z', ctrl,         true,  "removed 3,4" },
        { "Ctrl+Shift+Z",              'z', ctrl | shift, true,  "removed 4" },
        { "Ctrl+Shift+Z to the written song", 'z', ctrl | shift, false, "none" },
        { "Ctrl+Z once more",          'z', ctrl,         true,  "removed 4" },
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (h.key (step.key, step.mods)) << step.what;
        EXPECT_EQ (p.projectDirty, step.edited) << step.what;
        EXPECT_EQ (gridMarks (editor, OH), step.marks) << step.what;
        EXPECT_EQ (dots(), step.edited ? shownTile : none) << step.what;
        EXPECT_TRUE (marksShowWhatRevertWouldChange (editor)) << step.what;
    }

    // a new step, a second Write, and an undo across that one
    h.clickCell (OH, 7);
    EXPECT_EQ (gridMarks (editor, OH), "added 7 removed 4");
    editor.grabKeyboardFocus();
    ASSERT_TRUE (h.key ('s', ctrl));
    EXPECT_EQ (gridMarks (editor, OH), "none");
    EXPECT_TRUE (h.key ('z', ctrl));
    ASSERT_TRUE (p.projectDirty);
    EXPECT_EQ (gridMarks (editor, OH), "removed 7") << "against the second written song";
    EXPECT_EQ (dots(), shownTile);
    EXPECT_TRUE (marksShowWhatRevertWouldChange (editor));

    // Revert brings back the second written song, with nothing marked
    EXPECT_TRUE (h.key ('S', ctrl | shift));
    EXPECT_FALSE (p.projectDirty);
    EXPECT_TRUE (hit (2) && hit (3) && hit (7));
    EXPECT_FALSE (hit (4));
    EXPECT_EQ (gridMarks (editor, OH), "none");
    EXPECT_EQ (dots(), none);
}

// A pattern chosen again from the browser over its written, edited self: Revert would bring
// the written steps back, so the grid marks them, not the difference to the browser's copy.
TEST (EditorEdits, APatternChosenAgainIsMarkedAgainstWhatRevertBringsBack)
{
    EditorHarness h;
    auto& p = h.processor();
    for (const int column : { 2, 3 })
        h.clickCell (OH, column);
    h.editor->grabKeyboardFocus();
    ASSERT_TRUE (h.key ('s', ctrl));

    h.editor->getChainCommands().applyBrowserPattern (ChainCommands::initEntry, 0);
    ASSERT_TRUE (p.projectDirty);
    EXPECT_EQ (gridMarks (*h.editor, OH), "removed 2,3");
    EXPECT_TRUE (marksShowWhatRevertWouldChange (*h.editor));

    // the same after selecting the slot again, which loads its reference anew
    h.editor->getEditSession().selectChainSlotCommittingEdits (0, false);
    EXPECT_EQ (gridMarks (*h.editor, OH), "removed 2,3");
}

// The assistant ends an open edit by replacing the project; until the editor's next tick
// Write and Revert still look enabled, and a click on them then must not bring back the
// project from before the replacement.
TEST (EditorEdits, AClickBeforeTheEditorSawTheEditEndDoesNothing)
{
    EditorHarness h;
    auto& p = h.processor();
    h.clickCell (BD, 1);
    ASSERT_TRUE (p.projectDirty);

    auto replacement = p.getPortableProject();
    replacement.getProperty ("sections", {})[0].getDynamicObject()->setProperty ("name", "From the assistant");
    ASSERT_TRUE (p.applyPortableProject (replacement).wasOk());
    const auto applied = p.patternEngine.getProject();
    ASSERT_TRUE (h.editor->getRevertButton().isEnabled()) << "the editor has not looked yet";

    h.editor->getRevertButton().onClick();
    h.editor->getWriteButton().onClick();
    EXPECT_EQ (p.patternEngine.getProject(), applied);
    EXPECT_EQ (p.patternEngine.getProject().sections[0].name, "From the assistant");
}

// The dimmed look is painted in dark and light themes alike: the buttons' text and outline
// stand out from the panel far less than with an edit open.
TEST (EditorEdits, TheDimmedLookShowsInDarkAndLightThemes)
{
    using ostrel::theme::ThemeMode;
    struct DarkAgain { ~DarkAgain() { ostrel::theme::setCurrent ({ 0, ThemeMode::dark }, true); } } darkAgain;
    EditorHarness h;
    auto& p = h.processor();

    const struct { const char* name; ostrel::theme::ThemeChoice choice; } themes[] {
        { "dark", { 0, ThemeMode::dark } }, { "light", { 0, ThemeMode::light } }, { "another light", { 3, ThemeMode::light } },
    };

    int column = 0;
    for (const auto& theme : themes)
    {
        ostrel::theme::setCurrent (theme.choice, theme.choice.mode == ThemeMode::dark);
        ASSERT_EQ (ostrel::theme::current().isDark, theme.choice.mode == ThemeMode::dark) << theme.name;

        ASSERT_FALSE (p.projectDirty);
        const int dimmedWrite = inkAgainstPanel (*h.editor, h.editor->getWriteButton());
        const int dimmedRevert = inkAgainstPanel (*h.editor, h.editor->getRevertButton());

        h.clickCell (BD, ++column);
        ASSERT_TRUE (p.projectDirty);
        const int write = inkAgainstPanel (*h.editor, h.editor->getWriteButton());
        const int revert = inkAgainstPanel (*h.editor, h.editor->getRevertButton());
        h.editor->writeProjectChanges();

        EXPECT_GT (write, 0) << theme.name;
        EXPECT_GT (revert, 0) << theme.name;
        EXPECT_LT (dimmedWrite * 2, write) << theme.name << ": Write dimmed " << dimmedWrite << ", enabled " << write;
        EXPECT_LT (dimmedRevert * 2, revert) << theme.name << ": Revert dimmed " << dimmedRevert << ", enabled " << revert;
    }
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

    // a transient message holds its time over a hint; the hint shows when it ends, and leaving
    // the control does not bring the message back
    h.editor->showTransientStatus ("Status: Something happened", juce::Colours::green);
    EXPECT_EQ (label.getText(), "Status: Something happened");
    auto& write = h.editor->getWriteButton();
    h.move (write, write.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (h.editor->getHoverHint(), "Write the edited section");
    EXPECT_EQ (label.getText(), "Status: Something happened");
    clock.time += 1999;
    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "Status: Something happened");
    clock.time += 1;
    h.waitTicks (1);
    EXPECT_EQ (label.getText(), "Write the edited section");
    h.move (h.editor->getContent(), { 400.0f, 30.0f });
    EXPECT_EQ (h.editor->getHoverHint(), "");
    EXPECT_NE (label.getText(), "Status: Something happened") << "leaving does not bring the message back";

    // over a dialog no hint shows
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
