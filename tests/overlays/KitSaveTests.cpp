#include <gtest/gtest.h>

#include "overlays/FakeKitOverlay.h"
#include "overlays/KitOverlayFixture.h"
#include "overlays/KitTooltipWindow.h"

using namespace overlaytest;

namespace
{
    juce::String activeKitOf (KadroAudioProcessor& processor)   { return processor.patternEngine.getActiveProfileId(); }

    std::vector<juce::String> userKitNames()
    {
        std::vector<juce::String> names;
        for (const auto& kit : DeviceProfileLibrary().profiles)
            if (! kit.isFactory)
                names.push_back (kit.name);
        std::sort (names.begin(), names.end());
        return names;
    }

    void typeKitName (KitOverlayFixture& f, const juce::String& name)
    {
        get<juce::TextEditor> (*f.overlay, "profile-name").setText (name, true);
        pump();   // a field reports its change asynchronously
    }

    juce::String saveTip (juce::Component& save)   { return dynamic_cast<juce::SettableTooltipClient&> (save).getTooltip(); }

    /** A second process overwriting the kit user_a without a revision check. */
    void overwriteFromAnotherProcess (KitOverlayFixture& f, const juce::String& label)
    {
#ifdef KADRO_PROFILE_STORE_WORKER
        const auto go = f.folder.base.getChildFile ("go");
        ASSERT_TRUE (go.create().wasOk());
        juce::ChildProcess worker;
        juce::StringArray arguments;
        for (const auto& argument : { juce::String (KADRO_PROFILE_STORE_WORKER), f.folder.base.getFullPathName(),
                                      f.folder.base.getChildFile ("locks").getFullPathName(), go.getFullPathName(),
                                      juce::String ("user_a"), juce::String ("unchecked"), label })
            arguments.add (argument);
        ASSERT_TRUE (worker.start (arguments, juce::ChildProcess::wantStdOut));
        EXPECT_EQ (worker.readAllProcessOutput().trim(), "won");
        ASSERT_TRUE (worker.waitForProcessToFinish (20000));
        go.deleteFile();
#else
        juce::ignoreUnused (f, label);
        GTEST_SKIP() << "no worker process";
#endif
    }
}

TEST (KitSave, UnchangedDraftsStayAndIncludedKitsBecomeNamedCopies)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    f.overlay->requestKitSwitch ("gm_standard", true);
    ASSERT_FALSE (f.overlay->isLibraryMode());

    auto& save = f.byId ("profile-save-draft");
    EXPECT_FALSE (save.isEnabled());
    EXPECT_EQ (saveTip (save), "No changes to save");
    f.overlay->saveKit (true);
    EXPECT_EQ (userKitNames(), (std::vector<juce::String> { "Attic" })) << "an unchanged draft saves nothing";

    typeKitName (f, "Attic");
    EXPECT_TRUE (save.isEnabled());
    EXPECT_EQ (saveTip (save), "Save as new kit");
    const auto changesBefore = f.kitChanges;
    f.click ("profile-save-draft");

    EXPECT_TRUE (f.questions.empty()) << "a new kit needs no overwrite question";
    EXPECT_EQ (userKitNames(), (std::vector<juce::String> { "Attic", "Attic (2)" }));
    EXPECT_EQ (f.overlay->getStatusText(), "Created and activated: Attic (2)");
    EXPECT_TRUE (f.overlay->isLibraryMode());
    EXPECT_EQ (f.overlay->getSelectedKit()->name, "Attic (2)");
    EXPECT_EQ (f.overlay->getSelectedKit()->id, activeKitOf (*f.processor));
    EXPECT_EQ (f.kitChanges, changesBefore + 1);

    // A new kit saves even when nothing was typed since it was made.
    f.click ("kit-new");
    ASSERT_FALSE (f.overlay->isLibraryMode());
    EXPECT_EQ (saveTip (save), "Save new kit");
    EXPECT_EQ (get<juce::TextEditor> (*f.overlay, "profile-name").getText(), "New kit");
    f.click ("profile-save-draft");
    EXPECT_EQ (userKitNames(), (std::vector<juce::String> { "Attic", "Attic (2)", "New kit" }));
    EXPECT_EQ (f.overlay->getStatusText(), "Created and activated: New kit");
}

