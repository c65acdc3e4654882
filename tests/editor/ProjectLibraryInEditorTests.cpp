// The local project library inside the real editor: the "Projects" button, the library
// panel and the unsaved-project question, driven through the window's peer, with the
// project files in the harness's temporary per-user folder.

#include <gtest/gtest.h>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "data/ProjectLibraryFiles.h"
#include "editor/EditorHarness.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/EditorProjectLibrary.h"
#include "kit/platform/SafeJson.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/Theme.h"

namespace
{
    juce::var parseJson (const juce::String& text)
    {
        juce::var root;
        EXPECT_TRUE (SafeJson::parse (text, root).wasOk()) << text;
        return root;
    }

    juce::var readJson (const juce::File& file)   { return parseJson (file.loadFileAsString()); }

    juce::File projectFile (const juce::String& name)
    {
        return *projectFileFor (projectsFolder(), name);
    }

    struct LibraryInEditor
    {
        LibraryInEditor()
        {
            h.editor->setClockForTesting ([this] { return clockMs; });
        }

        EditorHarness h;
        uint32_t clockMs = 1000;

        KadroAudioProcessor& processor()          { return h.processor(); }
        EditorProjectLibrary& library()           { return h.editor->getProjectLibrary(); }
        ProjectLibraryOverlay& panel()            { return library().getLibraryOverlay(); }
        ProjectDirtyOverlay& prompt()             { return library().getDirtyOverlay(); }
        CurrentProjectRecord& record()            { return processor().projectRecord.currentProject; }
        bool unsaved()                            { return h.editor->getEditSession().hasUnsavedChanges(); }

        void clickCentre (juce::Component& c)
        {
            h.click (c, c.getLocalBounds().getCentre().toFloat());
            h.pumpPending();
        }

        /** Past the unsaved-state poll's interval, then two timer ticks. */
        void letTheTimerRun()
        {
            clockMs += 600;
            h.waitTicks (2);
        }

        void openLibrary()
        {
            if (! panel().isVisible())
                clickCentre (library().getProjectsButton());
            ASSERT_TRUE (panel().isVisible());
        }

        void closeLibrary()
        {
            clickCentre (panel().getCloseButton());
            ASSERT_FALSE (panel().isVisible());
        }

        /** Save from the panel's fields, confirming an overwrite when asked. */
        void saveAs (const juce::String& name, const juce::String& description = {})
        {
            openLibrary();
            panel().getNameEditor().setText (name);
            panel().getDescriptionEditor().setText (description);
            clickCentre (panel().getSaveButton());
            if (panel().isConfirming())
                clickCentre (panel().getConfirmButton());
        }

        int rowOf (const juce::String& name)
        {
            const auto& entries = panel().getEntries();
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].name == name)
                    return (int) i;
            ADD_FAILURE() << "no row " << name;
            return 0;
        }

        void clickRow (const juce::String& name)   { clickCentre (panel().getRowButton (rowOf (name))); }

        /** The question a Load of name asks while the song has unsaved changes. */
        void loadFromPanel (const juce::String& name)
        {
            openLibrary();
            clickRow (name);
            clickCentre (panel().getLoadButton());
        }

        int velocity (int row, int step)          { return processor().patternEngine.getLiveRow (row).velocity[(size_t) step]; }
    };

    juce::Component* frontMost (juce::Component& parent)
    {
        juce::Component* front = nullptr;
        for (auto* child : parent.getChildren())
            if (child->isVisible() && ! child->isAlwaysOnTop())
                front = child;
        return front;
    }
}

