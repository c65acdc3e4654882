#include "core/SectionTiming.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double beatsPerPatternPass = 4.0;

    int clampedRepeat (int repeatCount) noexcept      { return std::clamp (repeatCount, 1, 8); }

    /** The chain's summed pattern repeats, each clamped. */
    int chainRepeats (const SongMode::Section& section) noexcept
    {
        int sum = 0;

        for (const auto& pattern : section.sequence)
            sum += clampedRepeat (pattern.repeatCount);

        return sum;
    }

    /** fmod that lands in 0..length for negative values too. */
    double wrapped (double value, double length) noexcept
    {
        const double r = std::fmod (value, length);
        return r < 0.0 ? r + length : r;
    }
}

double sectionLengthInBeats (const SongMode::Section& section) noexcept
{
    return clampedRepeat (section.repeatCount) * std::max (1, chainRepeats (section)) * beatsPerPatternPass;
}

SectionPosition sectionPositionAt (const SongMode::Section& section, double beat) noexcept
{
    if (section.sequence.empty() || ! std::isfinite (beat))
        return {};

    const double sectionLength = sectionLengthInBeats (section);
    const double inSection = wrapped (beat, sectionLength);
    double inPass = std::fmod (inSection, chainRepeats (section) * beatsPerPatternPass);

    for (int k = 0; k < (int) section.sequence.size(); ++k)
    {
        const double patternLength = beatsPerPatternPass * clampedRepeat (section.sequence[(size_t) k].repeatCount);

        if (inPass < patternLength)
            return { k, (float) (inPass / patternLength), (float) (inSection / sectionLength),
                     inPass, patternLength, inSection, sectionLength };

        inPass -= patternLength;
    }

    return {};
}

namespace
{
    template <typename LengthOf>
    SongPosition songPositionWith (size_t count, LengthOf&& lengthOf, double beat) noexcept
    {
        if (! std::isfinite (beat) || count == 0)
            return {};

        double total = 0.0;

        for (size_t k = 0; k < count; ++k)
        {
            const double length = lengthOf (k);

            if (! std::isfinite (length) || length <= 0.0)
                return {};

            total += length;
        }

        if (! std::isfinite (total) || total <= 0.0)
            return {};

        const double inSong = wrapped (beat, total);
        double start = 0.0;

        for (int k = 0; k < (int) count; ++k)
        {
            const double length = lengthOf ((size_t) k);

            if (start + length > inSong || k == (int) count - 1)
                return { k, beat - inSong + start, inSong - start };

            start += length;
        }

        return {};
    }
}

SongPosition songPositionAt (const std::vector<SongMode::Section>& sections, double beat) noexcept
{
    return songPositionWith (sections.size(), [&sections] (size_t k) { return sectionLengthInBeats (sections[k]); }, beat);
}

SongPosition songPositionFromLengths (const std::vector<double>& sectionLengths, double beat) noexcept
{
    return songPositionWith (sectionLengths.size(), [&sectionLengths] (size_t k) { return sectionLengths[k]; }, beat);
}
