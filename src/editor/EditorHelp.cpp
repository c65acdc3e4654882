/*
 * Connects the help button and panel to the processor's update checker and telemetry client.
 * Change messages from the checker and theme changes both end in updateHelpButton, which reads the
 * present state afresh, so neither has to carry data. Consent travels from the panel's switch to
 * the telemetry client and its effective value comes back. Opening the editor starts the update
 * check and arms a one-shot timer for the heartbeat.
 */
#include "editor/EditorHelp.h"

#include "core/KadroAudioProcessor.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

EditorHelp::EditorHelp (KadroAudioProcessor& p, juce::Component& c)
    : processor (p),
      canvas (c)
{
    helpButton.setTooltip ("Open Help & Privacy dialog");
    helpButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    helpButton.onClick = [this] { showHelpDialog(); };
    canvas.addAndMakeVisible (helpButton);

    helpComponent.setInstanceId (processor.getMcpInstanceId());
    helpComponent.setTelemetryConsent (processor.telemetryClient.isEnabled());
    helpComponent.onClose = [this] { helpComponent.setVisible (false); };
    helpComponent.onTelemetryConsentChanged = [this] (bool consent) { consentChanged (consent); };
    helpComponent.onSupportRequested = [this]
    {
        // The panel leaves the canvas before the request goes out, so it does not cover what the
        // owner then opens.
        helpComponent.setVisible (false);
        if (onSupportRequested)
            onSupportRequested();
    };
    canvas.addChildComponent (helpComponent);

    processor.updateChecker.addChangeListener (this);
    ostrel::theme::addListener (this);
    // The checker belongs to the processor and may hold a result from before this editor existed,
    // so its state is read once here instead of waiting for a message.
    updateHelpButton();
}

EditorHelp::~EditorHelp()
{
    // The theme's listener list and the checker outlive this object, so both registrations must
    // end before the button and panel are destroyed.
    ostrel::theme::removeListener (this);
    processor.updateChecker.removeChangeListener (this);
}

void EditorHelp::editorOpened()
{
    processor.startUpdateCheck();
    startTimer (heartbeatDelayMs);
}

void EditorHelp::timerCallback()
{
    // JUCE timers repeat until stopped; without this the forced send would recur every 250 ms.
    stopTimer();
    processor.forceTelemetrySend();
}

void EditorHelp::consentChanged (bool consent)
{
    auto& telemetry = processor.telemetryClient;
    telemetry.setConsent (consent);
    helpComponent.setTelemetryConsent (telemetry.isEnabled());

    if (consent)
        processor.requestTelemetrySend();
}

void EditorHelp::layout()
{
    helpButton.setBounds (922, 12, 28, 26);

    // A hidden panel can be skipped because showHelpDialog sets its bounds on each opening.
    if (helpComponent.isVisible())
    {
        helpComponent.setBounds (canvas.getLocalBounds());
        helpComponent.toFront (true);
    }
}

void EditorHelp::showHelpDialog()
{
    const auto& updates = processor.updateChecker;

    if (updates.isUpdateAvailable())
        helpComponent.setUpdateNotice (updates.getLatestVersion(), updates.getDownloadUrl());
    else
        helpComponent.setUpdateNotice ({}, {});

    helpComponent.setVisible (true);
    helpComponent.setBounds (canvas.getLocalBounds());
    helpComponent.toFront (true);
}

void EditorHelp::updateHelpButton()
{
    const auto& t = ostrel::theme::current();
    const auto& updates = processor.updateChecker;

    if (updates.isUpdateAvailable())
    {
        const auto text = ostrel::theme::contrastingForeground (t.pink, 4.5f);
        helpButton.setButtonText ("!");
        helpButton.setColour (juce::TextButton::buttonColourId, t.pink);
        // The text colour takes the pink's alpha before the mix, so the 16 percent blend shifts
        // the colour but not the opacity.
        helpButton.setColour (juce::TextButton::buttonOnColourId, t.pink.interpolatedWith (t.text.withAlpha (t.pink.getFloatAlpha()), 0.16f));
        helpButton.setColour (juce::TextButton::textColourOnId, text);
        helpButton.setColour (juce::TextButton::textColourOffId, text);
        helpButton.setTooltip ("Update available - open Help & Privacy");
        helpComponent.setUpdateNotice (updates.getLatestVersion(), updates.getDownloadUrl());
    }
    else
    {
        helpButton.setButtonText ("?");
        helpButton.setColour (juce::TextButton::buttonColourId, t.surface0);
        helpButton.setColour (juce::TextButton::buttonOnColourId, t.surface1);
        helpButton.setColour (juce::TextButton::textColourOnId, t.text);
        helpButton.setColour (juce::TextButton::textColourOffId, t.text);
        helpButton.setTooltip ("Open Help & Privacy dialog");
        helpComponent.setUpdateNotice ({}, {});
    }
}

void EditorHelp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.updateChecker)
        updateHelpButton();
}
