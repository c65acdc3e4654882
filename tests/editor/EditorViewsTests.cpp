// What the editor's views show after commands: every view of a long-open editor agrees with
// an editor freshly opened on the same processor.

#include <gtest/gtest.h>

#include <random>

#include "ChangeMarks.h"
#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "data/PortableProjectValidation.h"
#include "data/ProjectLibraryFiles.h"
#include "data/SectionsJson.h"
#include "editor/EditorProjectLibrary.h"

namespace
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

    juce::String join (const std::vector<int>& values)
    {
        juce::StringArray texts;
        for (const int v : values)
            texts.add (juce::String (v));
        return texts.joinIntoString (",");
    }

    /** Everything a person reads off the editor's views, one line per fact. */
    juce::StringArray describeViews (KadroAudioProcessorEditor& editor)
    {
        juce::StringArray lines;
        auto& row = editor.getSongRow();
        const auto& chain = row.getChain();

        for (int slot = 0; slot < (int) chain.size(); ++slot)
        {
            const auto* repeat = row.getRepeatButton (slot);
            lines.add ("tile " + juce::String (slot) + ": " + SongRowComponent::tileLabel (chain[(size_t) slot], slot)
                       + " | " + (repeat != nullptr ? repeat->getButtonText() : juce::String ("no repeat button")));
        }

        lines.add ("selected tile " + juce::String (row.getSelectedSlot()));
        lines.add ("modified tiles " + join (row.getModifiedSlots()));

        auto& strip = editor.getSectionStrip();
        const auto& project = strip.getProject();
        for (int s = 0; s < (int) project.sections.size(); ++s)
            lines.add ("section " + juce::String (s) + ": " + SectionStripComponent::tileLabel (project.sections[(size_t) s], s)
                       + " | " + SectionStripComponent::describeSection (project.sections[(size_t) s])
                       + " | repeats " + juce::String (project.sections[(size_t) s].repeatCount));
        lines.add ("active section " + juce::String (activeSectionIndexOf (project)));
        lines.add ("section tiles shown " + join (strip.layoutTiles().visible));

        for (int r = 0; r < numInstrumentRows; ++r)
        {
            auto& selector = editor.getInstrumentRow (r).getSelector();
            lines.add ("row " + juce::String (r) + ": " + selector.rowName + " | " + selector.getTooltip() + " | item "
                       + juce::String (selector.getSelectedId()) + " of " + juce::String (selector.getNumItems()));
        }

        for (const char* id : { "speed", "humanize", "drift", "chaos" })
            lines.add (juce::String ("knob ") + id + ": " + juce::String (editor.getKnob (id).getValue(), 4) + " "
                       + editor.getKnobValueLabel (id).getText());

        for (auto* button : { &editor.getWriteButton(), &editor.getRevertButton() })
            lines.add (button->getButtonText() + (button->isVisible() ? " shown" : " hidden")
                       + (button->isEnabled() ? " enabled" : " disabled") + " alpha " + juce::String (button->getAlpha(), 2));

        lines.add ("grid columns " + juce::String (editor.getGrid().getStepsShown()));
        lines.add (juce::String ("welcome card ") + (editor.getWelcomeDialog().isVisible() ? "shown" : "hidden"));
        return lines;
    }

    /** A person's view of the difference: the lines only one side has. */
    juce::String differences (const juce::StringArray& shown, const juce::StringArray& fresh)
    {
        juce::String text;
        for (const auto& line : shown)
            if (! fresh.contains (line))
                text << "  open editor: " << line << "\n";
        for (const auto& line : fresh)
            if (! shown.contains (line))
                text << "  fresh editor: " << line << "\n";
        return text;
    }

    /** The project and the edit state a command left, to compare after the fresh editor opened. */
    struct ProcessorState
    {
        explicit ProcessorState (KadroAudioProcessor& p)
            : project (p.patternEngine.getProject()), live (p.patternEngine.getLivePattern()),
              slot (p.selectedSongSlotIndex), edited (p.projectDirty), baseline (p.dirtyBaseline)
        {
        }

        bool operator== (const ProcessorState&) const = default;

        SongMode::SectionedProject project;
        Kadro::PatternData live;
        int slot;
        bool edited;
        std::optional<SongMode::SectionedProject> baseline;
    };

    /** The long-open editor against a fresh one on the same processor. Opening an editor
        must not change the song either: a view that differs is then the open editor's. */
    ::testing::AssertionResult viewsMatchAFreshEditor (EditorHarness& h)
    {
        auto& p = h.processor();
        const ProcessorState before (p);
        std::unique_ptr<KadroAudioProcessorEditor> fresh (dynamic_cast<KadroAudioProcessorEditor*> (p.createEditor()));

        if (! (ProcessorState (p) == before))
            return ::testing::AssertionFailure() << "opening an editor changed the song or its edit state";

        const auto shown = describeViews (*h.editor), expected = describeViews (*fresh);
        const bool sameChain = h.editor->getSongRow().getChain() == fresh->getSongRow().getChain();
        // the strip shows sections and the active one, not the playback mode
        const auto& strip = h.editor->getSectionStrip().getProject();
        const auto& freshStrip = fresh->getSectionStrip().getProject();
        const bool sameSections = strip.sections == freshStrip.sections && strip.activeSectionIndex == freshStrip.activeSectionIndex;
        fresh.reset();

        if (shown != expected || ! sameChain || ! sameSections)
            return ::testing::AssertionFailure() << "the open editor shows something else:\n" << differences (shown, expected)
                                                 << (sameChain ? "" : "  the song row holds another chain\n")
                                                 << (sameSections ? "" : "  the section strip holds other sections\n");
        return ::testing::AssertionSuccess();
    }

    juce::Point<float> centreOf (juce::Rectangle<int> r)      { return r.getCentre().toFloat(); }
    juce::Point<float> centreOf (juce::Rectangle<float> r)    { return r.getCentre(); }

    /** The commands a user gives, chosen at random, each through the control a user uses
        where the test can reach it. A dialog a command opens is answered at random. */
    class Walk
    {
    public:
        Walk (EditorHarness& harness, unsigned seed) : h (harness), random (seed) {}

        /** What a command did that no command may do (empty when nothing). */
        juce::String problem;

        /** One command; its name for the failure report. */
        juce::String step()
        {
            using Command = juce::String (Walk::*)();
            static const Command commands[] {
                &Walk::stepEdit, &Walk::stepEdit, &Walk::stepEdit, &Walk::selectTile, &Walk::selectSection,
                &Walk::addFromBrowser, &Walk::replaceFromMenu, &Walk::copyOrDeleteTile, &Walk::dragTile,
                &Walk::tileRepeats, &Walk::addSection, &Walk::sectionCommand, &Walk::undoOrRedo, &Walk::undoOrRedo,
                &Walk::writeOrRevert, &Walk::writeOrRevertKeys, &Walk::applyJson, &Walk::libraryLoad,
                &Walk::hostState, &Walk::assistantChange, &Walk::knob, &Walk::rowSound, &Walk::fill,
                &Walk::dropTileOnSection, &Walk::followPlayhead, &Walk::renameTile, &Walk::savePattern
            };

            outsideChange = false;
            const auto what = (this->*commands[pick ((int) std::size (commands))]) ();
            answerDialogs();

            // an outside change reaches the editor on its next tick, as in a host
            if (outsideChange)
                h.waitTicks (1);

            if (pick (4) == 0)
                states.push_back (h.processor().patternEngine.getProject());
            return what;
        }

    private:
        int pick (int count)                    { return std::uniform_int_distribution<int> (0, count - 1) (random); }
        KadroAudioProcessor& p()                { return h.processor(); }
        KadroAudioProcessorEditor& editor()     { return *h.editor; }
        SongRowComponent& row()                 { return editor().getSongRow(); }

        void clickCentre (juce::Component& c)   { h.click (c, centreOf (c.getLocalBounds())); h.pumpPending(); }

        juce::String stepEdit()
        {
            const juce::ModifierKeys mods[] { juce::ModifierKeys::leftButtonModifier,
                                              juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier,
                                              juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier,
                                              juce::ModifierKeys::rightButtonModifier };
            const int r = pick (numInstrumentRows), column = pick (16), m = pick (4);
            h.clickCell (r, column, mods[m]);
            return "step " + juce::String (r) + "/" + juce::String (column) + " with " + juce::String (m);
        }

        /** Scrolls the row so that the tile shows, then clicks or presses it where a user would. */
        juce::Point<float> showTile (int slot)
        {
            editor().getSongViewport().setViewPosition (std::max (0, (slot - 2) * SongRowComponent::tilePitch), 0);
            return centreOf (row().tileBounds (slot));
        }

        juce::String selectTile()
        {
            const int n = (int) row().getChain().size();
            const int slot = pick (n);
            if (slot == p().selectedSongSlotIndex)
                return "tile " + juce::String (slot) + " already selected";
            h.click (row(), showTile (slot));
            return "click tile " + juce::String (slot);
        }

        juce::String selectSection()
        {
            auto& strip = editor().getSectionStrip();
            const int section = pick ((int) strip.getProject().sections.size());
            const auto tile = strip.sectionTileBounds (section);
            if (tile.isEmpty())
                return "section " + juce::String (section) + " hidden";
            h.click (strip, centreOf (tile));
            return "click section " + juce::String (section);
        }

        /** Moves the browser's selection, then loads it or cancels. */
        void chooseInBrowser()
        {
            auto& overlay = editor().getPatternBrowser().getOverlay();
            if (! overlay.isVisible())
                return;
            overlay.moveSelection (pick (7) - 3);
            if (pick (5) == 0)
                clickCentre (overlay.getCancelButton());
            else
                clickCentre (overlay.getLoadButton());
        }

        juce::String addFromBrowser()
        {
            const int n = (int) row().getChain().size();
            if (n >= SongRowComponent::maxPatterns)
                return "chain full";
            h.click (row(), showTile (n));
            h.pumpPending();
            chooseInBrowser();
            return "add tile";
        }

        juce::String replaceFromMenu()
        {
            const int slot = pick ((int) row().getChain().size());
            row().onReplaceSlot (slot);
            chooseInBrowser();
            return "replace tile " + juce::String (slot);
        }

        juce::String copyOrDeleteTile()
        {
            const int slot = pick ((int) row().getChain().size());
            if (pick (2) == 0)
            {
                row().copySlot (slot);
                return "copy tile " + juce::String (slot);
            }
            row().deleteSlot (slot);
            return "delete tile " + juce::String (slot);
        }

        juce::String dragTile()
        {
            const int n = (int) row().getChain().size();
            const int from = pick (n), to = pick (n + 1);
            const auto start = showTile (from);
            const float x = to < n ? (float) (to * SongRowComponent::tilePitch + 30) : (float) (n * SongRowComponent::tilePitch - 10);
            h.press (row(), start);
            h.drag (row(), start.translated (6.0f, 0.0f));
            h.drag (row(), { x, start.y });
            h.release (row(), { x, start.y });
            return "drag tile " + juce::String (from) + " to " + juce::String (to);
        }

        juce::String tileRepeats()
        {
            const int slot = pick ((int) row().getChain().size()), count = 1 + pick (8);
            row().setRepeatCount (slot, count);
            return "tile " + juce::String (slot) + " repeats " + juce::String (count);
        }

        juce::String addSection()
        {
            editor().getSectionStrip().onAddSection();
            h.pumpPending();
            chooseInBrowser();
            return "add section";
        }

        juce::String renameTile()
        {
            const int slot = pick ((int) row().getChain().size());
            row().onRenameSlot (slot);
            return "rename tile " + juce::String (slot);
        }

        juce::String savePattern()
        {
            const int slot = pick ((int) row().getChain().size());
            row().onSaveSlotPattern (slot);
            return "save tile " + juce::String (slot) + " as a user pattern";
        }

        /** What a person types or pastes into a name dialog. */
        juce::String someName()
        {
            const auto text = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

            switch (pick (8))
            {
                case 0:  return text ("x", 300);                                        // pasted, over the limit
                case 1:  return "  Chorus \t";                                          // padded
                case 2:  return juce::String::fromUTF8 ("\xe3\x82\xb5\xe3\x83\x93 \xf0\x9f\x8e\xb5");  // サビ 🎵
                case 3:  return text ("\xe3\x82\xb5", 85) + "x";                         // 256 bytes: just fits
                case 4:  return text ("\xf0\x9f\x8e\xb5", 65);                           // 65 letters, 260 bytes
                case 5:  return "Init";
                case 6:  return "   ";
                default: return "Part " + juce::String (pick (100));
            }
        }

        juce::String sectionCommand()
        {
            auto& strip = editor().getSectionStrip();
            const int n = (int) strip.getProject().sections.size();
            const int section = pick (n);
            const auto which = juce::String (section);

            switch (pick (5))
            {
                case 0:  strip.onDuplicateSection (section); return "duplicate section " + which;
                case 1:  strip.onDeleteSection (section);    return "delete section " + which;
                case 2:  strip.onSectionMoved (section, pick (n + 1)); return "move section " + which;
                case 3:  strip.onRenameSection (section);    return "rename section " + which;
                default: strip.onSetSectionRepeat (section, 1 + pick (8)); return "repeat section " + which;
            }
        }

        void answerDialogs()
        {
            h.pumpPending();
            auto& confirmation = editor().getConfirmationOverlay();
            if (confirmation.isVisible())
                clickCentre (pick (3) == 0 ? confirmation.getCancelButton() : confirmation.getPrimaryButton());

            auto& name = editor().getChainNameOverlay();
            if (name.isVisible())
            {
                name.getNameEditor().setText (someName());
                const auto before = p().patternEngine.getProject();
                clickCentre (pick (4) == 0 ? name.getCancelButton() : name.getConfirmButton());

                // a refused name: the dialog says why, and the song is as it was
                if (name.isVisible())
                {
                    if (name.getErrorLabel().getText().isEmpty() || ! (p().patternEngine.getProject() == before))
                        problem = "the name dialog refused \"" + name.getNameEditor().getText() + "\" without a reason or changed the song";
                    clickCentre (name.getCancelButton());
                }
            }

            auto& browser = editor().getPatternBrowser().getOverlay();
            if (browser.isVisible())
                clickCentre (browser.getCancelButton());
        }

        juce::String undoOrRedo()
        {
            editor().grabKeyboardFocus();
            const bool undo = pick (3) != 0;
            h.key ('z', undo ? ctrl : ctrl | shift);
            return undo ? "Ctrl+Z" : "Ctrl+Shift+Z";
        }

        juce::String writeOrRevert()
        {
            const bool write = pick (2) == 0;
            clickCentre (write ? editor().getWriteButton() : editor().getRevertButton());
            return write ? "Write" : "Revert";
        }

        juce::String writeOrRevertKeys()
        {
            editor().grabKeyboardFocus();
            const bool write = pick (2) == 0;
            h.key ('s', write ? ctrl : ctrl | shift);
            return write ? "Ctrl+S" : "Ctrl+Shift+S";
        }

        const SongMode::SectionedProject& someEarlierState()
        {
            if (states.empty())
                states.push_back (p().patternEngine.getProject());
            return states[(size_t) pick ((int) states.size())];
        }

        juce::String applyJson()
        {
            auto& loader = editor().getJsonLoader();
            const auto& project = someEarlierState();
            const auto* section = activeSectionOf (project);

            switch (pick (3))
            {
                case 0:
                    loader.loadProjectFromJson (project);
                    return "JSON project";
                case 1:
                    loader.loadChainFromJson (SongMode::SongChain { section->sequence }, "Chain " + juce::String (pick (10)));
                    return "JSON chain";
                default:
                    loader.loadPatternFromJson (section->sequence.front(), "Pattern " + juce::String (pick (10)));
                    return "JSON pattern";
            }
        }

        juce::String libraryLoad()
        {
            auto& controller = editor().getProjectLibrary().getController();
            const auto name = "Walk " + juce::String (++saves);
            controller.saveProjectAs (name, {});
            answerDialogs();
            controller.loadProjectFile (*projectFileFor (projectsFolder(), "Walk " + juce::String (1 + pick (saves))));
            return "library save and load";
        }

        juce::String hostState()
        {
            if (hostStates.empty() || pick (3) == 0)
            {
                hostStates.emplace_back();
                p().getStateInformation (hostStates.back());
                return "host saves its state";
            }

            const auto& block = hostStates[(size_t) pick ((int) hostStates.size())];
            outsideChange = true;
            p().setStateInformation (block.getData(), (int) block.getSize());
            return "host restores a state";
        }

        juce::String assistantChange()
        {
            outsideChange = true;
            const auto result = p().applyPortableProject (portableProjectToJson (someEarlierState()));
            p().noteMcpChange ("set_json");
            return juce::String ("assistant replaces the project") + (result.failed() ? " (refused)" : "");
        }

        juce::String knob()
        {
            const char* ids[] { "speed", "humanize", "drift", "chaos" };
            const auto* id = ids[pick (4)];
            auto& knob = editor().getKnob (id);
            h.wheel (knob, centreOf (knob.getLocalBounds()), pick (2) == 0 ? 0.2f : -0.2f);
            return juce::String ("knob ") + id;
        }

        juce::String rowSound()
        {
            auto& selector = editor().getInstrumentRow (pick (numInstrumentRows)).getSelector();
            const int channel = 1 + pick (16);
            selector.setSelectedId (InstrumentRowComponent::firstChannelItemId + channel - 1, juce::sendNotificationSync);
            return "row channel " + juce::String (channel);
        }

        juce::String dropTileOnSection()
        {
            auto& strip = editor().getSectionStrip();
            const int slot = pick ((int) row().getChain().size());
            const int section = pick ((int) strip.getProject().sections.size() + 1);
            const auto start = showTile (slot);
            // a section's tile, or the add tile for a new section
            const auto target = section < (int) strip.getProject().sections.size() ? strip.sectionTileBounds (section)
                                                                                    : strip.addTileBounds (strip.layoutTiles());
            if (target.isEmpty())
                return "section " + juce::String (section) + " hidden";

            h.press (row(), start);
            h.drag (row(), start.translated (6.0f, 0.0f));
            h.drag (strip, centreOf (target));
            h.release (strip, centreOf (target));
            return "drop tile " + juce::String (slot) + " on section " + juce::String (section);
        }

        juce::String followPlayhead()
        {
            // the host plays a pair of section and slot under Auto-Advance for a few ticks
            const int section = pick (p().patternEngine.getSectionCount());
            const int slot = pick (std::max (1, p().patternEngine.getSectionPatternCount (section)));
            p().setSectionPlaybackMode (SongMode::SectionedProject::advanceSections);
            p().sequencer.playingSection = section;
            p().sequencer.playingPattern = slot;
            p().playing = true;
            h.waitTicks (2);
            p().playing = false;
            p().sequencer.playingSection = -1;
            p().sequencer.playingPattern = -1;
            p().setSectionPlaybackMode (SongMode::SectionedProject::loopSection);
            return "follow section " + juce::String (section) + " slot " + juce::String (slot);
        }

        juce::String fill()
        {
            editor().toggleFill();
            return "fill";
        }

        EditorHarness& h;
        std::mt19937 random;
        std::vector<SongMode::SectionedProject> states;
        std::vector<juce::MemoryBlock> hostStates;
        int saves = 0;
        bool outsideChange = false;
    };
}

