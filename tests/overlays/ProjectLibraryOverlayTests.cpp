/*
 * Drives the project library panel through a real window with synthetic clicks and key presses,
 * then reads back its texts, bounds, colours and drawn pixels. Each test builds an
 * OverlayOnDesktop, whose callbacks turn the panel's save, load and delete requests into strings,
 * so a test checks what was asked for and not what happened on disk. The last test replaces those
 * three callbacks with a ProjectLibraryController and follows real files through save, overwrite,
 * a failed load and a good one. Rows come from the entry list a test hands in, so row numbers in
 * the checks are positions in that list.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"
#include "editor/ProjectLibraryController.h"
#include "kit/platform/SafeFileName.h"
#include "overlays/OverlayTestSupport.h"
#include "overlays/ProjectLibraryOverlay.h"
#include "support/TextPixels.h"

using namespace overlaytest;

namespace
{
    // Nothing creates these files, so a test that needs them on disk has to point the entries
    // elsewhere, as CurrentRowSelectionAndDotFollowTheEditor does. Beta's description is empty and
    // Gamma's holds a line break, so a selection that leaves an old text behind or loses a line
    // shows up.
    std::vector<ProjectListEntry> sampleEntries()
    {
        return { { juce::File ("/tmp/kadro-lib/Alpha.json"), "Alpha", "first" },
                 { juce::File ("/tmp/kadro-lib/Beta.json"),  "Beta",  "" },
                 { juce::File ("/tmp/kadro-lib/Gamma.json"), "Gamma", "third\nline" } };
    }

    /** The overlay alone, in a 960 x 518 window, with its intents recorded. */
    struct OverlayOnDesktop
    {
        // addChildComponent adds the overlay without making it visible, so the isVisible() checks
        // after show() prove something. The callbacks capture this, which ties them to this one
        // object: a copied fixture would still record into the first.
        OverlayOnDesktop()
        {
            canvas.addChildComponent (overlay);
            overlay.onSave = [this] (const juce::String& n, const juce::String& d) { saves.add (n + "|" + d); };
            overlay.onLoad = [this] (const juce::File& f) { loads.add (f.getFileName()); };
            overlay.onDelete = [this] (const juce::File& f) { deletes.add (f.getFileName()); };
            overlay.onOpenFolder = [this] { ++folderOpens; };
        }

        // The key goes to the window's peer and not to a component, so keyboard focus decides who
        // receives it. A test that cares about the receiver has to set the focus first.
        void press (int keyCode)
        {
            window.peer().handleKeyPress (juce::KeyPress (keyCode));
            pump();
        }

        // The order of these members matters: window is built from canvas and mouse from window.
        // Destruction runs backwards, so the window goes while canvas and overlay still exist.
        juce::Component canvas;
        ProjectLibraryOverlay overlay;
        DesktopWindow window { canvas };
        Mouse mouse { window };
        // An entry in saves reads "name|description". loads and deletes keep the bare file name,
        // so "/tmp/kadro-lib/Beta.json" is recorded as "Beta.json" and its folder goes unchecked.
        juce::StringArray saves, loads, deletes;
        int folderOpens = 0;
    };
}

TEST (ProjectLibraryOverlay, EmptyListAndBlankNamesRaiseNothing)
{
    OverlayOnDesktop o;
    // With no entries the label takes the place of the viewport, and the two buttons that need a
    // selected row are disabled. hasKeyboardFocus (false) asks about the editor itself, not its
    // children.
    o.overlay.show ({});

    EXPECT_TRUE (o.overlay.isVisible());
    EXPECT_TRUE (o.overlay.getEmptyListLabel().isVisible());
    EXPECT_FALSE (o.overlay.getListViewport().isVisible());
    EXPECT_FALSE (o.overlay.getLoadButton().isEnabled());
    EXPECT_FALSE (o.overlay.getDeleteButton().isEnabled());
    EXPECT_TRUE (o.overlay.getNameEditor().hasKeyboardFocus (false));

    // Three blanks trim to an empty name, which the overlay turns down itself: the reason appears
    // in the status and onSave is not called.
    o.overlay.getNameEditor().setText ("   ");
    o.mouse.click (o.overlay.getSaveButton());
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Name cannot be empty.");
    EXPECT_TRUE (o.saves.isEmpty());

    // Return in the name field saves the trimmed texts
    o.overlay.getNameEditor().setText ("  Night Drive ");
    o.overlay.getDescriptionEditor().setText (" slow\n");
    // The click on Save came in between, so the focus is put back to make sure that Return arrives
    // in the name field.
    o.overlay.getNameEditor().grabKeyboardFocus();
    o.press (juce::KeyPress::returnKey);
    EXPECT_EQ (o.saves, juce::StringArray ("Night Drive|slow"));
    EXPECT_TRUE (o.overlay.isVisible()) << "the editor decides when to close";

    // The save above brought no row with it, because the overlay reports a save and leaves the
    // list to its owner. Nothing is selected, Load stays disabled and the click has no effect.
    o.mouse.click (o.overlay.getLoadButton());
    EXPECT_TRUE (o.loads.isEmpty());

    o.mouse.click (o.overlay.getOpenFolderLink());
    EXPECT_EQ (o.folderOpens, 1);
}

