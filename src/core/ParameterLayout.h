#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/model/InstrumentRow.h"

/** Ids of the host parameters held in the processor's tree, in the host's order. The
    "Section" parameter ("activeChainSlot") follows them and lives outside the tree. */
namespace ParameterIds
{
    inline constexpr const char* humanize = "humanize";
    inline constexpr const char* drift = "drift";
    inline constexpr const char* chaos = "chaos";
    inline constexpr const char* speed = "speed";
    inline constexpr const char* fillMode = "fillMode";
    inline constexpr const char* activeChainSlot = "activeChainSlot";

    /** "muteBD" ... "muteOH", indexed by InstrumentRow. */
    inline constexpr std::array<const char*, numInstrumentRows> mutes {
        "muteBD", "muteSN", "muteD1", "muteD2", "muteCH", "muteOH"
    };

    inline constexpr int versionHint = 1;
}

/** The eleven parameters of the tree "KadroAPVTS": humanize, drift, chaos, speed,
    the chaotic-fill switch and the six row mutes. Thread: message only. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
