/*
 * Ties one editor to the process-wide theme. The constructor applies the stored choice; afterwards
 * a timer and mouse entries re-read the settings file, and a dark-mode watcher re-applies the
 * active choice when the desktop switches. Each of these paths ends in theme::setCurrent, which
 * calls themeChanged on every attachment if the variant changed. There the palette reaches the
 * look-and-feel before the owner's callback and the repaint.
 */
#include "kit/theme/ThemeAttachment.h"

#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeJson.h"
#include "kit/theme/DefaultLookAndFeel.h"
#include "kit/theme/PaletteColours.h"

namespace ostrel
{

namespace
{

/** The settings file's text, or nothing when it is missing or cannot be read safely. */
std::optional<juce::String> readSettingsText (const juce::File& file)
{
    const auto read = SafeFile::readFileBounded (SafeFile::followOwnedLink (file), SettingsStore::maxFileBytes);

    if (read.result.failed())
        return std::nullopt;

    return read.asText();
}

theme::ThemeChoice choiceFrom (const juce::var& ui)
{
    return { theme::familyFromId (SafeJson::toText (ui.getProperty ("theme", {}))),
             theme::modeFromText (SafeJson::toText (ui.getProperty ("themeMode", {}))) };
}

} // namespace

int& theme::themePreviewDepth()
{
    static int depth = 0;
    return depth;
}

bool saveThemeChoice (SettingsStore& store, theme::ThemeChoice choice)
{
    // Clamped because the family indexes the table below; setCurrent clamps the same way, so the
    // id saved is that of the family applied.
    const auto family = juce::jlimit (0, theme::numFamilies - 1, choice.family);

    return store.updateSection ("ui", [&] (juce::DynamicObject& ui)
    {
        ui.setProperty ("theme", juce::String (theme::families()[(size_t) family].id));
        ui.setProperty ("themeMode", theme::modeToText (choice.mode));
    });
}

theme::ThemeChoice ThemeAttachment::readThemeSetting (const SettingsStore& store)
{
    return { theme::familyFromId (SafeJson::toText (store.get ("ui", "theme"))),
             theme::modeFromText (SafeJson::toText (store.get ("ui", "themeMode"))) };
}

ThemeAttachment::ThemeAttachment (juce::Component& targetComponent, juce::String settingsFolder, juce::File baseDirectory)
    : target (targetComponent),
      store (std::move (settingsFolder), std::move (baseDirectory)),
      darkMode ([]
      {
          // Passes the active choice back with the desktop's new answer. Under a fixed dark or
          // light mode this gives the same row, so nothing changes.
          const auto& active = theme::current();
          theme::setCurrent ({ active.family, active.mode }, theme::systemIsDark());
      })
{
    // Applied before this object is a listener, so its own themeChanged does not run here; that is
    // why the palette is handed to the look-and-feel explicitly below.
    theme::setCurrent (readThemeSetting (store), theme::systemIsDark());
    theme::installDefaultLookAndFeel();
    theme::applyPaletteToLookAndFeel (juce::LookAndFeel::getDefaultLookAndFeel());
    theme::addListener (this);

    // Remembering the text just applied spares the first poll a parse. An unreadable file is
    // remembered as empty text.
    lastSettingsText = readSettingsText (store.getSettingsFile()).value_or (juce::String());

    target.addMouseListener (this, true);
    startTimer (pollIntervalMs);
}

ThemeAttachment::~ThemeAttachment()
{
    stopTimer();
    target.removeMouseListener (this);
    theme::removeListener (this);
    onThemeChanged = nullptr;
}

void ThemeAttachment::syncFromSettings()
{
    if (theme::themePreviewDepth() > 0)
        return;

    // Read without the settings locks: the store replaces the file whole.
    const auto text = readSettingsText (store.getSettingsFile());

    // An unreadable file keeps the current theme and the remembered text, so a file that is
    // briefly missing does not reset the theme to the defaults.
    if (! text.has_value() || *text == lastSettingsText)
        return;

    ++parseCount;
    juce::var parsed;

    if (SafeJson::parse (*text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return;   // not remembered: looked at again next time

    lastSettingsText = *text;
    const auto choice = choiceFrom (parsed.getProperty ("ui", {}));
    const auto& active = theme::current();

    if (choice.family != active.family || choice.mode != active.mode)
        theme::setCurrent (choice, theme::systemIsDark());
}

void ThemeAttachment::themeChanged()
{
    // Forgetting the text makes the next sync parse the file again and compare its choice with the
    // active one. After a change that came from the file itself, this costs one more parse that
    // finds both equal.
    lastSettingsText = {};
    theme::applyPaletteToLookAndFeel (juce::LookAndFeel::getDefaultLookAndFeel());

    if (onThemeChanged != nullptr)
        onThemeChanged();

    target.sendLookAndFeelChange();
    target.repaint();
}

void ThemeAttachment::timerCallback()                  { syncFromSettings(); }
void ThemeAttachment::mouseEnter (const juce::MouseEvent&)   { syncFromSettings(); }

} // namespace ostrel
