#include <gtest/gtest.h>

#include "overlays/FakeKitOverlay.h"

using namespace overlaytest;
using Row = FakeKitOverlay::Row;

namespace
{
    std::vector<juce::String> visibleChipTexts (FakeKitOverlay& f, int row)
    {
        std::vector<juce::String> texts;
        for (auto* child : f.byId ("sound-select-" + juce::String (row)).getChildren())
            if (child->isVisible() && child->getComponentID().startsWith ("sound-note-chip-"))
                texts.push_back (dynamic_cast<juce::Label*> (child)->getText());
        std::sort (texts.begin(), texts.end(), [&f, row] (const auto& a, const auto& b)
        {
            return f.byId ("sound-note-chip-" + juce::String (row) + "-" + a).getX() < f.byId ("sound-note-chip-" + juce::String (row) + "-" + b).getX();
        });
        return texts;
    }
}

TEST (KitSoundList, DrumOneAndDrumTwoShareTheirSounds)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 2, Row { { 38, 40 }, 0, 10, { "Low", "Mid" } } },
                                                         { 3, Row { { 40, 37 }, 1, 10, { "Tom", "Rim" } } } }) });
    f.edit();

    // Loading merges both lists; each drum keeps its own default and its names.
    const struct { int row; std::vector<int> notes; std::vector<juce::String> labels; int defaultNote; } loaded[] {
        { 2, { 38, 40, 37 }, { "Low", "Mid", "Rim" }, 38 },
        { 3, { 38, 40, 37 }, { "Low", "Tom", "Rim" }, 37 },
    };
    for (const auto& c : loaded)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (f.notesOf (c.row), c.notes);
        EXPECT_EQ (f.labelsOf (c.row), c.labels);
        EXPECT_EQ (f.defaultNoteOf (c.row), c.defaultNote);
    }

    f.click ("sound-select-2");
    ASSERT_EQ (f.overlay->getSelectedRow(), 2);
    EXPECT_EQ (dynamic_cast<juce::Label&> (f.byId ("profile-record-progress")).getText(), "Drum 1 sounds");
    EXPECT_EQ (dynamic_cast<juce::Label&> (f.byId ("profile-variant-identity-2")).getText(), "Rim");

    // Renaming a shared sound in Drum 1 renames it in Drum 2.
    f.overlay->beginSoundNameEdit (2);
    pump();
    auto& nameField = get<juce::TextEditor> (*f.overlay, "profile-variant-name-2");
    ASSERT_TRUE (nameField.isVisible());
    nameField.setText ("Rimshot", true);
    pump();
    f.overlay->finishSoundNameEdit (2, false);
    EXPECT_EQ (f.labelsOf (2)[2], "Rimshot");
    EXPECT_EQ (f.labelsOf (3)[2], "Rimshot");
    EXPECT_EQ (f.noteField (3), "37");

    // Choosing another default for Drum 1 leaves Drum 2 as it was.
    f.click ("profile-variant-select-1");
    EXPECT_EQ (f.defaultNoteOf (2), 40);
    EXPECT_EQ (f.defaultNoteOf (3), 37);
    EXPECT_EQ (f.labelsOf (3), (std::vector<juce::String> { "Low", "Tom", "Rimshot" }));

    // Removing Drum 2's default from the Drum 1 list moves Drum 2 to the first sound.
    f.click ("profile-variant-remove-2");
    EXPECT_EQ (f.notesOf (2), (std::vector<int> { 38, 40 }));
    EXPECT_EQ (f.notesOf (3), (std::vector<int> { 38, 40 }));
    EXPECT_EQ (f.defaultNoteOf (2), 40);
    EXPECT_EQ (f.defaultNoteOf (3), 38);
    EXPECT_EQ (f.overlay->getStatusText(), "Removed MIDI 37 from both drums. Defaults: Drum 1 MIDI 40; Drum 2 MIDI 38.");
    EXPECT_TRUE (f.overlay->isOverridingRow (3)) << "the pattern plays Drum 2's new default before the kit is saved";
    EXPECT_EQ (f.mappings.back(), std::make_tuple (3, 38, 10));
}

