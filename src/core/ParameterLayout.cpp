/*
 * Builds the tree's parameters in one pass: three amounts, the speed, the fill switch and the row
 * mutes, all sharing one version hint. The order of the add calls is the order the layout keeps.
 */
#include "core/ParameterLayout.h"

#include "core/ToggleParameter.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Id = juce::ParameterID;
    const auto hint = ParameterIds::versionHint;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The 0.01 interval snaps values to hundredths, so 0.237 becomes 0.24.
    const auto addAmount = [&] (const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (Id { id, hint }, name,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f), 0.0f));
    };

    addAmount (ParameterIds::humanize, "Humanize");
    addAmount (ParameterIds::drift, "Drift");
    addAmount (ParameterIds::chaos, "Chaos");

    // An interval of 1 leaves five positions, 0 to 4, starting at 2.
    layout.add (std::make_unique<juce::AudioParameterFloat> (Id { ParameterIds::speed, hint }, "Speed",
                                                             juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f, 1.0f), 2.0f));

    layout.add (std::make_unique<ToggleParameter> (Id { ParameterIds::fillMode, hint }, "Chaotic Fill"));

    // Paired with the mute ids by row index; a shorter list would still compile and leave null
    // names.
    static constexpr std::array<const char*, numInstrumentRows> muteNames {
        "Mute Kick", "Mute Snare", "Mute Drum 1", "Mute Drum 2", "Mute Cl. Hat", "Mute Op. Hat"
    };

    for (int row = 0; row < numInstrumentRows; ++row)
        layout.add (std::make_unique<ToggleParameter> (Id { ParameterIds::mutes[(size_t) row], hint }, muteNames[(size_t) row]));

    return layout;
}
