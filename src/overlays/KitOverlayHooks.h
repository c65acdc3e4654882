#pragma once

#include "overlays/DeviceProfileOverlay.h"

class KadroAudioProcessor;

/** The kit overlay's hooks over a processor: kits, note capture, auditions, note
    overrides and the incoming-note monitor. The message box is left empty (the overlay
    then asks with its own alert window) and activation only tells the processor; the
    editor adds its own parts (its message box, resetting its undo history after a kit
    was activated) on top.

    The hooks hold a reference to processor: the overlay must not outlive it.
    Thread: message only.
*/
[[nodiscard]] DeviceProfileOverlay::Hooks makeKitOverlayHooks (KadroAudioProcessor& processor);
