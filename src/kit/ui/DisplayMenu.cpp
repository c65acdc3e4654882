/*
 * Puts the size presets and the OpenGL switch into one popup and hands the chosen id to the object
 * that owns the setting. The popup is asynchronous, so showMenu marks it as open, returns at once,
 * and a later callback applies the answer. layoutInHeader is the owner's entry point: it hides the
 * scaling, theme-menu and OpenGL components and places this button and the theme button in their
 * stead. The theme button is a member here but becomes a child of this button's parent, which the
 * destructor has to undo.
 */
#include "kit/ui/DisplayMenu.h"

#include "kit/theme/Contrast.h"
#include "kit/theme/ThemeMenu.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/PopupMenuPlacement.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel
{

DisplayMenu::DisplayMenu (EditorScaling& s, ThemeMenu& t, OpenGLRendering* r)
    : scaling (s),
      themeMenu (t),
      rendering (r),
      themeButton (t)
{
    setName ("Display");
    setButtonText ("Display");
    setTooltip ("UI size and rendering. Drag the bottom-right corner to resize.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { showMenu(); };
    theme::addListener (this);
}

DisplayMenu::~DisplayMenu()
{
    theme::removeListener (this);

    // The popup draws with menuLookAndFeel, a member of this object, so it has to go while that
    // member still exists.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    if (auto* parent = themeButton.getParentComponent())
        parent->removeChildComponent (&themeButton);
}

juce::PopupMenu DisplayMenu::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("UI size");
    scaling.addSizeItems (menu);

    if (rendering != nullptr)
    {
        // Without an OpenGL object the popup ends after the sizes, with no separator left hanging.
        menu.addSeparator();
        menu.addItem (openGLItemId, "OpenGL rendering", true, rendering->isRenderingEnabled());
    }

    return menu;
}

void DisplayMenu::handleMenuResult (int itemId)
{
    // 2001 also passes the >= 1000 test, so it is compared first. With no OpenGL object it falls
    // through to the scaling object, where it matches no preset. A dismissed popup answers 0 and
    // reaches neither branch.
    if (itemId == openGLItemId && rendering != nullptr)
        rendering->setRenderingEnabled (! rendering->isRenderingEnabled(), true);
    else if (itemId >= 1000)
        scaling.handleMenuResult (itemId);
}

void DisplayMenu::showMenu()
{
    menuLookAndFeel.prepareFor (*this);

    auto menu = buildMenu();
    menu.setLookAndFeel (&menuLookAndFeel);
    // Set before the popup appears: paintButton keeps the highlight for as long as this is true.
    menuOpen = true;
    repaint();

    menu.showMenuAsync (placeMenuTarget (juce::PopupMenu::Options().withTargetComponent (this)
                                                                  .withMaximumNumColumns (1)
                                                                  .withStandardItemHeight (24)),
                        [safeThis = juce::Component::SafePointer<DisplayMenu> (this)] (int result)
                        {
                            // The answer arrives after showMenu has returned, by which time the
                            // button may have been deleted.
                            if (safeThis == nullptr)
                                return;

                            safeThis->menuOpen = false;
                            safeThis->handleMenuResult (result);
                            safeThis->repaint();
                        });
}

//==============================================================================
juce::Font DisplayMenu::buttonFont()
{
    // Measuring in layoutInHeader and drawing in paintButton both go through this font, so the
    // width reserved matches the text drawn.
    return themeButton.getLookAndFeel().getTextButtonFont (themeButton, 24);
}

void DisplayMenu::layoutInHeader (juce::Rectangle<int>& area, bool keepRightEdge)
{
    scaling.setVisible (false);
    themeMenu.setVisible (false);
    if (rendering != nullptr)
        rendering->setVisible (false);

    auto* parent = getParentComponent();

    if (parent != nullptr && ! keepRightEdge)
    {
        juce::Component* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (editor == nullptr)
            editor = getTopLevelComponent();

        {
            const int r = parent->getLocalPoint (editor, juce::Point<int> (editor->getWidth() - 24, 0)).x;
            // The limit is 24 units left of the editor's right edge, in the parent's coordinates.
            // With a 960 wide editor and a parent at its left edge it is 936: an area ending at
            // 950 is cut to 936, one ending at 900 stays as it is.
            area.setRight (juce::jmin (r, area.getRight()));
            if (r < area.getX())
                area = area.withX (r).withWidth (0);
        }
    }

    // The constructor runs before this button has a parent, so the theme button is attached here,
    // and again if the parent has changed.
    if (parent != nullptr && themeButton.getParentComponent() != parent)
        parent->addChildComponent (themeButton);
    themeButton.setVisible (true);

    const auto font = buttonFont();
    const int height = juce::jmin (area.getHeight(), 24);

    const auto takeFromRight = [&area, height] (int wanted)
    {
        // Each call takes from what the previous one left. In an area 300 wide, a button wanting
        // 52 leaves 248, and the gap of 8 leaves 240 for the next. When space runs out the slice
        // shrinks, down to zero width.
        auto slice = area.removeFromRight (juce::jmin (wanted, area.getWidth()));
        slice = slice.withSizeKeepingCentre (slice.getWidth(), height);
        area.removeFromRight (juce::jmin (8, area.getWidth()));
        return slice;
    };

    // The first slice is the rightmost one, so the theme button ends up to the left. The 8 added
    // here is the 4 on each side that paintButton leaves around the text.
    setBounds (takeFromRight (juce::roundToInt (font.getStringWidthFloat (getButtonText())) + 8));
    themeButton.setBounds (takeFromRight (juce::roundToInt (font.getStringWidthFloat (themeButton.getButtonText())) + 39));
}

//==============================================================================
void DisplayMenu::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto& t = theme::current();
    auto colour = findColour (juce::TextButton::textColourOffId);

    if (isHighlighted || isDown || menuOpen)
    {
        g.setColour (t.surface1);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        // The text now lies on surface1 instead of the header, so its colour is matched to that
        // fill.
        colour = theme::ensureContrast (colour, t.surface1, 4.5f);
    }

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (buttonFont());
    g.drawText (getButtonText(), 4, 0, juce::jmax (getWidth() - 8, 0), getHeight(), juce::Justification::centredLeft, false);

    if (showsFocusRing())
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
}

} // namespace ostrel
