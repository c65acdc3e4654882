#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/EmbeddedFonts.h"
#include "kit/theme/Theme.h"

namespace ostrel::theme
{

/** The base of every look-and-feel of the plug-in: popup menus, their scroll arrows,
    resizable frames and text editors with rounded corners, and text in the embedded
    fonts.

    The rounded popup drawing is switched on by the look-and-feel's own popup background
    not being opaque: applyPaletteToLookAndFeel gives it alpha 254 (where the desktop can
    show translucent windows), so JUCE opens popups as non-opaque windows and the corners
    outside the rounded shape stay see-through, while the drawing treats alpha 254 as
    opaque. With an opaque popup background everything here draws as Base does, except
    text editors, which stay rounded unless they sit in an AlertWindow.

    Used as RoundedShapes<juce::LookAndFeel_V4>. No state. Thread: message thread only.
*/
template <typename Base>
class RoundedShapes : public Base
{
public:
    RoundedShapes() = default;

    //==============================================================================
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override
    {
        if (isInAlertWindow (editor))
        {
            Base::fillTextEditorBackground (g, width, height, editor);
            return;
        }

        g.setColour (opaqueWhen254 (editor.findColour (juce::TextEditor::backgroundColourId)));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
    }

    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override
    {
        if (isInAlertWindow (editor))
        {
            Base::drawTextEditorOutline (g, width, height, editor);
            return;
        }

        if (! editor.isEnabled())
            return;

        const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
        const float thickness = focused ? 2.0f : 1.0f;

        g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle (thickness / 2.0f, thickness / 2.0f,
                                juce::jmax ((float) width - thickness, 0.0f), juce::jmax ((float) height - thickness, 0.0f),
                                cornerSize, thickness);
    }

    //==============================================================================
    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& options) override
    {
        const auto background = this->findColour (juce::PopupMenu::backgroundColourId);

        if (background.isOpaque())
        {
            Base::drawPopupMenuBackgroundWithOptions (g, width, height, options);
            return;
        }

        const auto area = frameArea (width, height);
        g.setColour (opaqueWhen254 (background));
        g.fillRoundedRectangle (area, cornerSize);
        g.setColour (current().overlay2);
        g.drawRoundedRectangle (area, cornerSize, 1.0f);
    }

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override
    {
        if (isSeparator || ! isActive || ! isHighlighted || this->findColour (juce::PopupMenu::backgroundColourId).isOpaque())
        {
            Base::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                     shortcutKeyText, icon, textColour);
            return;
        }

        g.setColour (this->findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() + 2, area.getY() + 1,
                                                      juce::jmax (area.getWidth() - 4, 0), juce::jmax (area.getHeight() - 2, 0)).toFloat(),
                                2.0f);

        const auto highlightedText = this->findColour (juce::PopupMenu::highlightedTextColourId);
        Base::drawPopupMenuItem (g, area, false, true, false, isTicked, hasSubMenu, text, shortcutKeyText, icon, &highlightedText);
    }

    void drawPopupMenuUpDownArrowWithOptions (juce::Graphics& g, int width, int height, bool isScrollUpArrow,
                                              const juce::PopupMenu::Options& options) override
    {
        if (this->findColour (juce::PopupMenu::backgroundColourId).isOpaque())
        {
            Base::drawPopupMenuUpDownArrowWithOptions (g, width, height, isScrollUpArrow, options);
            return;
        }

        // A shape twice the arrow's height, cut by the arrow's bounds: only the popup's
        // outer corners (top for the upper arrow, bottom for the lower) are rounded.
        juce::Path clip;
        clip.addRoundedRectangle (1.0f, isScrollUpArrow ? 1.0f : 1.0f - (float) height,
                                  (float) juce::jmax (width - 2, 0), (float) juce::jmax (2 * height - 2, 0),
                                  3.5f, 3.5f, isScrollUpArrow, isScrollUpArrow, ! isScrollUpArrow, ! isScrollUpArrow);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (clip);
        Base::drawPopupMenuUpDownArrowWithOptions (g, width, height, isScrollUpArrow, options);
    }

    //==============================================================================
    void drawResizableFrame (juce::Graphics& g, int width, int height, const juce::BorderSize<int>& border) override
    {
        if (this->findColour (juce::PopupMenu::backgroundColourId).isOpaque())
        {
            Base::drawResizableFrame (g, width, height, border);
            return;
        }

        g.setColour (current().overlay2);
        g.drawRoundedRectangle (frameArea (width, height), cornerSize, 1.0f);
    }

    //==============================================================================
    /** Every font resolves to the embedded faces while this is the default look-and-feel. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        return EmbeddedFonts::typefaceFor (font);
    }

private:
    static constexpr float cornerSize = 4.0f;

    static juce::Colour opaqueWhen254 (juce::Colour colour)
    {
        return colour.getAlpha() == 254 ? colour.withAlpha ((juce::uint8) 255) : colour;
    }

    static juce::Rectangle<float> frameArea (int width, int height)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
    }

    static bool isInAlertWindow (const juce::TextEditor& editor)
    {
        return dynamic_cast<const juce::AlertWindow*> (editor.getParentComponent()) != nullptr;
    }

    JUCE_DECLARE_NON_COPYABLE (RoundedShapes)
};

} // namespace ostrel::theme
