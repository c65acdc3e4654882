/*
 * Checks a kit held as C++ values and stops at the first failure, with a message to show. One
 * function tests only the upper limit on variants and changes nothing. The other requires each row
 * to be complete and tidies the kit as it goes: it trims the name, fills blank labels and sets the
 * default marks. Changes made before a failure stay in the caller's kit.
 */
#include "data/EditedProfileCheck.h"

#include <set>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/model/InstrumentRow.h"

namespace
{
    size_t utf8Bytes (const juce::String& text)   { return text.getNumBytesAsUTF8(); }
}

juce::Result checkEditedProfileVariantCounts (const DeviceProfiles::DeviceProfile& kit)
{
    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto found = kit.instruments.find (row);

        // A row that is absent or empty passes here, while checkEditedProfile refuses it.
        if (found != kit.instruments.end() && found->second.variants.size() > maxVariantsPerRow)
            return juce::Result::fail ("Row " + juce::String (row + 1) + ": use 1 to 128 sound variants.");
    }

    return juce::Result::ok();
}

juce::Result checkEditedProfile (DeviceProfiles::DeviceProfile& kit)
{
    // Trimmed before the test, so a name made only of spaces counts as empty.
    kit.name = kit.name.trim();

    if (kit.name.isEmpty())
        return juce::Result::fail ("Enter a profile name.");

    if (utf8Bytes (kit.name) > maxProfileTextBytes)
        return juce::Result::fail ("Profile name is too long.");

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto rowFailure = [row] (const juce::String& text)
        {
            // Rows count from 0 in the code and from 1 in the message.
            return juce::Result::fail ("Row " + juce::String (row + 1) + text);
        };

        const auto found = kit.instruments.find (row);

        // The end test must come first, as found->second may not be read without a match.
        if (found == kit.instruments.end() || found->second.variants.empty() || found->second.variants.size() > maxVariantsPerRow)
            return rowFailure (": use 1 to 128 sound variants.");

        auto& mapping = found->second;

        if (mapping.defaultIndex < 0 || mapping.defaultIndex >= (int) mapping.variants.size()
            || mapping.channel < 1 || mapping.channel > 16)
            return rowFailure (": invalid default note or channel.");

        // A new set for each row: a note may appear in two rows but not twice in one.
        std::set<int> notesSeen;

        for (size_t i = 0; i < mapping.variants.size(); ++i)
        {
            auto& variant = mapping.variants[i];

            if (variant.note < 0 || variant.note > 127)
                return rowFailure (": MIDI note must be from 0 to 127.");

            if (! notesSeen.insert (variant.note).second)
                return rowFailure (": MIDI note " + juce::String (variant.note) + " is already used by another variant.");

            if (utf8Bytes (variant.label) > maxProfileTextBytes)
                return rowFailure (": variant name is too long.");

            // Needs the range check above, since only 0 to 127 have names. Note 38 becomes "D1".
            if (variant.label.trim().isEmpty())
                variant.label = juce::MidiMessage::getMidiNoteName (variant.note, true, true, 3);

            // The index was checked above, so exactly one variant in the row ends up marked,
            // whatever marks came in.
            variant.isDefault = (int) i == mapping.defaultIndex;
        }
    }

    return juce::Result::ok();
}
