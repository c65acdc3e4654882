#include "editor/KadroAudioProcessorEditor.h"

#include "core/KadroAudioProcessor.h"
#include "editor/SvgIcon.h"
#include "kit/platform/AtomicFile.h"
#include "kit/services/MidiExportFolder.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// The outputs panel: the kit button, and the MIDI clips dragged or saved out of the editor.

namespace
{
    // The voice-export toggle: an upward chevron to show the row exports, a bar to hide them.
    constexpr const char* showExportsSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M12 7l6.7 6.7-1.4 1.4L12 9.8l-5.3 5.3-1.4-1.4z"/></svg>)";
    constexpr const char* hideExportsSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="{fill}" d="M5 11h14v2H5z"/></svg>)";
}

void KadroAudioProcessorEditor::buildKitButton()
{
    addAndMakeVisible (kitButton);
    kitButton.setComponentID ("deviceProfileButton");
    kitButton.setTitle ("MIDI kit library");
    kitButton.setTooltip ("Browse MIDI kits, load an output mapping, or choose Edit kit to modify it");
    kitButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    kitButton.addMouseListener (this, false);
    updateKitButtonText();
}

void KadroAudioProcessorEditor::updateKitButtonText()
{
    const auto& engine = kadroProcessor.patternEngine;
    const auto kit = engine.findProfile (engine.getActiveProfileId());
    kitButton.setButtonText (kit.has_value() ? kit->name : juce::String ("Choose a MIDI kit"));
}

//==============================================================================
// MIDI clips out of the editor

void KadroAudioProcessorEditor::buildExportButtons()
{
    // Export folders of earlier sessions: a host has long imported what was dropped.
    ostrel::removeStaleMidiExportFolders ("Kadro");
    midiSaveController = std::make_unique<ostrel::MidiFileSaveController>();

    const auto onHint = [this] (juce::String text) { hoverHint = text; };

    const auto onStatus = [this] (juce::String text)
    {
        showTransientStatus (text, ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    };

    const auto onSave = [this] (juce::File file, juce::String description, juce::String suggestedName)
    {
        onMidiSaveRequested (file, description, suggestedName);
    };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        auto* exportButton = rowExportButtons.add (new RowExportButton (kadroProcessor, row, onHint));
        exportButton->onStatus = onStatus;
        exportButton->onSaveRequested = onSave;
        addChildComponent (exportButton);
    }

    allRowsExportButton = std::make_unique<RowExportButton> (kadroProcessor, -2, onHint);
    allRowsExportButton->onStatus = onStatus;
    allRowsExportButton->onSaveRequested = onSave;
    addAndMakeVisible (*allRowsExportButton);

    voiceExportToggle = std::make_unique<juce::DrawableButton> ("IndividualExportToggle", juce::DrawableButton::ImageFitted);
    voiceExportToggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    voiceExportToggle->addMouseListener (this, false);
    voiceExportToggle->onClick = [this]
    {
        showVoiceExports = ! showVoiceExports;
        updateVoiceExportToggle();
        hoverHint = voiceExportToggle->getTooltip();
        layoutContent();
    };
    updateVoiceExportToggle();
    addAndMakeVisible (*voiceExportToggle);
}

void KadroAudioProcessorEditor::updateVoiceExportToggle()
{
    if (voiceExportToggle == nullptr)
        return;

    const auto colour = ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), ostrel::theme::current().surface0, 4.5);

    if (showExportsIcon == nullptr)
        showExportsIcon = makeIconFromSvg (showExportsSvg, colour);

    if (hideExportsIcon == nullptr)
        hideExportsIcon = makeIconFromSvg (hideExportsSvg, colour);

    voiceExportToggle->setImages (showVoiceExports ? hideExportsIcon.get() : showExportsIcon.get());
    voiceExportToggle->setTooltip (showVoiceExports ? "Hide individual voice exports" : "Show individual voice exports");
}

void KadroAudioProcessorEditor::setMidiSaveBackend (ostrel::MidiFileSaveController::Backend backend)
{
    midiSaveController->cancel();
    midiSaveController = std::make_unique<ostrel::MidiFileSaveController> (std::move (backend));
}

void KadroAudioProcessorEditor::onMidiSaveRequested (const juce::File& file, const juce::String& description,
                                                     const juce::String& suggestedName)
{
    // Our own fresh export, but read with a cap like any file on disk.
    const auto read = SafeFile::readFileBounded (file, 64 * 1024 * 1024);

    if (read.result.failed())
    {
        showMidiExportStatus ("Could not prepare MIDI clip for saving.", true);
        return;
    }

    const auto& p = ostrel::theme::current();
    ostrel::MidiFileSaveController::DialogStyle style;
    style.title = "Kadro / " + description;
    style.colours = { p.base, p.mantle, p.surface0, p.surface1, p.surface2, p.text, p.subtext1,
                      p.overlay2, ostrel::theme::current().accent, p.red, p.green };

    midiSaveController->save (*this, read.data, suggestedName, "Pattern", std::move (style),
                              [editor = juce::Component::SafePointer<KadroAudioProcessorEditor> (this)]
                              (ostrel::MidiFileSaveController::Result result)
                              {
                                  if (editor == nullptr || result.status == ostrel::MidiFileSaveController::Result::cancelled)
                                      return;

                                  editor->showMidiExportStatus (ostrel::describeMidiSaveResult (result, "Pattern"),
                                                                result.status == ostrel::MidiFileSaveController::Result::failed);
                              });
}

void KadroAudioProcessorEditor::showMidiExportStatus (const juce::String& text, bool isError)
{
    showTransientStatus ("Status: " + text, statusColour (isError ? "red" : "green"));
}