TEST (ProjectLibraryOverlay, DeleteAsksInPlaceAndKeysAnswer)
{
    OverlayOnDesktop o;
    o.overlay.show (sampleEntries());
    o.mouse.click (o.overlay.getRowButton (1));
    EXPECT_EQ (o.overlay.getSelectedIndex(), 1);
    EXPECT_EQ (o.overlay.getNameEditor().getText(), "Beta");

    // The question takes over the panel in place: the three action buttons disappear and both
    // editors are locked until it is answered, so the name and description cannot be edited while
    // the question is open.
    o.mouse.click (o.overlay.getDeleteButton());
    ASSERT_TRUE (o.overlay.isConfirming());
    EXPECT_EQ (o.overlay.getConfirmMessageLabel().getText(), "Delete \"Beta\" from the local project library?");
    EXPECT_EQ (o.overlay.getConfirmButton().getButtonText(), "Delete");
    for (auto* hidden : { &o.overlay.getSaveButton(), &o.overlay.getLoadButton(), &o.overlay.getDeleteButton() })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_FALSE (o.overlay.getNameEditor().isEnabled());
    EXPECT_FALSE (o.overlay.getDescriptionEditor().isEnabled());

    // The first Escape answers the question with no and stops there. If it also reached the panel,
    // the isVisible() check would fail.
    o.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (o.overlay.isConfirming());
    EXPECT_TRUE (o.overlay.isVisible());
    EXPECT_TRUE (o.deletes.isEmpty());

    // Return stands for the confirm button. The overlay passes the file on and does not touch its
    // own list: Beta is still a row afterwards, which is why index 2 below is still Gamma.
    o.mouse.click (o.overlay.getDeleteButton());
    o.press (juce::KeyPress::returnKey);
    EXPECT_EQ (o.deletes, juce::StringArray ("Beta.json"));
    EXPECT_FALSE (o.overlay.isConfirming());

    // a row click during a question cancels it and selects that row
    o.mouse.click (o.overlay.getDeleteButton());
    o.mouse.click (o.overlay.getRowButton (2));
    EXPECT_FALSE (o.overlay.isConfirming());
    EXPECT_EQ (o.overlay.getSelectedIndex(), 2);
    EXPECT_EQ (o.overlay.getDescriptionEditor().getText(), "third\nline");
    EXPECT_EQ (o.deletes.size(), 1);

    // Escape twice: the question goes, then the panel
    o.mouse.click (o.overlay.getDeleteButton());
    o.press (juce::KeyPress::escapeKey);
    o.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (o.overlay.isVisible());
    EXPECT_EQ (o.deletes.size(), 1);
}

TEST (ProjectLibraryOverlay, OverwriteQuestionRunsOnlyOnConfirm)
{
    OverlayOnDesktop o;
    o.overlay.show (sampleEntries());
    int runs = 0;

    // confirmOverwrite stores the action and shows the question; the action waits for the answer.
    // Cancel drops it, so runs stays 0.
    o.overlay.confirmOverwrite ("Alpha", [&runs] { ++runs; });
    EXPECT_EQ (o.overlay.getConfirmMessageLabel().getText(), "Overwrite existing project \"Alpha\"?");
    EXPECT_EQ (o.overlay.getConfirmButton().getButtonText(), "Overwrite");
    o.mouse.click (o.overlay.getCancelButton());
    EXPECT_EQ (runs, 0);

    o.overlay.confirmOverwrite ("Alpha", [&runs] { ++runs; });
    // The different step sizes tell the outcomes apart: 10 means that the second action ran alone,
    // 11 that both ran, and 1 that the first one survived.
    o.overlay.confirmOverwrite ("Alpha", [&runs] { runs += 10; });   // a new question replaces the old
    o.mouse.click (o.overlay.getConfirmButton());
    EXPECT_EQ (runs, 10);

    // Closing the panel drops the stored action, so a confirm() that comes late does nothing. Had
    // the action survived, runs would be 11.
    o.overlay.confirmOverwrite ("Alpha", [&runs] { ++runs; });
    o.overlay.close();
    o.overlay.confirm();
    EXPECT_EQ (runs, 10);
}