// The walk gives Write, Revert, undo and redo among the other commands; after each, the
// change marks must also show what Revert would change (seeds 6 and 7 undo across a Write).
// Seeds 17 and 25 drag a tile that lands where it was.
TEST (EditorViews, AfterEveryCommandTheViewsShowWhatAFreshEditorShowsAndTheSongPassesTheCheck)
{
    for (const unsigned seed : { 11u, 2026u, 6u, 7u, 17u, 25u })
    {
        EditorHarness h;
        Walk walk (h, seed);
        juce::StringArray log;

        for (int i = 0; i < 60; ++i)
        {
            log.add (walk.step());
            const auto where = "seed " + juce::String (seed) + ", after " + log.joinIntoString (" | ", std::max (0, log.size() - 8));
            const auto result = viewsMatchAFreshEditor (h);
            ASSERT_TRUE (result) << where;
            ASSERT_TRUE (marksShowWhatRevertWouldChange (*h.editor)) << where;

            // no command leaves a song that Kadro's own check (library save, assistant) refuses
            const auto check = validatePortableProject (h.processor().getPortableProject());
            ASSERT_TRUE (check.wasOk()) << where << ": " << check.getErrorMessage();
            ASSERT_TRUE (walk.problem.isEmpty()) << where << ": " << walk.problem;
        }
    }

}

