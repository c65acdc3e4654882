#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenRecorder.h"
#include "editor/KadroAudioProcessorEditor.h"
#include "support/BlockDriver.h"

/** The editor opened as a host opens it: a real window on the (Xvfb) display over a
    processor that a BlockDriver plays block by block.

    Input goes in at the window's peer, in peer coordinates, so the content transform and
    JUCE's hit-testing run as they do for a user. Points are given in a component's own
    coordinates (e.g. a grid cell's centre from the grid's own size), never as layout
    constants.

    Thread: message (the test's) only.
*/
class EditorHarness
{
public:
    /** Where the window is: on the display, or on a ScreenRecorder's screen in memory,
        which paints only when the test flushes it. */
    enum class Screen { display, memory };

    /** Opens the editor at scale (window width / 960). Unless asked for, the first-run
        welcome card is marked seen, so it does not cover the editor. */
    explicit EditorHarness (float scale = 1.0f, bool showWelcome = false, Screen where = Screen::display);
    ~EditorHarness();

    /** Dispatches messages (timers, async calls) until the condition holds or the
        deadline passes; returns the condition's last value. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000);
    /** Dispatches what is pending now, at most count messages. */
    void pumpPending (int count = 200);
    /** Pumps until count more editor timer ticks have run. */
    bool waitTicks (int count);

    juce::ComponentPeer& peer() const;
    juce::Point<float> toPeer (juce::Component& component, juce::Point<float> local) const;

    // Mouse at the peer. Buttons are ModifierKeys flags (left, right), modifiers likewise.
    void move (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods = {});
    void press (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods = {});
    void click (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void wheel (juce::Component& c, juce::Point<float> local, float deltaY, bool smooth = false, bool inertial = false,
                float deltaX = 0.0f);

    /** A key press at the peer: it goes to the focused component and up its parents, as a
        user's key does. Returns whether something consumed it. */
    bool key (const juce::KeyPress& press);
    bool key (int keyCode, int modifierFlags = 0, juce::juce_wchar character = 0);
    /** Key presses at the peer, one per character, as a user types: into the focused
        component (the window has the display's focus from the start, see the constructor). */
    void type (const juce::String& text);

    // The grid's cells
    DrumGridComponent& grid() const        { return editor->getGrid(); }
    juce::Point<float> cell (int row, int column) const;
    void clickCell (int row, int column, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

    KadroAudioProcessor& processor() const { return *driver.processor; }
    /** The memory screen (Screen::memory only). */
    ScreenRecorder& screen() const         { jassert (recorder != nullptr); return *recorder; }

    BlockDriver driver;
    std::unique_ptr<KadroAudioProcessorEditor> editor;
    std::unique_ptr<ScreenRecorder> recorder;

private:
    void send (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods);

    juce::int64 time = 0;
    juce::ModifierKeys modifiersOnly (juce::ModifierKeys mods) const;
};

/** A named kit on the display: a user kit file written into the harness's per-user folder
    and made active in both engines. */
void activateFixtureKit (EditorHarness& h, const juce::String& id, const juce::String& json);
