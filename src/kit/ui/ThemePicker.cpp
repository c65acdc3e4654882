/*
 * Lets the user try themes in a floating panel before keeping one, and provides the button that
 * opens it. A mouse or key choice changes the pending choice, which is set as the current theme at
 * once and, with sharing on, written to the sibling stores; the product's own store is written
 * only on apply. Closing from the panel, its backdrop or the button goes through finish(), after
 * which the button takes the panel off screen and deletes it on a later message. Painting, hit
 * testing and child layout each work out the same column geometry, so they must change together.
 */
#include "kit/ui/ThemePicker.h"

#include "kit/settings/SettingsStore.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"
#include "kit/theme/ThemeMenu.h"
#include "kit/theme/ThemeMenuLookAndFeel.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace ostrel
{

namespace
{

// The index is the mode number: paint() marks row i when current.mode == i, and mouseDown() stores
// the row index as the mode. Reordering these strings would make a label pick another mode.
constexpr const char* modeNames[] = { "Dark", "Light", "Follow system" };

// Resolves "follow system" to what the system shows now, so the family swatches match the variant
// that mode would give.
bool previewIsDark (int mode)
{
    return mode == theme::ThemeMode::dark || (mode == theme::ThemeMode::system && theme::systemIsDark());
}

// Measures with the same font source that drawRow() draws with; callers pass 0.6 of the row
// height, as drawRow() does, so that the columns fit their text.
int textWidth (const juce::String& text, float fontHeight)
{
    return juce::roundToInt (EmbeddedFonts::font (fontHeight).getStringWidthFloat (text));
}

} // namespace

//==============================================================================
const std::vector<SiblingPlugin>& siblingPluginTable()
{
    static const std::vector<SiblingPlugin> table {
        { "OSTREL/Quintrel", "Quintrel" }, { "OSTREL/Kadro", "Kadro" },   { "OSTREL/DravoP", "Dravo-P" },
        { "OSTREL/Varsk", "Varsk" },       { "OSTREL/Skelda", "Skelda" }, { "OSTREL/Pennix", "Pennix" },
        { "OSTREL/DravoM", "Dravo-M" },    { "OSTREL/Harvella", "Harvella" },
    };
    return table;
}

// Finds the row that ownFolder belongs to, then applies whatever follows that row's key to the
// other rows. For "OSTREL/Kadro/Test" the suffix is "/Test", so Varsk is looked for in
// "OSTREL/Varsk/Test".
std::vector<SiblingPlugin> findInstalledSiblings (const juce::String& ownFolder, const juce::File& baseDirectory)
{
    const auto& table = siblingPluginTable();
    juce::String suffix;
    bool found = false;

    for (const auto& row : table)
    {
        // The added "/" makes the match end at a folder boundary: "OSTREL/Kadro/Test" belongs to
        // Kadro, while "OSTREL/KadroX" does not.
        if (ownFolder == row.settingsFolder || ownFolder.startsWith (row.settingsFolder + "/"))
        {
            suffix = ownFolder.substring (row.settingsFolder.length());
            found = true;
            break;
        }
    }

    std::vector<SiblingPlugin> installed;
    if (! found)
        return installed;

    for (const auto& row : table)
    {
        const auto folder = row.settingsFolder + suffix;

        // The test is for the directory that holds the settings file, not the file itself, so a
        // product that has a folder but no saved settings still counts as installed.
        if (folder != ownFolder && SettingsStore (folder, baseDirectory).getSettingsFile().getParentDirectory().isDirectory())
            installed.push_back ({ folder, row.displayName });
    }

    return installed;
}

//==============================================================================
ThemePicker::ThemePicker (ThemeMenu& menu, std::vector<SiblingPlugin> siblingsToShare)
    : owner (menu),
      siblings (std::move (siblingsToShare))
{
    const auto& active = theme::current();
    // Both start from the active theme. Only current changes afterwards; openingChoice stays fixed
    // as the value that a cancel returns to.
    openingChoice = current = { active.family, active.mode };

    setName ("Theme picker");
    setWantsKeyboardFocus (true);
    // This is a count, not a flag: it goes down in the destructor rather than in finish(), so a
    // closed picker still waiting for deletion keeps counting, and a second one opened meanwhile
    // raises it to two.
    theme::themePreviewDepth() += 1;
    theme::addListener (this);

    cancelButton.setName ("Cancel theme");
    cancelButton.setTooltip ("Go back to the theme you had. Escape does the same.");
    cancelButton.onClick = [this] { finish (false); };
    applyButton.setName ("Apply theme");
    applyButton.setTooltip ("Keep this theme. A click anywhere else keeps it too.");
    applyButton.onClick = [this] { finish (true); };

    for (auto* button : { &cancelButton, &applyButton })
    {
        // Keyboard focus stays with the picker when a button is clicked, so the arrow keys, Return
        // and Escape go on reaching keyPressed().
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    if (! siblings.empty())
    {
        shareToggle.setName ("Share theme");
        shareToggle.setButtonText ("Use it in my other OSTREL plugins too");
        shareToggle.setTooltip ("Each theme you try shows in your other open OSTREL plugins too; Cancel puts theirs back.");
        // Sharing starts switched on, but dontSendNotification keeps this from running onClick, so
        // no sibling is written until the user picks something, applies or clicks the toggle.
        shareToggle.setToggleState (true, juce::dontSendNotification);
        shareToggle.setMouseClickGrabsKeyboardFocus (false);
        shareToggle.onClick = [this] { shareWithSiblings(); };

        // Takes the siblings' stored values before this picker writes to them. Entry i belongs to
        // siblings[i], which restoreSiblings() relies on when it pairs the two lists by index.
        for (const auto& sibling : siblings)
        {
            const SettingsStore store (sibling.settingsFolder, owner.getBaseDirectory());
            siblingChoices.push_back ({ store.get ("ui", "theme"), store.get ("ui", "themeMode") });
        }

        addAndMakeVisible (shareToggle);
    }

    applyColours();
}

ThemePicker::~ThemePicker()
{
    // The listener goes first, so that the setCurrent() below cannot call back into a
    // half-destroyed picker. The ThemeMenu must still exist here, because restoring the siblings
    // asks it for the base directory.
    theme::themePreviewDepth() -= 1;
    theme::removeListener (this);

    if (! closed)   // the editor went away while the picker was open: cancel, quietly
    {
        restoreSiblings();
        theme::setCurrent (openingChoice, theme::systemIsDark());
    }
}

void ThemePicker::themeChanged()
{
    applyColours();
    repaint();
}

// Each foreground is adjusted against the surface it is drawn on: button text against the button's
// fill, toggle text and ticks against the mantle colour that paint() fills the panel with. A
// change to either background must be made in both places.
void ThemePicker::applyColours()
{
    const auto& t = theme::current();
    cancelButton.setColour (juce::TextButton::buttonColourId, t.surface0);
    cancelButton.setColour (juce::TextButton::textColourOffId, theme::ensureContrast (t.text, t.surface0, 4.5f));
    applyButton.setColour (juce::TextButton::buttonColourId, t.accent);
    applyButton.setColour (juce::TextButton::textColourOffId, theme::contrastingForeground (t.accent, 4.5f));
    shareToggle.setColour (juce::ToggleButton::textColourId, theme::ensureContrast (t.subtext1, t.mantle, 4.5f));
    shareToggle.setColour (juce::ToggleButton::tickColourId, theme::ensureContrast (t.accent, t.mantle, 3.0f));
    shareToggle.setColour (juce::ToggleButton::tickDisabledColourId, theme::ensureContrast (t.overlay1, t.mantle, 3.0f));
}

//==============================================================================
void ThemePicker::finish (bool apply)
{
    if (closed)
        return;

    // Set before any other work, so a second call, or one that comes back in through a callback,
    // returns early, and the destructor knows that there is nothing left to cancel.
    closed = true;

    if (apply)
    {
        // The save result is passed to the menu and does not stop the apply: the theme is set and
        // shared either way.
        owner.setLastSaveSucceeded (saveThemeChoice (owner.getSettingsStore(), current));
        theme::setCurrent (current, theme::systemIsDark());
        owner.updateButtonText();
        shareWithSiblings();
    }
    else
    {
        restoreSiblings();
        theme::setCurrent (openingChoice, theme::systemIsDark());
    }

    // Comes last because the handler set by ThemeButton detaches this picker and hands it over for
    // deletion. By then the theme and the sibling stores are settled.
    if (onClose)
        onClose (apply);
}

// Brings the sibling stores into line with the toggle and the current choice. It runs after each
// preview, on a toggle click and on apply, so switching the toggle off puts the old values back at
// once and switching it on writes the current choice.
void ThemePicker::shareWithSiblings()
{
    // With no siblings the toggle is never made visible, so this branch is taken and
    // restoreSiblings() returns without doing anything.
    if (! shareToggle.isVisible() || ! shareToggle.getToggleState())
    {
        restoreSiblings();
        return;
    }

    // Skips rewriting every store when the choice has not changed, as when Apply follows a preview
    // that was already shared. The siblingsShared test matters after a restore, when lastShared
    // may equal current although the stores hold the old values.
    if (siblingsShared && lastShared == current)
        return;

    for (const auto& sibling : siblings)
    {
        SettingsStore store (sibling.settingsFolder, owner.getBaseDirectory());
        saveThemeChoice (store, current);   // a sibling that cannot be written is left as it is
    }

    siblingsShared = true;
    lastShared = current;
}

void ThemePicker::restoreSiblings()
{
    // If nothing was shared, or it has already been put back, the sibling stores are not touched.
    // A cancel without a preview therefore writes nothing to them.
    if (! siblingsShared)
        return;

    for (size_t i = 0; i < siblingChoices.size() && i < siblings.size(); ++i)
    {
        const auto& before = siblingChoices[i];
        SettingsStore store (siblings[i].settingsFolder, owner.getBaseDirectory());

        // Both keys are changed inside one updateSection() call, and the other properties of the
        // "ui" section are left alone.
        store.updateSection ("ui", [&before] (juce::DynamicObject& ui)
        {
            for (const auto& [key, value] : { std::pair<juce::Identifier, juce::var> { "theme", before.theme },
                                              std::pair<juce::Identifier, juce::var> { "themeMode", before.themeMode } })
            {
                if (value.isVoid())
                    ui.removeProperty (key);   // it had none: leave none, not a theme it never chose
                else
                    ui.setProperty (key, value);
            }
        });
    }

    siblingsShared = false;
}

// Nothing is saved to the product's own store here. The explicit repaint moves the selection mark
// even when two choices look alike, such as "Dark" and "Follow system" on a dark system.
void ThemePicker::preview()
{
    theme::setCurrent (current, theme::systemIsDark());
    shareWithSiblings();
    repaint();
}

void ThemePicker::selectFamily (int family)
{
    // Wraps in both directions. In C++ -1 % n is -1, so n is added before the second remainder:
    // with ten families, -1 becomes 9 and 10 becomes 0.
    current.family = (family % theme::numFamilies + theme::numFamilies) % theme::numFamilies;
    preview();
}

void ThemePicker::selectMode (int mode)
{
    // Wraps like the family: Left from mode 0 gives (-1 + 3) % 3 = 2, and Right from mode 2 gives
    // 0.
    current.mode = (mode % 3 + 3) % 3;
    preview();
}

//==============================================================================
int ThemePicker::familyColumnWidth (int r) const
{
    int widest = 0;
    for (const auto& family : theme::families())
        widest = juce::jmax (widest, textWidth (theme::displayNameOf (family), 0.6f * (float) r));
    // Of the 118, drawRow() uses 22 for the check mark and 76 for the swatches, which leaves the
    // widest name 20 pixels to spare.
    return widest + 118;
}

int ThemePicker::modeColumnWidth (int r) const
{
    int m = 0;
    for (const auto* name : modeNames)
        m = juce::jmax (m, textWidth (name, 0.6f * (float) r));
    // The same as the larger of m + 70 and 178: m = 108 gives 178 and m = 109 gives 179. resized()
    // takes 28 of it for the two 8-pixel margins and the 12-pixel gap, so the mode rows are at
    // least 150 wide at the preferred size.
    return m + 42 > 150 ? m + 70 : 178;
}

juce::Point<int> ThemePicker::preferredSize (int r) const
{
    // The height is that of the taller column plus 16 for the margins. At r = 24 with siblings,
    // ten family rows need 240 and the right column 116 + 72 = 188, giving 256. The 46 between 70
    // and 116 is the 40-pixel toggle and its 6-pixel gap.
    return { familyColumnWidth (r) + modeColumnWidth (r),
             juce::jmax (10 * r, (siblings.empty() ? 70 : 116) + 3 * r) + 16 };
}

void ThemePicker::setRowHeight (int newRowHeight)
{
    // Column widths depend on the row height, so the children are laid out again even when the
    // panel's own size stays the same.
    rowHeight = newRowHeight;
    resized();
    repaint();
}

void ThemePicker::resized()
{
    const int iw = juce::jmax (getWidth() - 16, 0), ih = juce::jmax (getHeight() - 16, 0);
    const int c = juce::jmin (familyColumnWidth (rowHeight), iw);
    const int g = juce::jmin (iw - c, 12);
    const int x = 8 + c + g, w = iw - c - g;

    int bottom = 8 + ih, room = ih;
    // Hands out strips of the right column from the bottom up and never more than the room left,
    // so in a short panel the later requests shrink to nothing instead of overlapping. At a height
    // of 256, Apply gets y 222 to 248, Cancel 190 to 216 and the toggle 144 to 184.
    const auto takeFromBottom = [&] (int wanted)
    {
        const int height = juce::jmin (room, wanted);
        bottom -= height;
        room -= height;
        return juce::Rectangle<int> (x, bottom, w, height);
    };

    applyButton.setBounds (takeFromBottom (26));
    takeFromBottom (6);
    cancelButton.setBounds (takeFromBottom (26));

    if (! siblings.empty())
    {
        takeFromBottom (6);
        shareToggle.setBounds (takeFromBottom (40));
    }
}

// Ranges include their start and exclude their end, so adjoining rows never both match: at r = 24,
// y = 31 is row 0 and y = 32 is row 1. The gap between the columns and the margins give the
// default Hit, whose index is -1.
ThemePicker::Hit ThemePicker::rowAt (juce::Point<int> p) const
{
    const int r = rowHeight;
    const int iw = juce::jmax (getWidth() - 16, 0);
    const int c = juce::jmin (familyColumnWidth (r), iw);
    const int g = juce::jmin (iw - c, 12);

    for (int i = 0; i < 3; ++i)
        if (p.x >= 8 + c + g && p.x < 8 + iw && p.y >= 8 + i * r && p.y < 8 + (i + 1) * r)
            return { Column::mode, i };

    for (int i = 0; i < theme::numFamilies; ++i)
        if (p.x >= 8 && p.x < 8 + c && p.y >= 8 + i * r && p.y < 8 + (i + 1) * r)
            return { Column::family, i };

    return {};
}

void ThemePicker::setHover (Hit hit)
{
    // Mouse moves within one row stop here, which avoids a repaint for each of them.
    if (hit == hover)
        return;

    hover = hit;
    setMouseCursor (hit.index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ThemePicker::mouseMove (const juce::MouseEvent& e)   { setHover (rowAt (e.getPosition())); }
void ThemePicker::mouseExit (const juce::MouseEvent&)     { setHover ({}); }

void ThemePicker::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = rowAt (e.getPosition());

    if (hit.index < 0)
        return;

    if (hit.column == Column::mode)
        current.mode = juce::jmin (hit.index, 2);
    else
        current.family = juce::jmin (hit.index, theme::numFamilies - 1);

    preview();
}

// The presses of the double click have already gone through mouseDown(), so current holds the
// clicked row when finish() saves it.
void ThemePicker::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (rowAt (e.getPosition()).index >= 0)
        finish (true);
}

bool ThemePicker::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)      { finish (false); return true; }
    if (key == juce::KeyPress::returnKey)      { finish (true); return true; }
    if (key == juce::KeyPress::upKey)          { selectFamily (current.family - 1); return true; }
    if (key == juce::KeyPress::downKey)        { selectFamily (current.family + 1); return true; }
    if (key == juce::KeyPress::leftKey)        { selectMode (current.mode - 1); return true; }
    if (key == juce::KeyPress::rightKey)       { selectMode (current.mode + 1); return true; }
    return false;
}

