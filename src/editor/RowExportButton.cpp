/*
 * Exports the active section as a MIDI file, either by dragging the button out or through a
 * right-click menu that copies or saves it. Both routes render through writeTempMidiFile, with the
 * row fixed at construction and the held-gates choice taken from the Alt key. Results come back as
 * status texts through onStatus, while a save is passed on to onSaveRequested. The callbacks for
 * status, hints and saving may be empty and are tested before each call.
 */
#include "editor/RowExportButton.h"

#include "core/model/DrumNoteTables.h"
#include "core/KadroAudioProcessor.h"
#include "core/SectionMidiExport.h"
#include "editor/SvgIcon.h"
#include "kit/services/MidiExportFolder.h"

namespace
{
// A download arrow: stem, head and the bar it lands on.
constexpr const char* downloadArrowSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d=")"
    "M11 3h2v11.59h-2z"
    "M12 17.71L5.58 11.29L7 9.88L12 14.88L17 9.88L18.42 11.29z"
    "M5 20h14a1 1 0 0 1 0 2h-14a1 1 0 0 1 0 -2z"
    R"("/></svg>)";

// Any value outside 0 to 5 stands for all rows, so this test decides both the component's name and
// the description of the export.
bool isRow (int row)   { return row >= 0 && row < 6; }
} // namespace

RowExportButton::RowExportButton (KadroAudioProcessor& processorToUse, int rowToExport,
                                  std::function<void (juce::String)> hint,
                                  ostrel::FileDragController::PerformDrag performDrag)
    : juce::DrawableButton (isRow (rowToExport) ? "ExportRow" : "ExportAll", juce::DrawableButton::ImageFitted),
      processor (processorToUse),
      row (rowToExport),
      onHint (std::move (hint)),
      dragController (std::move (performDrag))
{
    setComponentID (getName());
    updateIcon();
    setTooltip (juce::String ("Drag to export | Right-click: copy or save | ") + "Alt" + "-drag: held gates");
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    showMenu = [] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (options, std::move (chosen));
    };

    copyToClipboard = [] (const juce::File& file, juce::Component* source, std::function<void (ostrel::FileClipboard::Result)> done)
    {
        ostrel::FileClipboard::copyFile (file, source, std::move (done));
    };
}

void RowExportButton::setIconColour (juce::Colour colour)
{
    iconColour = colour;
    updateIcon();
}

void RowExportButton::updateIcon()
{
    // If no icon could be made, the button keeps its former images. setImages takes its own
    // copies, so the icon may go out of scope here.
    if (auto icon = makeIconFromSvg (downloadArrowSvg, iconColour))
        setImages (icon.get());
}

juce::File RowExportButton::writeTempMidiFile (bool held) const
{
    const auto folder = ostrel::createMidiExportFolder ("Kadro");

    // An empty File passes the failure on; menuItemChosen notices it because an empty File never
    // exists on disk.
    if (folder == juce::File())
        return {};

    return exportSectionMidi (processor, folder, row, held);
}

juce::String RowExportButton::suggestedSaveName() const
{
    return exportFileName (processor.patternEngine, row, "Kadro-");
}

juce::String RowExportButton::describeExport (int exportedRow, bool held)
{
    // The row test guards the name lookup, so -2 never reaches at(). With held gates, -2 gives
    // "All rows / Held gates".
    auto description = isRow (exportedRow) ? InstrumentRowNames.at (exportedRow) + " row" : juce::String ("All rows");
    return held ? description + " / Held gates" : description;
}

void RowExportButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseEnter (e);

    if (onHint != nullptr)
        onHint (getTooltip());
}

void RowExportButton::mouseExit (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseExit (e);

    if (onHint != nullptr)
        onHint ({});
}

void RowExportButton::mouseDown (const juce::MouseEvent& e)
{
    // The popup test comes first because on macOS a Ctrl-click is a popup click made with the left
    // button. Returning here keeps it from starting a drag gesture or a normal button press.
    if (e.mods.isPopupMenu())
    {
        // Alt at the press decides held gates, whatever is held when the item is chosen.
        openMenu (e.mods.isAltDown());
        return;
    }

    if (e.mods.isLeftButtonDown())
        dragController.beginGesture();

    juce::DrawableButton::mouseDown (e);
}

void RowExportButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    // For a drag, Alt is read from the drag event itself, whereas the menu fixes it at the press.
    const bool held = e.mods.isAltDown();
    const auto label = "Kadro 1.3.8 row=" + juce::String (row) + " held=" + (held ? "1" : "0");
    // Rendering is passed as a function, so the file is made when the controller asks for it and
    // not on every mouse move.
    const auto result = dragController.start (*this, [this, held] { return writeTempMidiFile (held); }, label, {});
    const auto message = ostrel::describeDragResult (result, "Pattern");

    // Drag events arrive repeatedly during one gesture; an empty message leaves the status line as
    // it is.
    if (message.isNotEmpty())
        report ("Status: " + message);
}

void RowExportButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    updateIcon();
}

void RowExportButton::openMenu (bool held)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (copyItem, "Copy");
    menu.addItem (saveItem, "Save to Disk");

    // The safe pointer covers a button deleted while the menu is open, and held travels with the
    // answer because the key may be released by then.
    showMenu (menu, juce::PopupMenu::Options().withTargetComponent (this),
              [button = juce::Component::SafePointer<RowExportButton> (this), held] (int item)
              {
                  if (button != nullptr)
                      button->menuItemChosen (item, held);
              });
}

void RowExportButton::menuItemChosen (int item, bool held)
{
    // Closing the menu without a choice gives 0 and stops here, before any file is rendered.
    if (item != copyItem && item != saveItem)
        return;

    const auto file = writeTempMidiFile (held);

    if (! file.existsAsFile())
    {
        report ("Status: Could not create MIDI file.");
        return;
    }

    if (item == copyItem)
    {
        // The clipboard result may arrive after the button is gone, so the callback checks it
        // again before reporting.
        copyToClipboard (file, this, [button = juce::Component::SafePointer<RowExportButton> (this)] (ostrel::FileClipboard::Result result)
        {
            if (button != nullptr)
                button->report ("Status: " + ostrel::describeClipboardResult (result, "Pattern"));
        });
        return;
    }

    // The receiver gets a file that is already rendered, together with a description and a
    // suggested name.
    if (onSaveRequested != nullptr)
        onSaveRequested (file, describeExport (row, held), suggestedSaveName());
}

void RowExportButton::report (const juce::String& status)
{
    if (onStatus != nullptr)
        onStatus (status);
}
