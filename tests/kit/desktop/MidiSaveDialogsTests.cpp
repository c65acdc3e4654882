#include <gtest/gtest.h>

#include "kit/services/MidiFileSaveController.h"
#include "kit/theme/Theme.h"
#include "support/FindComponents.h"
#include "support/MessagePump.h"

#include <optional>

using ostrel::MidiFileSaveController;

namespace
{
using findcomponents::buttonLabelled;

bool platformDialogInstalled()
{
    for (const auto* program : { "/usr/bin/zenity", "/usr/bin/kdialog" })
        if (juce::File (program).existsAsFile())
            return true;

    return false;
}

struct SaveDialogsTest : public ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro-save-dialogs-" + juce::Uuid().toString());
    juce::Component parent;
    MidiFileSaveController controller;   // the product's: system dialogs
    std::vector<MidiFileSaveController::Result> results;

    void SetUp() override
    {
        if (platformDialogInstalled())
            GTEST_SKIP() << "zenity or kdialog would open a dialog this test cannot drive";

        ASSERT_TRUE (folder.createDirectory());
        parent.setBounds (50, 50, 480, 260);
        parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        parent.setVisible (true);
    }

    void TearDown() override
    {
        controller.cancel();
        pumpPendingMessages();
        folder.deleteRecursively();
    }

    void startSave()
    {
        controller.save (parent, juce::MemoryBlock ("MThd-new", 8), "Kadro-Verse", "Pattern", {},
                         [this] (MidiFileSaveController::Result r) { results.push_back (r); });
    }

    /** Types a destination into JUCE's own save dialog (what Linux shows without zenity or
        kdialog) and presses its Save button. */
    void chooseInDialog (const juce::File& destination)
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (dialog = findcomponents::onDesktop<juce::FileChooserDialogBox>()) != nullptr; }));
        EXPECT_EQ (dialog->getName(), "Save Pattern MIDI");

        auto* browser = findcomponents::child<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_NE (findcomponents::child<juce::TextEditor> (*browser, [] (juce::TextEditor& e) { return e.getText() == "Kadro-Verse.mid"; }),
                   nullptr) << "the suggested name is not in the name field";
        browser->setFileName (destination.getFullPathName());

        auto* save = buttonLabelled (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
    }

    juce::AlertWindow* waitForQuestion()
    {
        juce::AlertWindow* question = nullptr;
        pumpMessagesUntil ([&] { return (question = findcomponents::onDesktop<juce::AlertWindow>()) != nullptr; });
        return question;
    }
};
} // namespace

TEST_F (SaveDialogsTest, TheSystemDialogsSaveAndAskBeforeReplacing)
{
    const auto destination = folder.getChildFile ("Verse.mid");

    // A new file: chosen, written, reported.
    startSave();
    chooseInDialog (destination);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 1; }));
    EXPECT_EQ (results[0].status, MidiFileSaveController::Result::saved);
    EXPECT_EQ (destination.loadFileAsString(), "MThd-new");

    // The same file again: the question comes first; Escape keeps the old file.
    ASSERT_TRUE (destination.replaceWithText ("old"));
    startSave();
    chooseInDialog (destination);
    auto* question = waitForQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace MIDI file?");
    EXPECT_TRUE (question->isAlwaysOnTop());

    const auto snapshot = question->createComponentSnapshot (question->getLocalBounds());
    const auto png = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/replace-midi-file.png");
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat().writeImageToStream (snapshot, out);

    ASSERT_NE (question->getPeer(), nullptr);
    EXPECT_TRUE (question->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 2; }));
    EXPECT_EQ (results[1].status, MidiFileSaveController::Result::cancelled);
    EXPECT_EQ (destination.loadFileAsString(), "old");
    EXPECT_TRUE (pumpMessagesUntil ([] { return findcomponents::onDesktop<juce::AlertWindow>() == nullptr; }));

    // Once more, and Replace.
    startSave();
    chooseInDialog (destination);
    question = waitForQuestion();
    ASSERT_NE (question, nullptr);
    auto* replace = buttonLabelled (*question, "Replace");
    ASSERT_NE (replace, nullptr);
    replace->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 3; }));
    EXPECT_EQ (results[2].status, MidiFileSaveController::Result::saved);
    EXPECT_EQ (destination.loadFileAsString(), "MThd-new");
}

TEST_F (SaveDialogsTest, ANewSaveClosesTheOpenQuestionAndTheFirstSaveStaysSilent)
{
    const auto destination = folder.getChildFile ("Verse.mid");
    ASSERT_TRUE (destination.replaceWithText ("old"));

    startSave();
    chooseInDialog (destination);
    ASSERT_NE (waitForQuestion(), nullptr);

    startSave();
    EXPECT_TRUE (pumpMessagesUntil ([] { return findcomponents::onDesktop<juce::AlertWindow>() == nullptr; }));
    chooseInDialog (folder.getChildFile ("Second.mid"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! results.empty(); }));

    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].path, folder.getChildFile ("Second.mid").getFullPathName());
    EXPECT_EQ (destination.loadFileAsString(), "old");
}

// The question is drawn in the active theme's colours, not JUCE's defaults, whichever
// theme is active when it opens.
TEST (SaveQuestionTest, TheReplaceQuestionWearsTheActiveTheme)
{
    namespace theme = ostrel::theme;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro-save-question-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("Verse.mid");
    ASSERT_TRUE (existing.replaceWithText ("old"));

    juce::Component parent;
    parent.setBounds (50, 50, 480, 260);
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);
    auto backend = MidiFileSaveController::defaultBackend();
    int replaceAnswers = 0;

    for (const auto& [name, choice] : { std::pair { "dark", theme::ThemeChoice { 0, theme::ThemeMode::dark } },
                                        std::pair { "light", theme::ThemeChoice { 0, theme::ThemeMode::light } },
                                        std::pair { "gruvbox light", theme::ThemeChoice { 3, theme::ThemeMode::light } } })
    {
        SCOPED_TRACE (name);
        theme::setCurrent (choice, false);
        const auto& t = theme::current();

        backend.confirmReplace (parent, existing, [&] (bool replace) { replaceAnswers += replace ? 1 : 0; });
        juce::AlertWindow* question = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (question = findcomponents::onDesktop<juce::AlertWindow>()) != nullptr; }));

        EXPECT_EQ (question->findColour (juce::AlertWindow::backgroundColourId), t.base);
        EXPECT_EQ (question->findColour (juce::AlertWindow::textColourId), t.text);
        auto* replace = buttonLabelled (*question, "Replace");
        ASSERT_NE (replace, nullptr);
        EXPECT_EQ (replace->findColour (juce::TextButton::buttonColourId), t.surface0);
        EXPECT_EQ (replace->findColour (juce::TextButton::textColourOffId), t.text);

        // what is drawn, not only what is set: the card's fill beside the title
        const auto image = question->createComponentSnapshot (question->getLocalBounds());
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 5, 5), t.base);

        const auto png = juce::File::getCurrentWorkingDirectory()
                             .getChildFile ("screenshots/replace-midi-file-" + juce::String (name).replace (" ", "-") + ".png");
        png.getParentDirectory().createDirectory();
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (image, out);

        backend.dismissDialogs();
        EXPECT_TRUE (pumpMessagesUntil ([] { return findcomponents::onDesktop<juce::AlertWindow>() == nullptr; }));
    }

    EXPECT_EQ (replaceAnswers, 0);

    theme::setCurrent ({ 0, theme::ThemeMode::dark }, false);
    pumpPendingMessages();
    folder.deleteRecursively();
}