TEST (EditorViews, RevertShowsTheRevertedSectionsOnTheStrip)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& strip = h.editor->getSectionStrip();

    // the sections "+" and "Load pattern": a second section is added and shown
    strip.onAddSection();
    h.pumpPending();
    auto& browser = h.editor->getPatternBrowser().getOverlay();
    ASSERT_TRUE (browser.isVisible());
    h.click (browser.getLoadButton(), centreOf (browser.getLoadButton().getLocalBounds()));
    h.pumpPending();
    ASSERT_EQ (strip.getProject().sections.size(), 2u);
    ASSERT_TRUE (p.projectDirty);

    h.editor->grabKeyboardFocus();
    h.key ('S', ctrl | shift);
    EXPECT_EQ (p.patternEngine.getSectionCount(), 1);
    EXPECT_EQ (strip.getProject().sections.size(), 1u) << "no phantom section after Revert";
    EXPECT_EQ (activeSectionIndexOf (strip.getProject()), 0);
    EXPECT_TRUE (viewsMatchAFreshEditor (h));
}

TEST (EditorViews, ATileDraggedWhileAnEditIsOpenStaysSelectedAndShown)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& row = h.editor->getSongRow();
    const auto a = rowPattern (BD, "x..............."), b = rowPattern (SN, "....x..........."), c = rowPattern (CH, "x.x.x.x.x.x.x.x.");
    h.driver.setSections ({ { a, b, c } });
    p.projectChangeCounter.fetch_add (1);
    h.waitTicks (1);

    // slot 1 shown, one of its steps edited
    h.click (row, centreOf (row.tileBounds (1)));
    ASSERT_EQ (p.selectedSongSlotIndex, 1);
    h.clickCell (OH, 3);
    ASSERT_TRUE (p.projectDirty);

    // tile 0 dragged past the last tile
    const auto start = centreOf (row.tileBounds (0));
    const juce::Point<float> end { (float) (3 * SongRowComponent::tilePitch - 10), start.y };
    h.press (row, start);
    h.drag (row, start.translated (6.0f, 0.0f));
    h.drag (row, end);
    h.release (row, end);

    const auto chain = p.patternEngine.getActiveSectionChain();
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[2], a) << "the dragged pattern went to the end";
    EXPECT_EQ (chain[0].name, b.name);
    EXPECT_GT (stepRowFromPattern (chain[0], OH).velocity[3], 0) << "the edit went into the pattern it was made on";
    EXPECT_EQ (p.selectedSongSlotIndex, 2) << "the moved pattern stays selected";
    EXPECT_EQ (row.getSelectedSlot(), 2);
    const auto live = p.patternEngine.getLivePattern();
    EXPECT_EQ (live.name, a.name) << "and shown in the grid";
    EXPECT_EQ (stepRowFromPattern (live, BD), stepRowFromPattern (a, BD));
    EXPECT_TRUE (p.projectDirty) << "the edit stays open";
    EXPECT_TRUE (viewsMatchAFreshEditor (h));
}

