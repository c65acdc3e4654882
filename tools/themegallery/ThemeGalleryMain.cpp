// Writes a PNG of themed components for one palette and variant, so a person can look at
// a theme without opening a host.
//
// Usage: KadroThemeGallery <family id> <dark|light> <out.png> [square]
//   "square": popups drawn as on a desktop without translucent windows.

#include <cstdio>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/RoundedShapes.h"
#include "kit/theme/Theme.h"
#include "kit/theme/ThemeMenu.h"
#include "kit/theme/TranslucentPopups.h"

namespace
{

using namespace ostrel::theme;

class Gallery : public juce::Component
{
public:
    Gallery()
    {
        applyPaletteToLookAndFeel (lookAndFeel);

        title.setText (displayNameOf (variants()[(size_t) current().variant]), juce::dontSendNotification);
        title.setFont (ostrel::EmbeddedFonts::font (20.0f, true));
        addAndMakeVisible (title);

        for (auto* b : { &plain, &on })
        {
            applyPaletteToTextButton (*b);
            addAndMakeVisible (*b);
        }

        on.setToggleState (true, juce::dontSendNotification);
        on.setClickingTogglesState (true);
        toggle.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggle);

        combo.addItemList ({ "Dark", "Light", "Follow system" }, 1);
        combo.setSelectedId (3);
        addAndMakeVisible (combo);

        editor.setText ("Text editor");
        applyPaletteToTextEditor (editor);
        addAndMakeVisible (editor);

        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setNumDecimalPlacesToDisplay (2);
        slider.setValue (0.6);
        addAndMakeVisible (slider);

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setValue (0.4);
        applyAccentToSlider (knob, knobValue, current().accent);
        knobValue.setText ("40 %", juce::dontSendNotification);
        addAndMakeVisible (knob);
        addAndMakeVisible (knobValue);

        // Set last, so every child (the slider's value box is made by the look-and-feel)
        // is told and takes the palette.
        setLookAndFeel (&lookAndFeel);
        setSize (820, 380);
    }

    ~Gallery() override   { setLookAndFeel (nullptr); }

    void resized() override
    {
        title.setBounds (16, 10, 300, 28);
        plain.setBounds (16, 48, 110, 28);
        on.setBounds (136, 48, 110, 28);
        toggle.setBounds (16, 86, 200, 24);
        combo.setBounds (16, 118, 230, 26);
        editor.setBounds (16, 154, 230, 28);
        slider.setBounds (16, 192, 230, 24);
        knob.setBounds (16, 226, 60, 60);
        knobValue.setBounds (84, 244, 80, 24);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& t = current();
        g.fillAll (t.base);

        // A card with accent text and a focus ring, as the editor draws them.
        const juce::Rectangle<float> card (16.0f, 300.0f, 230.0f, 64.0f);
        g.setColour (t.surface0);
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (accentTextColour());
        g.setFont (ostrel::EmbeddedFonts::font (14.0f, true));
        g.drawText ("Accent text on a card", card.reduced (10.0f, 6.0f), juce::Justification::topLeft);
        g.setColour (focusRingColour());
        g.drawRoundedRectangle (card.reduced (1.0f), 6.0f, 2.0f);

        // An open popup menu: background, a plain, a highlighted, a ticked and a disabled item.
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (290, 48);
            const int w = 240;
            const int itemHeight = 24;
            g.reduceClipRegion (0, 0, w, itemHeight * 5 + 8);   // JUCE's square background fills its whole clip
            lookAndFeel.drawPopupMenuBackgroundWithOptions (g, w, itemHeight * 5 + 8, juce::PopupMenu::Options());
            const char* items[] = { "Catppuccin", "Dracula", "Gruvbox", "Solarized", "Redmond" };

            for (int i = 0; i < 5; ++i)
                lookAndFeel.drawPopupMenuItem (g, { 0, 4 + i * itemHeight, w, itemHeight }, false, i != 4, i == 1, i == 2, false,
                                               items[i], {}, nullptr, nullptr);
        }

        // The theme menu's popup as it opens: modes, a separator, the families with swatches.
        {
            juce::Graphics::ScopedSaveState state (g);
            themeMenu.getMenuLookAndFeel().prepareFor (*this);
            auto& menuLook = themeMenu.getMenuLookAndFeel();
            const auto menu = themeMenu.buildMenu (false);
            const juce::PopupMenu::Options options;
            const int w = 240;
            int y = 4;

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                int ideal = 0, height = 0;
                menuLook.getIdealPopupMenuItemSizeWithOptions (it.getItem().text, it.getItem().isSeparator,
                                                               ostrel::ThemeMenu::standardItemHeight, ideal, height, options);
                y += height;
            }

            g.setOrigin (560, 10);
            g.reduceClipRegion (0, 0, w, y + 4);
            menuLook.drawPopupMenuBackgroundWithOptions (g, w, y + 4, options);
            y = 4;

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                int ideal = 0, height = 0;
                const auto& item = it.getItem();
                menuLook.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, ostrel::ThemeMenu::standardItemHeight,
                                                               ideal, height, options);
                menuLook.drawPopupMenuItemWithOptions (g, { 0, y, w, height }, item.itemID == 101, item, options);
                y += height;
            }
        }

        // Swatches of every role of the palette.
        for (int role = 0; role < numRoles; ++role)
        {
            g.setColour (t.get (role));
            g.fillRect (juce::Rectangle<int> (290 + (role % 13) * 18, 198 + (role / 13) * 18, 16, 16));
        }
    }

private:
    RoundedShapes<juce::LookAndFeel_V4> lookAndFeel;
    juce::Label title, knobValue;
    juce::TextButton plain { "Button" }, on { "On" };
    juce::ToggleButton toggle { "Toggle button" };
    juce::ComboBox combo;
    juce::TextEditor editor;
    juce::Slider slider, knob;
    ostrel::ThemeMenu themeMenu { "OSTREL/Kadro" };   // only its popup is drawn; nothing is saved
};

} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s <family id> <dark|light> <out.png> [square]\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    setTranslucentPopupsForTesting (! (argc > 4 && juce::String (argv[4]) == "square"));

    const auto family = familyFromId (argv[1]);
    if (juce::String (families()[(size_t) family].id) != argv[1])
        std::fprintf (stderr, "unknown family \"%s\": using %s\n", argv[1], families()[(size_t) family].id);

    setCurrent ({ family, juce::String (argv[2]) == "light" ? (int) ThemeMode::light : (int) ThemeMode::dark }, false);

    // Text in the embedded fonts and the palette on the default look-and-feel, as the
    // theme attachment gives them in the plug-in.
    RoundedShapes<juce::LookAndFeel_V4> defaultLookAndFeel;
    applyPaletteToLookAndFeel (defaultLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);
    juce::Typeface::clearTypefaceCache();

    int result = 0;
    {
        Gallery gallery;
        const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds());
        juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::fprintf (stderr, "could not write %s\n", argv[3]);
            result = 1;
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
