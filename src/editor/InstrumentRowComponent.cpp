/*
 * Shows one drum row as a combo box listing the row's sounds and, in a submenu, the 16 MIDI
 * channels. The engine owns the chosen note and channel; this component keeps only a record of the
 * kit, note and channel its menu was built for. refresh compares that record with the engine and
 * rebuilds on a difference. A pick goes through selectionChanged, which checks the kit, applies
 * the choice to the engine, rebuilds the menu and then tells the owner.
 */
#include "editor/InstrumentRowComponent.h"

#include <algorithm>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/model/DrumNoteTables.h"
#include "core/PatternEngine.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/EmbeddedFonts.h"

namespace
{
    juce::String noteName (int note)
    {
        // Uses sharps and counts middle C as octave 3, so note 60 is C3 and note 36 is C1.
        return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
    }

    // The pointer leads into the caller's kit, so the caller must keep that optional in a local
    // variable for as long as it uses the result.
    const InstrumentMapping* mappingOf (const std::optional<DeviceProfiles::DeviceProfile>& kit, int row)
    {
        if (! kit.has_value())
            return nullptr;

        const auto found = kit->instruments.find (row);
        return found != kit->instruments.end() ? &found->second : nullptr;
    }

    /** The row's sounds: the active kit's, else the General MIDI list. */
    std::vector<NoteCandidate> rowVariants (const PatternEngine& engine, int row)
    {
        const auto kit = engine.findProfile (engine.getActiveProfileId());

        // A row the kit maps to an empty list stays empty. The General MIDI list serves only when
        // there is no kit or the kit does not map this row.
        if (const auto* mapping = mappingOf (kit, row))
            return mapping->variants;

        if (const auto found = GmNoteCandidates.find (row); found != GmNoteCandidates.end())
            return found->second;

        return {};
    }
}

//==============================================================================
void InstrumentRowComponent::InstrumentSelectorComboBox::paint (juce::Graphics& g)
{
    juce::ComboBox::paint (g);

    if (rowName.isEmpty())
        return;

    g.setColour (nameColour);
    g.setFont (EmbeddedFonts::font (14.0f, true));
    // The name starts 14 pixels in and leaves room on the right for the arrow: a box 150 wide
    // gives it 88 pixels. At 62 or less no width is left and no name is drawn.
    const int width = getWidth() <= 28 ? 0 : std::max (0, getWidth() - 62);
    g.drawFittedText (rowName, 14, 0, width, getHeight(), juce::Justification::centredLeft, 1, 0.75f);
}

//==============================================================================
InstrumentRowComponent::InstrumentRowComponent (int rowIndex, PatternEngine& e)
    : row (rowIndex), engine (&e)
{
    addAndMakeVisible (selector);
    // Hides the combo box's own text, since paint draws the row's name in its place.
    selector.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    selector.setJustificationType (juce::Justification::centredLeft);
    selector.rowName = rowDisplayName();
    applyColours();
    selector.onChange = [this] { selectionChanged(); };
    rebuild();
}

// Names the row after the first variant the engine reports as selected, or else the kit's default
// one. A variant without a label shows its note name, and a row without sounds shows its number
// from 1, so row 0 is "Row 1".
juce::String InstrumentRowComponent::rowDisplayName() const
{
    const auto kit = engine->findProfile (engine->getActiveProfileId());
    const auto* mapping = mappingOf (kit, row);

    if (mapping == nullptr || mapping->variants.empty())
        return "Row " + juce::String (row + 1);

    const int count = (int) mapping->variants.size();
    int chosen = -1;

    for (int i = 0; i < count && chosen < 0; ++i)
        if (engine->isVariantSelected (row, i))
            chosen = i;

    if (chosen < 0)
        chosen = std::clamp (mapping->defaultIndex, 0, count - 1);

    const auto& variant = mapping->variants[(size_t) chosen];
    const auto label = variant.label.trim();
    return label.isNotEmpty() ? label : noteName (variant.note);
}

void InstrumentRowComponent::refresh()
{
    // Rebuilding only on a difference lets this be called often without clearing the menu each
    // time. Comparing the name also catches a renamed sound whose note stayed the same.
    if (builtForNote != engine->getRowNote (row) || builtForChannel != engine->getRowChannel (row)
        || builtForKitId != engine->getActiveProfileId() || selector.rowName != rowDisplayName())
        rebuild();
}

