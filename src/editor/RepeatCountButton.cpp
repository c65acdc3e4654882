/*
 * Paints a small text button and runs its popup menu of counts from 1 to 8. A click builds the
 * menu with the current count ticked, places it by the button and hands it to showMenu, which
 * answers later through a callback. A valid count that differs from the current one goes to the
 * handler that was set when the menu opened. Nothing here writes count: the owner must update it,
 * and the tick, the text colour and the test for a changed answer all read it.
 */
#include "editor/RepeatCountButton.h"

#include <algorithm>
#include <cmath>

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
    juce::String timesText (int count)
    {
        // The two bytes are the UTF-8 form of the multiplication sign, so they must go through
        // fromUTF8; juce::String expects plain ASCII from a bare char literal.
        return juce::String::fromUTF8 ("\xc3\x97") + juce::String (count);
    }
}

RepeatCountButton::RepeatCountButton()
    : juce::Button ("Repeat")
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { showRepeatMenu(); };

    showMenu = [] (juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (options, std::move (chosen));
    };
}

RepeatCountButton::~RepeatCountButton() = default;

juce::PopupMenu RepeatCountButton::buildRepeatMenu (int currentCount)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Repeat");

    // The item id is the count itself, so the answer needs no mapping. Ids start at 1 because JUCE
    // reports 0 for a menu closed without a choice.
    for (int k = 1; k <= 8; ++k)
        menu.addItem (k, timesText (k), true, k == currentCount);

    return menu;
}

void RepeatCountButton::showRepeatMenu()
{
    // Colours are applied at each opening, so a palette changed since the last one is picked up.
    ostrel::theme::applyPaletteToLookAndFeel (menuLookAndFeel);
    menuLookAndFeel.setColour (juce::PopupMenu::headerTextColourId, ostrel::theme::current().text);

    auto menu = buildRepeatMenu (count);
    // The look-and-feel is a member, not a local, because an asynchronous menu is still on screen
    // after this function returns.
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto options = ostrel::placeMenuTarget (juce::PopupMenu::Options()
                                                      .withTargetComponent (this)
                                                      .withMinimumWidth (80)
                                                      .withMaximumNumColumns (1)
                                                      .withStandardItemHeight (24));

    // The handler of this moment: it knows which chain the menu was opened on.
    showMenu (menu, options, [button = juce::Component::SafePointer<RepeatCountButton> (this),
                              handler = onRepeatChosen] (int k)
    {
        // count is read when the answer arrives, not when the menu opened, so choosing the value
        // already in force calls nothing.
        if (button == nullptr || k < 1 || k > 8 || k == button->count || ! handler)
            return;

        // The local copy keeps the callable alive for the whole call, even if the handler brings
        // about the destruction of this lambda.
        auto call = handler;
        call (k);
    });
}

void RepeatCountButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    namespace theme = ostrel::theme;
    const auto& p = ostrel::theme::current();
    const auto bounds = getLocalBounds().reduced (1).toFloat();
    const bool focusRing = ostrel::KeyboardNavigationFocus::isActive() && isEnabled() && hasKeyboardFocus (true);

    if (highlighted || down || focusRing)
    {
        g.setColour (down ? p.surface2 : p.surface1);
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    if (focusRing)
    {
        g.setColour (ostrel::theme::highlightColour());
        g.drawRoundedRectangle (bounds, 4.0f, 2.0f);
    }
    else if (highlighted)
    {
        g.setColour (p.overlay2);
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }

    juce::Colour textColour;
    // The first match wins: a disabled button is dim whatever its count, a count of 3 takes the
    // accent colour, and a count of 1 falls through to the neutral colours.
    if (! isEnabled())
        textColour = p.overlay0;
    else if (count >= 2)
        textColour = ostrel::theme::ensureContrast (p.mauve, p.surface1, 4.5);
    else if (down)
        textColour = ostrel::theme::ensureContrast (p.subtext1, p.surface2, 3.5);
    else
    {
        // the tile's backgrounds under the button: plain, hovered, played over, both
        const auto hover = p.surface1.overlaidWith (p.mauve.withAlpha (0.05f));
        const juce::Colour backgrounds[] { p.surface1, hover, p.surface1.overlaidWith (p.mauve.withAlpha (0.16f)),
                                           hover.overlaidWith (p.mauve.withAlpha (0.16f)) };
        // Picks the background on which the text stands out least and adjusts the colour against
        // that one, since the button does not know which state the tile is in.
        const auto worst = *std::min_element (std::begin (backgrounds), std::end (backgrounds), [&p] (juce::Colour a, juce::Colour b)
        {
            return ostrel::theme::contrastRatio (p.subtext1, a) < ostrel::theme::contrastRatio (p.subtext1, b);
        });
        textColour = ostrel::theme::ensureContrast (p.subtext1, worst, 3.5);
    }

    g.setColour (textColour);
    g.setFont (EmbeddedFonts::font (11.0f, true));
    g.drawText (getButtonText(), bounds, juce::Justification::centred, false);
}

void RepeatCountButton::RepeatMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                         int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        RoundedShapes::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    auto font = getPopupMenuFont();
    font.setBold (true);
    // The width is rounded up before the padding so the text is not cut: 31.2 pixels become 32,
    // then 52. A standard height of 24 gives 30, which is also the fallback when no standard
    // height is set.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 20;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight + 6 : 30;
}
