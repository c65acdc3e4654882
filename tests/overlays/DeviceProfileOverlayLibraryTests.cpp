/*
 * Drives the kit overlay mostly in its library mode, by simulated clicks or direct calls, and
 * checks the outcome in the overlay, in the processor's engines and on disk. The usual path is to
 * open the fixture, click a kit to select it, click an action button and, where a question is
 * recorded, answer it with 1 to confirm or 0 to decline. Three things stay apart throughout: the
 * selected kit, the edited draft and the active kit, and many checks show that one moves while the
 * others stay. Cases that need altered hooks or a hand-written kit file build the overlay directly
 * instead of using the fixture.
 */
#include <gtest/gtest.h>

#include "overlays/KitOverlayFixture.h"

using namespace overlaytest;

namespace
{
    // Reads the pattern engine alone. The playback engine holds its own active id, so a case that
    // cares about both has to check that one separately.
    juce::String activeKitOf (KadroAudioProcessor& processor)   { return processor.patternEngine.getActiveProfileId(); }
}

TEST (KitOverlayLibrary, OpensOnTheActiveKitWithUserKitsFirst)
{
    // The kits are handed over as Basement, Attic, the reverse of the expected order, so a list
    // that merely kept the given order would fail at index 0.
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_b", "Basement" }, { "user_a", "Attic" } });
    f.open();

    ASSERT_TRUE (f.overlay->isVisible());
    EXPECT_TRUE (f.overlay->isLibraryMode());
    auto& browser = f.overlay->getBrowser();
    EXPECT_EQ (browser.getSelectedKitId(), "gm_standard");
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "gm_standard");
    EXPECT_EQ (browser.getNumKitButtons(), 22) << "20 included kits (8 legacy ones are hidden) and two of the user";
    EXPECT_EQ (browser.getKitButton (0)->getKitId(), "user_a") << "user kits first, by name";
    EXPECT_EQ (browser.getKitButton (1)->getKitId(), "user_b");
    // Two user kits take indices 0 and 1, so the included ones start at 2. Changing the number of
    // user kits above shifts these indices and the total of 22.
    EXPECT_EQ (browser.getKitButton (2)->getKitId(), "gm_standard");
    EXPECT_EQ (browser.getKitButton (3)->getKitId(), "multi_channel");
    // The argument false asks whether the field itself has the focus, not one of its children.
    EXPECT_TRUE (browser.getSearchField().hasKeyboardFocus (false));
    EXPECT_TRUE (browser.getKitButton (2)->getStar().getToggleState()) << "no stored favourite: General MIDI";
    EXPECT_FALSE (f.byId ("profile-delete").isEnabled()) << "an included kit cannot be deleted";

    // A single click only selects. The buttons follow the selection, so Delete turns on as soon as
    // a user kit replaces the included one.
    f.click ("kit-choice-user_a");
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "user_a");
    EXPECT_TRUE (f.byId ("profile-delete").isEnabled());
    EXPECT_TRUE (f.byId ("profile-open-kit").isEnabled());
}