TEST (ProjectLibraryInEditor, TheProjectsButtonSavesANewProjectAndOverwritesOnlyAfterTheQuestion)
{
    LibraryInEditor f;
    auto& h = f.h;
    auto& button = f.library().getProjectsButton();
    EXPECT_EQ (button.getParentComponent(), &h.editor->getContent());
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (810, 12, 74, 26));
    h.move (button, button.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (h.editor->getHoverHint(), "Save, load, or delete local projects");

    h.clickCell (BD, 1);
    ASSERT_TRUE (f.processor().projectDirty);

    f.openLibrary();
    EXPECT_EQ (f.panel().getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (frontMost (h.editor->getContent()), &f.panel());
    EXPECT_TRUE (f.panel().getEntries().empty());
    EXPECT_EQ (f.panel().getSelectedIndex(), -1);
    EXPECT_TRUE (h.editor->isAnyOverlayVisible()) << "hints, follow and the editor's keys wait";

    // a new name, typed into the focused field: written at once, remembered, the edit
    // ended and the song saved
    ASSERT_TRUE (f.panel().getNameEditor().hasKeyboardFocus (false));
    f.h.type ("  Groove One ");
    f.panel().getDescriptionEditor().setText ("Four on the floor");
    f.clickCentre (f.panel().getSaveButton());
    const auto file = projectFile ("Groove One");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n')) << "one line";
    const auto saved = readJson (file);
    EXPECT_EQ (saved["name"].toString(), "Groove One");
    EXPECT_EQ (saved["description"].toString(), "Four on the floor");
    const auto projectId = saved["projectId"].toString();
    EXPECT_TRUE (isValidProjectId (projectId) && projectId == projectId.toLowerCase()) << projectId;
    EXPECT_EQ (f.record().file, file);
    EXPECT_EQ (f.record().name, "Groove One");
    EXPECT_EQ (f.record().fileHash, projectFileHash (file));
    EXPECT_FALSE (f.processor().projectDirty);
    EXPECT_FALSE (f.unsaved());
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Saved: Groove One");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project saved - Groove One");
    ASSERT_EQ (f.panel().getEntries().size(), 1u);
    EXPECT_EQ (f.panel().getSelectedIndex(), 0);
    f.letTheTimerRun();
    EXPECT_FALSE (f.panel().getRowDot (0).isVisible()) << "no unsaved dot";

    // an edit while the panel is open: the timer puts the dot on the current row
    f.processor().patternEngine.setStepVelocity (SN, 3, 110);
    h.editor->recordGridEdit();
    f.letTheTimerRun();
    EXPECT_TRUE (f.panel().getRowDot (0).isVisible());

    // the same name, in another case: asked first; Escape and Cancel write nothing
    f.panel().getNameEditor().setText ("groove one");
    f.clickCentre (f.panel().getSaveButton());
    ASSERT_TRUE (f.panel().isConfirming());
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (f.panel().isConfirming());
    EXPECT_TRUE (f.panel().isVisible());
    f.clickCentre (f.panel().getSaveButton());
    ASSERT_TRUE (f.panel().isConfirming());
    f.clickCentre (f.panel().getCancelButton());
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_TRUE (f.processor().projectDirty);

    f.clickCentre (f.panel().getSaveButton());
    ASSERT_TRUE (f.panel().isConfirming());
    f.clickCentre (f.panel().getConfirmButton());
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Overwritten: groove one");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project overwritten - groove one");
    EXPECT_NE (file.loadFileAsString(), text);
    EXPECT_EQ (readJson (file)["projectId"].toString(), projectId) << "the file keeps its id";
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json"), 1);
    EXPECT_FALSE (f.processor().projectDirty);
    f.letTheTimerRun();
    EXPECT_FALSE (f.panel().getRowDot (0).isVisible());

    // Escape closes the panel, though the click on Confirm left the focus with the editor
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (f.panel().isVisible());
    EXPECT_FALSE (h.editor->isAnyOverlayVisible());
}