void InstrumentRowComponent::rebuild()
{
    selector.rowName = rowDisplayName();
    selector.repaint();
    selector.setTitle (selector.rowName);

    const int currentNote = engine->getRowNote (row);
    const int currentChannel = engine->getRowChannel (row);

    selector.setTooltip (selector.rowName + " | MIDI note " + juce::String (currentNote)
                         + " | Channel " + juce::String (currentChannel));

    // Silent, as is the selection at the end; a notification would run selectionChanged, which
    // calls rebuild again.
    selector.clear (juce::dontSendNotification);
    builtForKitId = engine->getActiveProfileId();
    builtForNote = currentNote;
    builtForChannel = currentChannel;
    itemNotes.clear();

    auto* menu = selector.getRootMenu();
    int ticked = -1;
    const auto variants = rowVariants (*engine, row);

    for (size_t i = 0; i < variants.size(); ++i)
    {
        const auto& variant = variants[i];
        const auto label = variant.label.trim();
        const auto text = (label.isNotEmpty() ? label + " - " : juce::String())
                        + "MIDI " + juce::String (variant.note) + " (" + noteName (variant.note) + ")";
        // When two sounds share a note, only the first is ticked.
        const bool isTicked = ticked < 0 && variant.note == currentNote;

        if (isTicked)
            ticked = (int) i;

        // Item ids start at 1 because JUCE reserves 0 for no selection. selectionChanged finds the
        // note at id - 1, so itemNotes must grow in step with the menu.
        menu->addItem ((int) i + 1, text, true, isTicked);
        itemNotes.push_back (variant.note);
    }

    juce::PopupMenu channels;
    for (int channel = 1; channel <= 16; ++channel)
        channels.addItem (firstChannelItemId + channel - 1,
                          "Channel " + juce::String (channel) + (channel == currentChannel ? " (current)" : ""));

    menu->addSeparator();
    menu->addSubMenu ("MIDI channel (current: " + juce::String (currentChannel) + ")", channels);

    // With no matching sound this is 0, which clears the selection. After a channel pick it puts
    // the selection back on the sound.
    selector.setSelectedId (ticked + 1, juce::dontSendNotification);
}

void InstrumentRowComponent::selectionChanged()
{
    // Read before any rebuild, which replaces the selection.
    const int id = selector.getSelectedId();

    // the menu was built for another kit: show the current one, apply nothing
    if (engine->getActiveProfileId() != builtForKitId)
    {
        rebuild();
        return;
    }

    if (id >= firstChannelItemId && id < firstChannelItemId + 16)
    {
        // Reverses the numbering used in rebuild: the first channel id plus 9 is channel 10.
        engine->setRowChannel (row, id - firstChannelItemId + 1);
        rebuild();

        if (onChange)
            onChange();
        return;
    }

    bool applied = false;

    if (id >= 1 && id - 1 < (int) itemNotes.size())
    {
        const int note = itemNotes[(size_t) id - 1];
        const auto variants = rowVariants (*engine, row);

        // The row's sounds are fetched again, so a note that has left the list since the menu was
        // built is not applied.
        if (std::any_of (variants.begin(), variants.end(), [note] (const NoteCandidate& v) { return v.note == note; }))
        {
            engine->selectRowNote (row, note);
            applied = true;
        }
    }

    // Runs even when nothing was applied, so the box returns to the engine's state, and before
    // onChange, so the owner finds the row up to date.
    rebuild();

    if (applied && onChange)
        onChange();
}

// The arrow is measured as blended at 90 percent opacity, which lowers its contrast. The target
// for the solid colour therefore rises from 3.0 in steps of 0.1 until the blended arrow reaches
// 3.0. If that never happens, the last colour tried is returned.
juce::Colour InstrumentRowComponent::arrowColourFor (juce::Colour background)
{
    const auto subtext0 = ostrel::theme::current().subtext0;
    auto colour = subtext0;

    for (double target = 3.0; target < 7.0; target += 0.1)
    {
        if (ostrel::theme::contrastRatio (background, background.overlaidWith (colour.withMultipliedAlpha (0.9f))) >= 3.0)
            break;
        colour = ostrel::theme::ensureContrast (subtext0, background, (float) target);
    }

    return colour;
}

void InstrumentRowComponent::applyColours()
{
    const auto& p = ostrel::theme::current();
    selector.setColour (juce::ComboBox::backgroundColourId, p.surface1);
    selector.setColour (juce::ComboBox::outlineColourId, p.surface2);
    selector.setColour (juce::ComboBox::arrowColourId, arrowColourFor (p.surface1));
    // Must use the same fill as the background set above, or the contrast is worked out for the
    // wrong colour.
    selector.nameColour = ostrel::theme::ensureContrast (p.text, p.surface1, 4.5);
    selector.repaint();
}

void InstrumentRowComponent::lookAndFeelChanged()
{
    // The colours are stored in the selector, so they have to be worked out again when the look
    // changes.
    applyColours();
}

void InstrumentRowComponent::resized()
{
    selector.setBounds (getLocalBounds().reduced (4, 6));
}
