#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/services/FileClipboard.h"
#include "kit/services/FileDragController.h"

class KadroAudioProcessor;

/** Takes the active section out of the plug-in as a MIDI file, for one row or for all rows:
    drag the button onto the host's timeline, or right-click for "Copy" (the file on the
    clipboard) and "Save to Disk" (handed to the editor's save dialog). With Alt held at
    the press the notes are written with held gates.

    Every export renders the section into a new private export folder first; the file
    must exist before a drag or the clipboard can offer it.

    Thread: message only. Menu and clipboard answers arrive later and check that the
    button still exists.
*/
class RowExportButton : public juce::DrawableButton
{
public:
    /** row 0..5 exports that row; any other value (the editor passes -2) every row.
        performDrag replaces the native drag (tests); empty means the real one. */
    RowExportButton (KadroAudioProcessor& processor, int row, std::function<void (juce::String)> onHint,
                     ostrel::FileDragController::PerformDrag performDrag = {});

    /** A whole status text starting with "Status: "; may stay empty. */
    std::function<void (juce::String)> onStatus;
    /** (file, description, suggested name) for "Save to Disk"; may stay empty. */
    std::function<void (juce::File, juce::String, juce::String)> onSaveRequested;

    /** Shows the right-click menu; tests replace it to pick an item without a window.
        The default shows it asynchronously on the button. */
    std::function<void (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;
    /** Puts a file on the clipboard; FileClipboard::copyFile unless a test replaces it. */
    std::function<void (const juce::File&, juce::Component*, std::function<void (ostrel::FileClipboard::Result)>)> copyToClipboard;

    enum MenuItem { copyItem = 1, saveItem = 2 };

    /** The arrow's colour; the editor sets it from the theme. */
    void setIconColour (juce::Colour colour);
    void updateIcon();

    /** Renders the section into a new export folder: "<section>.mid" or "<section> - <row
        name>.mid". An empty File when the folder or the file could not be made. */
    juce::File writeTempMidiFile (bool held) const;

    /** The name "Save to Disk" suggests: "Kadro-" and the export's name, the section's part
        cut to fit so the row's part stays whole. */
    juce::String suggestedSaveName() const;

    /** "<row name> row" or "All rows", with " / Held gates" for held gates. */
    static juce::String describeExport (int row, bool held);

    int getRow() const noexcept   { return row; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    void openMenu (bool held);
    void menuItemChosen (int item, bool held);
    void report (const juce::String& status);

    KadroAudioProcessor& processor;
    const int row;
    std::function<void (juce::String)> onHint;
    ostrel::FileDragController dragController;
    juce::Colour iconColour { 0xffb4befe };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowExportButton)
};