TEST (KitSave, AnInvalidDefaultNoteStopsTheSaveOnItsRow)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    f.click ("kit-choice-user_a");
    f.click ("profile-open-kit");
    f.open();
    f.overlay->requestKitSwitch ("user_a", true);
    const auto file = f.folder.profiles().getChildFile ("user_a.json");
    const auto before = file.loadFileAsString();

    typeKitName (f, "Attic two");
    for (const auto& [text, message] : { std::pair<juce::String, juce::String> { "200", "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again." },
                                         { "", "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again." } })
    {
        get<juce::TextEditor> (*f.overlay, "midi-note-4").setText (text, true);
        pump();
        f.click ("profile-save-draft");
        EXPECT_EQ (f.overlay->getStatusText(), message);
        EXPECT_TRUE (f.overlay->isStatusError());
        EXPECT_EQ (f.overlay->getSelectedRow(), 4);
        EXPECT_TRUE (f.questions.empty());
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST (KitSave, OverwritesAreAskedAndRefusedWhenTheKitChangedElsewhere)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    f.click ("kit-choice-user_a");
    f.click ("profile-open-kit");
    ASSERT_EQ (activeKitOf (*f.processor), "user_a");
    const auto file = f.folder.profiles().getChildFile ("user_a.json");

    f.open();
    f.overlay->requestKitSwitch ("user_a", true);
    typeKitName (f, "Attic renamed");
    EXPECT_EQ (saveTip (f.byId ("profile-save-draft")), "Save kit");

    // Cancel changes nothing.
    f.click ("profile-save-draft");
    ASSERT_EQ (f.questions.size(), 1u);
    EXPECT_EQ (f.questions[0].title, "Overwrite kit?");
    EXPECT_EQ (f.questions[0].message, "Save changes to \"Attic\"? This will overwrite the existing kit.");
    f.answer (0);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"Attic\""));
    EXPECT_FALSE (f.overlay->isLibraryMode());

    // Saved as asked.
    f.click ("profile-save-draft");
    f.answer (1);
    EXPECT_EQ (f.overlay->getStatusText(), "Saved: Attic renamed");
    EXPECT_TRUE (file.loadFileAsString().contains ("Attic renamed"));
    EXPECT_TRUE (f.overlay->isLibraryMode());

    // The kit reloaded with another revision while the question was open.
    f.overlay->requestKitSwitch ("user_a", true);
    typeKitName (f, "Mine");
    f.click ("profile-save-draft");
    ASSERT_EQ (f.questions.size(), 1u);
    overwriteFromAnotherProcess (f, "First");
    f.overlay->syncToActiveKit ("user_a");
    typeKitName (f, "Mine");
    f.answer (1);
    EXPECT_EQ (f.overlay->getStatusText(), "The kit changed while Save was open. Your edits are still here.");
    EXPECT_TRUE (file.loadFileAsString().contains ("Shared")) << "the other process's kit stays";

    // The file changed on disk before Save: the store refuses, and the next Save keeps the
    // edits as a new kit instead of failing the same way again.
    f.overlay->syncToActiveKit ("user_a");
    typeKitName (f, "Mine");
    overwriteFromAnotherProcess (f, "Second");
    f.click ("profile-save-draft");
    f.answer (1);
    EXPECT_EQ (f.overlay->getStatusText(), "The kit changed elsewhere. Your edits are still here.");
    EXPECT_FALSE (f.overlay->isLibraryMode()) << "the draft and its history stay";
    EXPECT_EQ (get<juce::TextEditor> (*f.overlay, "profile-name").getText(), "Mine");
    EXPECT_EQ (saveTip (f.byId ("profile-save-draft")), "Save as new kit");

    f.click ("profile-save-draft");
    EXPECT_TRUE (f.questions.empty());
    EXPECT_EQ (f.overlay->getStatusText(), "Created and activated: Mine");
    EXPECT_EQ (userKitNames(), (std::vector<juce::String> { "Mine", "Shared" }));
}