TEST (ProjectLibraryInEditor, LoadingOverUnsavedWorkAsksAndEachAnswerDoesWhatItSays)
{
    enum class Answer { saveAndLoad, saveCopyAndLoad, discardAndLoad };

    for (const auto answer : { Answer::saveAndLoad, Answer::saveCopyAndLoad, Answer::discardAndLoad })
    {
        SCOPED_TRACE ((int) answer);
        LibraryInEditor f;
        auto& h = f.h;

        // "Beta" holds the song as it started, "Alpha" one more kick; then an unsaved snare
        f.saveAs ("Beta");
        f.closeLibrary();
        h.clickCell (BD, 1);
        f.saveAs ("Alpha", "With a kick");
        f.closeLibrary();
        h.clickCell (SN, 3);
        ASSERT_GT (f.velocity (SN, 3), 0);
        const auto alpha = projectFile ("Alpha"), beta = projectFile ("Beta");
        const auto alphaBytes = alpha.loadFileAsString();

        f.loadFromPanel ("Beta");
        ASSERT_TRUE (f.prompt().isVisible());
        EXPECT_EQ (frontMost (h.editor->getContent()), &f.prompt()) << "in front of the library";
        EXPECT_TRUE (f.panel().isVisible());
        EXPECT_EQ (f.prompt().getMessageLabel().getText(), "Save changes to \"Alpha\" before loading another project?");
        EXPECT_TRUE (f.prompt().getSaveAndLoadButton().isVisible());

        // Return does nothing in the choice; Escape cancels and nothing changes
        h.key (juce::KeyPress::returnKey);
        EXPECT_TRUE (f.prompt().isVisible());
        EXPECT_EQ (f.prompt().getMode(), 0);
        EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
        EXPECT_FALSE (f.prompt().isVisible());
        EXPECT_TRUE (f.panel().isVisible());
        EXPECT_EQ (f.record().file, alpha);
        EXPECT_GT (f.velocity (SN, 3), 0);
        EXPECT_TRUE (f.processor().projectDirty);

        f.loadFromPanel ("Beta");
        ASSERT_TRUE (f.prompt().isVisible());

        if (answer == Answer::saveAndLoad)
        {
            f.clickCentre (f.prompt().getSaveAndLoadButton());
        }
        else if (answer == Answer::saveCopyAndLoad)
        {
            f.clickCentre (f.prompt().getSaveAsButton());
            ASSERT_EQ (f.prompt().getMode(), 1);
            EXPECT_EQ (f.prompt().getNameEditor().getText(), "Alpha Copy");
            EXPECT_EQ (f.prompt().getDescriptionEditor().getText(), "With a kick");
            f.clickCentre (f.prompt().getSaveCopyAndLoadButton());
        }
        else
        {
            f.clickCentre (f.prompt().getDiscardAndLoadButton());
        }

        // Beta is loaded and saved: the prompt and the library are gone
        EXPECT_FALSE (f.prompt().isVisible());
        EXPECT_FALSE (f.panel().isVisible());
        EXPECT_EQ (f.record().file, beta);
        EXPECT_EQ (f.record().name, "Beta");
        EXPECT_EQ (f.velocity (BD, 1), 0);
        EXPECT_EQ (f.velocity (SN, 3), 0);
        EXPECT_FALSE (f.processor().projectDirty);
        EXPECT_FALSE (f.unsaved());

        // where the snare went
        const auto copy = projectFile ("Alpha Copy");
        EXPECT_EQ (alpha.loadFileAsString() != alphaBytes, answer == Answer::saveAndLoad);
        EXPECT_EQ (copy.existsAsFile(), answer == Answer::saveCopyAndLoad);
        const auto snareKeptIn = answer == Answer::saveAndLoad ? alpha : copy;

        if (answer != Answer::discardAndLoad)
        {
            ASSERT_TRUE (f.library().getController().loadProjectFile (snareKeptIn));
            EXPECT_GT (f.velocity (SN, 3), 0);
            EXPECT_GT (f.velocity (BD, 1), 0);
        }
    }
}

TEST (ProjectLibraryInEditor, DeletingTheCurrentFileLeavesTheSongUnsavedEvenInAReopenedEditor)
{
    LibraryInEditor f;
    auto& h = f.h;
    f.saveAs ("Beta");
    f.saveAs ("Alpha");
    const auto alpha = projectFile ("Alpha"), beta = projectFile ("Beta");
    ASSERT_EQ (f.record().file, alpha);
    ASSERT_FALSE (f.unsaved());

    f.clickRow ("Alpha");
    f.clickCentre (f.panel().getDeleteButton());
    ASSERT_TRUE (f.panel().isConfirming());
    f.clickCentre (f.panel().getConfirmButton());

    EXPECT_FALSE (alpha.exists());
    EXPECT_EQ (f.record().file, juce::File());
    EXPECT_EQ (f.record().fileHash, "");
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Deleted: Alpha");
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project deleted - Alpha");
    EXPECT_TRUE (f.unsaved()) << "no file holds the song any more";
    EXPECT_FALSE (f.processor().projectDirty) << "and no edit was opened";
    ASSERT_EQ (f.panel().getEntries().size(), 1u);

    // a Load now asks, without a file to save in place
    f.loadFromPanel ("Beta");
    ASSERT_TRUE (f.prompt().isVisible());
    EXPECT_EQ (f.prompt().getMessageLabel().getText(), "Save this unsaved project before loading another project?");
    EXPECT_FALSE (f.prompt().getSaveAndLoadButton().isVisible());
    f.clickCentre (f.prompt().getCancelButton());
    EXPECT_FALSE (f.prompt().isVisible());
    EXPECT_EQ (f.record().file, juce::File());

    // the state lives on the processor: a new editor still asks
    h.editor->removeFromDesktop();
    h.processor().editorBeingDeleted (h.editor.get());
    h.editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (h.processor().createEditorIfNeeded()));
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);
    h.pumpPending();
    EXPECT_TRUE (f.unsaved());
    f.loadFromPanel ("Beta");
    ASSERT_TRUE (f.prompt().isVisible());
    f.clickCentre (f.prompt().getDiscardAndLoadButton());
    EXPECT_EQ (f.record().file, beta);
    EXPECT_FALSE (f.unsaved());
}