TEST (KitOverlayLibrary, LibraryLayoutOnTheCanvas)
{
    KitOverlayFixture f;
    f.open();

    // Bounds are x, y, width and height in the overlay's coordinates. The buttons form one row
    // with gaps of 8, except 16 before Delete: Load ends at 604 + 88 = 692 and Delete starts at
    // 708. The last one ends at 792 + 68 = 860, flush with the browser's right edge at 100 + 760.
    struct Case { const char* id; juce::Rectangle<int> bounds; };
    const Case cases[] {
        { "kit-new", { 408, 63, 96, 27 } },       { "profile-map-learn", { 512, 63, 84, 27 } },
        { "profile-open-kit", { 604, 63, 88, 27 } }, { "profile-delete", { 708, 63, 76, 27 } },
        { "profile-close", { 792, 63, 68, 27 } },
    };

    for (const auto& c : cases)
    {
        // The checks in the loop share their source lines, so the trace adds the button's id to a
        // failure.
        SCOPED_TRACE (c.id);
        EXPECT_EQ (f.byId (c.id).getBounds(), c.bounds);
        EXPECT_TRUE (f.byId (c.id).isVisible());
    }

    EXPECT_EQ (f.overlay->getBrowser().getBounds(), juce::Rectangle<int> (100, 114, 760, 345));
    EXPECT_FALSE (f.byId ("profile-save-draft").isVisible());

    // A status text takes its room from the bottom of the browser: 345 - 26 for the text - 4 for
    // the gap = 315. The browser then ends at 429, the status starts at 433, and it ends at 459,
    // where the browser ended before.
    f.overlay->setStatus ("Kit deleted.", false);
    EXPECT_EQ (f.overlay->getBrowser().getBounds(), juce::Rectangle<int> (100, 114, 760, 315));
    EXPECT_EQ (f.byId ("profile-status").getBounds(), juce::Rectangle<int> (100, 433, 760, 26));

    // The scrim over the editor and the panel with its header band.
    const auto image = f.overlay->createComponentSnapshot (f.overlay->getLocalBounds());
    // Only the alpha is compared here, because this point lies outside the panel, where the scrim
    // is translucent. The expected value goes through the same JUCE rounding as the drawn one.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), juce::Colour (0xff181825).withMultipliedAlpha (0.85f).getAlpha());
    // Both panel points use x = 90, left of the browser at 100 and of the first button at 408, so
    // no child component covers the background being sampled.
    EXPECT_EQ (image.getPixelAt (90, 300).getARGB(), 0xff1e1e2e) << "panel base";
    EXPECT_EQ (image.getPixelAt (90, 80).getARGB(), 0xff181825) << "header band";
}

TEST (KitOverlayLibrary, LoadKitActivatesItInBothEnginesAndCloses)
{
    KitOverlayFixture f;
    f.open();
    // Taken after opening, so that only the load itself can account for the increase checked
    // below. The test asks for a larger value, not for an exact step.
    const auto kitCounter = f.processor->kitChangeCounter.load();

    f.click ("kit-choice-tr8s");
    f.click ("profile-open-kit");

    EXPECT_FALSE (f.overlay->isVisible());
    // Both engines must name the new kit; a load that reached just one of them would leave the
    // pattern and the playback side on different kits.
    EXPECT_EQ (activeKitOf (*f.processor), "tr8s");
    EXPECT_EQ (f.processor->playbackEngine.getActiveProfileId(), "tr8s");
    EXPECT_GT (f.processor->kitChangeCounter.load(), kitCounter);
    EXPECT_EQ (f.kitChanges, 1);
    EXPECT_TRUE (f.questions.empty()) << "nothing was edited, so nothing is asked";

    // A double click loads as well; the draft follows the active kit.
    f.open();
    // Opening takes the active kit as the draft, so the load made before shows up here without any
    // edit.
    EXPECT_EQ (f.overlay->getEditedKit().id, "tr8s");
    f.doubleClick ("kit-choice-xo");
    EXPECT_FALSE (f.overlay->isVisible());
    EXPECT_EQ (activeKitOf (*f.processor), "xo");
    // The count runs on from the first load. Opening the overlay again added nothing to it; each
    // load added one.
    EXPECT_EQ (f.kitChanges, 2);
}

TEST (KitOverlayLibrary, AFailedActivationIsShownAndTheLibraryStays)
{
    // Declared before the processor and the overlay, so it is destroyed after both of them.
    KitTestFolder folder;
    KadroAudioProcessor processor;
    auto hooks = makeKitOverlayHooks (processor);
    // The hook has to be replaced before the hooks are moved into the overlay, which is why this
    // case does not use the fixture.
    hooks.activateProfile = [] (const juce::String&) { return juce::Result::fail ("Could not activate the profile."); };
    DeviceProfileOverlay overlay (std::move (hooks));
    int changes = 0;
    overlay.onKitChanged = [&] { ++changes; };
    overlay.setBounds (0, 0, 960, 518);
    overlay.showLibrary();

    // The second argument chooses what happens with the kit: false loads it, true opens it in the
    // kit editor.
    overlay.requestKitSwitch ("tr8s", false);
    EXPECT_TRUE (overlay.isVisible());
    // The text of the failed result reaches the status line unchanged. The overlay stays open to
    // show it, and the change callback is not called because the active kit is still the old one.
    EXPECT_EQ (overlay.getStatusText(), "Could not activate the profile.");
    EXPECT_TRUE (overlay.isStatusError());
    EXPECT_EQ (activeKitOf (processor), "gm_standard");
    EXPECT_EQ (changes, 0);
}