TEST (ProjectLibraryOverlay, CurrentRowSelectionAndDotFollowTheEditor)
{
    const KitTestFolder folder;
    OverlayOnDesktop o;
    const auto dir = folder.base.getChildFile ("lib");
    dir.createDirectory();
    auto entries = sampleEntries();
    // The highlight and the dot depend on whether the current file exists, as the deletion further
    // down shows, so the entries are moved to real files in the test folder. Their names and order
    // stay the same.
    for (auto& e : entries)
    {
        e.file = dir.getChildFile (e.file.getFileName());
        ASSERT_TRUE (e.file.replaceWithText ("{}"));
    }

    // The second argument of setCurrentProject decides about the dot: true shows it on the row of
    // that file, and the same call with false takes it away again. showWithSelection picks the row
    // by its file, here index 0.
    o.overlay.setCurrentProject (entries[0].file, true);
    o.overlay.showWithSelection (entries, entries[0].file);
    EXPECT_EQ (o.overlay.getSelectedIndex(), 0);
    EXPECT_EQ (o.overlay.getNameEditor().getText(), "Alpha");
    EXPECT_TRUE (o.overlay.getRowDot (0).isVisible());
    EXPECT_FALSE (o.overlay.getRowDot (1).isVisible());
    // Kept as the colour of a highlighted row, to compare with the same row once its file is gone.
    // The comparison with row 1 proves that it differs from a plain row's colour.
    const auto currentFill = o.overlay.getRowButton (0).findColour (juce::TextButton::buttonColourId);
    EXPECT_NE (currentFill, o.overlay.getRowButton (1).findColour (juce::TextButton::buttonColourId));

    o.overlay.setCurrentProject (entries[0].file, false);
    EXPECT_FALSE (o.overlay.getRowDot (0).isVisible());

    // the current file vanishes: no highlight, no dot
    o.overlay.setCurrentProject (entries[0].file, true);
    ASSERT_TRUE (entries[0].file.deleteFile());
    // The call is repeated after the deletion because that is when the test expects the missing
    // file to be noticed. It does not ask the overlay to watch the disk by itself.
    o.overlay.setCurrentProject (entries[0].file, true);
    EXPECT_FALSE (o.overlay.getRowDot (0).isVisible());
    EXPECT_NE (o.overlay.getRowButton (0).findColour (juce::TextButton::buttonColourId), currentFill);

    // the selected file was deleted: the refreshed list selects nothing, fields empty
    o.mouse.click (o.overlay.getRowButton (1));
    // Gamma moves up to index 1, the index that was selected. The selection must therefore follow
    // the file and not the number: keeping index 1 would quietly select Gamma, and the next Delete
    // would ask about the wrong project.
    entries.erase (entries.begin() + 1);
    o.overlay.refreshKeepingSelection (entries);
    EXPECT_EQ (o.overlay.getSelectedIndex(), -1);
    EXPECT_TRUE (o.overlay.getNameEditor().isEmpty());
    EXPECT_TRUE (o.overlay.getDescriptionEditor().isEmpty());

    // a current file that is not listed selects nothing
    o.overlay.showWithSelection (entries, dir.getChildFile ("Other.json"));
    EXPECT_EQ (o.overlay.getSelectedIndex(), -1);
    EXPECT_TRUE (o.overlay.getNameEditor().isEmpty());
}