TEST (ProjectLibraryInEditor, AFailedSaveKeepsTheEditRevertAndUndo)
{
    LibraryInEditor f;
    auto& h = f.h;

    // more sections than a project file may hold
    auto project = f.processor().patternEngine.getProject();
    for (int i = 1; i <= 33; ++i)
    {
        auto section = project.sections.front();
        section.name = "Part " + juce::String (i);
        project.sections.push_back (section);
    }
    f.processor().patternEngine.setProject (project);
    h.editor->refreshAfterProjectChange();

    h.clickCell (BD, 1);
    ASSERT_TRUE (f.processor().projectDirty);

    f.saveAs ("Too Big");
    EXPECT_FALSE (projectFile ("Too Big").exists());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Current project is invalid: Portable Kadro projects require 1 to 32 sections");
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Current project is invalid: Portable Kadro projects require 1 to 32 sections");
    EXPECT_TRUE (f.panel().isVisible());
    EXPECT_EQ (f.record().file, juce::File());
    EXPECT_TRUE (f.processor().projectDirty) << "the edit is still open";
    EXPECT_TRUE (h.editor->getRevertButton().isEnabled());
    EXPECT_TRUE (f.unsaved());

    f.closeLibrary();
    EXPECT_TRUE (h.editor->undo()) << "the history survived";
    EXPECT_EQ (f.velocity (BD, 1), 0);
}

TEST (ProjectLibraryInEditor, ProjectMessagesReachThePanelWithoutTheirPrefix)
{
    LibraryInEditor f;
    auto& h = f.h;
    f.openLibrary();

    const struct { const char* text; bool isError; const char* panelText; } cases[] {
        { "Status: Pattern saved - Groove", false, "Pattern saved - Groove" },
        { "Status: Could not save pattern", true, "Could not save pattern" },
        { "Chain full", true, "" },
        { "Kit: Status: twice", false, "twice" },
    };

    for (const auto& c : cases)
    {
        h.editor->showStatus (c.text, KadroAudioProcessorEditor::statusColour ("green"), c.isError);
        EXPECT_EQ (h.editor->getStatusLabel().getText(), c.text);
        EXPECT_EQ (f.panel().getStatusLabel().getText(), c.panelText) << c.text;
    }

    // a real failure of the panel's own: a name that leaves no file name
    f.panel().getNameEditor().setText ("...");
    f.clickCentre (f.panel().getSaveButton());
    EXPECT_EQ (h.editor->getStatusLabel().getText(), "Status: Project name required");
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Project name required");
}

TEST (ProjectLibraryInEditor, TheFolderLinkAndTheSupportSnapshotUseTheLibrary)
{
    LibraryInEditor f;
    juce::Array<juce::File> opened;
    bool openerWorks = true;
    f.library().getController().setFolderOpener ([&] (const juce::File& folder)
    {
        opened.add (folder);
        return openerWorks;
    });

    f.openLibrary();
    f.clickCentre (f.panel().getOpenFolderLink());
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], projectsFolder());
    EXPECT_TRUE (projectsFolder().isDirectory()) << "made when missing";
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "");

    openerWorks = false;
    f.clickCentre (f.panel().getOpenFolderLink());
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Could not open project folder.");

    // the support form's snapshot carries the current project's name, under a fresh id
    auto& form = f.h.editor->getSupportDialog();
    ASSERT_TRUE (form.getProjectSnapshot != nullptr);
    EXPECT_EQ (parseJson (form.getProjectSnapshot())["name"].toString(), "Kadro Support Snapshot");
    f.saveAs ("Night Drive", "Half-time groove");
    const auto snapshot = parseJson (form.getProjectSnapshot());
    EXPECT_EQ (snapshot["name"].toString(), "Night Drive");
    EXPECT_EQ (snapshot["description"].toString(), "Half-time groove");
    EXPECT_NE (snapshot["projectId"].toString(), readJson (projectFile ("Night Drive"))["projectId"].toString());
}