TEST (KitOverlayLibrary, EmptyHooksFailInsteadOfThrowing)
{
    DeviceProfileOverlay::Hooks hooks;
    // The one hook that is set confirms at once, inside the call. The others are empty
    // std::function objects, and calling one of those would throw std::bad_function_call, so the
    // overlay must test each before use.
    hooks.showMessageBox = [] (const juce::MessageBoxOptions&, std::function<void (int)> onResult) { onResult (1); };
    DeviceProfileOverlay overlay (std::move (hooks));
    overlay.setBounds (0, 0, 960, 518);
    overlay.showLibrary();

    EXPECT_EQ (overlay.getBrowser().getNumKitButtons(), 0);
    EXPECT_EQ (overlay.getBrowser().getEmptyLabel().getText(), "No kits available.");

    overlay.requestKitSwitch ("tr8s", false);
    // With no hook there is no result to quote, so the overlay supplies its own wording, unlike
    // the failed activation in the case before.
    EXPECT_EQ (overlay.getStatusText(), "Could not activate the kit.");

    // Called directly, past the question, to reach the delete step itself.
    overlay.performDelete ("user_a", juce::String::repeatedString ("0", 64));
    EXPECT_EQ (overlay.getStatusText(), "Could not delete the profile.");
    EXPECT_TRUE (overlay.isStatusError());

    // Selecting an id that is not in the list leaves the selection null, so callers have to expect
    // a null pointer here.
    overlay.selectKit ("tr8s");
    EXPECT_EQ (overlay.getSelectedKit(), nullptr);
}

TEST (KitOverlayLibrary, DeletingAUserKitAsksFirst)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" }, { "user_b", "Basement" } });
    // A user kit is stored under its id, not its name, so Attic is found as user_a.json.
    const auto file = f.folder.profiles().getChildFile ("user_a.json");
    f.open();

    f.click ("kit-choice-user_a");
    f.click ("profile-delete");
    // Answering needs a recorded question, so the case stops here if none was asked. The question
    // names the kit by its display name, not by its id.
    ASSERT_EQ (f.questions.size(), 1u);
    EXPECT_EQ (f.questions[0].title, "Delete kit?");
    EXPECT_EQ (f.questions[0].message, "Delete \"Attic\"? This cannot be undone.");
    EXPECT_EQ (f.questions[0].confirm, "Delete");
    EXPECT_EQ (f.questions[0].decline, "Cancel");

    f.answer (0);
    EXPECT_TRUE (file.existsAsFile()) << "Cancel keeps the kit";
    EXPECT_TRUE (f.listsKit ("user_a"));
    EXPECT_EQ (f.kitChanges, 0);

    // Declining does not clear the selection, so Delete works again without another click on the
    // kit, and it has to ask again.
    f.click ("profile-delete");
    f.answer (1);
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (f.listsKit ("user_a"));
    EXPECT_TRUE (f.listsKit ("user_b"));
    EXPECT_EQ (f.overlay->getStatusText(), "Kit deleted.");
    EXPECT_FALSE (f.overlay->isStatusError());
    // The deleted kit was the selected one, and no neighbour is selected in its place.
    EXPECT_EQ (f.overlay->getSelectedKit(), nullptr);
    EXPECT_EQ (f.overlay->getEditedKit().id, "gm_standard") << "the draft was another kit and stays";
    // A deletion counts as a kit change even though the active kit stayed the same; the declined
    // attempt before it did not count.
    EXPECT_EQ (f.kitChanges, 1);
    EXPECT_TRUE (f.overlay->isVisible());
}

TEST (KitOverlayLibrary, DeletingTheActiveKitFallsBackToGeneralMidi)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    // Activated through the processor before the overlay opens, so this step is not part of the
    // change count. The overlay then opens with this kit both selected and active.
    ASSERT_TRUE (f.processor->activateDeviceProfile ("user_a").wasOk());
    f.open();
    ASSERT_EQ (f.overlay->getSelectedKit()->id, "user_a");

    f.click ("profile-delete");
    f.answer (1);

    EXPECT_EQ (activeKitOf (*f.processor), "gm_standard");
    EXPECT_EQ (f.overlay->getEditedKit().id, "gm_standard") << "the kit active afterwards is the new draft";
    EXPECT_EQ (f.overlay->getStatusText(), "Kit deleted.");
    // The deletion and the fall back to another active kit are reported together as one change.
    EXPECT_EQ (f.kitChanges, 1);
}

