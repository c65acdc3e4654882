/*
 * Places the controls in fixed logical coordinates, paints the panels behind them and spreads the
 * current palette over the controls. layoutContent stores the panel rectangles that paintBody
 * later fills, so a change to the row or panel geometry has to be made with both in mind.
 * applyThemeColours sets the fixed colours first, then lets knobChanged add those that depend on a
 * knob's value, and ends by asking for a repaint.
 */
#include "editor/KadroAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

#include "core/KadroAudioProcessor.h"
#include "editor/BrandTitlePainter.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"

// Where everything sits on the 960 x 518 canvas, the painted panels, and the theme's colours
// on every control.

void KadroAudioProcessorEditor::layoutContent()
{
    // room for the resize corner, which has the same size in window pixels at every scale
    const double scale = getWidth() > 0 ? (double) getWidth() / logicalWidth : 1.0;
    // Eighteen window pixels converted to logical units, at least 10: scale 1 gives 18, scale 1.5
    // gives 12, and scale 2 gives 9, raised to 10. The tiny subtraction stops a floating-point
    // excess from pushing ceil up by one.
    const int cornerRoom = std::max (10, (int) std::ceil (18.0 / scale - 1.0e-9));
    // The lowest panel ends at 10 + H, which is 518 less the corner room: at scale 1, H is 490 and
    // the edge is 500.
    const int H = 508 - cornerRoom;

    const int titleWidth = juce::roundToInt (brandTitleWidth (30.0f, brandTitle.productName)) + 2;
    // The title is placed first because the help button and the project library are laid out from
    // its right edge.
    brandTitle.setBounds (10, 10, std::min (titleWidth, 780), 30);

    // header buttons right to left from the help button; each shrinks to the room the title leaves
    {
        const int right = 922 - 4, room = std::max (0, right - brandTitle.getRight());
        const int width = std::min (30, room);
        jsonButton.setBounds (right - width, 12, width, 26);
    }
    headerSeparator = { 0, 50, 960, 1 };
    songPanel = { 10, 59, 940, 80 };
    sectionsLabel.setBounds (16, 68, 48, 22);
    patternsLabel.setBounds (16, 102, 48, 28);

    // The grid panel takes the height left by the fixed panels. At scale 1 it is 253 high and ends
    // at 398, 6 above the sliders panel at 404; that gap holds at other scales because both edges
    // move with H.
    const int G = H - 237;
    gridPanel = { 10, 145, 940, G };
    grid.setBounds (181, 151, 733, G - 12);

    // Rounding each row edge, not one shared row height, keeps errors from adding up. With G at
    // 253 the pitch is 241 / 6, about 40.17, so the edges begin 0, 40, 80 and the sixth row still
    // ends at 241.
    const double p = (double) (G - 12) / 6.0;
    const auto top = [p] (int i) { return (int) std::round (i * p); };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        // A row's height is the distance to the next rounded edge, so neighbouring rows meet
        // without a gap or overlap.
        const int y = top (row), h = top (row + 1) - y;
        instrumentRows[row]->setBounds (16, 151 + y, 160, h);
        // The mute and export buttons share the right-hand column, and showVoiceExports decides
        // which set is visible. The height tests stop a very low row from producing a negative
        // height.
        muteButtons[row]->setBounds (919, 161 + y, 20, h > 19 ? h - 20 : 0);
        muteButtons[row]->setVisible (! showVoiceExports);
        rowExportButtons[row]->setBounds (918, 160 + y, 22, h > 17 ? h - 18 : 0);
        rowExportButtons[row]->setVisible (showVoiceExports);
    }

    // Top of the lower block, which is 96 high: panels of 62, a gap of 6 and the status panel of
    // 28.
    const int Y = 10 + H - 96;
    slidersPanel = { 10, Y, 632, 62 };
    outputsPanel = { 650, Y, 300, 62 };
    voiceExportToggle->setBounds (913, Y + 8, 22, 14);
    allRowsExportButton->setBounds (910, Y + 28, 28, 26);
    statusPanel = { 10, Y + 68, 940, 28 };
    statusRect = { 22, Y + 70, 916, 24 };
    if (display != nullptr)
        display->placeIn (statusRect);
    // Raised after the display is placed in the same rectangle, so the status text stays in front
    // of it; false leaves keyboard focus alone.
    statusLabel.toFront (false);

    const int columnX[] { 10, 162, 314, 466 };
    const int columnWidth[] { 146, 146, 146, 148 };
    // Order on screen from left to right, which differs from the order in the loops over the knobs
    // elsewhere.
    Knob* order[] { &speed, &humanize, &drift, &chaos };

    for (int i = 0; i < 4; ++i)
    {
        const int x = columnX[i];
        order[i]->caption.setBounds (x + 14, Y + 5, 54, 20);
        order[i]->value.setBounds (x + 14, Y + 25, 54, 32);
        // The slider reaches a little into the next column but stops short of its caption: speed
        // spans 75 to 173, and the humanize caption starts at 176.
        order[i]->slider.setBounds (x + 65, Y + 2, columnWidth[i] - 48, 58);
    }

    kitButton.setBounds (660, Y + 28, 240, 26);

    sectionStrip.setBounds (64, 64, 684, 30);
    autoAdvanceButton.setBounds (752, 64, 110, 30);
    songViewport.setBounds (64, 98, 802, 36);
    songRow.updateRepeatButtons();

    if (projectLibrary != nullptr)
        projectLibrary->layout (brandTitle.getRight());

    if (help != nullptr)
        help->layout();

    // Only visible dialogs are stretched over the canvas; hidden ones keep their old bounds. Each
    // toFront puts a component above those raised earlier, so the sequence from here to the end of
    // the method sets the stacking, with the song JSON overlay last and therefore on top.
    for (auto* dialog : { (juce::Component*) supportDialog.get(), (juce::Component*) welcomeDialog.get() })
    {
        if (dialog != nullptr && dialog->isVisible())
        {
            dialog->setBounds (0, 0, logicalWidth, logicalHeight);
            dialog->toFront (false);
        }
    }

    writeButton->setBounds (872, 68, 72, 22);
    revertButton->setBounds (872, 102, 72, 22);

    for (auto* overlay : std::initializer_list<juce::Component*> { &chainNameOverlay, &confirmationOverlay })
        if (overlay->isVisible())
        {
            overlay->setBounds (0, 0, logicalWidth, logicalHeight);
            overlay->toFront (false);
        }

    if (kitOverlay != nullptr && kitOverlay->isVisible())
    {
        kitOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
        kitOverlay->toFront (false);
    }

    if (songJsonOverlay != nullptr && songJsonOverlay->isVisible())
    {
        songJsonOverlay->setBounds (0, 0, logicalWidth, logicalHeight);
        songJsonOverlay->toFront (false);
    }
}

