/*
 * Checks what the name dialog, the confirmation overlay and Help accept, how large their panels
 * get, and when and how they answer. Each test opens an overlay of a fresh EditorHarness, acts
 * through keys, clicks or direct calls such as submit() and cancel(), and reads labels, bounds and
 * recorded answers. Answers to keys and direct calls are checked at once, while answers to button
 * clicks are waited for by pumping messages. The later tests cover which component hears the keys
 * while an overlay is open and that the editor gets them back afterwards.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "data/PortableProjectValidation.h"
#include "data/UserPatternFile.h"
#include "editor/EditorHelp.h"
#include "editor/PatternBrowserLists.h"
#include "editor/HelpComponent.h"
#include "support/TextPixels.h"

namespace
{
    juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }

    // Only the button texts vary. The tests below expect 1 as the result of the first button and 0
    // for the second.
    juce::MessageBoxOptions question (const juce::String& first, const juce::String& second)
    {
        return juce::MessageBoxOptions().withTitle ("Unsaved Kit").withMessage ("Discard the changes?")
                                         .withButton (first).withButton (second);
    }
}

// A blank name is refused, an accepted one is trimmed, and the callback runs only once the dialog
// is hidden.
TEST (ChainNameOverlay, ValidatesTrimsAndAnswersAfterHiding)
{
    EditorHarness h;
    auto& dialog = h.editor->getChainNameOverlay();
    std::vector<juce::String> answers;
    bool hiddenWhenAnswered = false;

    dialog.showForName ("Rename Section", "Rename", "SECTION NAME", "   ",
                        [&] (const juce::String& name)
                        {
                            answers.push_back (name);
                            // Looked up inside the callback, since afterwards the order could no
                            // longer be seen. A callback can open the next dialog only if this one
                            // has already been hidden.
                            hiddenWhenAnswered = ! dialog.isVisible();
                        });
    ASSERT_TRUE (dialog.isVisible());
    // The overlay covers the whole content and not just its panel, so it also receives the clicks
    // beside the panel.
    EXPECT_EQ (dialog.getBounds(), h.editor->getContent().getLocalBounds());
    EXPECT_EQ (dialog.panelBounds().getHeight(), 162);
    EXPECT_EQ (dialog.panelBounds().getWidth(), 460);
    EXPECT_TRUE (dialog.getNameEditor().hasKeyboardFocus (false));

    // The three blanks of the opening text count as empty once trimmed. The key still reports
    // true: the dialog has used it, even though it refused the name.
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    EXPECT_TRUE (answers.empty());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getErrorLabel().getText(), "Name cannot be empty.");
    // The message adds 30 pixels: 162 + 30 = 192.
    EXPECT_EQ (dialog.panelBounds().getHeight(), 192) << "the panel grows for the message";

    dialog.getNameEditor().setText ("  Chorus ");
    h.click (dialog.getConfirmButton(), centreOf (dialog.getConfirmButton()));
    // A button click answers through the message loop, unlike Return above, so the test has to
    // pump before it reads the answer.
    h.pumpUntil ([&] { return ! answers.empty(); });
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0], "Chorus");
    EXPECT_TRUE (hiddenWhenAnswered);

    // Escape answers nothing; a caller that sets no callback never runs the last one's
    dialog.showForName ("Rename Slot", "Rename", "PATTERN NAME", "Beat");
    EXPECT_EQ (dialog.getErrorLabel().getText(), "") << "a new question starts without the old message";
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (dialog.isVisible());
    dialog.showForName ("Rename Slot", "Rename", "PATTERN NAME", "Beat");
    // Return accepts "Beat" and closes the dialog, but no callback was given this time. The count
    // below stays at 1, so the callback from the first call was dropped.
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (answers.size(), 1u);
}

// Runs five ways of naming something against five names. A refused name must change nothing, an
// accepted one must arrive trimmed, and after each run the whole project must still pass
// validatePortableProject.
TEST (ChainNameOverlay, EveryNameDialogKeepsToTheProjectsRuleAndSaysWhy)
{
    EditorHarness h;
    auto& p = h.processor();
    auto& engine = p.patternEngine;
    auto& dialog = h.editor->getChainNameOverlay();
    // Repeats whole characters, not bytes: 86 times a letter of 3 bytes is a text of 258 bytes.
    const auto text = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    const auto sabi = juce::String::fromUTF8 ("\xe3\x82\xb5\xe3\x83\x93 \xf0\x9f\x8e\xb5");   // サビ 🎵

    struct Dialog
    {
        const char* label;
        std::function<void()> open;
        std::function<juce::String()> name;   // what the dialog names, as the project (or library) holds it
    };

    // Looks a user pattern up by its category, because the name is the very thing the dialog
    // changes. Empty when there is no such pattern, as before the "save pattern" dialog has saved
    // one.
    const auto userPatternNamed = [&engine] (const juce::String& category)
    {
        for (int i = 0; i < engine.getLibrarySize(); ++i)
            if (engine.isUserPattern (i) && engine.getLibraryPattern (i)->section == category)
                return engine.getLibraryPattern (i)->name;
        return juce::String();
    };

    const Dialog dialogs[] = {
        { "first section", [&] { h.editor->getSectionStrip().onRenameSection (0); }, [&] { return engine.getSectionName (0); } },
        { "second section", [&] { h.editor->getSectionStrip().onRenameSection (1); }, [&] { return engine.getSectionName (1); } },
        { "pattern tile", [&] { h.editor->getSongRow().onRenameSlot (0); }, [&] { return engine.getActiveSectionChain()[0].name; } },
        { "save pattern", [&] { h.editor->getSongRow().onSaveSlotPattern (0); dialog.getCategoryBox().setText ("Saved", juce::dontSendNotification); },
          [&] { return userPatternNamed ("Saved"); } },
        { "rename user pattern",
          [&]
          {
              // There must be a user pattern before one can be renamed. Its own category, "Mine",
              // is what userPatternNamed finds it by after the rename.
              const auto index = engine.saveUserPattern ([] { auto mine = rowPattern (BD, "x.x.x.x.x.x.x.x."); mine.name = "Mine"; mine.section = "Mine"; return mine; }());
              h.editor->getChainCommands().showRenameUserPatternDialog (PatternBrowserLists::makeEntry (engine, index, "User"), -1, {});
          },
          [&] { return userPatternNamed ("Mine"); } },
    };

    // `firstSectionRefusal` takes the place of `refusal` in the first section's dialog only.
    struct Name
    {
        const char* label;
        juce::String typed, refusal, firstSectionRefusal;   // refusal empty: taken, trimmed
    };

    // The limit counts UTF-8 bytes, not characters: 86 letters of 3 bytes make 258 and are
    // refused, while 85 of them and one "x" make exactly 256 and are accepted.
    const Name names[] = {
        { "300 characters pasted", text ("x", 300), "Name is too long: at most 256 bytes (this one has 300).", {} },
        { "86 letters of 3 bytes", text ("\xe3\x82\xb5", 86), "Name is too long: at most 256 bytes (this one has 258).", {} },
        { "Init", "Init", {}, "The first section cannot be named Init." },
        { "padded and not Latin", "  " + sabi + "\t", {}, {} },
        { "256 bytes", text ("\xe3\x82\xb5", 85) + "x", {}, {} },
    };

    for (const auto& d : dialogs)
    {
        for (const auto& n : names)
        {
            SCOPED_TRACE (juce::String (d.label) + ", " + n.label);
            // An accepted name from the run before leaves the project dirty, and the refusal
            // checks need it to start unchanged.
            if (p.projectDirty)
                h.editor->revertProjectChanges (false);
            // Two sections are needed, because the first has a rule of its own and the second must
            // show that the rule ends there.
            h.driver.setSections ({ { rowPattern (BD, "x...x...x...x...") }, { rowPattern (SN, "....x.......x...") } });
            // User patterns are kept outside the project, so setting new sections does not remove
            // them. One left in "Saved" or "Mine" could be found in place of the new one.
            for (const auto& saved : readUserPatterns())
                engine.deleteUserPattern (saved.name, saved.section);
            h.editor->refreshAfterProjectChange();

            d.open();
            ASSERT_TRUE (dialog.isVisible());
            // Taken after open(), because the rename entry saves its pattern there; a name read
            // earlier would be empty.
            const auto song = engine.getProject();
            const auto nameBefore = d.name();

            dialog.getNameEditor().setText (n.typed);
            EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
            h.pumpPending();

            // "Init" is refused for the first section and accepted by the other four dialogs.
            const auto refusal = juce::StringRef (d.label) == juce::StringRef ("first section") && n.firstSectionRefusal.isNotEmpty()
                                     ? n.firstSectionRefusal : n.refusal;
            if (refusal.isNotEmpty())
            {
                EXPECT_TRUE (dialog.isVisible()) << "a refused name keeps the dialog open";
                EXPECT_EQ (dialog.getErrorLabel().getText(), refusal);
                // With a category box the panel already has room for the message and stays at 265.
                // Without one it grows from 162 to 192.
                EXPECT_EQ (dialog.panelBounds().getHeight(), dialog.isCategoryMode() ? 265 : 192);
                EXPECT_EQ (engine.getProject(), song) << "nothing changed";
                EXPECT_EQ (d.name(), nameBefore);
                EXPECT_FALSE (p.projectDirty);
                // A refused dialog is still open and would stand in the way of the next run.
                dialog.cancel();
            }
            else
            {
                EXPECT_FALSE (dialog.isVisible());
                // Trimming takes the tab as well as the blanks. The 256-byte name has neither and
                // must come back whole.
                EXPECT_EQ (d.name(), n.typed.trim());
            }

            // Checked after refusals too: what a dialog lets through has to agree with what the
            // validator accepts.
            const auto check = validatePortableProject (p.getPortableProject());
            EXPECT_TRUE (check.wasOk()) << check.getErrorMessage();
        }
    }
}

// The same dialog with a category box: both texts are required, both are trimmed, and the name is
// checked first.
TEST (ChainNameOverlay, CategoryMode)
{
    EditorHarness h;
    auto& dialog = h.editor->getChainNameOverlay();
    juce::String gotName, gotCategory;

    dialog.showForNameAndCategory ("Save Pattern", "Save", "Groove", "  ", { "Rock", " ", "  Funk ", "" },
                                   [&] (const juce::String& name, const juce::String& category)
                                   {
                                       gotName = name;
                                       gotCategory = category;
                                   });
    EXPECT_EQ (dialog.panelBounds().getHeight(), 265);
    auto& box = dialog.getCategoryBox();
    // Of the four entries given, " " and "" are blank and drop out, which leaves "Rock" with id 1
    // and the trimmed "Funk" with id 2.
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (1), "Funk");
    EXPECT_EQ (box.getItemId (1), 2) << "blank entries are skipped, ids stay consecutive";

    // The name "Groove" is fine here, so the blank category is what gets reported.
    dialog.submit();
    EXPECT_EQ (dialog.getErrorLabel().getText(), "Category cannot be empty.");
    EXPECT_TRUE (dialog.isVisible());

    // Now both texts are blank, and the message is about the name: the dialog reports one problem
    // at a time.
    dialog.getNameEditor().setText ("");
    dialog.submit();
    EXPECT_EQ (dialog.getErrorLabel().getText(), "Name cannot be empty.");

    dialog.getNameEditor().setText (" Groove 2 ");
    // A typed category need not match an entry of the list exactly; the blanks around it are
    // removed on submitting.
    box.setText (" Funk ", juce::dontSendNotification);
    dialog.submit();
    EXPECT_EQ (gotName, "Groove 2");
    EXPECT_EQ (gotCategory, "Funk");
    EXPECT_FALSE (dialog.isVisible());
}

// Covers the three ways out: Cancel, the main button and an optional second one, which has its own
// callback and makes the panel wider.
TEST (ConfirmationOverlay, ConfirmationAnswers)
{
    EditorHarness h;
    auto& dialog = h.editor->getConfirmationOverlay();
    int confirmed = 0, second = 0;

    dialog.showConfirmation ("Delete Section", "Delete \"Verse\"?", "Delete", [&] { ++confirmed; });
    EXPECT_EQ (dialog.panelBounds().getWidth(), 500);
    EXPECT_FALSE (dialog.getSecondaryButton().isVisible());
    EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), "Delete");

    h.click (dialog.getCancelButton(), centreOf (dialog.getCancelButton()));
    h.pumpUntil ([&] { return ! dialog.isVisible(); });
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (confirmed, 0) << "Cancel only closes";

    // The second button needs both a text and a callback; with both, the panel goes from 500 to
    // 690 pixels.
    dialog.showConfirmation ("Delete Section", "Delete \"Verse\"?", "Delete", [&] { ++confirmed; },
                             "Write & Continue", [&] { ++second; });
    EXPECT_EQ (dialog.panelBounds().getWidth(), 690);
    EXPECT_TRUE (dialog.getSecondaryButton().isVisible());
    h.click (dialog.getSecondaryButton(), centreOf (dialog.getSecondaryButton()));
    h.pumpUntil ([&] { return second > 0; });
    EXPECT_EQ (second, 1);

    // a text without a callback shows no second button
    dialog.showConfirmation ("Delete Section", "Delete?", "Delete", [&] { ++confirmed; }, "Write & Continue", {});
    EXPECT_FALSE (dialog.getSecondaryButton().isVisible());
    // In a confirmation Return stands for the main button. A message box differs: there it presses
    // the button that has the focus.
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    EXPECT_EQ (confirmed, 1);
    EXPECT_FALSE (dialog.isVisible());

    // an answer may ask the next question at once
    dialog.showConfirmation ("First", "?", "Yes", [&] { dialog.showConfirmation ("Second", "?", "Yes", [&] { ++confirmed; }); });
    // The first question has to be hidden before its callback runs. If it were hidden afterwards,
    // it would take the second question, shown in the same overlay, down with it.
    dialog.confirm();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Second");
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (dialog.isVisible());
}

// A question names what it acts on, and a long name is drawn whole, wrapped, the panel
// growing for it: a change at its very end shows (an ellipsis or a clipped line would hide
// it). Also a name without blanks, and in a message box.
TEST (ConfirmationOverlay, ALongNameIsDrawnWhole)
{
    EditorHarness h;
    auto& dialog = h.editor->getConfirmationOverlay();
    auto& label = dialog.getMessageLabel();
    // Both texts are drawn into the bounds that the panel chose for the original one, so any
    // difference in the pixels comes from the text and not from the layout.
    const auto drawing = [&label] (const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        return label.createComponentSnapshot (label.getLocalBounds());
    };

    // 9 times 41 characters and 11 more make 380, with plenty of blanks to wrap at. The second
    // name has 151 characters and not one blank, so it must be broken inside the word.
    const auto words = juce::String::repeatedString ("Verse with the long fill before the drop ", 9) + "and the end";
    const auto noBlanks = juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x81\x82"), 150) + "x";

    for (const bool messageBox : { false, true })
        for (const auto& name : { words, noBlanks })
        {
            SCOPED_TRACE (juce::String (messageBox ? "message box " : "confirmation ") + name);
            const auto text = "Delete \"" + name + "\"?";
            // Only the last character of the name differs: "and the end" becomes "and the eny". A
            // drawing that stops short of it looks the same for both.
            const auto changed = "Delete \"" + name.dropLastCharacters (1) + "y\"?";

            if (messageBox)
                h.editor->showMessageBox (juce::MessageBoxOptions().withTitle ("Delete Kit").withMessage (text)
                                                                   .withButton ("Delete").withButton ("Cancel"), [] (int) {});
            else
                dialog.showConfirmation ("Delete Section", text, "Delete", [] {});

            ASSERT_TRUE (dialog.isVisible());
            const auto panel = dialog.panelBounds();
            // 216 and 190 are the heights that a message box and a confirmation have with a short
            // text.
            EXPECT_GT (panel.getHeight(), messageBox ? 216 : 190) << "the panel grows for the name";
            EXPECT_TRUE (panel.contains (label.getBounds())) << label.getBounds().toString();
            // Being inside the panel is not enough: the label must also be as tall as its wrapped
            // text needs at this width.
            EXPECT_GE (label.getHeight(), label.heightFor (label.getWidth()));

            if (messageBox)
            {
                // The text may grow only as far as the buttons, which have to move down with the
                // panel.
                EXPECT_LE (label.getBottom(), dialog.getPrimaryButton().getY());
            }

            EXPECT_FALSE (textpixels::samePixels (drawing (text), drawing (changed))) << "the end of the name is drawn";
            // drawing() has left one of its two texts in the label, so the question's own text is
            // put back before the dialog closes.
            label.setText (text, juce::dontSendNotification);
            dialog.cancel();
        }

    // a short question keeps its usual panel
    dialog.showConfirmation ("Delete Section", "Delete \"Verse\"?", "Delete", [] {});
    // The same overlay has just shown long names, so this also checks that the panel shrinks
    // again.
    EXPECT_EQ (dialog.panelBounds().getHeight(), 190);
    dialog.cancel();
}

// A message box opens with the focus on its second button, so a hasty Return picks result 0. Tab
// moves to the first button, whose result is 1.
TEST (ConfirmationOverlay, MessageBoxAnswersWithTheFocusedButton)
{
    EditorHarness h;
    auto& dialog = h.editor->getConfirmationOverlay();
    std::vector<int> results;
    const auto record = [&] (int result) { results.push_back (result); };

    // Gives the focus a known place, so that its return can be checked once the box is closed.
    h.editor->getKitButton().grabKeyboardFocus();
    h.editor->showMessageBox (question ("Discard Changes", "Keep Editing"), record);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.isMessageBox());
    // Half of 480 by 216 taken off the centre (480, 259) puts the top left corner at (240, 151).
    EXPECT_EQ (dialog.panelBounds(), juce::Rectangle<int> (480, 216).withCentre ({ 480, 259 }));
    // "Discard Changes" has 15 characters and gets the wide button; "Discard", with 7, gets 96
    // pixels further down.
    EXPECT_EQ (dialog.getPrimaryButton().getWidth(), 154) << "a first button text longer than 8 characters";
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Keep Editing");

    EXPECT_TRUE (h.key (juce::KeyPress::returnKey)) << "Return right after opening: the focus is on the second button";
    EXPECT_EQ (results, std::vector<int> { 0 });
    EXPECT_TRUE (h.editor->getKitButton().hasKeyboardFocus (false)) << "the focus goes back where it was";

    h.editor->showMessageBox (question ("Discard", "Keep"), record);
    EXPECT_EQ (dialog.getPrimaryButton().getWidth(), 96);
    EXPECT_TRUE (h.key (juce::KeyPress::tabKey));
    EXPECT_TRUE (dialog.getPrimaryButton().hasKeyboardFocus (false));
    EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (results, (std::vector<int> { 0, 1 }));

    h.editor->showMessageBox (question ("Discard", "Keep"), record);
    EXPECT_TRUE (h.key ('x')) << "a message box swallows other keys";
    EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
    EXPECT_EQ (results, (std::vector<int> { 0, 1, 0 }));

    // a second question while the first still waits: the first hears 0, never nothing
    std::vector<int> second;
    h.editor->showMessageBox (question ("Discard", "Keep"), record);
    // Opening a second box closes the first one's question with 0 before the new one is shown, so
    // the caller that waits for an answer gets one. The new callback must stay silent until its
    // own button is pressed.
    h.editor->showMessageBox (question ("Delete Kit", "Cancel"), [&] (int r) { second.push_back (r); });
    EXPECT_EQ (results, (std::vector<int> { 0, 1, 0, 0 }));
    EXPECT_TRUE (second.empty());
    h.click (dialog.getPrimaryButton(), centreOf (dialog.getPrimaryButton()));
    h.pumpUntil ([&] { return ! second.empty(); });
    EXPECT_EQ (second, std::vector<int> { 1 });
    // Still four: the answer to the second box must not reach the first box's callback as well.
    EXPECT_EQ (results.size(), 4u);
    EXPECT_FALSE (dialog.isVisible());
    // With false, JUCE looks through all modal components and not only the front one, so no modal
    // state may be left anywhere.
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
}

// A confirmation and a name dialog both leave the undo key unused, and the project stays as it is
// behind them.
TEST (ConfirmationOverlay, NoEditorShortcutActsBehindADialog)
{
    EditorHarness h;
    auto& engine = h.processor().patternEngine;
    h.clickCell (BD, 1);
    ASSERT_TRUE (h.processor().projectDirty);
    const auto edited = engine.getProject();

    h.editor->getConfirmationOverlay().showConfirmation ("Delete Section", "Delete?", "Delete", [] {});
    // The shortcut comes back unused here. A message box is stricter and reports even a plain "x"
    // as taken.
    EXPECT_FALSE (h.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (h.key ('s', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (h.processor().projectDirty) << "no Write behind the question";
    EXPECT_EQ (engine.getProject(), edited) << "no undo behind the question";
    h.editor->getConfirmationOverlay().cancel();

    h.editor->getChainNameOverlay().showForName ("Rename Section", "Rename", "SECTION NAME", "Verse");
    EXPECT_FALSE (h.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (engine.getProject(), edited);
    h.editor->getChainNameOverlay().cancel();

    // The step set at the start is the only edit, so one undo leads back to the unchanged project
    // and clears the flag.
    EXPECT_TRUE (h.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (h.processor().projectDirty) << "with the dialogs closed the undo acts";
}

// Each block clicks a part that takes no text and then uses a key that the dialog must hear. All
// share one editor, so each block has to leave its dialog closed.
TEST (EditorDialogs, KeysReachTheOpenDialogAfterAClickInsideIt)
{
    // A click on a dialog's own surface (not a text field) gives the editor the focus; the
    // keys must still reach the dialog in front.
    EditorHarness h;

    {
        SCOPED_TRACE ("help");
        h.click (h.editor->getHelp().getHelpButton(), centreOf (h.editor->getHelp().getHelpButton()));
        auto& help = h.editor->getHelp().getHelpComponent();
        ASSERT_TRUE (h.pumpUntil ([&] { return help.isVisible(); }));
        h.click (help, ostrel::HelpDialog::cardBounds (help.getWidth(), help.getHeight()).getCentre().toFloat());
        EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
        EXPECT_FALSE (help.isVisible());
    }

    {
        SCOPED_TRACE ("confirmation");
        auto& dialog = h.editor->getConfirmationOverlay();
        bool confirmed = false;
        dialog.showConfirmation ("Delete Section", "Delete?", "Delete", [&confirmed] { confirmed = true; });
        // The label is no text field, so this click may move the focus away from the dialog's
        // buttons.
        h.click (dialog.getMessageLabel(), centreOf (dialog.getMessageLabel()));
        EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_FALSE (confirmed);

        // Opened again for the other answer. `confirmed` is still false from the Escape above, so
        // only Return can set it.
        dialog.showConfirmation ("Delete Section", "Delete?", "Delete", [&confirmed] { confirmed = true; });
        h.click (dialog.getMessageLabel(), centreOf (dialog.getMessageLabel()));
        EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
        EXPECT_TRUE (confirmed);
    }

    {
        SCOPED_TRACE ("name");
        auto& dialog = h.editor->getChainNameOverlay();
        std::vector<juce::String> answers;
        dialog.showForName ("Rename Section", "Rename", "SECTION NAME", "Verse",
                            [&answers] (const juce::String& name) { answers.push_back (name); });
        // 12 pixels inside the panel's corner, away from the name field. Return must still submit
        // the opening text "Verse".
        h.click (dialog, dialog.panelBounds().getTopLeft().toFloat() + juce::Point<float> (12.0f, 12.0f));
        EXPECT_TRUE (h.key (juce::KeyPress::returnKey));
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (answers, std::vector<juce::String> { "Verse" });
    }

    // with every dialog closed the keys are the editor's again
    h.clickCell (BD, 1);
    // The undo takes back the one step just set, so the project is unchanged again.
    EXPECT_TRUE (h.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (h.processor().projectDirty);
}

// Help is opened anew for each spot. After a click on the card or its parts it must still close
// with Escape, and a click outside the card may close it by itself.
TEST (EditorDialogs, EscapeClosesHelpAfterAClickAnywhereInIt)
{
    EditorHarness h;
    auto& help = h.editor->getHelp().getHelpComponent();
    auto& content = help.getContent();

    // The pointers lead to parts that the editor owns. They stay valid for the whole test, because
    // Help is hidden and shown again and not rebuilt.
    struct Spot { const char* label; juce::Component* component; juce::Point<float> at; };
    // Worked out from the size of the editor's content, as Help has not been opened yet at this
    // point.
    const auto card = ostrel::HelpDialog::cardBounds (h.editor->getContent().getWidth(), h.editor->getContent().getHeight());
    const Spot spots[] {
        { "the card's heading",   &help,    card.getTopLeft().toFloat() + juce::Point<float> (24.0f, 12.0f) },
        { "the card's centre",    &help,    card.getCentre().toFloat() },
        { "the text",             &content, { 40.0f, 30.0f } },
        { "the scroll bar",       &help.getViewport().getVerticalScrollBar(), centreOf (help.getViewport().getVerticalScrollBar()) },
        { "the consent switch",   &content.consentSwitch, centreOf (content.consentSwitch) },
        { "outside the card",     &help,    { 4.0f, 4.0f } },
    };

    for (const auto& spot : spots)
    {
        SCOPED_TRACE (spot.label);
        h.click (h.editor->getHelp().getHelpButton(), centreOf (h.editor->getHelp().getHelpButton()));
        ASSERT_TRUE (h.pumpUntil ([&] { return help.isVisible(); }));

        // Only the consent switch is a direct child of the content. The text is scrolled until the
        // switch is 20 pixels below the top of the view: for a switch at y = 600 the view goes to
        // 580.
        if (spot.component->getParentComponent() == &content)
            help.getViewport().setViewPosition (0, spot.component->getY() - 20);
        ASSERT_TRUE (spot.component->isShowing());

        h.click (*spot.component, spot.at);
        h.pumpPending();

        // Either the click left Help open and Escape has to close it, or the click closed it,
        // which only one spot may do.
        if (help.isVisible())
        {
            EXPECT_TRUE (h.key (juce::KeyPress::escapeKey));
            EXPECT_FALSE (help.isVisible());
        }
        else
        {
            // Comparing the label makes any other spot that closes Help fail, with its name in the
            // message.
            EXPECT_STREQ (spot.label, "outside the card") << "only a click outside the card closes it";
        }
    }
}
