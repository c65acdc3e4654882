/*
 * Sounds notes for the kit editor and turns one played note into a new or changed sound. A capture
 * lives in three fields: captureRow is -1 when idle, captureVariant is the sound to change or -1
 * to add one, and captureToken is the MIDI learn request or 0. beginAddSound and recordSound arm
 * it; the note comes from handleKeyDown or from polling in timerTick, and both paths end in
 * handleCapturedNote, which disarms before it edits the draft. timerTick also lights incoming
 * notes and drops held notes, captures and overrides once the overlay is hidden.
 */
#include "overlays/DeviceProfileOverlay.h"

#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitRowStyle.h"
#include "overlays/KitSoundList.h"

// Hearing and recording notes: the audition keyboard's keys, a row's one-shot audition,
// note capture from the keyboard or the plug-in's MIDI input, and the input activity
// shown on the keyboard. The editor's 30 Hz timer drives timerTick.

using KitRowStyle::numRows;

namespace
{
    constexpr const char* auditionFailedMessage = "Could not queue the MIDI audition. Try again.";
    // Long enough to span several timer ticks, so a note that starts and ends between two of them
    // is still seen.
    constexpr double litMilliseconds = 160.0;
}

double DeviceProfileOverlay::now() const
{
    // Must be in milliseconds, since litUntil stores sums of this value and litMilliseconds.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void DeviceProfileOverlay::releaseHeldNote()
{
    auditionKeyboard->releaseHeldNote();
}

void DeviceProfileOverlay::clearNoteOverridesEverywhere()
{
    noteOverrideActive.fill (false);
    if (hooks.clearNoteOverrides)
        hooks.clearNoteOverrides();
}

//==============================================================================
// Auditions

void DeviceProfileOverlay::handleKeyDown (int note)
{
    if (libraryMode == 1 || ! juce::isPositiveAndBelow (note, 128))
        return;

    const int channel = rows[(size_t) selectedRow]->channelBox.getSelectedId();
    // A missing hook is not a failure; only a hook that returns false is.
    const bool failed = hooks.startHeldNote && ! hooks.startHeldNote (note, channel);

    if (captureRow >= 0)
        handleCapturedNote (note);
    else
        refreshControls();

    // Comes last because handleCapturedNote sets its own status and would wipe this message.
    if (failed)
        setStatus (auditionFailedMessage, true);
}

void DeviceProfileOverlay::auditionRowSound (int row)
{
    if (libraryMode != 0 || captureRow >= 0 || ! hooks.auditionNote || ! juce::isPositiveAndBelow (row, numRows))
        return;

    const auto& fields = *rows[(size_t) row];
    // Reads the text box, not the draft, so a note typed but not yet committed is the one heard.
    const int note = KitRowStyle::parseNoteText (fields.midiNoteEditor.getText());

    if (note < 0)
        return setStatus ("This sound needs a MIDI note from 0 to 127. Choose another sound or add it again.", true);

    if (! hooks.auditionNote (note, fields.channelBox.getSelectedId()))
        setStatus (auditionFailedMessage, true);
}

//==============================================================================
// Note capture

void DeviceProfileOverlay::armCaptureToken()
{
    // All three hooks are required, as a request that could not be polled or cancelled would be of
    // no use. With 0 the capture still works, but only from the on-screen keyboard.
    captureToken = hooks.beginMidiLearn && hooks.pollMidiLearn && hooks.cancelMidiLearn ? hooks.beginMidiLearn() : 0;
}

void DeviceProfileOverlay::beginAddSound()
{
    // A second press while a capture is armed works as a cancel.
    if (captureRow >= 0)
        return cancelCapture (true);

    if (soundNameEditIndex >= 0)
        commitSoundName (soundNameEditIndex);

    if (libraryMode == 1 || ! commitRowFields (selectedRow, true))
        return;

    soundNameEditIndex = -1;
    captureRow = selectedRow;
    captureVariant = -1;
    armCaptureToken();
    setStatus ({}, false);
}

void DeviceProfileOverlay::recordSound (int k)
{
    if (captureRow >= 0)
    {
        cancelCapture (true);
        return scrollSoundIntoView (k);
    }

    if (soundNameEditIndex >= 0)
        finishSoundNameEdit (soundNameEditIndex, true);

    const auto* mapping = findDraftRow (selectedRow);
    // The commit stands last so that it runs only for a sound that exists, and a failed commit
    // leaves nothing armed.
    if (mapping == nullptr || ! juce::isPositiveAndBelow (k, (int) mapping->variants.size()) || ! commitRowFields (selectedRow, true))
        return;

    captureRow = selectedRow;
    captureVariant = k;
    armCaptureToken();
    setStatus ({}, false);
    scrollSoundIntoView (k);
}

void DeviceProfileOverlay::handleCapturedNote (int note)
{
    if (captureRow < 0 || ! juce::isPositiveAndBelow (note, 128))
        return;

    // Copied first, because cancelCapture sets both fields to -1.
    const int row = captureRow;
    const int k = captureVariant;
    cancelCapture (false);   // the processor's word is disarmed even for a key of the keyboard

    auto& mapping = draftRow (row);
    auto& variants = mapping.variants;

    const auto indexOf = [&variants] (int wanted)
    {
        for (size_t i = 0; i < variants.size(); ++i)
            if (variants[i].note == wanted)
                return (int) i;
        return -1;
    };

    if (k < 0)
    {
        // A note the row already has becomes the default instead of being added twice. With notes
        // 36 and 38, capturing 38 sets the default index to 1, while capturing 40 appends "MIDI
        // 40" and sets it to 2.
        if (const int existing = indexOf (note); existing >= 0)
        {
            mapping.defaultIndex = existing;
        }
        else
        {
            variants.push_back ({ note, "MIDI " + juce::String (note), true });
            mapping.defaultIndex = (int) variants.size() - 1;
        }

        mirrorSharedSounds (row, -1, false, -1);
        refreshRowFields (row);
        rebuildSoundCards();

        if (commitRowFields (selectedRow, false))
        {
            noteOverrideActive[(size_t) selectedRow] = true;
            applyRowNoteOverride (selectedRow);
        }

        setStatus ({}, false);
        return scrollToDefaultSound();
    }

    // The row may have lost sounds since the capture was armed, so the index is checked again.
    if (k >= (int) variants.size())
        return;

    // Playing the sound's own note again is allowed; only a clash with another sound is refused.
    // The capture has already ended here, so a retry needs a new click on Record.
    if (const int existing = indexOf (note); existing >= 0 && existing != k)
    {
        setStatus ("MIDI " + juce::String (note) + " already exists. Click Record to try again.", true);
        return scrollSoundIntoView (k);
    }

    if (note != variants[(size_t) k].note)
    {
        // Kept before the overwrite because mirrorSharedSounds needs the note being replaced.
        const int oldNote = variants[(size_t) k].note;
        variants[(size_t) k].note = note;
        mirrorSharedSounds (row, oldNote, false, k);
        refreshRowFields (row);

        if (k == mapping.defaultIndex && commitRowFields (selectedRow, false))
        {
            noteOverrideActive[(size_t) selectedRow] = true;
            applyRowNoteOverride (selectedRow);
        }
    }

    rebuildSoundCards();
    setStatus ({}, false);
    scrollSoundIntoView (k);
}

void DeviceProfileOverlay::cancelCapture (bool report)
{
    // Both are read before the reset below, since the message depends on them. Calling this with
    // nothing armed is allowed and just refreshes the controls.
    const bool wasArmed = captureRow >= 0;
    const int previous = captureVariant;

    if (wasArmed && captureToken != 0 && hooks.cancelMidiLearn)
        hooks.cancelMidiLearn (captureToken);

    captureRow = -1;
    captureToken = 0;
    captureVariant = -1;

    if (! report || ! wasArmed)
        return refreshControls();

    setStatus (previous < 0 ? "Adding a sound cancelled. Your sounds are unchanged."
                            : "Note change cancelled. This sound is unchanged.", false);
}

//==============================================================================
// The timer and the input activity

void DeviceProfileOverlay::timerTick()
{
    // isVisible covers one component only, so the parents are walked to notice a hidden ancestor.
    bool shown = isVisible();
    for (auto* parent = getParentComponent(); shown && parent != nullptr; parent = parent->getParentComponent())
        shown = parent->isVisible();

    if (! shown)
    {
        if (hoveredNote >= 0 || hoveredRow >= 0 || hoveredCard >= 0)
            clearHover();
        releaseHeldNote();
        resetActivity();
        // With no capture armed the fields are reset directly, which avoids the control refresh in
        // cancelCapture on every hidden tick.
        if (captureRow < 0)
        {
            captureToken = 0;
            captureVariant = -1;
        }
        else
        {
            cancelCapture (true);
        }
        clearNoteOverridesEverywhere();
        return;
    }

    const auto id = hooks.getActiveKitId ? hooks.getActiveKitId() : juce::String();
    if (id != activeKitIdAtLoad)
    {
        releaseHeldNote();
        // Stored at once so that one kit change is handled on one tick only.
        activeKitIdAtLoad = id;

        if (std::any_of (noteOverrideActive.begin(), noteOverrideActive.end(), [] (bool b) { return b; }))
            clearNoteOverridesEverywhere();

        if (captureRow >= 0)
        {
            // Read before cancelCapture clears captureVariant, to pick the right message.
            const bool replacing = captureVariant >= 0;
            cancelCapture (false);
            setStatus (replacing ? "The active kit changed. Click Record again when you're ready."
                                 : "The active kit changed. Click Add sound again when you're ready.", true);
        }
    }

    pollMidiActivity();

    if (captureRow >= 0 && captureToken != 0 && hooks.pollMidiLearn)
        if (const auto note = hooks.pollMidiLearn (captureToken))
            handleCapturedNote (*note);
}

void DeviceProfileOverlay::pollMidiActivity()
{
    if (libraryMode == 1 || ! hooks.getNoteActivity)
        return;

    const auto s = hooks.getNoteActivity();
    const double t = now();
    std::array<bool, 128> lit {};

    for (size_t n = 0; n < 128; ++n)
    {
        // Compared for difference, not for growth, so a counter that wraps or restarts still
        // registers.
        if (s.noteOnCount[n] != lastNoteOnCount[n])
        {
            lastNoteOnCount[n] = s.noteOnCount[n];
            litUntil[n] = t + litMilliseconds;
        }
        // A note seen at 1000 ms stays lit until 1160 ms even if it is released at once; a held
        // note stays lit for as long as it is held.
        lit[n] = s.held[n] || t < litUntil[n];
    }

    if (s.lastSequence != lastActivitySequence)
    {
        // Stored even if the keyboard does not move, so a note heard during playback does not
        // shift the view later.
        lastActivitySequence = s.lastSequence;
        const int last = s.lastNote;

        if (juce::isPositiveAndBelow (last, 128) && (last < keyboardLowestNote || last > keyboardLowestNote + 35)
            && auditionKeyboard->heldNote < 0)
        {
            // Puts the note's octave in the middle of the three shown: 60 gives 48, so keys 48 to
            // 83. Note 5 gives -12, limited to 0, and 127 gives 108, limited to 96.
            const int target = juce::jlimit (0, 96, (last / 12) * 12 - 12);
            if (! (hooks.isPlaying && hooks.isPlaying()))
                showKeyboardFrom (target);
        }
    }

    if (lit == auditionKeyboard->lit)
        return;

    auditionKeyboard->lit = lit;
    auditionKeyboard->repaint();
    updateKeyboardStatus (lit);
}

void DeviceProfileOverlay::resetActivity()
{
    litUntil.fill (0.0);

    if (hooks.getNoteActivity)
    {
        // Takes over the current counts, so notes played while the overlay was hidden do not light
        // up when it returns.
        const auto s = hooks.getNoteActivity();
        std::copy (s.noteOnCount.begin(), s.noteOnCount.end(), lastNoteOnCount.begin());
        lastActivitySequence = s.lastSequence;
    }
    else
    {
        lastNoteOnCount.fill (0);
        lastActivitySequence = 0;
    }

    auto& lit = auditionKeyboard->lit;
    if (std::any_of (lit.begin(), lit.end(), [] (bool b) { return b; }))
    {
        lit.fill (false);
        auditionKeyboard->repaint();
    }

    updateKeyboardStatus ({});
}

void DeviceProfileOverlay::updateKeyboardStatus (const std::array<bool, 128>& lit)
{
    juce::StringArray incoming;
    for (int n = 0; n < 128; ++n)
        if (lit[(size_t) n])
            incoming.add (juce::String (n));

    auto text = keyboardDescription;
    if (! incoming.isEmpty())
        text << " Incoming MIDI notes: " << incoming.joinIntoString (", ") << ".";
    if (hoveredNote >= 0)
        text << " Hovered MIDI note: " << hoveredNote << ".";

    // Skips the call when nothing changed, as this can run on every tick.
    if (text != auditionKeyboard->getDescription())
        auditionKeyboard->setDescription (text);
}

void DeviceProfileOverlay::showKeyboardFrom (int lowestNote)
{
    // Hover and held note refer to keys of the old range, so both are dropped before it moves.
    clearHover();
    releaseHeldNote();
    keyboardLowestNote = juce::jlimit (0, 96, lowestNote);
    // From the highest start, 96, the range ends at 127 and shows 32 keys instead of 36.
    auditionKeyboard->setAvailableRange (keyboardLowestNote, juce::jmin (keyboardLowestNote + 35, 127));
    octaveDownButton.setEnabled (keyboardLowestNote > 0);
    octaveUpButton.setEnabled (keyboardLowestNote < 96);
}