TEST (KitOverlayLibrary, AKitChangedElsewhereIsNotDeleted)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    f.click ("kit-choice-user_a");
    // The order matters: the question is opened for the kit as it was, the file is rewritten, and
    // the confirmation comes last. Rewriting before this click would not exercise the conflict.
    f.click ("profile-delete");

    // Another instance rewrites the kit while the question is open.
    DeviceProfileLibrary other;
    auto changed = KitOverlayFixture::userKit ("user_a", "Attic, changed");
    ASSERT_TRUE (other.saveUserProfile (changed, {}));

    f.answer (1);
    // A refused deletion keeps the newer file and reports no change, so the other instance's work
    // survives the confirmation.
    EXPECT_TRUE (f.folder.profiles().getChildFile ("user_a.json").existsAsFile());
    EXPECT_EQ (f.overlay->getStatusText(), "The profile changed elsewhere. Reload it before deleting.");
    EXPECT_TRUE (f.overlay->isStatusError());
    EXPECT_EQ (f.kitChanges, 0);
}

TEST (KitOverlayLibrary, WithoutAMessageBoxTheOverlayAsksWithItsOwnAlertWithARedDelete)
{
    // The second argument leaves out the message box hook, so the overlay has to fall back to a
    // JUCE alert window instead of recording a question.
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } }, false);
    f.open();
    f.click ("kit-choice-user_a");
    f.click ("profile-delete");

    // The alert is not handed to the test, so it is fetched as the frontmost modal component. The
    // cast gives null if something else, or nothing, is modal.
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    juce::TextButton* deleteButton = nullptr;
    // The button is found by its text, since the alert adds its buttons as ordinary children.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Delete")
            deleteButton = button;

    ASSERT_NE (deleteButton, nullptr);
    EXPECT_EQ (deleteButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0xfff38ba8));

    // triggerClick only posts a message. The deletion happens while the message loop is pumped, so
    // checking the file before that would still find it.
    deleteButton->triggerClick();
    pump();
    EXPECT_FALSE (f.folder.profiles().getChildFile ("user_a.json").exists());
    EXPECT_EQ (f.overlay->getStatusText(), "Kit deleted.");
}

TEST (KitOverlayLibrary, StarsStoreTheStartupFavorite)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    auto& gmStar = dynamic_cast<juce::Button&> (f.byId ("kit-startup-favorite-gm_standard"));

    f.click ("kit-startup-favorite-tr8s");
    // The file holds just the kit's id. Storing a favourite moves the lit star away from General
    // MIDI but touches neither the selection nor the active kit.
    EXPECT_EQ (f.startupFile(), "tr8s");
    EXPECT_EQ (f.overlay->getStatusText(), "Startup favorite saved for new Kadro instances.");
    EXPECT_TRUE (dynamic_cast<juce::Button&> (f.byId ("kit-startup-favorite-tr8s")).getToggleState());
    EXPECT_FALSE (gmStar.getToggleState());
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "gm_standard") << "a star does not select";

    // A second click on the lit star removes the favourite. With nothing stored, the General MIDI
    // star lights again, since that is the kit new instances fall back to.
    f.click ("kit-startup-favorite-tr8s");
    EXPECT_EQ (f.startupFile(), "");
    EXPECT_EQ (f.overlay->getStatusText(), "New instances will use General MIDI.");
    EXPECT_FALSE (f.overlay->isStatusError());
    EXPECT_TRUE (gmStar.getToggleState());

    // A kit deleted by another instance in the meantime.
    ASSERT_TRUE (f.folder.profiles().getChildFile ("user_a.json").deleteFile());
    // The star is still on screen because the list was read before the file went away. The click
    // has to notice that the kit is gone and must not store an id that no longer resolves.
    f.click ("kit-startup-favorite-user_a");
    EXPECT_EQ (f.overlay->getStatusText(), "This kit is no longer available.");
    EXPECT_TRUE (f.overlay->isStatusError());
    EXPECT_EQ (f.startupFile(), "");
    EXPECT_TRUE (gmStar.getToggleState());
}