TEST (ProjectLibraryOverlay, GeometryFollowsThePanelRules)
{
    OverlayOnDesktop o;
    o.overlay.show (sampleEntries());

    struct Case { const char* what; juce::Rectangle<int> actual, expected; };
    // Most bounds are in overlay coordinates; those of row 1 and its dot are relative to their own
    // parent, so they start near 0. The panel is centred: (960 - 700) / 2 = 130 and (518 - 438) /
    // 2 = 40. The header buttons stand 8 apart, for example 665 + 68 + 8 = 741. The actual bounds
    // are read while this array is filled, before the question below changes the layout.
    const Case cases[] = {
        { "panel",       o.overlay.getPanelBounds(),                       { 130, 40, 700, 438 } },
        { "close",       o.overlay.getCloseButton().getBounds(),           { 741, 56, 64, 23 } },
        { "delete",      o.overlay.getDeleteButton().getBounds(),          { 665, 56, 68, 23 } },
        { "load",        o.overlay.getLoadButton().getBounds(),            { 597, 56, 60, 23 } },
        { "save",        o.overlay.getSaveButton().getBounds(),            { 529, 56, 60, 23 } },
        { "link",        o.overlay.getOpenFolderLink().getBounds(),        { 246, 113, 126, 24 } },
        { "list",        o.overlay.getListViewport().getBounds(),          { 152, 137, 220, 323 } },
        { "name",        o.overlay.getNameEditor().getBounds(),            { 392, 139, 416, 32 } },
        { "description", o.overlay.getDescriptionEditor().getBounds(),     { 392, 203, 416, 227 } },
        { "status",      o.overlay.getStatusLabel().getBounds(),           { 392, 438, 416, 22 } },
        { "row 1",       o.overlay.getRowButton (1).getBounds(),           { 0, 34, 202, 28 } },
        { "dot 1",       o.overlay.getRowDot (1).getBounds(),              { 184, 36, 16, 16 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what << ": " << c.actual.toString();

    // The question takes its space from the description, whose height drops from 227 to 139. It
    // then ends at 203 + 139 = 342, and the message starts 12 lower at 354. The two buttons share
    // the width: 203 + 10 + 203 = 416.
    o.overlay.confirmOverwrite ("Alpha", [] {});
    EXPECT_EQ (o.overlay.getDescriptionEditor().getBounds(), juce::Rectangle<int> (392, 203, 416, 139));
    EXPECT_EQ (o.overlay.getConfirmMessageLabel().getBounds(), juce::Rectangle<int> (392, 354, 416, 30));
    EXPECT_EQ (o.overlay.getConfirmButton().getBounds(), juce::Rectangle<int> (392, 395, 203, 30));
    EXPECT_EQ (o.overlay.getCancelButton().getBounds(), juce::Rectangle<int> (605, 395, 203, 30));

    // the panel stays between 320 x 300 and 700 x 520
    o.overlay.setSize (200, 150);
    EXPECT_EQ (o.overlay.getPanelBounds(), juce::Rectangle<int> (-60, -75, 320, 300));
    o.overlay.setSize (2000, 1000);
    EXPECT_EQ (o.overlay.getPanelBounds(), juce::Rectangle<int> (650, 240, 700, 520));
}

// A refusal's reason can be long (the project check names the rule a section name broke):
// the status shows all of it over as many lines as it takes, the description making room.
TEST (ProjectLibraryOverlay, ALongReasonIsShownWholeOverTheLinesItTakes)
{
    OverlayOnDesktop o;
    o.overlay.show (sampleEntries());
    auto& status = o.overlay.getStatusLabel();
    auto& description = o.overlay.getDescriptionEditor();
    // getBounds() returns a copy, so these two keep the layout with one line, while status and
    // description are references that show each later change.
    const auto oneLine = status.getBounds();
    const auto fullDescription = description.getBounds();

    const juce::String reason = "Current project is invalid: Each Kadro section requires a canonical name of 1 to 64 bytes "
                                "without surrounding whitespace; the first section cannot be named Init";
    // Sets the label directly, not through setStatus, and draws it at its present size, so that
    // two texts can be compared within the same bounds.
    const auto drawing = [&status] (const juce::String& text)
    {
        status.setText (text, juce::dontSendNotification);
        return status.createComponentSnapshot (status.getLocalBounds());
    };

    // The status grows upwards: its bottom edge stays where it was and its top moves. With the
    // usual height of 22 it must reach at least 3 * 22 / 2 = 33, more than a single line.
    o.overlay.setStatus (reason, true);
    EXPECT_EQ (status.getBottom(), oneLine.getBottom());
    EXPECT_EQ (status.getWidth(), oneLine.getWidth());
    EXPECT_GE (status.getHeight(), 3 * oneLine.getHeight() / 2) << "more than one line";
    EXPECT_EQ (description.getBottom() + 8, status.getY()) << "the description makes room";
    EXPECT_EQ (description.getY(), fullDescription.getY());

    // its last word is drawn: a change there shows (an ellipsis or a clipped line would hide it)
    const auto whole = drawing (reason);
    // Two empty pictures would say nothing about the text, so the snapshot is first shown to have
    // a size. "Init" occurs once, at the very end, and "Inxt" has the same length, so the
    // difference lies in the last word.
    EXPECT_NE (whole.getBounds(), juce::Rectangle<int>());
    EXPECT_FALSE (textpixels::samePixels (whole, drawing (reason.replace ("Init", "Inxt"))));
    status.setText (reason, juce::dontSendNotification);

    // a short status takes one line again
    o.overlay.setStatus ("Saved: Alpha", false);
    EXPECT_EQ (status.getBounds(), oneLine);
    EXPECT_EQ (description.getBounds(), fullDescription);
}

// Long names that agree at the start look alike in the list, which cuts each row: a row's
// tooltip is its whole name, and the questions draw the whole name, wrapped, down to its
// last character (a change there shows), also a name without blanks.
TEST (ProjectLibraryOverlay, LongSimilarNamesAreShownWholeInTooltipsAndQuestions)
{
    const juce::String start = "Live at the harbour festival, second set, the drummer's own mix with the horns apart, take ";
    // 120 copies of one three-byte UTF-8 character, with no blank at which a line could break.
    // fromUTF8 is needed because the plain juce::String constructor expects ASCII.
    const auto noBlanks = juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x81\x82"), 120);
    const std::vector<ProjectListEntry> entries {
        { juce::File ("/tmp/kadro-lib/a.json"), start + "one, the slow ending", "" },
        { juce::File ("/tmp/kadro-lib/b.json"), start + "one, the fast ending", "" },
        { juce::File ("/tmp/kadro-lib/c.json"), noBlanks + "x", "" },
    };

    OverlayOnDesktop o;
    o.overlay.show (entries);
    const auto fullDescription = o.overlay.getDescriptionEditor().getBounds();

    auto* tooltips = dynamic_cast<juce::TooltipWindow*> (o.overlay.findChildWithID ("project-tooltips"));
    ASSERT_NE (tooltips, nullptr) << "a tooltip window shows the rows' tooltips";
    // getTipFor returns the text a hover would show, without moving the pointer or waiting for the
    // delay. The first two names differ in one word, "slow" against "fast", far behind the part
    // they share.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tooltips->getTipFor (o.overlay.getRowButton (i)), entries[(size_t) i].name);

    auto& question = o.overlay.getConfirmMessageLabel();
    const auto drawing = [&question] (const juce::String& text)
    {
        question.setText (text, juce::dontSendNotification);
        return question.createComponentSnapshot (question.getLocalBounds());
    };

    struct Case { const char* what; int row; juce::String text, changedAtTheEnd; };
    // Each changedAtTheEnd text differs from its partner in one letter late in the name and has
    // the same length, as in "fast" and "fist". If the label cut the name before that letter, both
    // pictures would be equal.
    const Case cases[] = {
        { "delete",    1, "Delete \"" + entries[1].name + "\" from the local project library?",
                          "Delete \"" + entries[1].name.replace ("fast", "fist") + "\" from the local project library?" },
        { "overwrite", 0, "Overwrite existing project \"" + entries[0].name + "\"?",
                          "Overwrite existing project \"" + entries[0].name.replace ("ending", "endinq") + "\"?" },
        { "no blanks", 2, "Delete \"" + noBlanks + "x\" from the local project library?",
                          "Delete \"" + noBlanks + "y\" from the local project library?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        o.mouse.click (o.overlay.getRowButton (c.row));

        // Row 0 goes through confirmOverwrite, which no button of the panel starts here; the other
        // two rows use the Delete button. Both ways share the same message label and have to meet
        // the same layout rules.
        if (c.row == 0)
            o.overlay.confirmOverwrite (entries[0].name, [] {});
        else
            o.mouse.click (o.overlay.getDeleteButton());

        ASSERT_TRUE (o.overlay.isConfirming());
        ASSERT_EQ (question.getText(), c.text);
        // 30 is the height of the message in the plain layout, as in the geometry test. A longer
        // question takes the extra height from the description, which must still keep at least 40.
        EXPECT_GT (question.getHeight(), 30) << "more than one line";
        EXPECT_LE (question.getBottom() + 10, o.overlay.getConfirmButton().getY()) << "the buttons stay below";
        EXPECT_EQ (o.overlay.getDescriptionEditor().getBottom() + 12, question.getY()) << "the description makes room";
        EXPECT_GE (o.overlay.getDescriptionEditor().getHeight(), 40);

        const auto whole = drawing (c.text);
        EXPECT_FALSE (textpixels::samePixels (whole, drawing (c.changedAtTheEnd))) << "the end of the name is drawn";
        // The changed text is still in the label, so the real question goes back before Escape
        // ends it. The description must then regain its full bounds, or the next round would start
        // from a wrong layout.
        question.setText (c.text, juce::dontSendNotification);

        o.press (juce::KeyPress::escapeKey);
        EXPECT_FALSE (o.overlay.isConfirming());
        EXPECT_EQ (o.overlay.getDescriptionEditor().getBounds(), fullDescription);
    }
}

TEST (ProjectLibraryOverlay, WithTheFlowsAndRealFiles)
{
    KitTestFolder folder;
    KadroAudioProcessor processor;

    struct Services : ProjectEditorServices
    {
        void showStatusLine (const juce::String& text, Tone, int) override   { lastLine = text; }
        bool isProjectDirty() override                                       { return false; }
        void markProjectSaved() override                                     {}
        void markProjectUnsaved() override                                   {}
        void commitPendingEdits() override                                   {}
        void endProjectEditAfterSave() override                              {}
        void refreshAfterProjectLoad() override                              {}
        CurrentProjectRecord& currentProject() override                      { return record; }

        juce::String lastLine;
        CurrentProjectRecord record;
    } services;

    OverlayOnDesktop o;
    // Declared last, the controller is destroyed first, while the processor, the services and the
    // overlay it was given still exist.
    ProjectLibraryController controller (processor, services);
    controller.setView (&o.overlay);
    // These assignments replace the recording callbacks of the fixture, so saves, loads and
    // deletes stay empty in this test.
    o.overlay.onSave = [&controller] (const juce::String& n, const juce::String& d) { controller.saveProjectAs (n, d); };
    o.overlay.onLoad = [&controller] (const juce::File& f) { controller.requestLoadProject (f); };
    o.overlay.onDelete = [&controller] (const juce::File& f) { controller.deleteProjectFile (f); };

    controller.openLibrary();
    o.overlay.getNameEditor().setText ("~Beat");
    o.mouse.click (o.overlay.getSaveButton());
    // On Linux and macOS juce::File takes a path that begins with "~" as absolute, so getChildFile
    // ("~Beat.json") would not name a file inside the folder. The lookup goes through childFileFor
    // instead.
    const auto beat = *childFileFor (projectsFolder(), "~Beat.json");
    EXPECT_TRUE (beat.existsAsFile());
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Saved: ~Beat");
    ASSERT_EQ (o.overlay.getEntries().size(), 1u);
    EXPECT_EQ (o.overlay.getSelectedIndex(), 0);

    // the same name again: asked in place, then overwritten with the same id
    o.mouse.click (o.overlay.getSaveButton());
    ASSERT_TRUE (o.overlay.isConfirming());
    o.mouse.click (o.overlay.getConfirmButton());
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Overwritten: ~Beat");

    // a file that fails to load keeps the panel open with the reason
    ASSERT_TRUE (projectsFolder().getChildFile ("Broken.json").replaceWithText ("{\"format\":\"ostrel-plugin-project\",\"version\":3}"));
    controller.openLibrary();
    o.mouse.click (o.overlay.getRowButton (1));   // "~Beat" comes first
    // Makes sure that row 1 really is the broken file before Load is clicked; otherwise the
    // failure checked below could belong to another project.
    ASSERT_EQ (o.overlay.getNameEditor().getText(), "Broken");
    o.mouse.click (o.overlay.getLoadButton());
    EXPECT_TRUE (o.overlay.isVisible());
    // One failure is reported twice: the panel shows the bare reason, and the editor's status line
    // gets it behind "Status: ".
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Unsupported project version");
    EXPECT_EQ (services.lastLine, "Status: Unsupported project version");

    // a good one loads and closes it
    o.mouse.click (o.overlay.getRowButton (0));
    o.mouse.click (o.overlay.getLoadButton());
    EXPECT_FALSE (o.overlay.isVisible());
    EXPECT_EQ (services.record.file, beat);
}