TEST (KitSave, AKitRemovedElsewhereIsSavedAsANewKitNextTime)
{
    KitOverlayFixture f (KitOverlayFixture::UserKits { { "user_a", "Attic" } });
    f.open();
    f.click ("kit-choice-user_a");
    f.click ("profile-open-kit");
    f.open();
    f.overlay->requestKitSwitch ("user_a", true);
    typeKitName (f, "Kept");

    ASSERT_TRUE (f.folder.profiles().getChildFile ("user_a.json").deleteFile());
    f.click ("profile-save-draft");
    f.answer (1);
    EXPECT_EQ (f.overlay->getStatusText(), "The kit changed elsewhere. Your edits are still here.");

    f.click ("profile-save-draft");
    EXPECT_EQ (f.overlay->getStatusText(), "Created and activated: Kept");
    EXPECT_EQ (userKitNames(), (std::vector<juce::String> { "Kept" }));
}

TEST (KitHistory, LimitsTypingAndOverrides)
{
    FakeKitOverlay f;
    f.edit();
    auto& channel = get<juce::ComboBox> (*f.overlay, "midi-channel-0");

    for (int i = 0; i < 130; ++i)
        channel.setSelectedId (i % 2 == 0 ? 3 : 4, juce::sendNotificationSync);
    EXPECT_EQ (f.overlay->getHistorySize(), DeviceProfileOverlay::maxHistoryEntries);
    EXPECT_EQ (f.overlay->getHistoryIndex(), 127);

    for (int i = 0; i < 127; ++i)
        f.overlay->stepEditHistory (-1);
    EXPECT_EQ (f.overlay->getHistoryIndex(), 0);
    EXPECT_FALSE (f.byId ("profile-undo").isEnabled());
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (f.byId ("profile-undo")).getTooltip(), "Nothing to undo");
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (f.byId ("profile-redo")).getTooltip(), "Redo (Ctrl+Shift+Z)");
    f.overlay->stepEditHistory (-1);
    EXPECT_EQ (f.overlay->getHistoryIndex(), 0);

    // Typing a kit name is one step; Ctrl+Z in the field steps the kit history.
    FakeKitOverlay g;
    g.edit();
    auto& name = get<juce::TextEditor> (*g.overlay, "profile-name");
    name.grabKeyboardFocus();
    name.moveCaretToEnd();
    for (auto c : juce::String (" X2"))
    {
        name.insertTextAtCaret (juce::String::charToString (c));
        pump();
    }
    EXPECT_EQ (g.overlay->getHistorySize(), 2);
    EXPECT_TRUE (name.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (name.getText(), "Kit user_a");
    EXPECT_TRUE (name.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (name.getText(), "Kit user_a X2");

    // Undo after a chosen default puts the override back through the mapping hook.
    FakeKitOverlay h ({ FakeKitOverlay::kit ("user_a", { { 0, FakeKitOverlay::Row { { 36, 35, 34 }, 0, 2 } } }) });
    h.edit();
    h.click ("profile-variant-select-1");
    h.click ("profile-variant-select-2");
    ASSERT_EQ (h.mappings.back(), std::make_tuple (0, 34, 2));
    h.mappings.clear();
    h.overlay->stepEditHistory (-1);
    EXPECT_EQ (h.defaultNoteOf (0), 35);
    EXPECT_EQ (h.mappings, (std::vector<std::tuple<int, int, int>> { { 0, 35, 2 } }));
    EXPECT_TRUE (h.overlay->isOverridingRow (0));
    h.overlay->stepEditHistory (-1);
    EXPECT_FALSE (h.overlay->isOverridingRow (0)) << "the loaded state had no override";
    EXPECT_EQ (h.noteField (0), "36");
}