TEST (ProjectLibraryInEditor, ADiscardedLoadThatFailsKeepsTheSongAndTheLibraryWithTheReason)
{
    LibraryInEditor f;
    auto& h = f.h;
    f.saveAs ("Alpha");
    f.closeLibrary();
    h.clickCell (SN, 3);
    ASSERT_TRUE (projectFile ("Broken").replaceWithText ("{\"format\":\"ostrel-plugin-project\",\"version\":3}"));

    f.loadFromPanel ("Broken");
    ASSERT_TRUE (f.prompt().isVisible());
    f.clickCentre (f.prompt().getDiscardAndLoadButton());

    EXPECT_FALSE (f.prompt().isVisible());
    EXPECT_TRUE (f.panel().isVisible());
    EXPECT_EQ (f.panel().getStatusLabel().getText(), "Unsupported project version");
    EXPECT_EQ (f.record().file, projectFile ("Alpha"));
    EXPECT_GT (f.velocity (SN, 3), 0) << "the song is untouched";
    EXPECT_TRUE (f.processor().projectDirty);
}

// A name in characters the embedded faces lack: its row draws them with the installed font
// those faces fall back to, pixel for pixel as text in the embedded faces draws (the row
// drawn again with the embedded face as its font), in dark and light themes: not as boxes.
TEST (ProjectLibraryInEditor, ARowDrawsAJapaneseNameAsTheEmbeddedFacesFallBackInDarkAndLight)
{
    /** The editor's look, its button text in the embedded faces themselves. */
    struct EmbeddedFaceLook : EditorButtonLookAndFeel
    {
        juce::Font getTextButtonFont (juce::TextButton& button, int height) override
        {
            const auto font = EditorButtonLookAndFeel::getTextButtonFont (button, height);
            return ostrel::EmbeddedFonts::font (font.getHeight(), font.isBold());
        }
    };

    LibraryInEditor f;
    const auto name = juce::String::fromUTF8 ("LibA \xe3\x82\xb5\xe3\x83\x93");   // "LibA" and katakana "sabi"
    const auto noFontHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
    f.saveAs (name);
    ASSERT_EQ (f.panel().getStatusLabel().getText(), "Saved: " + name);
    auto& row = f.panel().getRowButton (f.rowOf (name));
    ASSERT_NE (dynamic_cast<EditorButtonLookAndFeel*> (&row.getLookAndFeel()), nullptr);
    const auto snapshot = [&row] { return row.createComponentSnapshot (row.getLocalBounds()); };

    for (const auto mode : { ostrel::theme::ThemeMode::dark, ostrel::theme::ThemeMode::light })
    {
        SCOPED_TRACE (mode == ostrel::theme::ThemeMode::dark ? "dark" : "light");
        ostrel::theme::setCurrent ({ 0, mode }, true);
        f.h.pumpPending();
        const auto drawn = snapshot();

        EmbeddedFaceLook embeddedFace;
        row.setLookAndFeel (&embeddedFace);
        const auto asTheEmbeddedFacesDraw = snapshot();
        row.setLookAndFeel (nullptr);
        EXPECT_TRUE (differenceBounds (drawn, asTheEmbeddedFacesDraw).isEmpty())
            << differenceBounds (drawn, asTheEmbeddedFacesDraw).toString();

        row.setButtonText ("LibA " + noFontHasIt + noFontHasIt);
        const auto boxes = snapshot();
        row.setButtonText (name);
        EXPECT_FALSE (differenceBounds (drawn, boxes).isEmpty()) << "the name is drawn as boxes";
    }

    ostrel::theme::setCurrent ({ 0, ostrel::theme::ThemeMode::dark }, true);
}