TEST (EditorViews, WriteAndRevertWithoutAnEditStillCommitAndReport)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& write = h.editor->getWriteButton();
    auto& revert = h.editor->getRevertButton();

    // after a Write no edit is open; the buttons stay in place, dimmed
    h.clickCell (BD, 1);
    h.click (write, centreOf (write.getLocalBounds()));
    ASSERT_FALSE (p.projectDirty);

    for (auto* button : { &write, &revert })
    {
        EXPECT_TRUE (button->isShowing());
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
        EXPECT_NEAR (button->getAlpha(), 0.45f, 0.5f / 255.0f) << button->getButtonText();
    }

    // Write without an edit still commits the grid and reports it
    h.editor->showTransientStatus ("Status: something else", juce::Colours::green);
    p.patternEngine.setStepVelocity (SN, 6, 100);
    h.editor->writeProjectChanges();
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project changes written");
    Kadro::PatternData shown;
    ASSERT_TRUE (p.patternEngine.getActiveSectionPattern (p.selectedSongSlotIndex, shown));
    EXPECT_GT (stepRowFromPattern (shown, SN).velocity[6], 0) << "the grid went into the chain";

    h.editor->revertProjectChanges (true);
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project changes reverted");
    EXPECT_TRUE (viewsMatchAFreshEditor (h));
}

