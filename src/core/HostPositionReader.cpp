#include "core/HostPositionReader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    bool isFinitePositive (double value) noexcept
    {
        return std::isfinite (value) && value > 0.0;
    }

    /** The host's loop when its points make one. */
    std::optional<HostBlock::Loop> loopOf (const HostBlock& block) noexcept
    {
        if (! block.loop.has_value() || ! std::isfinite (block.loop->startBeat) || ! std::isfinite (block.loop->endBeat)
            || ! (block.loop->endBeat > block.loop->startBeat))
            return std::nullopt;

        return block.loop;
    }

    /** Within two of the host's roundings: as far as a count-in's start, worked out from two of
        the host's positions, may stand from the host's own position of it. */
    bool withinTwoRoundings (double beat, double other) noexcept
    {
        return std::abs (beat - other) <= 2.0 * HostPositionReader::hostRoundingBeats + roundingHair (other);
    }
}

void HostPositionReader::noteStopped (const HostBlock& block) noexcept
{
    if (! block.ppq.has_value() || ! std::isfinite (*block.ppq) || ! isFinitePositive (block.sampleRate)
        || ! isFinitePositive (block.bpm))
    {
        stoppedRun.reset();
        lastStoppedBeat.reset();
        return;
    }

    const double p = *block.ppq;
    const double end = p + std::max (0, block.numSamples) * block.bpm / (60.0 * block.sampleRate);
    const auto stood = std::exchange (lastStoppedBeat, p);

    if (stoppedRun.has_value() && std::abs (p - stoppedRun->nextBeat) <= continuityBeats)
    {
        stoppedRun->nextBeat = end;

        noteStartBlock (*stoppedRun, p);
        return;
    }

    StoppedRun run;
    run.fromBeat = p;
    run.nextBeat = end;

    // Positions that jumped back from where the host stood and run on: a count-in. Ardour's
    // begins on a bar line, so a plug-in it runs ahead by a latency sees it begin that far past
    // one, and stood as far past the start.
    if (stood.has_value() && p < *stood - continuityBeats && block.beatsPerBar.has_value()
        && isFinitePositive (*block.beatsPerBar))
    {
        const double bar = *block.beatsPerBar;
        const double pastBarLine = std::max (0.0, p - std::floor ((p + hostRoundingBeats) / bar) * bar);

        if (*stood - pastBarLine >= p - continuityBeats)
        {
            run.stoodAt = stood;
            run.startEstimate = *stood - pastBarLine;
            noteStartBlock (run, p);
        }
    }

    stoppedRun = run;
}

void HostPositionReader::noteStartBlock (StoppedRun& run, double blockBeat) noexcept
{
    // The estimate stands within two of the host's roundings of the host's own position of the
    // start (exactly on it when that lies on the host's grid); short cycles put more than one
    // block that near, and the nearest is the one cut there.
    if (! run.startEstimate.has_value())
        return;

    if (withinTwoRoundings (blockBeat, *run.startEstimate)
        && (! run.startBlock.has_value() || std::abs (blockBeat - *run.startEstimate) < std::abs (*run.startBlock - *run.startEstimate)))
        run.startBlock = blockBeat;
}

std::optional<double> HostPositionReader::countedInStart (StoppedRun run, double firstBeat) noexcept
{
    if (! run.startEstimate.has_value() || ! run.stoodAt.has_value())
        return std::nullopt;

    // the first playing block may itself be the one cut at the start
    noteStartBlock (run, firstBeat);

    if (run.startBlock.has_value())
        return run.startBlock;

    // with no latency the start is where the host stood
    if (withinTwoRoundings (*run.startEstimate, *run.stoodAt))
        return run.stoodAt;

    return std::nullopt;
}