TEST (KitSoundList, RemovingTheDefaultPicksTheNextSoundOrThePreviousOneWhenItWasLast)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { { 36, 35, 34 }, 1 } } }) });
    f.edit();
    ASSERT_EQ (f.overlay->getSelectedRow(), 0);

    f.click ("profile-variant-remove-1");
    EXPECT_EQ (f.notesOf (0), (std::vector<int> { 36, 34 }));
    EXPECT_EQ (f.defaultNoteOf (0), 34);
    EXPECT_EQ (f.overlay->getStatusText(), "Removed MIDI 35. Default is now MIDI 34.");
    EXPECT_EQ (f.auditions.back(), std::make_pair (34, 10)) << "stopped: the new default is heard once";

    f.click ("profile-variant-remove-0");
    EXPECT_EQ (f.defaultNoteOf (0), 34);
    EXPECT_EQ (f.overlay->getStatusText(), "Removed MIDI 36. Default is unchanged.");
    EXPECT_FALSE (f.byId ("profile-variant-remove-0").isEnabled()) << "the last sound stays";
    f.overlay->removeSound (0);
    EXPECT_EQ (f.notesOf (0), (std::vector<int> { 34 }));

    FakeKitOverlay g ({ FakeKitOverlay::kit ("user_b", { { 0, Row { { 36, 35, 34 }, 2 } } }) });
    g.edit();
    g.click ("profile-variant-remove-2");
    EXPECT_EQ (g.defaultNoteOf (0), 35);
    EXPECT_EQ (g.overlay->getStatusText(), "Removed MIDI 34. Default is now MIDI 35.");
}

TEST (KitSoundList, NoteChipsFitTheStripAndOnlyRealNotesGetOne)
{
    const std::vector<int> nine { 36, 37, 38, 39, 40, 41, 42, 43, 44 };
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { nine, 0 } }, { 1, Row { nine, 8 } },
                                                         { 4, Row { { -5, 42, 2147483647, 128 }, 1 } } }) });
    f.edit();

    EXPECT_EQ (f.byId ("sound-select-0").getWidth() - 12 - 54, 175) << "the strip of the worked example";
    const struct { int row; std::vector<juce::String> chips; } cases[] {
        { 0, { "36", "37", "38", "39" } },
        { 1, { "36", "37", "38", "44" } },   // the default ninth takes the fourth place
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (visibleChipTexts (f, c.row), c.chips);
        auto& overflow = dynamic_cast<juce::Label&> (f.byId ("sound-note-overflow-" + juce::String (c.row)));
        EXPECT_TRUE (overflow.isVisible());
        EXPECT_EQ (overflow.getText(), "+5");
    }

    // A hand-written kit's impossible notes get no chip and no keyboard mark, but still a card.
    EXPECT_EQ (visibleChipTexts (f, 4), (std::vector<juce::String> { "42" }));
    EXPECT_EQ (dynamic_cast<juce::Label&> (f.byId ("sound-note-count-4")).getText(), "1 note");
    auto& keyboard = f.overlay->getKeyboard();
    EXPECT_EQ (keyboard.rowMarks[42] & (1 << 4), 1 << 4);
    f.click ("sound-select-4");
    EXPECT_EQ (dynamic_cast<juce::Label&> (f.byId ("profile-variant-identity-0")).getText(), "N-5");
    EXPECT_EQ (dynamic_cast<juce::Label&> (f.byId ("profile-variant-midi-2")).getText(), "2147483647");

    // Such a sound can be removed; a save would still name one that is left.
    f.click ("profile-variant-remove-0");
    EXPECT_EQ (f.notesOf (4), (std::vector<int> { 42, 2147483647, 128 }));
    const auto auditionsBefore = f.auditions.size();
    f.overlay->setDefaultSound (1);
    EXPECT_EQ (f.auditions.size(), auditionsBefore) << "nothing to play";
    EXPECT_EQ (visibleChipTexts (f, 4), (std::vector<juce::String> { "42" }));
    f.overlay->saveKit (false);
    EXPECT_EQ (f.overlay->getStatusText(), "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again.");
    EXPECT_EQ (f.overlay->getSelectedRow(), 4);
    EXPECT_TRUE (f.questions.empty()) << "stopped before the overwrite question";
}

