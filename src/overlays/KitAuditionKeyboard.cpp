/*
 * Lets the user play notes with the left mouse button on a horizontal MIDI keyboard and paints on
 * the keys which rows use each note. Mouse events go through keyAt to find the note, then to the
 * onKeyHover, onKeyDown and onKeyUp callbacks, while the JUCE base class handles the keyboard
 * state passed to the constructor. heldNote ties the gesture together: -1 means nothing is
 * sounding, and the ways a gesture can end meet in releaseHeldNote. Painting runs separately: the
 * base draws each key, then drawMarks adds layers from rowMarks, lit, defaultNote and markedNote.
 */
#include "overlays/KitAuditionKeyboard.h"

#include "overlays/KitRowStyle.h"

using OverlayLook::Role;

namespace
{
    // True for 0 to 127, so it also rejects the -1 that keyAt returns for "no key" before a note
    // is used as an array index.
    bool isMidiNote (int note)   { return juce::isPositiveAndBelow (note, 128); }
}

DeviceProfileOverlay::AuditionKeyboard::AuditionKeyboard (juce::MidiKeyboardState& stateToShow)
    : juce::MidiKeyboardComponent (stateToShow, juce::MidiKeyboardComponent::horizontalKeyboard),
      numberFont (OverlayLook::font (12.0f, true))
{
}

juce::Colour DeviceProfileOverlay::AuditionKeyboard::rowColourOfBit (int bit)
{
    return KitRowStyle::rowColour (bit);
}

// Several handlers may call this for the same gesture; the heldNote check lets only the first one
// through, so onKeyUp fires once per held note.
void DeviceProfileOverlay::AuditionKeyboard::releaseHeldNote()
{
    if (heldNote < 0)
        return;

    // Cleared before the calls below, so that a callback that leads back here returns at once.
    heldNote = -1;
    // The qualified call bypasses this class's own focusLost override, which would call back into
    // this method.
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);   // releases the state's keys
    if (onKeyUp)
        onKeyUp();
}

int DeviceProfileOverlay::AuditionKeyboard::keyAt (juce::Point<float> position) const
{
    if (! getLocalBounds().toFloat().contains (position))
        return -1;

    // Black keys are tested first because they overlap the white ones; the other way round, a
    // point on a black key could be reported as the white key beneath it.
    for (const bool black : { true, false })
        for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
            if (juce::MidiMessage::isMidiNoteBlack (note) == black && getRectangleForKey (note).contains (position))
                return note;

    return -1;
}

void DeviceProfileOverlay::AuditionKeyboard::updateHoverKey (const juce::MouseEvent& e)
{
    if (onKeyHover)
        onKeyHover (keyAt (e.getEventRelativeTo (this).position));
}

//==============================================================================
bool DeviceProfileOverlay::AuditionKeyboard::mouseDownOnKey (int note, const juce::MouseEvent& e)
{
    // Returning false tells the base not to press the key, so other buttons, or a keyboard with no
    // onKeyDown set, leave the state untouched.
    if (! e.mods.isLeftButtonDown() || ! onKeyDown || ! isMidiNote (note))
        return false;

    if (onKeyHover)
        onKeyHover (note);
    heldNote = note;
    onKeyDown (note);
    return true;
}

// Sliding to another key calls onKeyDown again with no onKeyUp between: pressing 36 and dragging
// to 38 gives down 36, down 38, then a single up at the end.
bool DeviceProfileOverlay::AuditionKeyboard::mouseDraggedToKey (int note, const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! onKeyDown || ! isMidiNote (note))
    {
        releaseHeldNote();
        if (onKeyHover)
            onKeyHover (-1);
        return false;
    }

    if (onKeyHover)
        onKeyHover (note);
    // Drag events repeat while the pointer stays on one key; this keeps them from retriggering the
    // note.
    if (note == heldNote)
        return true;

    heldNote = note;
    onKeyDown (note);
    return true;
}

