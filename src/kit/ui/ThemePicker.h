#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/Theme.h"
#include "kit/ui/FocusVisibility.h"

#include <functional>
#include <vector>

namespace ostrel
{

class ThemeMenu;

/** One of the maker's plug-ins whose settings folder may sit beside this product's. */
struct SiblingPlugin
{
    juce::String settingsFolder;   // "OSTREL/Kadro"
    juce::String displayName;      // carried, not shown
};

/** The maker's products, this one included, in table order. */
const std::vector<SiblingPlugin>& siblingPluginTable();

/** The other products installed for this user: each table row whose product folder exists
    beside ownFolder (any suffix after ownFolder's row key is kept, so test and beta
    folders find their own siblings). Nothing when ownFolder matches no row. */
std::vector<SiblingPlugin> findInstalledSiblings (const juce::String& ownFolder, const juce::File& baseDirectory);

/** The floating theme picker: the three modes and the ten families with their swatches.
    A click on a row previews that theme at once in every editor of the process and, while
    the share toggle is on, in the installed sibling plug-ins; Apply (or Return, a double
    click, a click outside) saves it, Cancel (or Escape) puts back what the user had, here
    and in the siblings.

    Siblings are written through their own settings store with the same locks they use.
    A sibling that had no theme keys gets its keys removed again on Cancel rather than a
    theme it never chose; one that had them gets their exact values back.

    Owned by its ThemeButton; destroyed on a later message-loop turn after it closed.
    Destroyed while still open (the editor closed), it cancels. Thread: message thread.
*/
class ThemePicker : public juce::Component, private theme::Listener
{
public:
    ThemePicker (ThemeMenu& owner, std::vector<SiblingPlugin> siblings);
    ~ThemePicker() override;

    /** Once only: saves (apply) or restores, then calls onClose (apply). */
    void finish (bool apply);
    void shareWithSiblings();
    void restoreSiblings();
    void selectFamily (int family);
    void selectMode (int mode);

    enum class Column { mode, family };
    struct Hit
    {
        Column column = Column::mode;
        int index = -1;
        bool operator== (const Hit&) const = default;
    };

    Hit rowAt (juce::Point<int> position) const;
    void setHover (Hit);
    juce::Point<int> preferredSize (int rowHeightToUse) const;
    int familyColumnWidth (int rowHeightToUse) const;
    void applyColours();
    void setRowHeight (int newRowHeight);
    int getRowHeight() const noexcept                   { return rowHeight; }

    std::function<void (bool applied)> onClose;

    juce::TextButton& getCancelButton() noexcept        { return cancelButton; }
    juce::TextButton& getApplyButton() noexcept         { return applyButton; }
    juce::ToggleButton& getShareToggle() noexcept       { return shareToggle; }
    theme::ThemeChoice getCurrentChoice() const noexcept { return current; }
    bool isClosed() const noexcept                      { return closed; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    /** A sibling's theme keys as they were: void when the key was missing. */
    struct SiblingTheme
    {
        juce::var theme, themeMode;
    };

    ThemeMenu& owner;
    std::vector<SiblingPlugin> siblings;
    std::vector<SiblingTheme> siblingChoices;
    bool siblingsShared = false;
    theme::ThemeChoice lastShared;
    theme::ThemeChoice openingChoice, current;
    juce::TextButton cancelButton { "Cancel" }, applyButton { "Apply" };
    juce::ToggleButton shareToggle;
    Hit hover;
    int rowHeight = 24;
    bool closed = false;

    void themeChanged() override;
    void preview();
    int modeColumnWidth (int rowHeightToUse) const;
    void drawRow (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, bool selected, bool hovered,
                  const theme::ThemePalette* palette) const;

    JUCE_DECLARE_NON_COPYABLE (ThemePicker)
};

/** The "Theme" button: opens the picker over the editor and applies it when pressed again. */
class ThemeButton : public FocusRingTextButton, private theme::Listener
{
public:
    explicit ThemeButton (ThemeMenu& menu);
    ~ThemeButton() override;

    void showPicker();
    void closePicker();

    ThemePicker* getPicker() noexcept   { return picker.get(); }

    /** Takes every mouse press over the editor while the picker is open. */
    class ClickCatcher : public juce::Component
    {
    public:
        ClickCatcher();
        std::function<void()> onPress;
        void mouseDown (const juce::MouseEvent&) override   { if (onPress) onPress(); }
    };

private:
    ThemeMenu& menu;
    std::unique_ptr<ThemePicker> picker, retiringPicker;
    std::unique_ptr<ClickCatcher> backdrop, retiringBackdrop;

    juce::Component* findContainer();
    void themeChanged() override   { repaint(); }
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    JUCE_DECLARE_NON_COPYABLE (ThemeButton)
};

} // namespace ostrel
