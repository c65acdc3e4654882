#include "editor/KadroAudioProcessorEditor.h"

#include <algorithm>

#include "core/KadroAudioProcessor.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/ServiceDialogs.h"
#include "overlays/KitOverlayHooks.h"

// What opens over the canvas: the pattern browser, the kit library, the JSON panel, help,
// the support form, the project library and the welcome card, with the name and
// confirmation dialogs; which of them is in front and takes the keys.

void KadroAudioProcessorEditor::buildOverlays()
{
    patternBrowser = std::make_unique<PatternBrowserController> (kadroProcessor, *chainCommands, editSession);
    patternBrowser->clearHovers = [this]
    {
        songRow.clearHover();
        sectionStrip.clearHover();
    };
    contentWrapper.addChildComponent (patternBrowser->getOverlay());

    // The kit overlay reaches the processor only through its hooks. Without a message box
    // of the editor's own it asks with its themed alert window.
    auto kitHooks = makeKitOverlayHooks (kadroProcessor);
    kitHooks.showMessageBox = [safe = juce::Component::SafePointer<KadroAudioProcessorEditor> (this)]
                              (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
    {
        if (safe != nullptr)
            safe->showMessageBox (options, std::move (onResult));
        else if (onResult)
            onResult (0);
    };
    kitOverlay = std::make_unique<DeviceProfileOverlay> (std::move (kitHooks));
    kitOverlay->onKitChanged = [this]
    {
        updateKitButtonText();
        rebuildRowHeaders();
        grid.repaint();
        editSession.getHistory().reset (editSession.makeSnapshot());   // undo never crosses a kit switch
    };
    contentWrapper.addChildComponent (*kitOverlay);
    kitButton.onClick = [this] { openKitLibrary(); };

    buildJsonPanel();

    help = std::make_unique<EditorHelp> (kadroProcessor, contentWrapper);
    help->getHelpButton().addMouseListener (this, false);

    supportDialog = ServiceDialogs::makeSupportDialog (kadroProcessor);
    projectLibrary = std::make_unique<EditorProjectLibrary> (*this, kadroProcessor, editSession, contentWrapper);
    projectLibrary->getProjectsButton().addMouseListener (this, false);

    supportDialog->getProjectSnapshot = [this] { return projectLibrary->makeSupportSnapshotJson(); };
    supportDialog->onClose = [this] { help->showHelpDialog(); };
    help->onSupportRequested = [this] { openSupportDialog(); };
    contentWrapper.addChildComponent (*supportDialog);

    welcomeDialog = ServiceDialogs::makeWelcomeDialog (kadroProcessor);
    welcomeDialog->onTelemetryConsentChanged = [this] (bool consent) { telemetryConsentChosen (consent); };
    welcomeDialog->onDismissed = [this] (bool)
    {
        help->showHelpDialog();
        layoutContent();
    };
    contentWrapper.addChildComponent (*welcomeDialog);
}

bool KadroAudioProcessorEditor::isAnyOverlayVisible() const
{
    return (kitOverlay != nullptr && kitOverlay->isVisible())
        || (songJsonOverlay != nullptr && songJsonOverlay->isVisible())
        || (help != nullptr && help->getHelpComponent().isVisible())
        || (supportDialog != nullptr && supportDialog->isVisible())
        || (welcomeDialog != nullptr && welcomeDialog->isVisible())
        || (projectLibrary != nullptr && projectLibrary->isAnyOverlayVisible())
        || chainNameOverlay.isVisible()
        || confirmationOverlay.isVisible()
        || (patternBrowser != nullptr && patternBrowser->isOpen());
}

bool KadroAudioProcessorEditor::isThemePickerOpen()
{
    return display != nullptr && display->getDisplayMenu().getThemeButton().getPicker() != nullptr;
}

juce::Component* KadroAudioProcessorEditor::frontDialog()
{
    const juce::Component* dialogs[] { songJsonOverlay.get(), help != nullptr ? &help->getHelpComponent() : nullptr,
                                       supportDialog.get(), &chainNameOverlay, &confirmationOverlay,
                                       patternBrowser != nullptr ? &patternBrowser->getOverlay() : nullptr,
                                       isThemePickerOpen() ? display->getDisplayMenu().getThemeButton().getPicker() : nullptr };

    for (int i = contentWrapper.getNumChildComponents(); --i >= 0;)
        if (auto* child = contentWrapper.getChildComponent (i);
            child->isVisible() && std::find (std::begin (dialogs), std::end (dialogs), child) != std::end (dialogs))
            return child;

    return nullptr;
}

bool KadroAudioProcessorEditor::keyToFrontDialog (const juce::KeyPress& key)
{
    // A click on a dialog's own surface (a row, a button, a scroll bar) gives the editor the
    // focus (so that its keys work after any click); the keys still belong to the dialog.
    // With the focus inside the dialog it has had the key already.
    auto* dialog = frontDialog();
    return dialog != nullptr && ! dialog->hasKeyboardFocus (true) && dialog->keyPressed (key);
}

void KadroAudioProcessorEditor::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    confirmationOverlay.showMessageBox (options, std::move (onResult));
}

