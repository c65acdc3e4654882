/*
 * Turns every size change, whether from a preset, the resize corner, the host or the stored
 * setting, into one call of setScale, which sets the constrainer's limits, resizes the editor and
 * marks the result for saving. That resize calls back into followEditorSize, and the applying flag
 * ends the loop there. In the default mode the logical size is fixed and the scale varies; with
 * persistLogicalSize a drag changes the logical size and the scale stays. A repeating timer writes
 * the change once it has settled, and the destructor writes what is still pending.
 */
#include "kit/ui/EditorScaling.h"

#include "kit/ui/PopupMenuPlacement.h"

#include <cmath>

namespace ostrel
{

namespace
{

/** Size limits are rounded half to even, and never below 1. */
int limitFrom (double value)
{
    // With a minScale of 0.75 a logical height of 518 gives 388.5, which becomes 388. A minimum
    // logical size left at 0 becomes 1.
    return juce::jmax (1, (int) std::nearbyint (value));
}

bool fits (const EditorScaling::Config& config, double scale, juce::Point<int> room)
{
    return config.logicalWidth * scale <= room.x && config.logicalHeight * scale <= room.y;
}

} // namespace

EditorScaling::EditorScaling (juce::AudioProcessorEditor& e, juce::ComponentBoundsConstrainer& c,
                              const juce::String& settingsFolder, Config configToUse)
    : editor (e),
      constrainer (c),
      store (settingsFolder),
      config (configToUse),
      logicalWidth (configToUse.logicalWidth),
      logicalHeight (configToUse.logicalHeight)
{
    // The stored number is taken as it is; setScale brings it into range when startUp applies it.
    // storedScale remembers whether the key existed, which decides between restoring and fitting
    // to the screen.
    scale = store.getDouble ("ui", "scale", config.defaultScale);
    storedScale = ! store.get ("ui", "scale").isVoid();

    if (config.persistLogicalSize)
    {
        logicalWidth = readIntSetting ("logicalWidth", config.logicalWidth, config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = readIntSetting ("logicalHeight", config.logicalHeight, config.minLogicalHeight, config.maxLogicalHeight);
    }

    setName ("UI scaling");
    setTooltip ("Choose UI size. Drag the bottom-right corner to resize.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { showMenu(); };
}

EditorScaling::~EditorScaling()
{
    // Stopped first, so no tick can start a save while the object is being taken down.
    stopTimer();

    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // Catches a change younger than the save delay, which the timer has not written yet.
    saveToSettings();
}

int EditorScaling::readIntSetting (const juce::Identifier& key, int defaultValue, int min, int max) const
{
    const auto value = store.get ("ui", key);

    // Only real numbers count: a string or a boolean would otherwise be converted silently.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return defaultValue;

    const auto number = (double) value;

    // The range is checked before rounding, so with a max of 800 a stored 800.4 gives the default,
    // not 800.
    if (! std::isfinite (number) || number < min || number > max)
        return defaultValue;

    return juce::roundToInt (number);
}

//==============================================================================
void EditorScaling::startUp()
{
    // Has to come first, because setScale returns without doing anything until ready is true.
    ready = true;
    // A ratio of 0 leaves width and height independent, which a resizable logical size needs.
    constrainer.setFixedAspectRatio (config.persistLogicalSize ? 0.0 : (double) config.logicalWidth / (double) config.logicalHeight);

    if (storedScale)
        setScale (scale);
    else
        fitToScreen();

    // The timer keeps running and polls, so a change is written at the first tick that finds it at
    // least 250 ms old.
    startTimer (saveDelayMs);
}

void EditorScaling::followEditorSize()
{
    // setScale resizes the editor, whose resized() calls this method again; without the applying
    // test the two would call each other.
    if (! ready || applying)
        return;

    if (config.persistLogicalSize)
    {
        // At a scale of 1.25 an editor 1000 wide has a logical width of 800. The setScale call
        // below then resizes the editor to the clamped logical size and marks it for saving.
        logicalWidth = juce::jmax (config.minLogicalWidth, juce::jmin (config.maxLogicalWidth, juce::roundToInt (editor.getWidth() / scale)));
        logicalHeight = juce::jmax (config.minLogicalHeight, juce::jmin (config.maxLogicalHeight, juce::roundToInt (editor.getHeight() / scale)));
        setScale (scale);
        return;
    }

    // Width alone decides, as the aspect ratio is fixed. The cap matters because setScale answers
    // a value above maxScale with defaultScale: 2000 / 960 is 2.08, which is held at 2.0 instead
    // of jumping back to 1.0.
    setScale (juce::jmin (editor.getWidth() / (double) config.logicalWidth, config.maxScale));
}

void EditorScaling::setScale (double x)
{
    if (! ready)
        return;

    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    if (! std::isfinite (x) || x <= 0.0 || x > config.maxScale)
        x = config.defaultScale;

    scale = juce::jlimit (config.minScale, config.maxScale, x);

    // The limits must be in place before setBoundsForComponent applies them. With a persisted
    // logical size they follow the current scale and change on each call; otherwise they follow
    // from the fixed logical size and the scale range.
    if (config.persistLogicalSize)
        constrainer.setSizeLimits (limitFrom (config.minLogicalWidth * scale), limitFrom (config.minLogicalHeight * scale),
                                   limitFrom (config.maxLogicalWidth * scale), limitFrom (config.maxLogicalHeight * scale));
    else
        constrainer.setSizeLimits (limitFrom (logicalWidth * config.minScale), limitFrom (logicalHeight * config.minScale),
                                   limitFrom (logicalWidth * config.maxScale), limitFrom (logicalHeight * config.maxScale));

    const auto size = editor.getBounds().withSize (juce::jmax (1, juce::roundToInt (logicalWidth * scale)),
                                                   juce::jmax (1, juce::roundToInt (logicalHeight * scale)));
    // As if dragged by the right edge: the width is kept and the aspect ratio sets the height.
    constrainer.setBoundsForComponent (&editor, size, false, false, false, true);

    // Whole pixels, and the constrainer, may give another width than asked for, so the scale is
    // read back from the editor. A scale of 0.777 at 960 gives 745.92, the editor gets 746, and
    // the scale becomes about 0.7771.
    if (! config.persistLogicalSize)
        scale = editor.getWidth() / (double) config.logicalWidth;

    setButtonText ("UI " + juce::String (juce::roundToInt (scale * 100.0)) + "%");
    dirty = true;
    // Each change restarts the delay, so a continuous drag is written once it pauses.
    lastChangeMs = clock();
}

double EditorScaling::chooseFitScale (const Config& config, juce::Rectangle<int> userArea)
{
    // Room is left around the editor: a user area of 1024 x 560 gives 992 x 488. An empty area
    // gives no room, and the default is then used unchecked.
    const juce::Point<int> room = userArea.isEmpty() ? juce::Point<int>()
                                                     : juce::Point<int> (userArea.getWidth() - 32, userArea.getHeight() - 72);
    const double base = juce::jlimit (config.minScale, config.maxScale, config.defaultScale);

    if (room.x <= 0 || room.y <= 0 || fits (config, base, room))
        return base;

    // Walks from the largest preset down, so the first that fits is the largest. For 960 x 518 in
    // 992 x 488, 100% is too high, while 90% needs 864 x 466.2 and is chosen. If none fits,
    // minScale is the answer even when it is too large as well.
    for (int i = (int) std::size (presets); --i >= 0;)
    {
        const double preset = presets[i] / 100.0;

        if (preset < base && preset >= config.minScale && preset <= config.maxScale && fits (config, preset, room))
            return preset;
    }

    return config.minScale;
}

void EditorScaling::fitToScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (editor.isOnDesktop() || editor.isShowing())
        display = displays.getDisplayForRect (editor.getScreenBounds());
    // An editor not on screen yet has no display of its own, so the one under the mouse is tried,
    // then the primary one.
    if (display == nullptr)
        display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    setScale (chooseFitScale (config, display != nullptr ? display->userArea : juce::Rectangle<int>()));
    dirty = false;   // a fitted size is not the user's choice
}

//==============================================================================
void EditorScaling::addSizeItems (juce::PopupMenu& menu) const
{
    for (const int percent : presets)
    {
        const double preset = percent / 100.0;
        // Presets outside the limits are listed but disabled. The tick allows half a logical
        // pixel, because the scale is read back from a whole width: 115% of 962 is 1106.3, the
        // editor gets 1106, and the scale 1.1497 still ticks 115%.
        menu.addItem (presetIdBase + percent, juce::String (percent) + "%",
                      config.minScale <= preset && preset <= config.maxScale,
                      std::abs (scale - preset) <= 0.5 / logicalWidth + 1e-9);
    }
}

void EditorScaling::handleMenuResult (int itemId)
{
    for (const int percent : presets)
    {
        const double preset = percent / 100.0;

        // The limits are tested again because callers may pass any id. Without the test a preset
        // above maxScale would reach setScale and select defaultScale.
        if (itemId == presetIdBase + percent && config.minScale <= preset && preset <= config.maxScale)
            setScale (preset);
    }
}

void EditorScaling::showMenu()
{
    auto& own = getLookAndFeel();

    for (const auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                           juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::highlightedTextColourId })
        menuLookAndFeel.setColour (id, own.findColour (id));

    menuLookAndFeel.font = own.getPopupMenuFont();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    addSizeItems (menu);

    menuOpen = true;
    menu.showMenuAsync (placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (this)
                                                                  .withMaximumNumColumns (1)
                                                                  .withStandardItemHeight (24)),
                        [safeThis = juce::Component::SafePointer<EditorScaling> (this)] (int result)
                        {
                            // The popup answers later, and the button may be gone by then. A
                            // dismissed popup answers 0, which matches no preset.
                            if (safeThis == nullptr)
                                return;

                            safeThis->menuOpen = false;
                            safeThis->handleMenuResult (result);
                        });
}

//==============================================================================
void EditorScaling::saveToSettings()
{
    if (! dirty || ! ready)
        return;

    bool written = store.set ("ui", "scale", scale);

    if (config.persistLogicalSize)
    {
        // set() stands before && so that it is called even when an earlier write has failed.
        written = store.set ("ui", "logicalWidth", logicalWidth) && written;
        written = store.set ("ui", "logicalHeight", logicalHeight) && written;
    }

    // After a failure dirty stays true and lastChangeMs is unchanged, so the next timer tick tries
    // again.
    if (written)
        dirty = false;

    storedScale = true;
}

void EditorScaling::saveIfSettled()
{
    if (dirty && clock() - lastChangeMs >= (juce::uint32) saveDelayMs)   // unsigned difference: safe across the wrap
        saveToSettings();
}

//==============================================================================
void EditorScaling::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    juce::TextButton::paintButton (g, isHighlighted, isDown);

    // Drawn after the base class, so the ring lies on top of the button's own background and text.
    if (showsFocusRing())
    {
        g.setColour (findColour (juce::TextButton::textColourOffId));
        g.drawRect (getLocalBounds().reduced (1), 2);
    }
}

} // namespace ostrel