void DeviceProfileOverlay::AuditionKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverKey (e);

    // Leaving the keys ends the note but not the gesture: heldNote is then -1, so dragging back
    // onto even the same key sounds it again.
    if (e.mods.isLeftButtonDown() && keyAt (e.position) >= 0)
        juce::MidiKeyboardComponent::mouseDrag (e);
    else
        releaseHeldNote();
}

void DeviceProfileOverlay::AuditionKeyboard::mouseEnter (const juce::MouseEvent& e)
{
    updateHoverKey (e);
    juce::MidiKeyboardComponent::mouseEnter (e);

    // Entering with the left button already down is treated as a drag, so the key under the
    // pointer starts sounding without a fresh press.
    if (e.mods.isLeftButtonDown())
    {
        updateHoverKey (e);
        if (keyAt (e.position) >= 0)
            juce::MidiKeyboardComponent::mouseDrag (e);
        else
            releaseHeldNote();
    }
}

void DeviceProfileOverlay::AuditionKeyboard::mouseMove (const juce::MouseEvent& e)
{
    updateHoverKey (e);
    // A note still held while the button is up means its mouseUp did not arrive here, so it is
    // ended now.
    if (! e.mods.isLeftButtonDown())
        releaseHeldNote();
    juce::MidiKeyboardComponent::mouseMove (e);
}

void DeviceProfileOverlay::AuditionKeyboard::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    releaseHeldNote();
    if (onKeyHover)
        onKeyHover (-1);
}

void DeviceProfileOverlay::AuditionKeyboard::mouseUp (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp (e);
    releaseHeldNote();
    updateHoverKey (e);
}

void DeviceProfileOverlay::AuditionKeyboard::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
    releaseHeldNote();
}

//==============================================================================
juce::String DeviceProfileOverlay::AuditionKeyboard::getTooltip()
{
    const auto note = keyAt (getMouseXYRelative().toFloat());
    if (! isMidiNote (note))
        return {};

    juce::StringArray names;
    // Bit n of the mask stands for rowNames[n]; a mask of 5 (1 + 4) lists names 0 and 2.
    for (int bit = 0; bit < 6; ++bit)
        if ((rowMarks[(size_t) note] & (1 << bit)) != 0)
            names.add (rowNames[(size_t) bit]);

    return "MIDI " + juce::String (note) + (lit[(size_t) note] ? " (host input)" : "") + ": "
           + (names.isEmpty() ? juce::String ("Unassigned") : names.joinIntoString (", "));
}

juce::String DeviceProfileOverlay::AuditionKeyboard::getWhiteNoteText (int note)
{
    return note == markedNote ? juce::String (note) : juce::String();
}

void DeviceProfileOverlay::AuditionKeyboard::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    {
        // The rounded clip must end with this scope, otherwise it would also cut into the border
        // drawn afterwards.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (bounds, 5.0f);
        g.reduceClipRegion (clip);
        juce::MidiKeyboardComponent::paint (g);
    }

    g.setColour (OverlayLook::get (Role::surface2));
    // Insetting by half a pixel keeps the 1-pixel stroke inside the component: at width 100 the
    // outline runs from 0.5 to 99.5.
    g.drawRoundedRectangle (bounds.withTrimmedLeft (0.5f).withTrimmedTop (0.5f)
                                  .withWidth (juce::jmax (0.0f, bounds.getWidth() - 1.0f))
                                  .withHeight (juce::jmax (0.0f, bounds.getHeight() - 1.0f)), 5.0f, 1.0f);
}

void DeviceProfileOverlay::AuditionKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                            bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The base's own label is made fully transparent because drawMarks draws the number itself,
    // later and above the stripes.
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour.withAlpha (0.0f));
    drawMarks (note, g, area, false);
}

void DeviceProfileOverlay::AuditionKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                            bool isOver, juce::Colour fill)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, fill);
    drawMarks (note, g, area, true);
}

