#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "overlays/DeviceProfileOverlay.h"
#include "overlays/OverlayLook.h"

/** The small widgets of the kit editor's sound list and instrument rows: the text field
    whose undo keys step the kit history, note chips, icon buttons, the add-sound row, the
    row buttons, the sound cards with their name labels, and one row's controls.

    They paint themselves and hold no kit state: the overlay sets their texts, colours and
    flags in refreshControls and reacts to their callbacks.

    Thread: message only.
*/

/** A text field whose Ctrl+Z and Ctrl+Shift+Z go to onHistoryKey (the kit history),
    not to the field's own undo. */
class DeviceProfileOverlay::DraftNameEditor : public juce::TextEditor
{
public:
    std::function<bool (const juce::KeyPress&)> onHistoryKey;
    bool keyPressed (const juce::KeyPress& key) override;
};

/** A MIDI note shown as a small rounded chip. */
class DeviceProfileOverlay::NoteChip : public juce::Label
{
public:
    bool isDefault = false;
    bool isHovered = false;
    void paint (juce::Graphics&) override;
};

/** An icon button: 0 undo, 1 redo, 2 set default, 3 play, 4 record, 5 remove. */
class DeviceProfileOverlay::IconButton : public juce::TextButton
{
public:
    explicit IconButton (int iconKind) : kind (iconKind) {}
    const int kind;
    void paintButton (juce::Graphics&, bool over, bool down) override;
};

/** The last entry of the sound list: adds a sound by recording a note ("Cancel" while armed). */
class DeviceProfileOverlay::AddSoundRow : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool over, bool down) override;

private:
    // Made once: making a font of the embedded family parses its typeface again.
    const juce::Font titleFont = OverlayLook::font (13.0f, true), hintFont = OverlayLook::font (11.0f);
};

/** An instrument row's button: the row name over its note count and note chips. */
class DeviceProfileOverlay::SoundSelectButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics&, bool over, bool down) override;

private:
    const juce::Font nameFont = OverlayLook::font (15.0f), selectedNameFont = OverlayLook::font (15.0f, true);
};

/** A sound's name on its card; a click, Return or F2 starts renaming it. */
class DeviceProfileOverlay::SoundNameLabel : public juce::Label
{
public:
    std::function<void()> onActivate;
    bool hovered = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

/** One sound of the selected row: its children are siblings on the list's content, laid
    out over the card by layoutSoundCards. */
class DeviceProfileOverlay::SoundCard : public juce::Component
{
public:
    SoundCard();

    bool hovered = false;
    SoundNameLabel nameLabel;
    NoteChip noteChip;
    IconButton defaultButton { 2 }, playButton { 3 }, recordButton { 4 }, removeButton { 5 };
    DraftNameEditor nameEditor;

    void paint (juce::Graphics&) override;
};

/** The controls of one instrument row. The two text fields are never shown: they hold the
    row's default sound (name and note) as edited. */
struct DeviceProfileOverlay::RowControls
{
    juce::Label noteCountLabel;
    NoteChip overflowChip;
    std::array<std::unique_ptr<NoteChip>, 128> noteChips;   // one per note, made on first use
    std::vector<int> notes;                                 // 0..127 only
    int defaultNote = -1;
    juce::TextEditor soundNameEditor;
    juce::TextEditor midiNoteEditor;
    juce::ComboBox channelBox;
    SoundSelectButton selectButton;
    juce::TextButton auditionButton { juce::String::fromUTF8 ("\xe2\x96\xb6") };
};
