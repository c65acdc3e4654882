/*
 * Builds the set of callbacks through which the kit overlay reaches the processor, so the overlay
 * itself needs no processor calls. Every lambda holds the same processor pointer. Kit edits and
 * activation hand the processor's result back to the overlay, note capture is driven by begin,
 * poll and cancel with a token, and auditions go through a preview queue whose pushes can fail.
 */
#include "overlays/KitOverlayHooks.h"

#include "core/KadroAudioProcessor.h"

namespace
{
    // Notes count from 0 but channels from 1: note 127 on channel 16 passes, while note 128 or
    // channel 0 fails.
    bool isPlayableNote (int note, int channel)
    {
        return juce::isPositiveAndBelow (note, 128) && channel >= 1 && channel <= 16;
    }
}

DeviceProfileOverlay::Hooks makeKitOverlayHooks (KadroAudioProcessor& processor)
{
    // The lambdas copy this pointer, so they stay usable after this function returns, for as long
    // as the processor lives.
    auto* p = &processor;
    DeviceProfileOverlay::Hooks hooks;

    hooks.getProfiles = [p] { return p->getDeviceProfiles(); };
    hooks.getActiveKitId = [p] { return p->patternEngine.getActiveProfileId(); };
    hooks.saveProfile = [p] (DeviceProfiles::DeviceProfile& kit, bool saveAsNew, const juce::String& revision, bool& changedElsewhere)
    {
        return p->saveEditedProfile (kit, saveAsNew, revision, changedElsewhere);
    };
    hooks.deleteProfile = [p] (const juce::String& id, const juce::String& revision, bool& changedElsewhere)
    {
        return p->deleteDeviceProfile (id, revision, changedElsewhere);
    };

    hooks.beginMidiLearn = [p] { return p->noteCapture.begin(); };
    hooks.cancelMidiLearn = [p] (uint64_t token)
    {
        p->noteCapture.cancel (token);
        // The word is read after the cancel, so the caller sees the state the cancel left.
        return p->noteCapture.getWord();
    };
    hooks.pollMidiLearn = [p] (uint64_t token) { return p->noteCapture.poll (token); };

    hooks.activateProfile = [p] (const juce::String& id)
    {
        const auto result = p->activateDeviceProfile (id);
        if (result.wasOk())
            p->requestPatternReload();   // the next block plays the pattern with the new kit
        return result;
    };

    // A note out of range never reaches the queue; false means either that or a failed push.
    hooks.auditionNote = [p] (int note, int channel)
    {
        return isPlayableNote (note, channel) && p->notePreviewQueue.pushNotePreview (NotePreviewRequest::oneShot, note, channel);
    };
    hooks.resetAudition = [p] { p->notePreviewQueue.requestReset(); };
    hooks.setRowMapping = [p] (int row, int note, int channel) { return p->setNoteOverride (row, note, channel); };
    hooks.clearNoteOverrides = [p] { p->clearNoteOverrides(); };
    hooks.isPlaying = [p] { return p->playing.load(); };

    hooks.startHeldNote = [p] (int note, int channel)
    {
        // Returning here leaves a note that is already held untouched.
        if (! isPlayableNote (note, channel))
            return false;
        if (p->notePreviewQueue.pushNotePreview (NotePreviewRequest::startHeld, note, channel))
            return true;
        // When the start can't be queued, a held stop is requested outside the queue, and the
        // caller learns that no new note began.
        p->notePreviewQueue.requestHeldStop();
        return false;
    };
    hooks.stopHeldNote = [p]
    {
        if (p->notePreviewQueue.pushNotePreview (NotePreviewRequest::stopHeld, 0, 1))
            return true;
        // False means the stop took this second route, not that it was dropped.
        p->notePreviewQueue.requestHeldStop();
        return false;
    };

    hooks.getNoteActivity = [p] { return p->midiActivity.getSnapshot(); };
    hooks.getProfileStoreRevision = [p] { return p->getDeviceProfileListVersion(); };
    return hooks;
}
