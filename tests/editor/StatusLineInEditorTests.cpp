// The status line in the real editor when a dialog closes under the pointer: the command's
// message and the hint of the control the pointer is left over, with the editor's clock
// moved by the test.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/model/InstrumentRow.h"
#include "data/UserPatternFile.h"
#include "editor/EditorProjectLibrary.h"

namespace
{
    juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }

    void clickCentre (EditorHarness& h, juce::Component& c)
    {
        h.click (c, centreOf (c));
        h.pumpPending();
    }

    /** Every step of every row a hit: wherever a dialog leaves the pointer on the grid, the
        cell beneath has a hint of its own. */
    Kadro::PatternData full (const juce::String& name)
    {
        Kadro::PatternData p;
        p.name = name;
        p.section = "Tests";
        for (int row = 0; row < numInstrumentRows; ++row)
            p.instruments[row] = "xxxxxxxxxxxxxxxx";
        return p;
    }

    /** The song as an outside load brings it, with slot 0 on the grid. */
    void loadSections (EditorHarness& h, const std::vector<std::vector<Kadro::PatternData>>& chains)
    {
        h.driver.setSections (chains);
        h.processor().selectedSongSlotIndex = 0;
        h.editor->refreshAfterProjectChange();
        h.editor->getChainCommands().selectChainSlot (0, false, false, true, false);
        h.pumpPending();
    }

    ProjectLibraryOverlay& libraryPanel (EditorHarness& h)   { return h.editor->getProjectLibrary().getLibraryOverlay(); }

    void openLibrary (EditorHarness& h)
    {
        if (! libraryPanel (h).isVisible())
            clickCentre (h, h.editor->getProjectLibrary().getProjectsButton());
        ASSERT_TRUE (libraryPanel (h).isVisible());
    }

    /** The song saved from the library panel under a new name; the panel stays open. */
    void saveSong (EditorHarness& h, const juce::String& name)
    {
        loadSections (h, { { full ("A") } });
        openLibrary (h);
        libraryPanel (h).getNameEditor().setText (name);
        clickCentre (h, libraryPanel (h).getSaveButton());
        ASSERT_FALSE (libraryPanel (h).isConfirming()) << "a name of its own";
    }

    /** In the open panel the project of that name is chosen; its Load button. */
    juce::Button& chooseSong (EditorHarness& h, const juce::String& name)
    {
        auto& panel = libraryPanel (h);
        const auto& entries = panel.getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                clickCentre (h, panel.getRowButton ((int) i));
        return panel.getLoadButton();
    }

    juce::Button& savePatternDialog (EditorHarness& h)
    {
        auto& dialog = h.editor->getChainNameOverlay();
        loadSections (h, { { full ("A") } });
        h.editor->getSongRow().onSaveSlotPattern (0);
        dialog.getNameEditor().setText ("Groove");
        return dialog.getConfirmButton();
    }

    /** A dialog over the editor whose button, clicked with the mouse, runs a command with a
        message and closes the dialog over one of the editor's controls. */
    struct Dialog
    {
        const char* name;
        std::function<juce::Button& (EditorHarness&)> open;   // opens it; the button a user clicks
        juce::String message;
    };
}

TEST (StatusLineInEditor, ACommandsMessageOutlastsTheHintOfTheControlItsDialogClosesOver)
{
    // one editor for all: each dialog starts from a song of its own
    EditorHarness h;
    uint32_t time = 50000;
    h.editor->setClockForTesting ([&time] { return time; });
    auto& label = h.editor->getStatusLabel();

    const Dialog dialogs[] = {
        { "Save Pattern", savePatternDialog, "Status: User pattern saved - Groove" },

        { "Delete Section after the song changed",
          [] (EditorHarness& e) -> juce::Button&
          {
              loadSections (e, { { full ("A") }, { full ("B") } });
              e.editor->getSectionStrip().onDeleteSection (1);
              auto project = e.processor().patternEngine.getProject();   // the assistant moves a section meanwhile
              std::swap (project.sections[0], project.sections[1]);
              e.processor().patternEngine.setProject (project);
              e.editor->refreshAfterProjectChange();
              return e.editor->getConfirmationOverlay().getPrimaryButton();
          },
          "Status: The song changed; no section was deleted" },

        { "Unsaved project, Discard and Load",
          [] (EditorHarness& e) -> juce::Button&
          {
              saveSong (e, "Song B");
              clickCentre (e, libraryPanel (e).getCloseButton());
              e.clickCell (BD, 1, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);   // calm: an edit
              openLibrary (e);
              clickCentre (e, chooseSong (e, "Song B"));
              return e.editor->getProjectLibrary().getDirtyOverlay().getDiscardAndLoadButton();
          },
          "Status: Project loaded - Song B" },

        { "JSON panel, Apply",
          [] (EditorHarness& e) -> juce::Button&
          {
              loadSections (e, { { full ("A") } });
              clickCentre (e, e.editor->getJsonButton());
              return e.editor->getSongJsonOverlay().getApplyButton();
          },
          "Status: JSON applied" },

        { "Pattern browser, Load into a full chain",
          [] (EditorHarness& e) -> juce::Button&
          {
              std::vector<Kadro::PatternData> chain;
              for (int i = 0; i < SongRowComponent::maxPatterns; ++i)
                  chain.push_back (full ("P" + juce::String (i)));
              loadSections (e, { chain });
              e.editor->getPatternBrowser().open (ChainCommands::appendTarget, -1, {});
              auto& browser = e.editor->getPatternBrowser().getOverlay();
              browser.selectCategory ("Legendary");
              clickCentre (e, browser.getRow (0));
              return browser.getLoadButton();
          },
          "Status: Section pattern limit reached" },

        { "Save Pattern on a file that cannot be written",
          [] (EditorHarness& e) -> juce::Button&
          {
              userPatternsFile().deleteFile();
              userPatternsFile().createDirectory();   // the pattern file's name taken by a folder
              return savePatternDialog (e);
          },
          "Status: Could not save user pattern" },
    };

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        auto& button = d.open (h);
        ASSERT_TRUE (button.isShowing());
        h.click (button, centreOf (button));

        // the dialog went away under the still pointer, which enters the control beneath it
        ASSERT_TRUE (h.pumpUntil ([&] { return h.editor->getHoverHint().isNotEmpty(); }))
            << "the button lies over a control with a hint";
        h.pumpPending();
        EXPECT_FALSE (h.editor->isAnyOverlayVisible());
        const auto hint = h.editor->getHoverHint();
        EXPECT_EQ (label.getText(), d.message) << "the hint of the control beneath: " << hint;

        time += StatusLineModel::holdMs - 1;
        h.waitTicks (1);
        EXPECT_EQ (label.getText(), d.message) << "the message's whole time";

        time += 1;
        h.waitTicks (1);
        EXPECT_EQ (label.getText(), hint) << "then the hint of the control under the pointer";
    }
}