void KadroAudioProcessorEditor::openKitLibrary()
{
    if (kitOverlay == nullptr || kitOverlay->isVisible())
        return;

    kitOverlay->showLibrary();
    kitOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
    kitOverlay->toFront (true);
}

void KadroAudioProcessorEditor::openSupportDialog()
{
    if (supportDialog == nullptr)
        return;

    supportDialog->setBounds (0, 0, logicalWidth, logicalHeight);
    supportDialog->open ({});
}

void KadroAudioProcessorEditor::telemetryConsentChosen (bool consent)
{
    help->getHelpComponent().setTelemetryConsent (kadroProcessor.telemetryClient.isEnabled());

    if (consent)
        kadroProcessor.requestTelemetrySend();
}

//==============================================================================
// Project JSON

void KadroAudioProcessorEditor::buildJsonButton()
{
    addAndMakeVisible (jsonButton);
    jsonButton.setComponentID ("jsonButton");
    jsonButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    jsonButton.addMouseListener (this, false);
    jsonButton.onClick = [this] { showProjectJson(); };
}

void KadroAudioProcessorEditor::buildJsonPanel()
{
    JsonProjectLoader::Session session;
    session.suppressEditRecording = &editSession.suppressEditRecording;
    session.commitGridIfEdited = [this] { editSession.commitGridIfEdited(); };
    session.beginProjectEdit = [this] { editSession.beginProjectEdit(); };
    session.selectChainSlot = [this] (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)
    {
        return editSession.selectChainSlot (slot, updateSectionParameter, keepEdits, resetHistory, keepFill);
    };
    session.setProjectEdited = [this] (bool edited, bool resetHistory) { editSession.setProjectEdited (edited, resetHistory); };
    session.ensureChainNotEmpty = [this] { editSession.ensureChainNotEmpty(); };
    session.pushHistorySnapshot = [this] { editSession.pushHistorySnapshot(); };
    session.refreshUnsavedState = [this] { editSession.refreshUnsavedState(); };
    session.renameActiveSection = [this] (const juce::String& name)
    {
        if (sectionCommands != nullptr)
            sectionCommands->renameActiveSection (name);
    };
    session.showChain = [this] (const std::vector<Kadro::PatternData>&, int) { refreshViews(); };
    session.refreshSectionViews = [this] { refreshViews(); };
    session.refreshPatternViews = [this]
    {
        if (editSession.hooks.refreshPatternViews)
            editSession.hooks.refreshPatternViews();
    };
    session.showApplied = [this] (const juce::String& text) { showStatus (text, statusColour ("green"), false); };
    jsonLoader = std::make_unique<JsonProjectLoader> (kadroProcessor, std::move (session));

    songJsonOverlay = std::make_unique<SongJsonOverlay>();
    songJsonOverlay->onApplyPattern = [this] (const Kadro::PatternData& pattern, const juce::String& section)
    {
        return jsonLoader->loadPatternFromJson (pattern, section);
    };
    songJsonOverlay->onApplySequence = [this] (const SongMode::SongChain& chain, const juce::String& section)
    {
        return jsonLoader->loadChainFromJson (chain, section);
    };
    songJsonOverlay->onApplyProject = [this] (const SongMode::SectionedProject& project)
    {
        return jsonLoader->loadProjectFromJson (project);
    };
    contentWrapper.addChildComponent (*songJsonOverlay);
}

void KadroAudioProcessorEditor::showProjectJson()
{
    if (songJsonOverlay != nullptr)
        songJsonOverlay->showDocument (2, jsonLoader->projectJsonText());
}