TEST (KitOverlayLibrary, AStartupFileThatIsALinkIsNeverWritten)
{
    KitOverlayFixture f;
    // The link below is created inside this folder, so the folder has to exist first.
    ASSERT_TRUE (f.folder.profiles().createDirectory().wasOk());
    const auto elsewhere = f.folder.base.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    // The file the call is made on is the target and the argument is the link to create. Writing
    // through the link would therefore change elsewhere.txt.
    ASSERT_TRUE (elsewhere.createSymbolicLink (f.folder.profiles().getChildFile ("startup-kit.txt"), true));
    f.open();

    f.click ("kit-startup-favorite-tr8s");
    EXPECT_EQ (f.overlay->getStatusText(), "Could not save the startup favorite.");
    EXPECT_TRUE (f.overlay->isStatusError());
    // The unchanged text shows that the write was refused, not followed to the target. The star
    // stays off as well, so the display does not claim a favourite that was not saved.
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");
    EXPECT_FALSE (dynamic_cast<juce::Button&> (f.byId ("kit-startup-favorite-tr8s")).getToggleState());
}

#ifdef KADRO_PROFILE_STORE_WORKER
// Built only when the macro supplies the path of the worker program, because the kit has to come
// from a separate process.
TEST (KitOverlayLibrary, AKitWrittenByAnotherProcessAppearsAtTheNextClick)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    // Makes sure the kit is absent at first, otherwise finding it later would prove nothing.
    ASSERT_FALSE (f.listsKit ("outside"));

    const auto go = f.folder.base.getChildFile ("go");
    // Created before the worker starts, and its path is passed on as one of the arguments.
    ASSERT_TRUE (go.create().wasOk());
    juce::ChildProcess worker;
    ASSERT_TRUE (worker.start (juce::StringArray { KADRO_PROFILE_STORE_WORKER, f.folder.base.getFullPathName(),
                                                   f.folder.base.getChildFile ("locks").getFullPathName(), go.getFullPathName(),
                                                   "outside", "unchecked", "From elsewhere" },
                               juce::ChildProcess::wantStdOut));
    // Reading blocks until the worker closes its output, and the wait after it allows up to 20000
    // ms for the exit. The click below thus comes after the other process has finished.
    EXPECT_EQ (worker.readAllProcessOutput().trim(), "won");
    ASSERT_TRUE (worker.waitForProcessToFinish (20000));

    // The click re-reads the list and rebuilds it, deleting the very button clicked.
    f.click ("kit-choice-tr8s");
    EXPECT_TRUE (f.listsKit ("outside"));
    EXPECT_EQ (f.overlay->getBrowser().getKitButton (1)->getKitId(), "outside") << "a user kit, sorted by name after Attic";
    // The selection has to survive the rebuild in both places, the overlay and the browser,
    // although the button that received the click is gone.
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "tr8s");
    EXPECT_EQ (f.overlay->getBrowser().getSelectedKitId(), "tr8s");

    // Loads the kit that was unknown when the overlay opened, which shows that the refreshed entry
    // is usable and not just listed.
    f.click ("kit-choice-outside");
    f.click ("profile-open-kit");
    EXPECT_EQ (activeKitOf (*f.processor), "outside");
}
#endif

TEST (KitOverlayLibrary, KitMenuChoices)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });

    // The argument says whether the kit may be deleted. Delete stays in the menu when it is false,
    // merely disabled, so the positions do not change.
    const auto menu = DeviceProfileOverlay::buildKitMenu (false);
    juce::PopupMenu::MenuItemIterator included (menu);
    std::vector<std::pair<juce::String, bool>> items;
    while (included.next())
        items.emplace_back (included.getItem().text, included.getItem().isEnabled);
    EXPECT_EQ (items, (std::vector<std::pair<juce::String, bool>> { { "Load", true }, { "Edit", true }, { "Delete", false } }));

    f.open();
    // Results are 0 for a dismissed menu, 1 for Load, 2 for Edit and 3 for Delete. Calling the
    // handler directly avoids opening a real menu.
    f.overlay->handleKitMenuResult ("tr8s", 0);
    EXPECT_TRUE (f.overlay->isVisible());
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "gm_standard") << "a dismissed menu does nothing";

    // Delete from the menu goes through the same question as the button, and declining it leaves
    // the library open for the next step.
    f.overlay->handleKitMenuResult ("user_a", 3);
    ASSERT_EQ (f.questions.size(), 1u);
    EXPECT_EQ (f.questions[0].title, "Delete kit?");
    f.answer (0);

    f.overlay->handleKitMenuResult ("tr8s", 2);
    EXPECT_FALSE (f.overlay->isLibraryMode());
    EXPECT_EQ (f.overlay->getEditedKit().id, "tr8s");
    EXPECT_EQ (activeKitOf (*f.processor), "gm_standard") << "editing does not activate";

    // The overlay is still in editing mode from the Edit result above. A menu closes
    // asynchronously, so its result may arrive after the mode has changed, and the handler checks
    // the mode first.
    f.overlay->handleKitMenuResult ("xo", 1);
    EXPECT_EQ (activeKitOf (*f.processor), "gm_standard") << "a result arriving in editing mode is ignored";

    f.open();
    f.overlay->handleKitMenuResult ("xo", 1);
    EXPECT_FALSE (f.overlay->isVisible());
    EXPECT_EQ (activeKitOf (*f.processor), "xo");

    f.overlay->handleKitMenuResult ("tr8s", 1);
    EXPECT_EQ (activeKitOf (*f.processor), "xo") << "a result arriving after the overlay closed is ignored";
}