void KadroAudioProcessorEditor::paintBody (juce::Graphics& g)
{
    const auto& p = ostrel::theme::current();
    g.fillAll (p.base);

    // Until layoutContent has run, the stored rectangles may be empty; the separator and the
    // panels are then skipped.
    if (! headerSeparator.isEmpty())
    {
        g.setColour (p.base);
        g.fillRect (0, 0, logicalWidth, 50);
        // Makes the separator one physical pixel thick: at a pixel scale of 2 it is 0.5 logical
        // units. The lower limit of 1 keeps it from growing beyond one unit at smaller scales.
        const float physical = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour (p.surface2);
        g.fillRect (0.0f, 50.0f, (float) logicalWidth, 1.0f / physical);
    }

    const auto panel = [&g, &p] (juce::Rectangle<int> r, juce::Colour fill)
    {
        if (r.isEmpty())
            return;
        // Half a unit of inset keeps the one-unit outline, which is centred on its path, inside
        // the panel's rectangle.
        const auto area = r.toFloat().reduced (0.5f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (p.surface2);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    };

    panel (songPanel, p.surface0);
    panel (gridPanel, p.mantle);
    panel (slidersPanel, p.surface0);
    panel (outputsPanel, p.surface0);
    panel (statusPanel, p.surface0);

    g.setColour (p.surface2.withAlpha (0.34f));
    for (int i = 1; i <= 5; ++i)
    {
        // Repeats the row arithmetic of layoutContent so the lines fall on the row edges: with a
        // panel height of 253, the first is at 145 + 6 + 40 = 191, where the second row starts.
        const float y = (float) gridPanel.getY() + 6.0f + std::round ((float) i * (float) (gridPanel.getHeight() - 12) / 6.0f);
        g.fillRect ((float) gridPanel.getX() + 1.0f, y, (float) gridPanel.getWidth() - 2.0f, 1.0f);
    }

    g.setColour (ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5));
    g.setFont (EmbeddedFonts::font (12.0f, true));
    g.drawText ("Outputs", outputsPanel.getX() + 10, outputsPanel.getY() + 7, outputsPanel.getWidth() - 20,
                std::min (outputsPanel.getHeight() - 14, 18), juce::Justification::centredLeft, false);
}

