/*
 * Builds a variant of a pattern by parsing the text of each row into steps, rewriting the end of
 * the row and encoding it again. makeChaosVariant hands the untouched pattern to chaosRowText,
 * which compares chaosHash draws with thresholds built from the row's bases. In the main loop
 * decisions read the parsed original while edits go to a working copy, so an edit to one step
 * cannot sway the next. A fallback then handles a row that lost its last hit or came through
 * unchanged.
 */
#include "core/ChaosVariant.h"

#include <algorithm>

#include "core/model/InstrumentRow.h"
#include "core/model/StepRowNotation.h"

namespace
{
    constexpr int ghostVelocity = 70;

    struct Fnv1a
    {
        uint32_t hash = 0x811C9DC5u;

        void add (const char* bytes) noexcept
        {
            // The bytes are read as unsigned because a signed char above 127 would be
            // sign-extended and flip the upper bits of the hash. The terminating zero is not
            // hashed.
            for (auto* p = reinterpret_cast<const unsigned char*> (bytes); *p != 0; ++p)
                hash = (hash ^ *p) * 16777619u;
        }

        void add (int number)       { add (juce::String (number).toRawUTF8()); }
    };

    /** Drop base A, ghost base B and ratchet base C of a row. */
    struct RowBases { int drop, ghost, ratchet; };

    // Percentages before adjustment: chaosRowText adds to them, caps them and compares them with
    // draws of 0..99, so a higher base means more changes of that kind.
    RowBases basesOf (int row) noexcept
    {
        switch (row)
        {
            case BD: return { 4, 6, 4 };
            case SN: return { 6, 34, 28 };
            case D1:
            case D2: return { 8, 38, 34 };
            case CH: return { 42, 10, 12 };
            case OH: return { 30, 16, 14 };
            default: return { 12, 0, 14 };
        }
    }

    bool isSnareOrDrum (int row) noexcept    { return row == SN || row == D1 || row == D2; }
    bool isHiHat (int row) noexcept          { return row == CH || row == OH; }

    // Hits here are never dropped, ratcheted or ghosted in the tail. Steps from 16 up are never
    // anchors, so a 32-step row, whose tail starts at 24, has none to protect.
    bool isAnchorPosition (int row, int step) noexcept
    {
        return (row == BD && (step == 0 || step == 8)) || (row == SN && (step == 4 || step == 12));
    }

    bool hasHit (const StepRow& steps, int step) noexcept
    {
        return step >= 0 && step < maxStepsPerRow && steps.velocity[(size_t) step] > 0;
    }

    bool hasAnyHit (const StepRow& steps, int count) noexcept
    {
        for (int k = 0; k < std::min (count, maxStepsPerRow); ++k)
            if (steps.velocity[(size_t) k] > 0)
                return true;

        return false;
    }