BlockPlay HostPositionReader::read (const HostBlock& block) noexcept
{
    if (! block.playing || ! block.ppq.has_value() || ! std::isfinite (*block.ppq)
        || ! isFinitePositive (block.sampleRate) || ! isFinitePositive (block.bpm))
    {
        if (block.playing)
        {
            stoppedRun.reset();
            lastStoppedBeat.reset();
        }
        else
            noteStopped (block);

        previous.reset();
        return {};
    }

    const auto countIn = std::exchange (stoppedRun, std::nullopt);
    lastStoppedBeat.reset();

    const double p = *block.ppq;
    const int numSamples = std::max (0, block.numSamples);
    const double samplesPerBeat = block.sampleRate * 60.0 / block.bpm;
    const double blockBeats = numSamples / samplesPerBeat;
    const auto loop = loopOf (block);

    // Does the block continue the song, and how far do the host's positions stand from it? After
    // a wrap the host may still be whole loops ahead (more than one when its latency is near the
    // loop's length and the song wrapped again meanwhile); a block that ended on the loop end may
    // be followed by the host's jump back. A host that stopped looping meanwhile is taken at its word.
    const auto continuesAt = [&] (double shift) { return std::abs (p - shift - previous->nextBeat) <= continuityBeats; };
    std::optional<double> shift;

    if (previous.has_value())
    {
        if (continuesAt (0.0))
        {
            shift = 0.0;
        }
        else if (loop.has_value() && previous->hostAheadBy.has_value())
        {
            const double loopLength = loop->endBeat - loop->startBeat;
            const double loops = std::round ((p - previous->nextBeat) / loopLength);

            if (loops >= 1.0 && loops * loopLength <= *previous->hostAheadBy + continuityBeats && continuesAt (loops * loopLength))
                shift = loops * loopLength;
        }

        if (! shift.has_value() && loop.has_value() && previous->endsOnLoopEnd && continuesAt (loop->startBeat - loop->endBeat))
            shift = loop->startBeat - loop->endBeat;
    }

    SongSpan first;
    first.originBeat = p - shift.value_or (0.0);
    bool preRoll = false;

    if (shift.has_value())
    {
        first.startBeat = previous->renderedToBeat;
        // The pattern and position of the block are those at its sample 0, not those of the
        // sliver the previous block left over; never a hair before where it starts, which may be
        // just before a loop start where a section starts again.
        first.lookupBeat = std::max (first.startBeat + roundingHair (first.startBeat), first.originBeat);
    }
    else
    {
        // a step on the start plays, even when the host's position came out a hair past it
        first.lookupBeat = first.originBeat;
        first.startBeat = first.originBeat - roundingHair (first.originBeat);

        if (! previous.has_value() && countIn.has_value() && std::abs (p - countIn->nextBeat) <= continuityBeats)
        {
            if (const auto start = countedInStart (*countIn, p))
            {
                // a pre-roll plays nothing before the start; what the host withheld the caller places
                if (*start > p + roundingHair (p))
                {
                    first.lookupBeat = *start;
                    first.startBeat = *start - roundingHair (*start);
                    preRoll = true;
                }
                else if (*start < p - roundingHair (p))
                {
                    first.withheldFrom = *start;
                }
            }
        }

        if (previous.has_value())
        {
            // a relocation; a chosen section restarts only when it went far
            first.endsHeldNotes = true;
            first.restartsSection = std::abs (first.originBeat - previous->originBeat) > std::max (2.0 * blockBeats, 0.25);
        }
    }

    // A step that would round to the sample after the block's last one belongs to the next block.
    const double renderEnd = std::max (first.startBeat, first.originBeat + (numSamples - 0.5) / samplesPerBeat);
    const double songEnd = first.originBeat + blockBeats;

    BlockPlay play;
    play.plays = true;
    play.lengthInBeats = blockBeats;
    play.numSpans = 1;

    Previous next;
    next.originBeat = first.originBeat;
    next.nextBeat = songEnd;
    next.renderedToBeat = renderEnd;
    next.hostAheadBy = shift.has_value() && *shift > 0.0 ? shift : std::nullopt;

    // The song is in the loop until it reaches the loop end, where the host's beats put it; a
    // block that follows one ending on the loop end starts there. A step on the loop end belongs
    // after it and one on the loop start in the loop, wherever the host's rounding put them.
    const double loopEnd = loop.has_value() ? loop->endBeat - roundingHair (loop->endBeat) : 0.0;
    // A song that went on to exactly the loop end (a block as long as the loop) is still in it.
    // A pre-roll is in the loop by its own position: a start a rounding short of the loop end,
    // which the host's position puts on it, wraps.
    const double songFrom = preRoll ? first.originBeat : first.startBeat;
    const bool inLoop = loop.has_value() && (songFrom < loopEnd || (shift.has_value() && first.startBeat <= loopEnd));
    // A host that jumped back after a block ending on the loop end wraps from the first sample;
    // one that did not wraps where this block's own position puts the loop end (an exact host's
    // short blocks can end within the rounding window before it more than once).
    const bool jumpedBack = shift.has_value() && *shift < 0.0;
    const bool wraps = loop.has_value() && ((inLoop && loopEnd < renderEnd) || jumpedBack);

    if (wraps)
    {
        // From the loop end's sample on, the loop start plays.
        const double loopLength = loop->endBeat - loop->startBeat;
        const double loopStart = loop->startBeat - roundingHair (loop->startBeat);
        first.endBeat = std::max (first.startBeat, loopEnd);
        first.lookupBeat = first.lookupBeat < loopEnd ? first.lookupBeat : first.startBeat + roundingHair (first.startBeat);

        auto& wrapped = play.spans[1];
        wrapped.originBeat = first.originBeat - loopLength;
        wrapped.startBeat = loopStart;
        wrapped.lookupBeat = loop->startBeat;
        wrapped.endBeat = std::clamp (renderEnd - loopLength, loopStart, loopEnd);
        wrapped.firstSample = (int) std::clamp (std::nearbyint ((loop->endBeat - first.originBeat) * samplesPerBeat),
                                                0.0, (double) std::max (0, numSamples - 1));
        wrapped.endsHeldNotes = true;
        wrapped.restartsSection = true;
        play.numSpans = 2;

        next.originBeat = wrapped.originBeat;
        next.nextBeat = songEnd - loopLength;
        next.renderedToBeat = wrapped.endBeat;
        next.hostAheadBy = std::max (0.0, shift.value_or (0.0)) + loopLength;
    }
    else
    {
        first.endBeat = renderEnd;
        // The block ends on the loop end, as near as two blocks meet (its end inherits its
        // start's rounding, and the loop end has a rounding of its own): the host may jump back
        // now. Only a jump to the loop start is read so.
        next.endsOnLoopEnd = inLoop && songEnd >= loop->endBeat - continuityBeats;
    }

    play.spans[0] = first;
    previous = next;
    return play;
}