// Needs to run again after a palette change, because the controls hold copies of the colours. Text
// colours are mostly adjusted to a contrast of 4.5 against the fill they sit on.
void KadroAudioProcessorEditor::applyThemeColours()
{
    const auto& p = ostrel::theme::current();
    ostrel::theme::applyPaletteToLookAndFeel (editorButtonLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (speedSliderLookAndFeel);
    ostrel::theme::applyPaletteToLookAndFeel (fillModeButtonLookAndFeel);

    const auto kitText = ostrel::theme::ensureContrast (p.text, p.surface1, 4.5);
    kitButton.setColour (juce::TextButton::buttonColourId, p.surface1);
    kitButton.setColour (juce::TextButton::buttonOnColourId, p.surface2);
    kitButton.setColour (juce::TextButton::textColourOnId, kitText);
    kitButton.setColour (juce::TextButton::textColourOffId, kitText);

    const auto setButton = [] (juce::TextButton& button, juce::Colour fill, juce::Colour on, juce::Colour textOn, juce::Colour textOff)
    {
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOnId, textOn);
        button.setColour (juce::TextButton::textColourOffId, textOff);
    };
    const auto red = ostrel::theme::ensureContrast (p.red, p.surface0, 4.5);
    setButton (*resetButton, p.surface0, p.surface1, red, p.subtext1);
    setButton (*recentPresetsButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*octaveUpButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*octaveDownButton, p.surface0, p.surface1, p.text, p.text);
    setButton (jsonButton, p.surface0, p.surface1, p.text, p.text);
    setButton (*writeButton, p.surface0, p.surface1, ostrel::theme::accentTextColour(), ostrel::theme::accentTextColour());
    setButton (*revertButton, p.surface0, p.surface1, red, red);
    octaveLabel.setColour (juce::Label::textColourId, p.text);
    chainNameOverlay.applyColours();
    confirmationOverlay.applyColours();
    if (projectLibrary != nullptr)
    {
        // Must come before the copying below, which takes whatever colours the Projects button has
        // been given explicitly at that moment.
        projectLibrary->applyTheme();

        // the kit's header buttons match "Projects"
        if (display != nullptr)
        {
            auto& projects = projectLibrary->getProjectsButton();
            for (juce::Component* button : { (juce::Component*) &display->getScaling(), (juce::Component*) &display->getRendering(),
                                             (juce::Component*) &display->getThemeMenu(), (juce::Component*) &display->getDisplayMenu() })
                projects.copyAllExplicitColoursTo (*button);
        }
    }
    if (patternBrowser != nullptr)
        patternBrowser->getOverlay().applyTheme();

    // A transient message keeps its own colour while it is held; otherwise the label returns to
    // the normal caption colour.
    if (! statusModel.isHolding (now()))
        statusLabel.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5));

    const auto caption = ostrel::theme::ensureContrast (p.subtext1, p.surface0, 4.5);
    for (auto* knob : { &humanize, &drift, &speed, &chaos })
    {
        knob->caption.setColour (juce::Label::textColourId, caption);
        knob->slider.setColour (juce::Slider::rotarySliderOutlineColourId, p.surface2);
    }

    // Starting colours only: for drift here and chaos below, the knobChanged calls further down
    // replace them with the colour for the current value.
    for (auto* knob : { &humanize, &drift })
    {
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, ostrel::theme::current().accent);
        knob->slider.setColour (juce::Slider::thumbColourId, ostrel::theme::current().accent);
    }
    for (auto* knob : { &speed, &chaos })
    {
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, ostrel::theme::highlightColour());
        knob->slider.setColour (juce::Slider::thumbColourId, ostrel::theme::highlightColour());
    }

    humanize.value.setColour (juce::Label::textColourId, ostrel::theme::readableTextColour (ostrel::theme::current().accent));
    speed.value.setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.surface0, 4.5));

    {
        // knobChanged is used here just for its colours, so recording is suppressed and a theme
        // change cannot open a project edit. It has to follow the fixed colours, or a drift of 1
        // would show the accent instead of peach.
        const juce::ScopedValueSetter<bool> quiet (editSession.suppressEditRecording, true);
        knobChanged (drift);
        knobChanged (chaos);
    }

    for (auto* label : { &sectionsLabel, &patternsLabel })
        label->setColour (juce::Label::textColourId, ostrel::theme::ensureContrast (p.subtext0, p.surface0, 4.5));

    // Forgets the remembered state first, so syncFillButton does not start from a value left by
    // the previous theme.
    fillButtonState = -1;
    syncFillButton();

    for (auto* mute : muteButtons)
    {
        mute->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        mute->setColour (juce::DrawableButton::backgroundOnColourId, p.surface1);
    }

    // The icons and their stored states are cleared before updateMuteIcons runs, so it does not
    // find icons made for the old palette. The export toggle's icons are handled the same way
    // below.
    speakerIcon.reset();
    mutedIcon.reset();
    muteIconStates.fill (0);
    updateMuteIcons();

    for (auto* header : instrumentRows)
        header->lookAndFeelChanged();

    // Row buttons lie on the grid panel, so their contrast is taken against mantle; the button for
    // all rows lies on the outputs panel and uses surface0.
    for (auto* exportButton : rowExportButtons)
        exportButton->setIconColour (ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.mantle, 4.5));

    allRowsExportButton->setIconColour (ostrel::theme::ensureContrast (ostrel::theme::highlightColour(), p.surface0, 4.5));
    showExportsIcon.reset();
    hideExportsIcon.reset();
    updateVoiceExportToggle();

    repaint();
    contentWrapper.repaint();
}