TEST (KitOverlayLibrary, ARightClickOpensTheMenuOnTheKit)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();

    // Goes through a real mouse click instead of the handler, to cover the selection and the
    // opening of the menu.
    f.mouse->click (f.byId ("kit-choice-user_a"), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "user_a") << "the overlay selects the kit it opens the menu for";
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr) << "a menu is open";

    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing reports its result later through the message loop, so the pump lets it arrive
    // before the checks that nothing was loaded.
    pump();
    EXPECT_TRUE (f.overlay->isVisible());
    EXPECT_EQ (activeKitOf (*f.processor), "gm_standard");
}

TEST (KitOverlayLibrary, CancelAfterEditingAsksBeforeDiscarding)
{
    KitOverlayFixture f;
    f.open();

    // Without changes Cancel returns to the library at once.
    f.click ("kit-choice-tr8s");
    // This button opens the selected kit in the kit editor. The close button changes its role with
    // the mode: it is Cancel while editing and closes the overlay in the library.
    f.click ("profile-map-learn");
    ASSERT_FALSE (f.overlay->isLibraryMode());
    EXPECT_EQ (dynamic_cast<juce::Button&> (f.byId ("profile-close")).getButtonText(), "Cancel");
    f.click ("profile-close");
    EXPECT_TRUE (f.overlay->isLibraryMode());
    EXPECT_TRUE (f.questions.empty());
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "tr8s") << "the kit that was being edited";

    f.click ("profile-map-learn");
    auto& name = dynamic_cast<juce::TextEditor&> (f.byId ("profile-name"));
    EXPECT_EQ (name.getText(), "Roland TR-8S");
    // With true the text editor announces the change, but by a posted message. Without the pump
    // the draft would not know about the new name and Cancel would see nothing to discard.
    name.setText ("My TR", true);
    pump();

    f.click ("profile-close");
    ASSERT_EQ (f.questions.size(), 1u);
    EXPECT_EQ (f.questions[0].title, "Unsaved kit changes");
    // The question uses the stored name, not the typed "My TR".
    EXPECT_EQ (f.questions[0].message, "Discard your changes to \"Roland TR-8S\"?");
    EXPECT_EQ (f.questions[0].confirm, "Discard Changes");
    EXPECT_EQ (f.questions[0].decline, "Keep Editing");
    f.answer (0);
    EXPECT_FALSE (f.overlay->isLibraryMode());
    // Declining leaves the typed text in the field, so the next Cancel finds the same unsaved
    // change and asks again.
    EXPECT_EQ (name.getText(), "My TR");

    f.click ("profile-close");
    f.answer (1);
    EXPECT_TRUE (f.overlay->isLibraryMode());
    EXPECT_EQ (f.overlay->getEditedKit().id, "gm_standard") << "the library reloads the active kit";
    // After discarding, the draft and the selection name different kits: the draft returns to the
    // active one while the selection stays on the kit just edited.
    EXPECT_EQ (f.overlay->getSelectedKit()->id, "tr8s");
    EXPECT_EQ (activeKitOf (*f.processor), "gm_standard");
}

