#include "EditorHarness.h"

#include <gtest/gtest.h>

#include "DisplayPointer.h"
#include "core/KadroAudioProcessor.h"
#include "support/DisplayEvents.h"
#include "support/MessagePump.h"

EditorHarness::EditorHarness (float scale, bool showWelcome, Screen where)
{
    // the pointer a previous test left over a control shows nothing in this one
    DisplayPointer::keepOutOfWindows();
    DisplayPointer::park();

    if (! showWelcome)
        driver.processor->telemetryClient.markWelcomeSeen();
    editor.reset (dynamic_cast<KadroAudioProcessorEditor*> (driver.processor->createEditorIfNeeded()));
    jassert (editor != nullptr);
    editor->setSize (juce::roundToInt (960.0f * scale), juce::roundToInt (518.0f * scale));
    if (where == Screen::memory)
    {
        recorder = std::make_unique<ScreenRecorder> (*editor);
    }
    else
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // The window takes the display's keyboard focus, as a clicked host window does, and JUCE
    // handles the X server's answer here: arriving later, it would hand the focus back to the
    // editor, away from a text field a test has just focused.
    if (! (DisplayEvents::takeFocus (peer()) && pumpUntil ([this] { return editor->hasKeyboardFocus (true); }, 20000)))
        ADD_FAILURE() << "the editor's window did not get the keyboard focus";
    pumpPending();
}

EditorHarness::~EditorHarness()
{
    if (editor != nullptr)
    {
        recorder.reset();
        editor->removeFromDesktop();
        driver.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    pumpPending();
}

bool EditorHarness::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return pumpMessagesUntil (condition, timeoutMs) || condition();
}

void EditorHarness::pumpPending (int count)
{
    pumpPendingMessages (count);
}

bool EditorHarness::waitTicks (int count)
{
    const auto target = editor->getTickCount() + (uint64_t) count;
    return pumpUntil ([&] { return editor->getTickCount() >= target; }, count * 500 + 2000);
}

juce::ComponentPeer& EditorHarness::peer() const
{
    auto* p = editor->getPeer();
    jassert (p != nullptr);
    return *p;
}

juce::Point<float> EditorHarness::toPeer (juce::Component& component, juce::Point<float> local) const
{
    return editor->getLocalPoint (&component, local);
}

bool EditorHarness::key (const juce::KeyPress& press)
{
    const bool used = peer().handleKeyPress (press);
    pumpPending();
    return used;
}

bool EditorHarness::key (int keyCode, int modifierFlags, juce::juce_wchar character)
{
    return key (juce::KeyPress (keyCode, juce::ModifierKeys (modifierFlags), character));
}

void EditorHarness::type (const juce::String& text)
{
    for (auto c : text)
        key ((int) c, 0, c);
}

juce::ModifierKeys EditorHarness::modifiersOnly (juce::ModifierKeys mods) const
{
    return mods.withoutMouseButtons();
}

void EditorHarness::send (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    // far enough apart that no two presses make a double click
    time += 1000;
    juce::ModifierKeys::currentModifiers = mods;
    const auto inPeer = toPeer (c, local);

    // JUCE asks the display where the pointer is (buttons check it on release), so the
    // display's pointer goes there too; the window gets no event of that move (DisplayPointer)
    juce::Desktop::setMousePosition (peer().localToGlobal (inPeer).roundToInt());
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void EditorHarness::move (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    send (c, local, modifiersOnly (mods));
}

void EditorHarness::press (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    send (c, local, modifiersOnly (mods));   // arrive first, as a pointer does
    send (c, local, mods);
}

void EditorHarness::drag (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    send (c, local, mods);
}

void EditorHarness::release (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    send (c, local, modifiersOnly (mods));
}

void EditorHarness::click (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    press (c, local, mods);
    release (c, local, mods);
}

void EditorHarness::wheel (juce::Component& c, juce::Point<float> local, float deltaY, bool smooth, bool inertial, float deltaX)
{
    move (c, local);
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = smooth;
    details.isInertial = inertial;
    time += 10;
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (c, local), time, details);
}

juce::Point<float> EditorHarness::cell (int row, int column) const
{
    return grid().getCellCentre (row, column);
}

void EditorHarness::clickCell (int row, int column, juce::ModifierKeys mods)
{
    click (grid(), cell (row, column), mods);
}

void activateFixtureKit (EditorHarness& h, const juce::String& id, const juce::String& json)
{
    h.driver.folder.writeProfileFile (id + ".json", json);
    h.processor().refreshDeviceProfileList();
    bool changed = false;
    h.processor().patternEngine.reloadProfiles (&changed, false);
    h.processor().playbackEngine.reloadProfiles (&changed, false);
    const auto result = h.processor().activateDeviceProfile (id);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
}
