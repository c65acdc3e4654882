#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kit/settings/SettingsStore.h"
#include "kit/ui/FocusVisibility.h"

#include <functional>

namespace ostrel
{

/** The editor's scale: the editor is laid out once at a logical size and drawn scaled.
    This object restores the scale the user had ("ui"."scale" of settings.json), fits a
    first-run size to the screen, keeps the resize constrainer's limits, resizes the
    editor, offers the size presets and saves a changed scale a quarter second after the
    last change (and when it is destroyed).

    It is a button so the owner can offer its preset popup, but products keep it hidden;
    the display menu carries the presets, the resize corner does the rest.

    Owner's duties: after the editor's children exist call startUp(); in the editor's
    resized() call followEditorSize() first. Nothing changes size before startUp().

    Lives as long as the editor (not owned; nor is the constrainer). Thread: message
    thread only.
*/
class EditorScaling : public FocusRingTextButton,
                      private juce::Timer
{
public:
    struct Config
    {
        int logicalWidth = 960, logicalHeight = 518;
        double minScale = 0.5, maxScale = 2.0, defaultScale = 1.0;
        /** The user resizes the logical size instead of the scale, and it is saved. */
        bool persistLogicalSize = false;
        int minLogicalWidth = 0, minLogicalHeight = 0, maxLogicalWidth = 0, maxLogicalHeight = 0;
    };

    /** Percent values of the size presets; popup item id = presetIdBase + percent. */
    static constexpr int presets[] { 75, 90, 100, 115, 125, 150, 175, 200 };
    static constexpr int presetIdBase = 1000;
    static constexpr int saveDelayMs = 250;

    EditorScaling (juce::AudioProcessorEditor& editor, juce::ComponentBoundsConstrainer& constrainer,
                   const juce::String& settingsFolder, Config config);
    /** Stops the timer, dismisses an open popup and saves a pending change. */
    ~EditorScaling() override;

    /** The owner's start-up: ready, the constrainer's aspect ratio, the stored scale or
        a fit to the screen, the save timer. */
    void startUp();

    /** The owner's resize duty: a size given by the host or the resize corner becomes
        the scale (or, with a persisted logical size, the logical size). Nothing while a
        scale is being applied or before ready. */
    void followEditorSize();

    /** Not finite, <= 0 or above maxScale gives defaultScale; below minScale gives
        minScale. Resizes the editor and marks the scale for saving. Nothing before ready. */
    void setScale (double newScale);

    /** The largest preset below defaultScale that fits the screen holding the editor
        (or under the mouse), or defaultScale when that fits; never saved. */
    void fitToScreen();

    /** The scale fitToScreen picks for a display's user area (empty: no display). */
    static double chooseFitScale (const Config& config, juce::Rectangle<int> userArea);

    void addSizeItems (juce::PopupMenu& menu) const;
    /** A preset id within the limits applies it; anything else does nothing. */
    void handleMenuResult (int itemId);
    /** The click action: the preset items alone, in a popup of this button. */
    void showMenu();

    /** Writes a dirty scale; a failed write stays dirty and is tried again later. */
    void saveToSettings();
    /** What the timer does: saves once saveDelayMs have passed since the last change. */
    void saveIfSettled();

    /** The stored integer, rounded, when it is a finite number within [min, max]; else
        defaultValue. */
    int readIntSetting (const juce::Identifier& key, int defaultValue, int min, int max) const;

    double getScale() const noexcept                   { return scale; }
    bool isReady() const noexcept                      { return ready; }
    bool isApplying() const noexcept                   { return applying; }
    bool isDirty() const noexcept                      { return dirty; }
    bool hasStoredScale() const noexcept               { return storedScale; }
    bool isMenuOpen() const noexcept                   { return menuOpen; }
    const Config& getConfig() const noexcept           { return config; }
    juce::Point<int> getLogicalSize() const noexcept   { return { logicalWidth, logicalHeight }; }

    /** Replaces juce::Time::getMillisecondCounter for the save delay (tests). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    /** The popup's look: the owner's popup colours and font, copied before each popup. */
    class MenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getPopupMenuFont() override   { return font; }
        juce::Font font { 14.0f };
    };

private:
    juce::AudioProcessorEditor& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    SettingsStore store;
    Config config;
    MenuLookAndFeel menuLookAndFeel;

    int logicalWidth, logicalHeight;
    double scale;
    bool ready = false, applying = false, dirty = false, storedScale = false, menuOpen = false;
    juce::uint32 lastChangeMs = 0;

    void timerCallback() override    { saveIfSettled(); }
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    JUCE_DECLARE_NON_COPYABLE (EditorScaling)
};

} // namespace ostrel
