#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HelpComponent.h"
#include "kit/theme/Theme.h"

class KadroAudioProcessor;

/** The editor's "?" button and its help panel, and the services an opening editor starts:
    the update check (once per instance; the processor ignores later calls) and the forced
    heartbeat 250 ms after each opening (skipped when the editor closed before).

    The button turns into "!" while an update is available; its colours follow the theme. The panel shows the assistant
    instance id, the update notice and the consent switch; the switch stores the consent
    through the processor's telemetry client and then shows what was stored.

    Owned by the editor; the button and the panel live in its canvas. Thread: message only.
*/
class EditorHelp : private juce::ChangeListener,
                   private ostrel::theme::Listener,
                   private juce::Timer
{
public:
    EditorHelp (KadroAudioProcessor& processor, juce::Component& canvas);
    ~EditorHelp() override;

    /** After the editor is built: starts the update check and schedules the heartbeat. */
    void editorOpened();

    /** The "?" button's place in the header; the open panel covers the canvas. */
    void layout();

    /** The "?" action: fills the update notice, then shows the panel over the canvas. */
    void showHelpDialog();

    /** "?" or "!" with their colours and tooltip, and the panel's update notice. */
    void updateHelpButton();

    /** The Email icon's support request (the support dialog's owner sets it). */
    std::function<void()> onSupportRequested;

    juce::TextButton& getHelpButton() noexcept        { return helpButton; }
    HelpComponent& getHelpComponent() noexcept        { return helpComponent; }

    static constexpr int heartbeatDelayMs = 250;

private:
    KadroAudioProcessor& processor;
    juce::Component& canvas;
    juce::TextButton helpButton { "?" };
    HelpComponent helpComponent;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void themeChanged() override   { updateHelpButton(); }
    /** The heartbeat, once per opening. A timer of the editor's own rather than a delayed
        call, so a closed editor (or an ended program) leaves nothing queued. */
    void timerCallback() override;
    void consentChanged (bool consent);

    JUCE_DECLARE_NON_COPYABLE (EditorHelp)
};