TEST (KitOverlayLibrary, EditingTheActiveUnchangedKitResumesTheDraft)
{
    KitOverlayFixture f;
    f.open();
    // No kit is clicked first, because opening has already selected the active kit. Its draft is
    // loaded and unchanged, so there is nothing to ask.
    f.click ("profile-map-learn");
    EXPECT_FALSE (f.overlay->isLibraryMode());
    EXPECT_TRUE (f.questions.empty());
    EXPECT_EQ (f.overlay->getEditedKit().id, "gm_standard");
    EXPECT_TRUE (f.byId ("profile-name").isVisible());
    EXPECT_FALSE (f.overlay->getBrowser().isVisible());
}

TEST (KitOverlayLibrary, KeysBelongToTheKitEditorOnlyWhileEditing)
{
    KitOverlayFixture f;
    f.open();

    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress shiftEscape (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);

    // keyPressed returns true when the overlay consumes the key; false lets JUCE offer it to the
    // parent component.
    EXPECT_FALSE (f.overlay->keyPressed (undo)) << "library mode leaves undo to the editor";
    EXPECT_FALSE (f.overlay->keyPressed (escape));

    f.click ("profile-map-learn");
    ASSERT_FALSE (f.overlay->isLibraryMode());
    // Undo is consumed even though nothing was edited, so it cannot fall through and undo
    // something in the editor behind the overlay.
    EXPECT_TRUE (f.overlay->keyPressed (undo));
    EXPECT_TRUE (f.overlay->keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.overlay->keyPressed (escape)) << "nothing armed or typed: left to the parent";
    EXPECT_FALSE (f.overlay->keyPressed (shiftEscape));
    // An extra Alt makes it a different shortcut, which the overlay passes on.
    EXPECT_FALSE (f.overlay->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0)));
}

TEST (KitOverlayLibrary, HidingClearsTheRowOverrides)
{
    KitOverlayFixture f;
    f.open();
    ASSERT_TRUE (f.processor->setNoteOverride (0, 50, 2));
    // Proves that the override took effect. Without this, the checks after closing would pass even
    // if nothing had been set.
    ASSERT_TRUE (f.processor->patternEngine.isRowOutputNote (0, 50, 2));

    f.click ("profile-close");
    EXPECT_FALSE (f.overlay->isVisible());
    // Overrides live in the engines, not in the overlay, so they would outlast it unless hiding
    // clears them in both.
    EXPECT_FALSE (f.processor->patternEngine.isRowOutputNote (0, 50, 2));
    EXPECT_FALSE (f.processor->playbackEngine.isRowOutputNote (0, 50, 2));
}

TEST (KitOverlayLibrary, AHandWrittenKitWithImpossibleNumbersIsListedAndOpens)
{
    KitTestFolder folder;
    // Written before the processor and the overlay exist, so the kit is on disk by the first read.
    // The numbers cover a negative note, one at the top of a 32-bit int, one beyond it, an empty
    // list and indices and channels outside their ranges.
    folder.writeProfileFile ("odd.json", R"({ "id": "odd", "name": "Odd", "instruments": {
        "BD": { "notes": [-5, 2147483647, 99999999999], "labels": ["a", "b", "c"], "default_index": 7, "channel": 99 },
        "SN": { "notes": [], "default_index": -3, "channel": -1 },
        "D1": { "notes": [300, 38], "default_index": 1, "channel": 0 } } })");

    KadroAudioProcessor processor;
    DeviceProfileOverlay overlay (makeKitOverlayHooks (processor));
    overlay.setBounds (0, 0, 960, 518);
    overlay.showLibrary();
    overlay.selectKit ("odd");
    ASSERT_NE (overlay.getSelectedKit(), nullptr);

    overlay.requestKitSwitch ("odd", true);
    EXPECT_FALSE (overlay.isLibraryMode());
    EXPECT_EQ (overlay.getEditedKit().id, "odd");
    // Default index 7 lies past the three notes, so the last one is shown. 99999999999 does not
    // fit a 32-bit int; whether it is capped or dropped, the last note left is 2147483647.
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (findById (overlay, "midi-note-0"))->getText(), "2147483647") << "the default clamped into the list";
    // Channel 99 is brought down to 16, the highest MIDI channel. The box uses the channel number
    // itself as the item id.
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (findById (overlay, "midi-channel-0"))->getSelectedId(), 16);
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (findById (overlay, "midi-note-1"))->getText(), "60") << "a row without notes";
}
