/*
 * Checks what the kit overlay displays: where its controls sit, how one hovered note is shown in
 * several places, which controls pop up a tip, and how its colours follow the theme. Each case
 * builds its own FakeKitOverlay and opens it for editing, then acts through the mouse, a control
 * or the overlay itself and reads the components back. The theme is shared by the whole process,
 * so the case that changes it has to put the dark one back.
 */
#include <gtest/gtest.h>

#include "kit/theme/Theme.h"
#include "overlays/FakeKitOverlay.h"
#include "overlays/KitTooltipWindow.h"

using namespace overlaytest;
using Row = FakeKitOverlay::Row;

namespace
{
    juce::Point<float> keyCentre (DeviceProfileOverlay::AuditionKeyboard& keyboard, int note)
    {
        return keyboard.getRectangleForKey (note).getCentre().withY ((float) keyboard.getHeight() - 6.0f);
    }

    DeviceProfileOverlay::NoteChip& chip (FakeKitOverlay& f, const juce::String& id)
    {
        return get<DeviceProfileOverlay::NoteChip> (*f.overlay, id);
    }
}

TEST (KitLook, EditingLayoutOnTheCanvas)
{
    FakeKitOverlay f;
    f.edit();

    struct Case { juce::String id; juce::Rectangle<int> bounds; };
    std::vector<Case> cases {
        { "profile-undo", { 636, 20, 28, 27 } },        { "profile-redo", { 668, 20, 28, 27 } },
        { "profile-save-draft", { 708, 20, 76, 27 } },  { "profile-close", { 792, 20, 68, 27 } },
        { "profile-name", { 112, 77, 728, 28 } },       { "profile-record-progress", { 428, 131, 418, 16 } },
        { "midi-channel-0", { 792, 147, 54, 24 } },     { "profile-variants", { 428, 207, 418, 199 } },
        { "profile-audition-keyboard", { 100, 424, 732, 78 } },
        { "profile-audition-octave-up", { 836, 433, 24, 28 } }, { "profile-audition-octave-down", { 836, 465, 24, 28 } },
    };
    // Rows are 42 px apart, so row 5 starts at 158 + 42 * 5 = 368. The select button ends at 115 +
    // 241 = 356, exactly where the audition button begins.
    for (int r = 0; r < 6; ++r)
    {
        cases.push_back ({ "sound-select-" + juce::String (r), { 115, 158 + 42 * r, 241, 32 } });
        cases.push_back ({ "sound-audition-" + juce::String (r), { 356, 158 + 42 * r, 29, 32 } });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // getBounds() is relative to the parent, so moving a control into another container can
        // fail here even if it looks the same on screen.
        EXPECT_EQ (f.byId (c.id).getBounds(), c.bounds);
        EXPECT_TRUE (f.byId (c.id).isVisible());
    }

    // A status line takes a 26-px band at the bottom of the sounds column.
    f.overlay->setStatus ("Kit edit undone.", false);
    // 199 - 26 = 173, and 207 + 173 = 380 is the top of the status line, so list and band meet
    // without a gap.
    EXPECT_EQ (f.byId ("profile-variants").getHeight(), 173);
    EXPECT_EQ (f.byId ("profile-status").getBounds(), juce::Rectangle<int> (428, 380, 418, 26));

    // The status is cleared first, so that the shorter list below is due to the prompt and not to
    // a leftover status line.
    f.overlay->setStatus ({}, false);
    f.click ("profile-variant-add");
    EXPECT_EQ (f.byId ("profile-add-prompt").getBounds(), juce::Rectangle<int> (428, 380, 418, 26));
    EXPECT_EQ (f.byId ("profile-variants").getHeight(), 173);
}