void DeviceProfileOverlay::AuditionKeyboard::drawMarks (int note, juce::Graphics& g, juce::Rectangle<float> area, bool black)
{
    if (! isMidiNote (note))
        return;

    const auto marks = rowMarks[(size_t) note];
    // Packs the set bits to the front, so the first count entries are the rows to draw, in bit
    // order.
    std::array<int, 6> bits {};
    int count = 0;
    for (int bit = 0; bit < 6; ++bit)
        if ((marks & (1 << bit)) != 0)
            bits[(size_t) count++] = bit;

    const bool marked = note == markedNote;
    const auto whiteKey = findColour (whiteNoteColourId);
    const auto blackKey = findColour (blackNoteColourId);

    // Also guards the divisions by count below.
    if (count > 0)
    {
        // Rows share the key side by side: a key 21 wide with two rows gets stripes of 10. Unless
        // the key is marked, they stop 16 short of the full height.
        const float stripeWidth = juce::jmax (area.getWidth() - 1.0f, 0.0f) / (float) count;
        const float stripeHeight = juce::jmax (0.0f, juce::jmax (area.getHeight() - 1.0f, 0.0f) - (marked ? 0.0f : 16.0f));

        for (int j = 0; j < count; ++j)
        {
            g.setColour (rowColourOfBit (bits[(size_t) j]).withMultipliedAlpha (marked ? 1.0f : black ? 0.18f : 0.14f));
            g.fillRect (area.getX() + 0.5f + stripeWidth * (float) j, area.getY() + 0.5f, stripeWidth, stripeHeight);
        }

        const bool isDefault = note == defaultNote;
        // The default note gets a taller bar, 8 instead of 5, and an outline.
        const float barHeight = juce::jmin (area.getHeight(), isDefault ? 8.0f : 5.0f);
        const juce::Rectangle<float> bar (area.getX() + 2.0f, area.getBottom() - barHeight, juce::jmax (area.getWidth() - 4.0f, 0.0f), barHeight);

        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (bar, 2.0f);
            g.reduceClipRegion (clip);
            const float segment = bar.getWidth() / (float) count;
            for (int j = 0; j < count; ++j)
            {
                g.setColour (rowColourOfBit (bits[(size_t) j]));
                g.fillRect (bar.getX() + segment * (float) j, bar.getY(), segment, bar.getHeight());
            }
        }

        if (isDefault)
        {
            g.setColour (OverlayLook::contrastingForeground (whiteKey, 4.5f));
            g.drawRoundedRectangle (bar.withTrimmedLeft (0.5f).withTrimmedTop (0.5f)
                                       .withWidth (juce::jmax (0.0f, bar.getWidth() - 1.0f))
                                       .withHeight (juce::jmax (0.0f, bar.getHeight() - 1.0f)), 1.5f, 1.0f);
        }
    }

    // Comes after the stripes so that the band and frame stay visible on top of them.
    if (lit[(size_t) note])
    {
        g.setColour (OverlayLook::accent());
        g.fillRoundedRectangle (area.getX() + 1.5f, area.getY() + 1.0f, juce::jmax (area.getWidth() - 3.0f, 0.0f), 14.0f, 2.0f);
        g.drawRoundedRectangle (area.getX() + 1.0f, area.getY() + 1.0f, juce::jmax (area.getWidth() - 2.0f, 0.0f),
                                juce::jmax (area.getHeight() - 2.0f, 0.0f), 2.0f, 2.0f);
    }

    if (marked)
    {
        // A marked key with rows is covered by opaque stripes, so the black key colour only
        // matters when a black key has none.
        g.setColour (OverlayLook::contrastingForeground (black && count == 0 ? blackKey : whiteKey, 4.5f));
        g.setFont (numberFont.withHeight (juce::jmin (area.getWidth() * 0.55f, 12.0f)));
        // The 9 pixels left below the number clear the bar, which is at most 8 high.
        const float height = juce::jmin (juce::jmax (area.getHeight() - 9.0f, 0.0f), 15.0f);
        g.drawText (juce::String (note), juce::Rectangle<float> (area.getX(), area.getBottom() - 9.0f - height, area.getWidth(), height),
                    juce::Justification::centred, false);
    }
}