    /** Rewrites one row; returns the new text, or the old one when the row has no hits. */
    juce::String chaosRowText (const Kadro::PatternData& pattern, int row, const juce::String& text)
    {
        const auto orig = parseStepRow (text);
        auto work = orig;
        const int length = std::min (orig.length, maxStepsPerRow);

        // The text goes back as it came, not parsed and encoded again. Past this point length is
        // at least 1, so tailLength is too and can be used as a divisor.
        if (length <= 0 || ! hasAnyHit (orig, length))
            return text;

        const auto hash = [&] (int step, int salt) { return chaosHash (pattern, row, text, step, salt); };

        // A quarter of the row but at least 4 steps, or the whole row if it is shorter: 16 steps
        // give a tail of 4 from step 12, 32 give 8 from step 24, and 3 give 3 from step 0.
        const int tailLength = std::min (length, std::max (4, length / 4));
        const int tailStart = length - tailLength;
        const int accent = *std::max_element (orig.velocity.begin(), orig.velocity.end()) >= 120 ? 127 : 110;

        auto bases = basesOf (row);
        int hits = 0;

        for (int k = 0; k < length; ++k)
            hits += orig.velocity[(size_t) k] > 0 ? 1 : 0;

        // A row with hits on more than half its steps gets fewer ghosts: a base of 34 becomes 26.
        // The floor of 6 also lifts a base of 0 to 6.
        if (hits > length / 2)
            bases.ghost = std::max (6, bases.ghost - 8);

        // Set by both lambdas below; while it stays false the fallback after the loop has to make
        // a change.
        bool changed = false;

        const auto ratchet = [&] (int step, uint32_t seed)
        {
            if (step < work.length)
            {
                setChaosRatchet (work, step, accent, ghostVelocity, seed);
                changed = true;
            }
        };

        const auto setSingle = [&] (int step, int velocity)
        {
            if (step < work.length)
            {
                work.velocity[(size_t) step] = velocity;
                work.subHits[(size_t) step].clear();
                changed = true;
            }
        };

        const int neighbourLimit = std::min (orig.length, maxStepsPerRow);

        // Starts one step ahead of the tail, at 11 for 16 steps; when the tail is the whole row
        // there is no such step. Each salt gives a step a separate draw.
        for (int k = std::max (0, tailStart - 1); k < length; ++k)
        {
            const int v = orig.velocity[(size_t) k];
            const uint32_t h81 = hash (k, 81);
            const uint32_t h103 = hash (k, 103) % 100u;
            const uint32_t h115 = hash (k, 115) % 100u;
            const bool anchor = v > 0 && isAnchorPosition (row, k);
            const bool neighbourHit = (k - 1 >= 0 && hasHit (orig, k - 1))
                                   || (k + 1 < neighbourLimit && hasHit (orig, k + 1));
            const bool origHasSubHits = ! orig.subHits[(size_t) k].empty();

            if (k < tailStart)
            {
                // The step just before the tail: a fill often starts one step early.
                if (! isSnareOrDrum (row))
                    continue;

                if (v > 0 && ! origHasSubHits && h103 < 12)
                    ratchet (k, h103);
                else if (v <= 0 && h115 < 24 && (neighbourHit || h115 < 12))
                    setSingle (k, ghostVelocity);

                continue;
            }

            // The last two steps of these rows get higher ghost and ratchet limits. For SN in a
            // row of 16 that is not dense, ghosts go from 44 to 54 and ratchets from 42 to 48 at
            // step 14.
            const bool late = k >= length - 2 && isSnareOrDrum (row);
            const uint32_t dropThreshold = (uint32_t) std::min (bases.drop + 10, 55);
            const uint32_t ghostThreshold = (uint32_t) (late ? std::min (bases.ghost + 20, 65) : std::min (bases.ghost + 10, 50));
            const uint32_t ratchetThreshold = (uint32_t) (late ? std::min (bases.ratchet + 20, 65) : std::min (bases.ratchet + 14, 55));

            if (v > 0)
            {
                if (anchor)
                    continue;

                // The first match wins, so a dropped hit is never ratcheted. The row range test
                // relies on the numeric order of the row constants. h103 both decides on the
                // ratchet and picks its shape.
                if (h81 % 100u < dropThreshold)
                    setSingle (k, 0);
                else if (! origHasSubHits && row >= SN && row <= OH && h103 < ratchetThreshold)
                    ratchet (k, h103);
                else if (isHiHat (row) && v >= 100 && h115 < 20)
                    setSingle (k, ghostVelocity);

                continue;
            }

            // A rest on every fourth step stays empty. Elsewhere SN at step 13 is filled for h115
            // below 44 next to a hit, but only below 22 without one; CH, with a threshold of 20,
            // needs h115 below 6.
            if (k % 4 == 0
                || h115 >= ghostThreshold
                || (! isSnareOrDrum (row) && h115 >= ghostThreshold / 3)
                || (! neighbourHit && h115 >= ghostThreshold / 2))
                continue;

            setSingle (k, h115 % 9u == 0 ? accent : ghostVelocity);
        }

        // Every hit lay in the tail and was dropped; one accent keeps the row from falling silent.
        if (! hasAnyHit (work, work.length))
        {
            setSingle (tailStart + (int) (hash (0, 177) % (uint32_t) tailLength), accent);
        }
        else if (! changed)
        {
            const uint32_t rotation = hash (0, 145) % (uint32_t) tailLength;
            bool ratcheted = false;

            // Walks the tail once from a hashed start and wraps round: with a tail of 4 from step
            // 12 and a rotation of 3 the order is 15, 12, 13, 14. The first hit that is no anchor
            // is ratcheted.
            for (int j = 0; j < tailLength && ! ratcheted; ++j)
            {
                const int k = tailStart + (int) (((uint32_t) j + rotation) % (uint32_t) tailLength);

                if (hasHit (work, k) && ! isAnchorPosition (row, k))
                {
                    ratchet (k, hash (k, 167));
                    ratcheted = true;
                }
            }

            // Only anchors can hold hits here; a ghost never replaces an anchor's hit.
            const int ghostStep = tailStart + (int) (hash (0, 195) % (uint32_t) tailLength);

            if (! ratcheted && ! (hasHit (work, ghostStep) && isAnchorPosition (row, ghostStep)))
                setSingle (ghostStep, ghostVelocity);
        }

        return encodeStepRow (work);
    }
}