TEST (KitLook, OneHoveredNoteLightsEveryPlaceThatShowsIt)
{
    // 38 is left out on purpose of this row, so only rows 1 and 2 have it. 45 comes last and ends
    // up in the overflow.
    const std::vector<int> nine { 36, 37, 39, 40, 41, 42, 43, 44, 45 };
    FakeKitOverlay f ({ FakeKitOverlay::kit ("user_a", { { 0, Row { nine, 0 } }, { 1, Row { { 38, 40 }, 0 } },
                                                         { 2, Row { { 38, 47 }, 1 } } }) });
    f.edit();
    f.click ("sound-select-1");
    auto& keyboard = f.overlay->getKeyboard();

    // A key used by two rows lights its chip in both and the card of the selected row.
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 38));
    EXPECT_EQ (f.overlay->getHoveredNote(), 38);
    EXPECT_EQ (keyboard.markedNote, 38);
    EXPECT_TRUE (chip (f, "sound-note-chip-1-38").isHovered);
    EXPECT_TRUE (chip (f, "sound-note-chip-2-38").isHovered);
    EXPECT_FALSE (chip (f, "sound-note-chip-1-40").isHovered);
    // The cards belong to the selected row 1, whose notes are 38 and 40, so card 0 lights and card
    // 1 does not.
    EXPECT_TRUE (get<DeviceProfileOverlay::SoundCard> (*f.overlay, "profile-variant-card-0").hovered);
    EXPECT_FALSE (get<DeviceProfileOverlay::SoundCard> (*f.overlay, "profile-variant-card-1").hovered);
    EXPECT_TRUE (keyboard.getDescription().contains ("Hovered MIDI note: 38."));

    // A note hidden in a row's overflow lights the overflow chip.
    f.mouse->moveTo (keyboard, keyCentre (keyboard, 45));
    EXPECT_TRUE (chip (f, "sound-note-overflow-0").isHovered);
    // The chip for 45 exists but is not visible, which is why the overflow chip has to light in
    // its place.
    EXPECT_FALSE (chip (f, "sound-note-chip-0-45").isVisible());

    // Leaving the keyboard clears it.
    f.mouse->moveTo (f.byId ("profile-close"), { 3.0f, 3.0f });
    EXPECT_EQ (f.overlay->getHoveredNote(), -1);
    EXPECT_FALSE (chip (f, "sound-note-overflow-0").isHovered);

    // A card hover stays while the keyboard reports no key.
    f.mouse->moveTo (f.byId ("profile-variant-card-1"), { 3.0f, 3.0f });
    EXPECT_EQ (f.overlay->getHoveredCard(), 1);
    EXPECT_EQ (f.overlay->getHoveredNote(), 40);
    EXPECT_TRUE (chip (f, "sound-note-chip-0-40").isHovered);
    // -1 means no key is under the mouse. It may clear a hover that came from the keyboard, but
    // not one that a card set.
    f.overlay->handleKeyHover (-1);
    EXPECT_EQ (f.overlay->getHoveredCard(), 1);

    // A row chip under the mouse.
    auto& drumChip = f.byId ("sound-note-chip-2-47");
    f.mouse->moveTo (drumChip, drumChip.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (f.overlay->getHoveredRow(), 2);
    EXPECT_EQ (f.overlay->getHoveredNote(), 47);
    EXPECT_EQ (keyboard.markedNote, 47);
    f.mouse->moveTo (f.byId ("profile-close"), { 3.0f, 3.0f });
    EXPECT_EQ (f.overlay->getHoveredRow(), -1);
}

TEST (KitLook, OnlyUndoRedoAndSavePopUpTheirTips)
{
    FakeKitOverlay f;
    f.edit();
    // JUCE's tooltip window gives no tip while the application is in the background, so the window
    // is brought to the front before the tips are read.
    f.canvas.toFront (true);
    f.overlay->grabKeyboardFocus();
    pump();

    auto& tips = f.overlay->getTooltipWindow();
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-undo")), "Nothing to undo");
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-redo")), "Nothing to redo");
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-save-draft")), "No changes to save");
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-close")), "") << "its tooltip is set but never pops up";
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-variant-add")), "");

    // The synchronous notification applies the channel change before the next line. That one edit
    // gives both undo and save something to do.
    get<juce::ComboBox> (*f.overlay, "midi-channel-0").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-undo")), "Undo (Ctrl+Z)");
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-save-draft")), "Save kit");

    f.click ("profile-variant-add");
    // There is still a change to save, but the armed capture takes precedence in the tip.
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-save-draft")), "Finish recording first");
    f.overlay->cancelCapture (false);

    f.overlay->setLibraryMode (1);
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-undo")), "");
    EXPECT_EQ (tips.getTipFor (f.byId ("profile-save-draft")), "");
}

TEST (KitLook, TheLightThemeSwapsTheScrimAndTheKeys)
{
    FakeKitOverlay f;
    f.edit();

    for (const bool dark : { true, false })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        ostrel::theme::setCurrent ({ 0, dark ? ostrel::theme::ThemeMode::dark : ostrel::theme::ThemeMode::light }, true);
        // Setting the theme is followed by this call so that the overlay's components take up the
        // new colours before they are read.
        f.overlay->sendLookAndFeelChange();
        const auto& p = ostrel::theme::current();
        auto& keyboard = f.overlay->getKeyboard();

        EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId), dark ? p.text : p.base);
        EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::blackNoteColourId), dark ? p.surface0 : p.text);

        // The top left corner lies outside the panel, so pixel (2, 2) shows the scrim alone. The
        // tolerance of 2 allows for rounding in 8-bit pixels with premultiplied alpha.
        const auto image = f.overlay->createComponentSnapshot ({ 0, 0, 20, 20 }, false);
        const auto scrim = dark ? p.mantle.withMultipliedAlpha (0.85f) : p.text.withMultipliedAlpha (0.42f);
        const auto corner = image.getPixelAt (2, 2);
        EXPECT_NEAR (corner.getAlpha(), scrim.getAlpha(), 2);
        EXPECT_NEAR (corner.getRed(), scrim.getRed(), 2);
    }

    // Without this, tests that run later in the same process would start in the light theme.
    ostrel::theme::setCurrent ({ 0, ostrel::theme::ThemeMode::dark }, true);
    f.overlay->sendLookAndFeelChange();
}