//==============================================================================
void ThemePicker::paint (juce::Graphics& g)
{
    const auto& t = theme::current();
    const int r = rowHeight;
    const int iw = juce::jmax (getWidth() - 16, 0);
    const int c = juce::jmin (familyColumnWidth (r), iw);
    const int gap = juce::jmin (iw - c, 12);
    const int rightX = 8 + c + gap, rightWidth = iw - c - gap;

    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f), juce::jmax (0.0f, (float) getHeight() - 1.0f));
    g.setColour (t.mantle);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (t.overlay2);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);

    for (int i = 0; i < 3; ++i)
        drawRow (g, { rightX, 8 + i * r, rightWidth, r }, modeNames[i], current.mode == i,
                 hover == Hit { Column::mode, i }, nullptr);

    // One light or dark answer serves all families, because the swatches show each family in the
    // selected mode. The variants lie in pairs, dark then light: family 3 uses index 6 for dark
    // and 7 for light.
    const bool dark = previewIsDark (current.mode);
    for (int i = 0; i < theme::numFamilies; ++i)
        drawRow (g, { 8, 8 + i * r, c, r }, theme::displayNameOf (theme::families()[(size_t) i]), current.family == i,
                 hover == Hit { Column::family, i }, &theme::variants()[(size_t) (2 * i + (dark ? 0 : 1))].palette);

    g.setColour (t.surface1);
    // Runs along the lower edge of the eighth family row and starts at x = 30, where the names
    // begin: the margin of 8 plus the check mark's 22.
    g.drawHorizontalLine (8 * r + 8, 30.0f, (float) (8 + c));
    g.drawVerticalLine (8 + c + gap - 6, 10.0f, (float) getHeight() - 10.0f);
    g.drawHorizontalLine (3 * r + 14, (float) rightX, (float) (rightX + rightWidth));
}