TEST (KitSoundList, ScrollingASoundIntoViewFromBothDirections)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { { 30, 31, 32, 33, 34, 35, 36 }, 0 } } }) });
    f.edit();

    auto& viewport = dynamic_cast<juce::Viewport&> (f.byId ("profile-variants"));
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (428, 207, 418, 199));
    EXPECT_EQ (viewport.getViewedComponent()->getHeight(), 7 * 40 + 48);
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    f.overlay->scrollSoundIntoView (6);
    EXPECT_EQ (viewport.getViewPositionY(), 240 + 36 - 199);
    f.overlay->scrollSoundIntoView (1);
    EXPECT_EQ (viewport.getViewPositionY(), 40) << "snapped to a card, then up to card 1";

    // Cards are 408 wide (the viewport less its scroll bar room).
    const struct { const char* id; juce::Rectangle<int> bounds; } card[] {
        { "profile-variant-midi-0", { 6, 11, 30, 14 } },      { "profile-variant-identity-0", { 42, 6, 228, 24 } },
        { "profile-variant-select-0", { 278, 6, 28, 24 } },   { "profile-variant-audition-0", { 310, 6, 28, 24 } },
        { "profile-variant-record-0", { 342, 6, 28, 24 } },   { "profile-variant-remove-0", { 374, 6, 28, 24 } },
    };
    for (const auto& c : card)
        EXPECT_EQ (f.byId (c.id).getBounds(), c.bounds) << c.id;
}

TEST (KitSoundList, TypedNamesEndWithEscapeAndUndoInOneStep)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { { 36, 35 }, 0, 10, { "Kick", "Alt" } } } }) });
    f.edit();

    f.click ("profile-variant-identity-1");
    auto& field = get<juce::TextEditor> (*f.overlay, "profile-variant-name-1");
    ASSERT_TRUE (field.isVisible());
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    field.setText ({}, true);
    pump();
    for (auto c : juce::String ("Deep"))
    {
        field.insertTextAtCaret (juce::String::charToString (c));
        pump();
    }
    EXPECT_EQ (f.labelsOf (0)[1], "Deep") << "every keystroke reaches the draft";

    EXPECT_TRUE (f.overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (f.labelsOf (0)[1], "Deep") << "Escape keeps the typed name";

    f.overlay->stepEditHistory (-1);
    EXPECT_EQ (f.labelsOf (0)[1], "Alt") << "one undo takes back the whole name";
    EXPECT_EQ (f.overlay->getStatusText(), "Kit edit undone.");
    EXPECT_EQ (f.overlay->getHistoryIndex(), 0);
}

TEST (KitSoundList, ChoosingADefaultAuditionsWhileStoppedAndOnlyRemapsWhilePlaying)
{
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 1, Row { { 38, 40, 37 }, 0, 4 } } }) });
    f.edit();
    f.click ("sound-select-1");

    f.click ("profile-variant-select-1");
    EXPECT_EQ (f.auditions, (std::vector<std::pair<int, int>> { { 40, 4 } }));
    EXPECT_EQ (f.mappings.back(), std::make_tuple (1, 40, 4));
    EXPECT_EQ (f.noteField (1), "40");

    f.playing = true;
    f.click ("profile-variant-select-2");
    EXPECT_EQ (f.auditions.size(), 1u) << "while the host plays, the pattern is the audition";
    EXPECT_EQ (f.mappings.back(), std::make_tuple (1, 37, 4));

    // The default card's play button sounds the row's fields; another card its own note.
    f.click ("profile-variant-audition-2");
    f.click ("profile-variant-audition-0");
    EXPECT_EQ (f.auditions, (std::vector<std::pair<int, int>> { { 40, 4 }, { 37, 4 }, { 38, 4 } }));

    f.queueAccepts = false;
    f.click ("sound-audition-1");
    EXPECT_EQ (f.overlay->getStatusText(), "Could not queue the MIDI audition. Try again.");
    EXPECT_TRUE (f.overlay->isStatusError());
}

TEST (KitSoundList, AKitWithARowOfMoreSoundsThanASaveAcceptsStaysInTheLibrary)
{
    std::vector<int> many;
    for (int i = 0; i < 129; ++i)
        many.push_back (i % 128);
    auto big = FakeKitOverlay::kit ("user_big", { { 1, Row { many, 0 } } });
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a"), big });
    f.overlay->showLibrary();

    f.overlay->selectKit ("user_big");
    f.overlay->requestKitSwitch ("user_big", true);
    EXPECT_TRUE (f.overlay->isLibraryMode());
    EXPECT_EQ (f.overlay->getStatusText(), "Row 2: use 1 to 128 sound variants.");
    EXPECT_EQ (f.overlay->getEditedKit().id, "user_a");

    f.overlay->requestNewKit();
    EXPECT_TRUE (f.overlay->isLibraryMode()) << "nor is a new kit made from it";
    EXPECT_EQ (f.overlay->getStatusText(), "Row 2: use 1 to 128 sound variants.");
}