uint32_t chaosHash (const Kadro::PatternData& pattern, int row, const juce::String& rowText, int step, int salt)
{
    Fnv1a fnv;
    fnv.add (pattern.section.toRawUTF8());
    // The separators keep field borders in the hash: without them "AB" then "C" would feed the
    // same bytes as "A" then "BC".
    fnv.add ("|");
    fnv.add (pattern.name.toRawUTF8());
    fnv.add ("|");
    fnv.add (row);
    fnv.add ("|");
    fnv.add (step);
    fnv.add ("|");
    fnv.add (salt);
    fnv.add ("|");
    fnv.add (rowText.toRawUTF8());
    return fnv.hash;
}

void setStepSubHits (StepRow& steps, int step, std::initializer_list<int> velocities)
{
    if (step < 0 || step >= std::min (steps.length, maxStepsPerRow) || velocities.size() == 0)
        return;

    auto& subHits = steps.subHits[(size_t) step];
    subHits.clear();

    for (int velocity : velocities)
        subHits.add (velocity);

    // Hit tests look only at velocity, so it must follow the sub-hits; a shape that opens with a
    // ghost leaves the step at ghost velocity.
    steps.velocity[(size_t) step] = *velocities.begin();
}

void setChaosRatchet (StepRow& steps, int step, int accent, int ghost, uint32_t seed)
{
    const int x = accent, g = ghost;

    // A seed of 8 gives shape 2, which with accent 110 and ghost 70 plays 70, 70, 110.
    switch (seed % 6u)
    {
        case 0:  setStepSubHits (steps, step, { g, x }); break;
        case 1:  setStepSubHits (steps, step, { x, g }); break;
        case 2:  setStepSubHits (steps, step, { g, g, x }); break;
        case 3:  setStepSubHits (steps, step, { x, g, x }); break;
        case 4:  setStepSubHits (steps, step, { g, x, g, x }); break;
        default: setStepSubHits (steps, step, { g, g, x, g, x }); break;
    }
}

Kadro::PatternData makeChaosVariant (const Kadro::PatternData& pattern)
{
    auto variant = pattern;

    if (! variant.name.endsWithIgnoreCase (" - Chaos"))
        variant.name += " - Chaos";

    // The hash gets pattern, not variant, so the suffix added above does not alter the draws.
    for (auto& [row, text] : variant.instruments)
        text = chaosRowText (pattern, row, text);   // the copy still holds the original text

    return variant;
}
