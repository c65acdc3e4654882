/*
 * Translates between step-row text and StepRow values. countRowSteps is the strict gate, rejecting
 * malformed text with -1, while parseStepRow accepts the same tokens but turns whatever it cannot
 * read into rests. encodeStepRow goes the other way and picks the shortest token that fits a step.
 * Both readers advance one step per token, so a whole bracketed group counts as a single step.
 */
#include "core/model/StepRowNotation.h"

#include <algorithm>

namespace
{
constexpr int restVelocity = 0;
constexpr int ghostVelocity = 70;
constexpr int hitVelocity = 110;
constexpr int accentVelocity = 127;
constexpr int maxStrictGroupBytes = 9;

bool isLetterToken (char c) noexcept
{
    switch (c)
    {
        case '.': case 'x': case 'X': case 'g': case 'G': case 'a': case 'A': return true;
        default: return false;
    }
}

bool isRatchetDigit (char c) noexcept   { return c >= '2' && c <= '9'; }

// Any byte that is not a hit letter reads as a rest.
int velocityOfLetter (char c) noexcept
{
    switch (c)
    {
        case 'x': case 'X': return hitVelocity;
        case 'g': case 'G': return ghostVelocity;
        case 'a': case 'A': return accentVelocity;
        default:            return restVelocity;
    }
}

// Folds 1..99 to ghost, 100..119 to hit and 120 upwards to accent. The fixed velocities 70, 110
// and 127 each map back to their own letter.
char letterOfVelocity (int velocity) noexcept
{
    if (velocity <= 0)   return '.';
    if (velocity >= 120) return 'a';
    if (velocity >= 100) return 'x';
    return 'g';
}

// A digit is read back as sub-hits of 110, so only those may use it; three accents have to be
// written "[aaa]".
bool isPlainRatchet (const SubHitList& subHits) noexcept
{
    return subHits.size() <= 9
        && std::all_of (subHits.begin(), subHits.end(), [] (int v) { return v == hitVelocity; });
}
} // namespace

int countRowSteps (const juce::String& text)
{
    const auto numBytes = (int) text.getNumBytesAsUTF8();
    // No limit on steps is applied here: 40 dots return 40, although a row holds 32. A caller that
    // cares has to compare the result itself.
    if (numBytes > maxStrictRowTextBytes)
        return -1;

    const char* bytes = text.toRawUTF8();
    int steps = 0;

    // "x.[ga]3" gives 4: two letters, one group and one ratchet.
    for (int i = 0; i < numBytes; ++i, ++steps)
    {
        const char c = bytes[i];

        if (c == '[')
        {
            int close = i + 1;
            while (close < numBytes && bytes[close] != ']')
                ++close;

            const int groupBytes = close - i - 1;
            if (close >= numBytes || groupBytes == 0 || groupBytes > maxStrictGroupBytes)
                return -1;

            // Ratchet digits are not allowed inside a group, so "[2]" returns -1.
            for (int j = i + 1; j < close; ++j)
                if (! isLetterToken (bytes[j]))
                    return -1;

            // Leaves i on the closing bracket, and the loop's own increment then moves past it.
            i = close;
        }
        else if (! isLetterToken (c) && ! isRatchetDigit (c))
        {
            return -1;
        }
    }

    return steps;
}

StepRow parseStepRow (const juce::String& text) noexcept
{
    StepRow row;

    const auto numBytes = (int) text.getNumBytesAsUTF8();
    const char* bytes = text.toRawUTF8();
    int steps = 0;

    // The step limit is tested before each token, which keeps the references into the row's arrays
    // in range.
    for (int i = 0; i < numBytes && steps < maxStepsPerRow; ++i, ++steps)
    {
        const char c = bytes[i];
        auto& velocity = row.velocity[(size_t) steps];
        auto& subHits = row.subHits[(size_t) steps];

        if (c == '[')
        {
            // The group runs to the next "]" or the end; bytes past the ninth are read but dropped.
            for (++i; i < numBytes && bytes[i] != ']'; ++i)
                subHits.add (velocityOfLetter (bytes[i]));

            // An empty group "[]" still uses up a step and stays a rest.
            if (! subHits.empty())
                velocity = subHits[0];
        }
        else if (isRatchetDigit (c))
        {
            velocity = hitVelocity;
            // "3" becomes velocity 110 with three sub-hits of 110, so the first sub-hit equals the
            // step's velocity.
            for (int n = 0; n < c - '0'; ++n)
                subHits.add (hitVelocity);
        }
        else
        {
            velocity = velocityOfLetter (c);
        }
    }

    // Shorter text is padded by the row's initial rests: "x..." yields length 16 with a single
    // hit.
    row.length = std::max (16, steps);
    return row;
}

juce::String encodeStepRow (const StepRow& row)
{
    juce::String text;
    const int steps = std::clamp (row.length, 0, maxStepsPerRow);
    text.preallocateBytes ((size_t) steps * 4);

    for (int i = 0; i < steps; ++i)
    {
        const int velocity = row.velocity[(size_t) i];
        const auto& subHits = row.subHits[(size_t) i];

        if (velocity <= 0)
            text << '.';
        else if (subHits.size() < 2)
            text << letterOfVelocity (velocity);
        else if (isPlainRatchet (subHits))
            text << (char) ('0' + subHits.size());
        else
        {
            text << '[';
            for (const int v : subHits)
                text << letterOfVelocity (v);
            text << ']';
        }
    }

    return text;
}

juce::String instrumentRowKey (int row)
{
    static constexpr const char* keys[] = { "BD", "SN", "D1", "D2", "CH", "OH" };
    // The order of the keys must follow the InstrumentRow values, since the row is used directly
    // as the index.
    return isInstrumentRow (row) ? juce::String (keys[row]) : juce::String();
}
