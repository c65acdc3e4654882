#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** Entered by every settings-store access before its inter-process lock, by all plug-in
    instances of this process. Thread: any. */
juce::CriticalSection& settingsLock();

/** Component property (a bool) that marks a button filled with the theme's red: the
    button look-and-feel then keeps its hover and pressed tints strictly readable.
    A missing property reads as false. Thread: any. */
const juce::Identifier& kadroAccentLabel();

} // namespace ostrel