TEST (EditorViews, TheHiddenRecentPresetsButtonKeepsItsHintAndMenu)
{
    EditorHarness h;
    auto& button = h.editor->getRecentPresetsButton();
    EXPECT_FALSE (button.isVisible());
    EXPECT_TRUE (button.getBounds().isEmpty());
    EXPECT_EQ (button.getButtonText(), juce::String::charToString ((juce::juce_wchar) 0x21ba));
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    juce::MouseEvent enter (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &button, &button, juce::Time(), {}, juce::Time(), 1, false);
    h.editor->mouseEnter (enter);
    EXPECT_EQ (h.editor->getHoverHint(), "Show last 10 recently used presets");

    // its click opens the recent list, once there is one
    int menus = 0;
    juce::StringArray items;
    h.editor->getChainCommands().showMenu = [&] (juce::PopupMenu& menu, juce::PopupMenu::Options, std::function<void (int)>)
    {
        ++menus;
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            items.add (item.getItem().text);
    };
    button.triggerClick();
    h.pumpPending();
    EXPECT_EQ (menus, 0) << "nothing used yet";

    h.editor->getChainCommands().applyBrowserPattern (3, ChainCommands::appendTarget);
    button.triggerClick();
    h.pumpPending();
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (items.joinIntoString ("\n").contains (h.processor().patternEngine.getLibraryPattern (3)->name))
        << items.joinIntoString (" | ");
}

TEST (EditorViews, TheWelcomeCardStaysDismissedAcrossLibraryLoadsAndReopening)
{
    EditorHarness h (1.0f, true);
    auto& p = h.processor();
    auto* welcome = &h.editor->getWelcomeDialog();
    ASSERT_TRUE (welcome->isVisible());
    h.click (welcome->getContinueButton(), centreOf (welcome->getContinueButton().getLocalBounds()));
    ASSERT_FALSE (welcome->isVisible());

    auto& library = h.editor->getProjectLibrary().getController();
    library.saveProjectAs ("First", {});
    h.clickCell (BD, 2);
    library.saveProjectAs ("Second", {});
    library.requestLoadProject (*projectFileFor (projectsFolder(), "First"));
    h.waitTicks (2);
    EXPECT_FALSE (welcome->isVisible());

    p.editorBeingDeleted (h.editor.get());
    h.editor->removeFromDesktop();
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (p.createEditorIfNeeded()));
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);
    h.waitTicks (1);
    EXPECT_FALSE (h.editor->getWelcomeDialog().isVisible()) << "seen once is seen";
}