void ThemePicker::drawRow (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool selected,
                           bool hovered, const theme::ThemePalette* palette) const
{
    const auto& t = theme::current();
    // Selection wins over hover. The contrast of the check mark and the text is worked out against
    // this colour, so it must stay the one the row is filled with.
    const auto background = selected ? t.surface1 : hovered ? t.surface0 : t.mantle;

    if (selected || hovered)
    {
        g.setColour (background);
        g.fillRoundedRectangle (area.reduced (1).toFloat(), 2.0f);
    }

    auto rest = area;
    const auto check = rest.removeFromLeft (juce::jmin (area.getWidth(), 22));

    if (selected)
    {
        g.setColour (theme::ensureContrast (t.accent, background, 3.0f));
        g.setFont (EmbeddedFonts::font (0.6f * (float) area.getHeight()));
        g.drawText (juce::String::fromUTF8 ("\xe2\x9c\x93"), check, juce::Justification::centred, false);
    }

    if (palette != nullptr)
    {
        const auto strip = rest.removeFromRight (juce::jmin (rest.getWidth(), 76));
        // At a row height of 24 the squares reach the cap of 11, and five of them with four
        // 3-pixel gaps take 67 of the 76 reserved. At 18 they shrink to 8.28.
        const float s = juce::jmin ((float) area.getHeight() * 0.46f, 11.0f);
        const float top = (float) (area.getY() + area.getHeight() / 2) - s / 2.0f;
        const juce::Colour swatches[] = { palette->base, palette->surface0, palette->mauve, palette->teal, palette->peach };

        for (int k = 0; k < 5; ++k)
        {
            const float x = (float) strip.getX() + (float) k * (s + 3.0f);
            g.setColour (swatches[k]);
            g.fillRoundedRectangle (x, top, s, s, 2.0f);
            g.setColour (t.overlay0.withAlpha (0.7f));
            g.drawRoundedRectangle (x + 0.25f, top + 0.25f, s - 0.5f, s - 0.5f, 2.0f, 0.5f);
        }
    }

    g.setColour (theme::ensureContrast (t.text, background, 4.5f));
    g.setFont (EmbeddedFonts::font (0.6f * (float) area.getHeight()));
    g.drawText (text, rest, juce::Justification::centredLeft, true);
}

//==============================================================================
ThemeButton::ClickCatcher::ClickCatcher()
{
    setName ("Theme picker backdrop");
}

ThemeButton::ThemeButton (ThemeMenu& m) : menu (m)
{
    setName ("Theme");
    setButtonText ("Theme");
    setTooltip ("Try the colour themes; Apply keeps the one you like.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    theme::addListener (this);

    // Pressing the button while the panel is open keeps the previewed theme, just as a press on
    // the backdrop does.
    onClick = [this]
    {
        if (picker != nullptr)
            picker->finish (true);
        else
            showPicker();
    };
}

ThemeButton::~ThemeButton()
{
    theme::removeListener (this);

    // The panel borrows the button's look and feel, and JUCE expects no component to refer to one
    // that is being destroyed, so the pointer is cleared first, here and for the retiring picker.
    if (picker != nullptr)
    {
        picker->onClose = nullptr;
        picker->setLookAndFeel (nullptr);
    }

    picker.reset();     // cancels when still open
    backdrop.reset();

    if (retiringPicker != nullptr)
        retiringPicker->setLookAndFeel (nullptr);

    retiringPicker.reset();
    retiringBackdrop.reset();
}

// Walks up from the button to the nearest component with a PopupMenuPlacement::Host among its
// direct children, and returns that parent, not the host itself. Without a host, the top-level
// component is used.
juce::Component* ThemeButton::findContainer()
{
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        for (auto* child : c->getChildren())
            if (dynamic_cast<PopupMenuPlacement::Host*> (child) != nullptr)
                return c;

    return getTopLevelComponent();
}

void ThemeButton::showPicker()
{
    if (picker != nullptr)
        return;

    auto* container = findContainer();
    if (container == nullptr)
        return;

    // Added before the picker and so beneath it: presses on the panel reach the panel, and those
    // elsewhere in the container land here and apply.
    backdrop = std::make_unique<ClickCatcher>();
    backdrop->onPress = [this]
    {
        if (picker != nullptr)
            picker->finish (true);
    };
    container->addAndMakeVisible (*backdrop);
    backdrop->setBounds (container->getLocalBounds());

    picker = std::make_unique<ThemePicker> (menu, findInstalledSiblings (menu.getSettingsFolder(), menu.getBaseDirectory()));
    // The picker is a child of the container, not of this button, so it would otherwise inherit
    // the container's look and feel.
    picker->setLookAndFeel (&getLookAndFeel());
    picker->onClose = [this] (bool) { closePicker(); };
    container->addAndMakeVisible (*picker);

    // Rows shrink from 24 down to 18 until the panel fits above or below the button.
    const auto box = container->getLocalBounds();
    const auto button = container->getLocalArea (this, getLocalBounds());
    const int x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // The 8 pixels are the 4 between button and panel plus the 4 kept free at the container's
    // edge.
    const int spaceBelow = h >= 9 ? (y + h - 8) - button.getBottom() : y - button.getBottom();
    const int spaceAbove = button.getY() - y - 8;

    int r = 24;
    auto size = picker->preferredSize (r);

    // With siblings and 230 pixels of space, r goes from 24 (256 high) to 21 (226 high) and stops.
    // If 18 does not fit either, the height is cut to the container's and the panel may cover the
    // button.
    while (juce::jmax (spaceBelow, spaceAbove) < size.y)
    {
        if (r < 19)
        {
            size.y = juce::jmin (size.y, juce::jmax (h - 8, 0));
            break;
        }

        size = picker->preferredSize (--r);
    }

    picker->setRowHeight (r);

    const int width = juce::jmin (juce::jmax (w - 8, 0), size.x);
    const int height = size.y;
    int top = spaceBelow >= height ? button.getBottom() + 4
            : spaceAbove >= height ? button.getY() - height - 4
                                   : y + 4;
    // The inner limit keeps the bottom edge inside the container; the outer one is applied last,
    // so the top edge wins when both cannot hold.
    top = juce::jmax (y + 4, juce::jmin (top, (h >= 9 ? y + h - 4 : y + 4) - height));

    // Lines the right edges up unless that would put the panel left of centre. In a container 800
    // wide with a 400-wide panel, a button ending at 780 gives 380, while one ending at 500 would
    // give 100 and gets the centred 200.
    int left = juce::jmax (button.getRight() - width, x + 4 + juce::jmax (w - 8 - width, 0) / 2);
    left = juce::jlimit (x + 4, juce::jmax (x + w - 4 - width, x + 4), left);

    picker->setBounds (left, top, width, height);
    picker->toFront (false);

    // JUCE expects a component to be showing when it takes the focus; with it, the arrow keys work
    // straight away.
    if (picker->isShowing())
        picker->grabKeyboardFocus();

    repaint();
}

void ThemeButton::closePicker()
{
    if (picker == nullptr)
        return;

    if (auto* parent = picker->getParentComponent())
        parent->removeChildComponent (picker.get());
    if (backdrop != nullptr)
        if (auto* parent = backdrop->getParentComponent())
            parent->removeChildComponent (backdrop.get());

    picker->onClose = nullptr;

    if (retiringPicker != nullptr)
        retiringPicker->setLookAndFeel (nullptr);

    // This usually runs inside the picker's own finish(), so the objects are only moved aside.
    // With picker null again, showPicker() can open a new panel before the old one is deleted.
    retiringPicker = std::move (picker);
    retiringBackdrop = std::move (backdrop);
    repaint();

    // Never deleted from inside its own callbacks: on a later turn of the message loop.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ThemeButton> (this)]
    {
        // The button may be gone before this message arrives; its destructor has then already
        // released both retired objects.
        if (safeThis == nullptr)
            return;

        if (safeThis->retiringPicker != nullptr)
            safeThis->retiringPicker->setLookAndFeel (nullptr);

        safeThis->retiringPicker.reset();
        safeThis->retiringBackdrop.reset();
    });
}

void ThemeButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto& t = theme::current();
    auto textColour = findColour (juce::TextButton::textColourOffId);

    if (picker != nullptr || isHighlighted || isDown)
    {
        g.setColour (t.surface1);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        // The normal text colour was chosen for another background, so it is adjusted again once
        // surface1 lies behind it.
        textColour = theme::ensureContrast (textColour, t.surface1, 4.5f);
    }

    // A button 100 wide gets a 25-pixel icon and text from x = 35, which is 4 + 25 + 6. In a
    // narrow one the icon shrinks and the text area may become empty, but neither goes negative.
    const int iconWidth = juce::jmin (juce::jmax (getWidth() - 8, 0), 25);
    drawThemeSwatchIcon (g, juce::Rectangle<int> (4, 0, iconWidth, getHeight()).toFloat());

    auto textArea = getLocalBounds().withTrimmedLeft (4 + iconWidth);
    textArea.removeFromLeft (juce::jmin (6, textArea.getWidth()));
    g.setColour (textColour);
    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
    g.drawText (getButtonText(), textArea, juce::Justification::centredLeft, false);

    if (showsFocusRing())
        g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 4.0f, 2.0f);
}

} // namespace ostrel
